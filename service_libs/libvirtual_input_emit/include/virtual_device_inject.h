// A set-up device with its injection thread.
#ifndef MIVO_SERVICE_LIBS_VIRTUAL_DEVICE_INJECT_H
#define MIVO_SERVICE_LIBS_VIRTUAL_DEVICE_INJECT_H

#include <memory>
#include <vector>

#include "hid_ddk_types.h"
#include "inject_thread.h"
#include "virtual_device.h"

namespace MIVO {
namespace ExternalDeviceManager {

class VirtualDeviceInject {
 public:
  // Sets the device up and starts its thread.
  explicit VirtualDeviceInject(std::shared_ptr<VirtualDevice> virtualDevice);
  // Stops the thread (queued events are written first) and releases it.
  virtual ~VirtualDeviceInject();
  VirtualDeviceInject(const VirtualDeviceInject&) = delete;
  VirtualDeviceInject& operator=(const VirtualDeviceInject&) = delete;

  // Queues the items for the thread; they reach the device later.
  void EmitEvent(const std::vector<Hid_EmitItem>& items);
  // False when the set-up failed or the thread could not start; such an
  // object runs no thread and its events go nowhere.
  bool IsReady() const { return injectThread_ != nullptr; }

 private:
  std::unique_ptr<InjectThread> injectThread_;
};

}  // namespace ExternalDeviceManager
}  // namespace MIVO

#endif  // MIVO_SERVICE_LIBS_VIRTUAL_DEVICE_INJECT_H
