// Creates virtual input devices, feeds them events and removes them.
//
// The manager has no lock: its operations must not run concurrently (the
// caller serialises them). Each device's events are written by its own
// injection thread.
#ifndef MIVO_SERVICE_LIBS_EMIT_EVENT_MANAGER_H
#define MIVO_SERVICE_LIBS_EMIT_EVENT_MANAGER_H

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "hid_ddk_types.h"
#include "virtual_device_inject.h"

namespace MIVO {
namespace ExternalDeviceManager {

class EmitEventManager {
 public:
  // The single instance, made on first use and never destroyed.
  static EmitEventManager& GetInstance();

  // A new device id (>= 0), or -1 (logged) when 200 devices exist, the
  // records are missing or incomplete, or the device cannot be set up; a
  // failed device leaves nothing registered and no descriptor open.
  int32_t CreateDevice(Hid_Device* hidDevice, Hid_EventProperties* hidEventProperties);
  // Queues the items for the device: 0, or -1 for an unknown id. 0 does not
  // mean the events reached the kernel.
  int32_t EmitEvent(int32_t deviceId, const std::vector<Hid_EmitItem>& items);
  // Stops the device's thread (its queued events are written first) and
  // removes the device: 0, or -1 for an unknown id.
  int32_t DestroyDevice(int32_t deviceId);
  // The id the next device would get, or -1 when 200 devices exist.
  int32_t GetCurDeviceId();

 private:
  EmitEventManager() = default;

  std::map<int32_t, std::unique_ptr<VirtualDeviceInject>> virtualDeviceMap_;
  int32_t lastDeviceId_ = 0;
};

}  // namespace ExternalDeviceManager
}  // namespace MIVO

#endif  // MIVO_SERVICE_LIBS_EMIT_EVENT_MANAGER_H
