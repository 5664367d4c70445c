// The system location provider of the geolocation service: starts and stops
// the platform locator and turns its fixes and errors into position results.
#ifndef MIVO_PORT_LOCATION_PROVIDER_MIVO_H
#define MIVO_PORT_LOCATION_PROVIDER_MIVO_H

#include <memory>

#include "location_adapter.h"
#include "services/device/device_providers.h"

namespace base {
class TaskRunner;
}

namespace device {

class LocationProviderCallback;

class LocationProviderMivo : public LocationProvider {
public:
    // Made on the geolocation sequence (reports from the locator's thread
    // are posted to it).
    LocationProviderMivo();
    ~LocationProviderMivo() override;
    void SetUpdateCallback(LocationProviderUpdateCallback callback) override;
    void StartProvider(bool high_accuracy) override;
    void StopProvider() override;
    const GeopositionResult* GetPosition() override;
    void OnPermissionGranted() override;

    // The kit's factory for the system provider on this platform.
    static std::unique_ptr<LocationProvider> Create();

private:
    void ReportStartFailure();

    std::unique_ptr<MIVO::Pexa::LocationProxyAdapter> locator_;
    LocationProviderUpdateCallback update_callback_;
    bool is_running_ = false;
    std::shared_ptr<LocationProviderCallback> callback_;
};

// What the locator calls, on its own thread; the results reach the
// provider on the provider's sequence.
class LocationProviderCallback : public MIVO::Pexa::LocationCallbackAdapter {
public:
    explicit LocationProviderCallback(std::shared_ptr<base::TaskRunner> runner);
    void OnNewLocationAvailable(const std::unique_ptr<MIVO::Pexa::LocationInfo>& location) override;
    void OnStatusChanged(int32_t) override {}
    void OnNewErrorAvailable(int32_t error_code) override;

    // Provider's sequence.
    void SetForward(std::function<void(const GeopositionResult&)> forward) { forward_ = std::move(forward); }
    const GeopositionResult* last() const { return has_last_ ? &last_ : nullptr; }
    // Reports on the provider's sequence (also used for start failures).
    void Report(const GeopositionResult& result);

    // The result a fix gives; time is the report's wall-clock time.
    static GeopositionResult FromFix(MIVO::Pexa::LocationInfo& location);
    static GeopositionResult FromError(int32_t error_code);

private:
    void PostReport(GeopositionResult result);

    std::shared_ptr<base::TaskRunner> runner_;
    std::function<void(const GeopositionResult&)> forward_;
    GeopositionResult last_;
    bool has_last_ = false;
    // Ended with the provider so a late post from the locator does nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    friend class LocationProviderMivo;
};

}  // namespace device

#endif
