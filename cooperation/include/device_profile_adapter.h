// The crossing-switch state of this and peer devices in the device
// profile, and the calls made when a registered peer's state changes.
#ifndef MIVO_COOPERATION_DEVICE_PROFILE_ADAPTER_H
#define MIVO_COOPERATION_DEVICE_PROFILE_ADAPTER_H

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "distributed_device_profile_client.h"
#include "singleton.h"

namespace MIVO {
namespace Kovra {
namespace DeviceStatus {

class DeviceProfileAdapter {
public:
    using ProfileEventCallback = std::shared_ptr<DeviceProfile::IProfileEventCallback>;
    using DPCallback = std::function<void(const std::string&, bool)>;

    DeviceProfileAdapter();
    ~DeviceProfileAdapter();
    DeviceProfileAdapter(const DeviceProfileAdapter&) = delete;
    DeviceProfileAdapter& operator=(const DeviceProfileAdapter&) = delete;

    // Puts this device's state ("currentStatus" 1 or 0). The put result, or
    // -1 when the JSON cannot be built.
    int32_t UpdateCrossingSwitchState(bool state);
    // Puts the state, then pushes it to deviceIds: the put result when it
    // failed, else the synchronisation result.
    int32_t UpdateCrossingSwitchState(bool state, const std::vector<std::string>& deviceIds);
    // A device's state; false on any failure.
    bool GetCrossingSwitchState(const std::string& deviceId);
    // Calls callback on every change of the device's state; a second
    // registration only replaces the callback. 0, -1 or the subscription result.
    int32_t RegisterCrossingStateListener(const std::string& deviceId, DPCallback callback);
    // Ends the device's profile-change subscription. 0, or -1 for an empty id.
    int32_t UnregisterCrossingStateListener(const std::string& deviceId);

private:
    class ProfileEventCallbackImpl : public DeviceProfile::IProfileEventCallback {
    public:
        void OnSyncCompleted(const DeviceProfile::SyncResult& syncResults) override;
        void OnProfileChanged(const DeviceProfile::ProfileChangeNotification& changeNotification) override;
    };

    int32_t RegisterProfileListener(const std::string& deviceId);
    void OnProfileChanged(const std::string& deviceId);

    std::mutex mutex_;
    std::map<std::string, DPCallback> callbacks_;
    std::map<std::string, ProfileEventCallback> profileEventCallbacks_;
    std::string characteristicsName_;
};

#define DProfileAdapter ::MIVO::DelayedSingleton<::MIVO::Kovra::DeviceStatus::DeviceProfileAdapter>::GetInstance()

}  // namespace DeviceStatus
}  // namespace Kovra
}  // namespace MIVO

#endif
