#include "virtual_keyboard.h"

#include <linux/input.h>

namespace MIVO {
namespace ExternalDeviceManager {
namespace {

// The keys in the order they are set, as inclusive ranges.
constexpr struct {
  uint16_t first;
  uint16_t last;
} kKeyRanges[] = {
    {1, 83},    {85, 100},  {102, 111}, {113, 117}, {119, 119}, {121, 138}, {140, 140}, {142, 142},
    {150, 150}, {152, 152}, {158, 159}, {161, 161}, {163, 166}, {173, 173}, {176, 180}, {183, 194},
    {240, 240}, {211, 211}, {213, 215}, {218, 218}, {220, 223}, {226, 227}, {231, 233}, {236, 239},
    {242, 243}, {245, 248}, {464, 464}, {522, 523}, {141, 141}, {145, 149}, {151, 151}, {153, 154},
    {157, 157}, {160, 160}, {162, 162}, {170, 170}, {175, 175}, {182, 182}, {200, 205}, {101, 101},
    {112, 112}, {118, 118}, {120, 120},
};

}  // namespace

VirtualKeyboard::VirtualKeyboard() : VirtualDevice("VSoC keyboard", 0x6008)
{
  eventTypes_ = {EV_KEY};
  for (const auto& range : kKeyRanges) {
    for (uint32_t key = range.first; key <= range.last; ++key) {
      keys_.push_back(key);
    }
  }
}

VirtualKeyboard::~VirtualKeyboard() = default;

}  // namespace ExternalDeviceManager
}  // namespace MIVO
