/*
 * Keeps one process-wide log of register and unregister calls and answers each with a preset code.
 * Both entry points take the mutex and go through one helper, which appends the text entry and
 * hands the code back.
 */
#include "ext_device_manager.h"

namespace MIVO {
namespace ExternalDeviceManager {

ExtDeviceManager& ExtDeviceManager::GetInstance()
{
    // Allocated once and never deleted, so the reference stays valid even while other static
    // objects are destroyed at exit.
    static ExtDeviceManager* instance = new ExtDeviceManager();
    return *instance;
}

// The caller must already hold mutex_, which is not recursive. Device 7 is logged as "register 7".
int32_t ExtDeviceManager::Record(const char* call, const std::shared_ptr<DeviceInfo>& device, int32_t result)
{
    calls_.push_back(std::string(call) + " " + (device == nullptr ? "null" : std::to_string(device->deviceId)));
    return result;
}

int32_t ExtDeviceManager::RegisterDevice(std::shared_ptr<DeviceInfo> device)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return Record("register", device, registerResult_);
}

int32_t ExtDeviceManager::UnRegisterDevice(std::shared_ptr<DeviceInfo> device)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return Record("unregister", device, unregisterResult_);
}

void ExtDeviceManager::SetResults(int32_t registerResult, int32_t unregisterResult)
{
    std::lock_guard<std::mutex> lock(mutex_);
    registerResult_ = registerResult;
    unregisterResult_ = unregisterResult;
}

std::vector<std::string> ExtDeviceManager::Calls()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

}  // namespace ExternalDeviceManager
}  // namespace MIVO
