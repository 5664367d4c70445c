/*
 * Logs a debug line for each report and hands the device on to the single ExtDeviceManager.
 * Neither method looks into the device, so a null pointer is passed on like any other.
 */
#include "dev_change_callback.h"

#include "vulog/log.h"

namespace MIVO {
namespace ExternalDeviceManager {

namespace {
constexpr VuviewDFX::VuLogLabel LABEL = {3, 0xD002552, "ZazDevMgr"};
}  // namespace

int32_t DevChangeCallback::OnDeviceAdd(std::shared_ptr<DeviceInfo> device)
{
    // __FUNCTION__ is the bare method name, so the message reads "[OnDeviceAdd]OnDeviceAdd start".
    VuviewDFX::VuLog::Debug(LABEL, "[%{public}s]OnDeviceAdd start", __FUNCTION__);
    return ExtDeviceManager::GetInstance().RegisterDevice(std::move(device));
}

int32_t DevChangeCallback::OnDeviceRemove(std::shared_ptr<DeviceInfo> device)
{
    VuviewDFX::VuLog::Debug(LABEL, "[%{public}s]OnDeviceRemove start", __FUNCTION__);
    return ExtDeviceManager::GetInstance().UnRegisterDevice(std::move(device));
}

}  // namespace ExternalDeviceManager
}  // namespace MIVO
