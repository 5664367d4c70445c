// Device-manager stand-in: initialisation and device-state callbacks of a
// package; peers come online and go offline through NotifyOnline and
// NotifyOffline (the tests), or from another process of the same user by
// the tool dm_ctl: once a device-state callback is registered and
// MIVO_IPC_DIR is set, the process serves $MIVO_IPC_DIR/device_manager.sock.
#ifndef MIVO_PLATFORM_DEVICE_MANAGER_H
#define MIVO_PLATFORM_DEVICE_MANAGER_H

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace MIVO {
namespace DistributedHardware {

constexpr uint32_t DM_MAX_DEVICE_ID_LEN = 96;
constexpr uint32_t DM_MAX_DEVICE_NAME_LEN = 65;

struct DmDeviceInfo {
    char deviceId[DM_MAX_DEVICE_ID_LEN];
    char deviceName[DM_MAX_DEVICE_NAME_LEN];
    uint16_t deviceTypeId;
    char networkId[DM_MAX_DEVICE_ID_LEN];
};

class DmInitCallback {
public:
    virtual ~DmInitCallback() = default;
    virtual void OnRemoteDied() = 0;
};

class DeviceStateCallback {
public:
    virtual ~DeviceStateCallback() = default;
    virtual void OnDeviceOnline(const DmDeviceInfo& deviceInfo) = 0;
    virtual void OnDeviceOffline(const DmDeviceInfo& deviceInfo) = 0;
    virtual void OnDeviceChanged(const DmDeviceInfo& deviceInfo) = 0;
    virtual void OnDeviceReady(const DmDeviceInfo& deviceInfo) = 0;
};

class DeviceManager {
public:
    static DeviceManager& GetInstance();

    // 0, or the script's "dm_init_result" / "dm_register_result"; calls are
    // journalled ("device_manager ...").
    int32_t InitDeviceManager(const std::string& pkgName, std::shared_ptr<DmInitCallback> callback);
    int32_t UnInitDeviceManager(const std::string& pkgName);
    int32_t RegisterDevStateCallback(const std::string& pkgName, const std::string& extra,
                                     std::shared_ptr<DeviceStateCallback> callback);
    int32_t UnRegisterDevStateCallback(const std::string& pkgName);

    // Tells every registered callback, on the caller's thread. An id of 96
    // characters or more is cut to fit.
    void NotifyOnline(const std::string& networkId);
    void NotifyOffline(const std::string& networkId);

private:
    DeviceManager() = default;
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<DmInitCallback>> initCallbacks_;
    std::map<std::string, std::shared_ptr<DeviceStateCallback>> stateCallbacks_;
};

}  // namespace DistributedHardware
}  // namespace MIVO

#endif
