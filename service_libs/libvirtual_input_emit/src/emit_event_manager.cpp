#include "emit_event_manager.h"

#include "ddk_log.h"

namespace MIVO {
namespace ExternalDeviceManager {
namespace {

constexpr int32_t kMaxDevices = 200;

bool ListsComplete(const Hid_Device* device, const Hid_EventProperties* properties)
{
  auto ok = [](const void* list, uint16_t count) { return count == 0 || list != nullptr; };
  return ok(device->properties, device->propertyCount) && ok(properties->eventTypes, properties->eventTypeCount) &&
         ok(properties->keys, properties->keyCount) && ok(properties->absAxes, properties->absAxisCount) &&
         ok(properties->relBits, properties->relBitCount) && ok(properties->miscEvents, properties->miscEventCount);
}

}  // namespace

EmitEventManager& EmitEventManager::GetInstance()
{
  static EmitEventManager* instance = new EmitEventManager();
  return *instance;
}

int32_t EmitEventManager::GetCurDeviceId()
{
  if (virtualDeviceMap_.find(lastDeviceId_) == virtualDeviceMap_.end()) {
    return lastDeviceId_;
  }
  const int32_t count = static_cast<int32_t>(virtualDeviceMap_.size());
  if (count >= kMaxDevices) {
    return -1;
  }
  int32_t id = count;
  while (virtualDeviceMap_.find(id) != virtualDeviceMap_.end()) {
    ++id;
  }
  return id;
}

int32_t EmitEventManager::CreateDevice(Hid_Device* hidDevice, Hid_EventProperties* hidEventProperties)
{
  if (static_cast<int32_t>(virtualDeviceMap_.size()) >= kMaxDevices) {
    EDM_LOGE(kHidLabel, "[%{public}s]device num exceeds maximum %{public}d", "CreateDevice", kMaxDevices);
    return -1;
  }
  if (hidDevice == nullptr || hidEventProperties == nullptr || !ListsComplete(hidDevice, hidEventProperties)) {
    EDM_LOGE(kHidLabel, "[%{public}s]device or event properties missing", "CreateDevice");
    return -1;
  }
  int32_t id = GetCurDeviceId();
  if (id < 0) {
    EDM_LOGE(kHidLabel, "[%{public}s]faild to generate device id", "CreateDevice");
    return -1;
  }
  auto device = std::make_shared<VirtualDevice>(hidDevice, hidEventProperties);
  auto inject = std::make_unique<VirtualDeviceInject>(std::move(device));
  if (!inject->IsReady()) {
    // Releasing it closes the descriptor; nothing is registered.
    EDM_LOGE(kHidLabel, "[%{public}s]failed to set up the device", "CreateDevice");
    return -1;
  }
  virtualDeviceMap_[id] = std::move(inject);
  return id;
}

int32_t EmitEventManager::EmitEvent(int32_t deviceId, const std::vector<Hid_EmitItem>& items)
{
  if (deviceId < 0) {
    EDM_LOGE(kHidLabel, "[%{public}s]error deviceId", "EmitEvent");
    return -1;
  }
  auto it = virtualDeviceMap_.find(deviceId);
  if (it == virtualDeviceMap_.end()) {
    EDM_LOGE(kHidLabel, "[%{public}s]device is not exit", "EmitEvent");
    return -1;
  }
  it->second->EmitEvent(items);
  return 0;
}

int32_t EmitEventManager::DestroyDevice(int32_t deviceId)
{
  if (deviceId < 0) {
    EDM_LOGE(kHidLabel, "[%{public}s]error deviceId", "DestroyDevice");
    return -1;
  }
  auto it = virtualDeviceMap_.find(deviceId);
  if (it == virtualDeviceMap_.end()) {
    EDM_LOGE(kHidLabel, "[%{public}s]device is not exit", "DestroyDevice");
    return -1;
  }
  virtualDeviceMap_.erase(it);
  lastDeviceId_ = deviceId;
  return 0;
}

}  // namespace ExternalDeviceManager
}  // namespace MIVO
