// Stand-in for the distributed device-profile client: profile entries of
// this and peer devices, their synchronisation and change events.
//
// Entries are JSON files in the shared directory MIVO_DEVICE_PROFILE_DIR
// (default /tmp/mivo_device_profile), one per device and service id, named
// "<network id>@<service id>.json"; this device is the mestrel node
// (GetLocalNodeDeviceInfo). Changes of subscribed devices' files are seen
// by inotify on the client's thread ("dp_client"), which also runs the
// callbacks. Every call adds a line to the call journal (component
// "device_profile"). MIVO_DEVICE_PROFILE_FAIL, a comma-separated list of
// call names (put, get, sync, subscribe, unsubscribe), makes those calls
// fail with FAULT_INJECTED.
#ifndef MIVO_PLATFORM_DISTRIBUTED_DEVICE_PROFILE_CLIENT_H
#define MIVO_PLATFORM_DISTRIBUTED_DEVICE_PROFILE_CLIENT_H

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace MIVO {
namespace DeviceProfile {

constexpr int32_t FAULT_INJECTED = 98566149;
constexpr int32_t INVALID_PARAMS = 98566144;

enum ProfileEvent : uint32_t {
    EVENT_UNKNOWN = 0,
    EVENT_SYNC_COMPLETED = 1,
    EVENT_PROFILE_CHANGED = 2,
};

enum SyncMode : int32_t { PULL = 0, PUSH = 1, PUSH_PULL = 2 };

enum SyncStatus : int32_t { SUCCEEDED = 0, FAILED = 1 };

using SyncResult = std::map<std::string, SyncStatus>;

class ServiceCharacteristicProfile {
public:
    void SetServiceId(const std::string& serviceId) { serviceId_ = serviceId; }
    void SetServiceType(const std::string& serviceType) { serviceType_ = serviceType; }
    void SetCharacteristicProfileJson(const std::string& json) { characteristicProfileJson_ = json; }
    const std::string& GetServiceId() const { return serviceId_; }
    const std::string& GetServiceType() const { return serviceType_; }
    const std::string& GetCharacteristicProfileJson() const { return characteristicProfileJson_; }

private:
    std::string serviceId_;
    std::string serviceType_;
    std::string characteristicProfileJson_;
};

class SyncOptions {
public:
    void SetSyncMode(SyncMode mode) { syncMode_ = mode; }
    SyncMode GetSyncMode() const { return syncMode_; }
    void AddDevice(const std::string& deviceId) { devices_.push_back(deviceId); }
    const std::list<std::string>& GetDeviceList() const { return devices_; }

private:
    SyncMode syncMode_ = PUSH;
    std::list<std::string> devices_;
};

// One subscription: the event and, for profile changes, the device and
// service ids to watch ({"deviceId": ..., "serviceIds": [...]}).
struct SubscribeInfo {
    ProfileEvent profileEvent = EVENT_UNKNOWN;
    nlohmann::json extraInfo;
};

class ProfileChangeNotification {
public:
    explicit ProfileChangeNotification(std::string deviceId) : deviceId_(std::move(deviceId)) {}
    const std::string& GetDeviceId() const { return deviceId_; }

private:
    std::string deviceId_;
};

class IProfileEventCallback {
public:
    virtual ~IProfileEventCallback() = default;
    virtual void OnSyncCompleted(const SyncResult& syncResults) = 0;
    virtual void OnProfileChanged(const ProfileChangeNotification& changeNotification) = 0;
};

class DistributedDeviceProfileClient {
public:
    static DistributedDeviceProfileClient& GetInstance();

    // Stores this device's entry for the profile's service id. 0 or an error.
    int32_t PutDeviceProfile(const ServiceCharacteristicProfile& profile);
    // Fills profile with the entry of deviceId for serviceId; 0, or an error
    // with profile untouched.
    int32_t GetDeviceProfile(const std::string& deviceId, const std::string& serviceId,
                             ServiceCharacteristicProfile& profile);
    // Reports completion for every listed device through the callback, on
    // the client's thread. 0 when accepted.
    int32_t SyncDeviceProfile(const SyncOptions& syncOptions, const std::shared_ptr<IProfileEventCallback>& callback);
    // Subscribes callback to the events; failed events are added to
    // failedEvents. 0, or an error.
    int32_t SubscribeProfileEvents(const std::list<SubscribeInfo>& subscribeInfos,
                                   const std::shared_ptr<IProfileEventCallback>& callback,
                                   std::list<ProfileEvent>& failedEvents);
    int32_t UnsubscribeProfileEvents(const std::list<ProfileEvent>& profileEvents,
                                     const std::shared_ptr<IProfileEventCallback>& callback,
                                     std::list<ProfileEvent>& failedEvents);

private:
    DistributedDeviceProfileClient() = default;
};

}  // namespace DeviceProfile
}  // namespace MIVO

#endif
