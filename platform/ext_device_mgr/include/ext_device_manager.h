// Stand-in for the driver-extension framework's device manager and its
// device-change interface. The manager records every registration in the
// hosting process and answers programmable codes.
#ifndef MIVO_PLATFORM_EXT_DEVICE_MANAGER_H
#define MIVO_PLATFORM_EXT_DEVICE_MANAGER_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace MIVO {
namespace ExternalDeviceManager {

// One device as a bus extension reports it.
struct DeviceInfo {
    uint64_t deviceId = 0;
    std::string description;
};

class IDevChangeCallback {
public:
    virtual ~IDevChangeCallback() = default;
    virtual int32_t OnDeviceAdd(std::shared_ptr<DeviceInfo> device) = 0;
    virtual int32_t OnDeviceRemove(std::shared_ptr<DeviceInfo> device) = 0;
};

class ExtDeviceManager {
public:
    static ExtDeviceManager& GetInstance();

    // The codes set with SetResults (0, 0 at first).
    int32_t RegisterDevice(std::shared_ptr<DeviceInfo> device);
    int32_t UnRegisterDevice(std::shared_ptr<DeviceInfo> device);

    void SetResults(int32_t registerResult, int32_t unregisterResult);
    // "register ID" and "unregister ID" ("null" for no device), in call order.
    std::vector<std::string> Calls();

private:
    ExtDeviceManager() = default;
    int32_t Record(const char* call, const std::shared_ptr<DeviceInfo>& device, int32_t result);

    std::mutex mutex_;
    int32_t registerResult_ = 0;
    int32_t unregisterResult_ = 0;
    std::vector<std::string> calls_;
};

}  // namespace ExternalDeviceManager
}  // namespace MIVO

#endif
