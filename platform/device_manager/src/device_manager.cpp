#include "device_manager.h"

#include <cstring>
#include <vector>

#include "call_journal.h"

namespace MIVO {
namespace DistributedHardware {
namespace {

void Journal(const std::string& call)
{
    CallJournal::Record("device_manager", call);
}

DmDeviceInfo MakeInfo(const std::string& networkId)
{
    DmDeviceInfo info;
    std::memset(&info, 0, sizeof(info));
    std::strncpy(info.networkId, networkId.c_str(), DM_MAX_DEVICE_ID_LEN - 1);
    return info;
}

}  // namespace

DeviceManager& DeviceManager::GetInstance()
{
    static DeviceManager* instance = new DeviceManager;
    return *instance;
}

int32_t DeviceManager::InitDeviceManager(const std::string& pkgName, std::shared_ptr<DmInitCallback> callback)
{
    int32_t result = callback == nullptr ? -1 : CallJournal::IntValue("dm_init_result", 0);
    Journal("InitDeviceManager " + pkgName + " " + std::to_string(result));
    if (result == 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        initCallbacks_[pkgName] = std::move(callback);
    }
    return result;
}

int32_t DeviceManager::UnInitDeviceManager(const std::string& pkgName)
{
    Journal("UnInitDeviceManager " + pkgName);
    std::lock_guard<std::mutex> lock(mutex_);
    initCallbacks_.erase(pkgName);
    stateCallbacks_.erase(pkgName);
    return 0;
}

int32_t DeviceManager::RegisterDevStateCallback(const std::string& pkgName, const std::string& extra,
                                                std::shared_ptr<DeviceStateCallback> callback)
{
    int32_t result = callback == nullptr ? -1 : CallJournal::IntValue("dm_register_result", 0);
    Journal("RegisterDevStateCallback " + pkgName + " \"" + extra + "\" " + std::to_string(result));
    if (result == 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        stateCallbacks_[pkgName] = std::move(callback);
    }
    return result;
}

int32_t DeviceManager::UnRegisterDevStateCallback(const std::string& pkgName)
{
    Journal("UnRegisterDevStateCallback " + pkgName);
    std::lock_guard<std::mutex> lock(mutex_);
    stateCallbacks_.erase(pkgName);
    return 0;
}

void DeviceManager::NotifyOnline(const std::string& networkId)
{
    std::vector<std::shared_ptr<DeviceStateCallback>> callbacks;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& [pkg, callback] : stateCallbacks_) {
            callbacks.push_back(callback);
        }
    }
    DmDeviceInfo info = MakeInfo(networkId);
    for (const auto& callback : callbacks) {
        callback->OnDeviceOnline(info);
    }
}

void DeviceManager::NotifyOffline(const std::string& networkId)
{
    std::vector<std::shared_ptr<DeviceStateCallback>> callbacks;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& [pkg, callback] : stateCallbacks_) {
            callbacks.push_back(callback);
        }
    }
    DmDeviceInfo info = MakeInfo(networkId);
    for (const auto& callback : callbacks) {
        callback->OnDeviceOffline(info);
    }
}

}  // namespace DistributedHardware
}  // namespace MIVO
