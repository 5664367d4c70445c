#include "virtual_touch_pad.h"

#include <linux/input.h>

namespace MIVO {
namespace ExternalDeviceManager {

VirtualTouchPad::VirtualTouchPad(uint32_t maxX, uint32_t maxY, uint32_t maxPressure)
    : VirtualDevice("VSoC touchpad", 0x6006)
{
  uinputDev_.absmax[ABS_X] = static_cast<int32_t>(maxX);
  uinputDev_.absmin[ABS_X] = 0;
  uinputDev_.absmax[ABS_Y] = static_cast<int32_t>(maxY);
  uinputDev_.absmin[ABS_Y] = 0;
  uinputDev_.absmax[ABS_PRESSURE] = static_cast<int32_t>(maxPressure);
  uinputDev_.absmin[ABS_PRESSURE] = 0;
  miscellaneous_ = {MSC_SCAN};
  eventTypes_ = {EV_ABS, EV_KEY, EV_SYN, EV_MSC};
  keys_ = {BTN_TOOL_PEN, BTN_TOOL_RUBBER, BTN_TOUCH, BTN_STYLUS, BTN_RIGHT};
  properties_ = {INPUT_PROP_DIRECT};
  abs_ = {ABS_X, ABS_Y, ABS_PRESSURE};
}

VirtualTouchPad::~VirtualTouchPad() = default;

}  // namespace ExternalDeviceManager
}  // namespace MIVO
