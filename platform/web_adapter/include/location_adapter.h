// Location: a locator adapter starts and stops fix reports to a callback
// and tells whether the user's location switch is on. Fixes come from the
// location simulator process (README.md).
#ifndef MIVO_PEXA_LOCATION_ADAPTER_H
#define MIVO_PEXA_LOCATION_ADAPTER_H

#include <cstdint>
#include <memory>

namespace MIVO {
namespace Pexa {

// One fix, valid during the callback that hands it out.
class LocationInfo {
public:
    virtual ~LocationInfo() = default;
    virtual double GetLatitude() = 0;
    virtual double GetLongitude() = 0;
    virtual double GetAltitude() = 0;
    // Metres.
    virtual float GetAccuracy() = 0;
    // Metres per second.
    virtual float GetSpeed() = 0;
    // Degrees from north.
    virtual double GetDirection() = 0;
    // Wall-clock milliseconds of the report.
    virtual int64_t GetTimeStamp() = 0;
    // Monotonic nanoseconds of the report.
    virtual int64_t GetTimeSinceBoot() = 0;
};

enum LocationErrorCode : int32_t {
    LOCATION_ERROR_LOCATING_FAILED = 1,  // the location service went away or stopped locating
};

// Called on the locating thread of the request.
class LocationCallbackAdapter {
public:
    virtual ~LocationCallbackAdapter() = default;
    virtual void OnNewLocationAvailable(const std::unique_ptr<LocationInfo>& location) = 0;
    // 1 locating, 0 stopped.
    virtual void OnStatusChanged(int32_t status) = 0;
    virtual void OnNewErrorAvailable(int32_t errorCode) = 0;
};

// What a request asks for. Unset values (0) filter nothing.
class LocationRequestConfig {
public:
    virtual ~LocationRequestConfig() = default;
    // Recorded and passed to the location service.
    virtual void SetScenario(int32_t scenario) = 0;
    // Reports stop after this many fixes.
    virtual void SetFixNumber(int32_t number) = 0;
    // Fixes less accurate than this many metres are dropped.
    virtual void SetMaxAccuracy(int32_t maxAccuracy) = 0;
    // A fix closer than this many metres to the last report is dropped.
    virtual void SetDistanceInterval(int32_t disInterval) = 0;
    // A fix less than this many seconds after the last report is dropped.
    virtual void SetTimeInterval(int32_t timeInterval) = 0;
    // Recorded and passed to the location service.
    virtual void SetPriority(int32_t priority) = 0;
};

// Owned by the caller; destroying it stops its requests.
class LocationProxyAdapter {
public:
    virtual ~LocationProxyAdapter() = default;
    // True when reports to the callback started (one request per callback;
    // a second start for it replaces the first).
    virtual bool StartLocating(std::unique_ptr<LocationRequestConfig>& requestConfig,
                               std::shared_ptr<LocationCallbackAdapter> callback) = 0;
    // No report reaches the callback once it returns (unless called from
    // one). False when the callback had no request.
    virtual bool StopLocating(std::shared_ptr<LocationCallbackAdapter> callback) = 0;
    // False also when the location service cannot be reached.
    virtual bool IsLocationSwitchOn() = 0;
};

class LocationInstance {
public:
    // Never released.
    static LocationInstance* GetInstance();
    LocationInstance(const LocationInstance&) = delete;
    LocationInstance& operator=(const LocationInstance&) = delete;
    // Null only when the test face says so.
    std::unique_ptr<LocationProxyAdapter> CreateLocationProxyAdapter();
    std::unique_ptr<LocationRequestConfig> CreateLocationRequestConfig();

private:
    LocationInstance() = default;
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_LOCATION_ADAPTER_H
