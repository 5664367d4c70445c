// A ready-made pen touchpad: "VSoC touchpad", product 0x6006, X, Y and
// pressure from 0 to the given maxima, direct input.
#ifndef MIVO_SERVICE_LIBS_VIRTUAL_TOUCH_PAD_H
#define MIVO_SERVICE_LIBS_VIRTUAL_TOUCH_PAD_H

#include <cstdint>

#include "virtual_device.h"

namespace MIVO {
namespace ExternalDeviceManager {

class VirtualTouchPad : public VirtualDevice {
 public:
  VirtualTouchPad(uint32_t maxX, uint32_t maxY, uint32_t maxPressure);
  ~VirtualTouchPad() override;
};

}  // namespace ExternalDeviceManager
}  // namespace MIVO

#endif  // MIVO_SERVICE_LIBS_VIRTUAL_TOUCH_PAD_H
