// A ready-made keyboard: "VSoC keyboard", product 0x6008, EV_KEY with 215
// keys.
#ifndef MIVO_SERVICE_LIBS_VIRTUAL_KEYBOARD_H
#define MIVO_SERVICE_LIBS_VIRTUAL_KEYBOARD_H

#include "virtual_device.h"

namespace MIVO {
namespace ExternalDeviceManager {

class VirtualKeyboard : public VirtualDevice {
 public:
  VirtualKeyboard();
  ~VirtualKeyboard() override;
};

}  // namespace ExternalDeviceManager
}  // namespace MIVO

#endif  // MIVO_SERVICE_LIBS_VIRTUAL_KEYBOARD_H
