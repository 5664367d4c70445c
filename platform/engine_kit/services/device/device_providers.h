// Bases of the device service's platform providers: location, battery
// status and time zone. A platform derives from each; the kit's defaults
// report nothing (location: unavailable).
#ifndef ENGINE_KIT_SERVICES_DEVICE_DEVICE_PROVIDERS_H
#define ENGINE_KIT_SERVICES_DEVICE_DEVICE_PROVIDERS_H

#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/time.h"

namespace base {
class TaskRunner;
}

namespace device {

struct Geoposition {
    double latitude = 200;
    double longitude = 200;
    double altitude = -10000;
    double accuracy = -1;
    double altitude_accuracy = -1;
    double heading = -1;
    double speed = -1;
    base::Time timestamp;
    // Latitude and longitude in range, accuracy not negative, a timestamp.
    bool IsValid() const;
};

struct GeopositionError {
    enum Code { kPermissionDenied = 1, kPositionUnavailable = 2, kTimeout = 3 };
    int code = kPositionUnavailable;
    std::string message;
    std::string technical;
};

struct GeopositionResult {
    bool is_error = false;
    Geoposition position;
    GeopositionError error;
    static GeopositionResult Position(const Geoposition& p);
    static GeopositionResult Error(int code, std::string message);
};

class LocationProvider {
public:
    using LocationProviderUpdateCallback = std::function<void(const LocationProvider*, const GeopositionResult&)>;
    virtual ~LocationProvider() = default;
    virtual void SetUpdateCallback(LocationProviderUpdateCallback callback) = 0;
    virtual void StartProvider(bool high_accuracy) = 0;
    virtual void StopProvider() = 0;
    // The last result, or null before the first.
    virtual const GeopositionResult* GetPosition() = 0;
    virtual void OnPermissionGranted() = 0;
};

// The kit's own when the platform has none: every start reports the
// position as unavailable.
class UnavailableLocationProvider : public LocationProvider {
public:
    void SetUpdateCallback(LocationProviderUpdateCallback callback) override { callback_ = std::move(callback); }
    void StartProvider(bool high_accuracy) override;
    void StopProvider() override {}
    const GeopositionResult* GetPosition() override { return has_result_ ? &last_ : nullptr; }
    void OnPermissionGranted() override {}

private:
    LocationProviderUpdateCallback callback_;
    GeopositionResult last_;
    bool has_result_ = false;
};

struct BatteryStatus {
    bool charging = true;
    double charging_time = 0;
    double discharging_time = std::numeric_limits<double>::infinity();
    double level = 1.0;
};

class BatteryStatusManager {
public:
    using BatteryUpdateCallback = std::function<void(const BatteryStatus&)>;
    virtual ~BatteryStatusManager() = default;
    // True when updates will come; on false the consumers keep the default.
    virtual bool StartListeningBatteryChange() = 0;
    virtual void StopListeningBatteryChange() = 0;
};

// Keeps its clients and tells them the new zone id on its own sequence.
class TimeZoneMonitor {
public:
    using Client = std::function<void(const std::string& zone_id)>;
    // Made on the sequence that notifies (it needs a current task runner).
    TimeZoneMonitor();
    virtual ~TimeZoneMonitor();
    TimeZoneMonitor(const TimeZoneMonitor&) = delete;
    TimeZoneMonitor& operator=(const TimeZoneMonitor&) = delete;

    // Returns an id for RemoveClient.
    int AddClient(Client client);
    void RemoveClient(int id);

protected:
    // Any thread: the clients hear on the monitor's sequence.
    void NotifyClients(const std::string& zone_id);

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace device

#endif
