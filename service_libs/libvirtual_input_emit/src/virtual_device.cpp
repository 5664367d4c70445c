#include "virtual_device.h"

#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "bounds_checked.h"
#include "ddk_log.h"

namespace MIVO {
namespace ExternalDeviceManager {
namespace {

std::vector<uint32_t> CopyCodes(const uint32_t* codes, uint16_t count)
{
  if (codes == nullptr || count == 0) {
    return {};
  }
  return std::vector<uint32_t>(codes, codes + count);
}

}  // namespace

VirtualDevice::VirtualDevice(const Hid_Device* hidDevice, const Hid_EventProperties* hidEventProperties)
    : busType_(hidDevice->busType),
      vendorId_(hidDevice->vendorId),
      productId_(hidDevice->productId),
      version_(hidDevice->version)
{
  memset(&uinputDev_, 0, sizeof(uinputDev_));
  if (hidDevice->deviceName != nullptr) {
    deviceName_ = hidDevice->deviceName;
    hasName_ = true;
  }
  properties_ = CopyCodes(hidDevice->properties, hidDevice->propertyCount);
  eventTypes_ = CopyCodes(hidEventProperties->eventTypes, hidEventProperties->eventTypeCount);
  keys_ = CopyCodes(hidEventProperties->keys, hidEventProperties->keyCount);
  abs_ = CopyCodes(hidEventProperties->absAxes, hidEventProperties->absAxisCount);
  relBits_ = CopyCodes(hidEventProperties->relBits, hidEventProperties->relBitCount);
  miscellaneous_ = CopyCodes(hidEventProperties->miscEvents, hidEventProperties->miscEventCount);
  static_assert(sizeof(uinputDev_.absmax) == sizeof(hidEventProperties->absMax), "axis arrays differ");
  memcpy(uinputDev_.absmax, hidEventProperties->absMax, sizeof(uinputDev_.absmax));
  memcpy(uinputDev_.absmin, hidEventProperties->absMin, sizeof(uinputDev_.absmin));
  memcpy(uinputDev_.absfuzz, hidEventProperties->absFuzz, sizeof(uinputDev_.absfuzz));
  memcpy(uinputDev_.absflat, hidEventProperties->absFlat, sizeof(uinputDev_.absflat));
}

VirtualDevice::VirtualDevice(const char* deviceName, uint16_t productId)
    : busType_(BUS_USB), vendorId_(0x6006), productId_(productId), version_(1)
{
  memset(&uinputDev_, 0, sizeof(uinputDev_));
  if (deviceName != nullptr) {
    deviceName_ = deviceName;
    hasName_ = true;
  }
}

VirtualDevice::~VirtualDevice()
{
  if (fd_ >= 0) {
    ioctl(fd_, UI_DEV_DESTROY);
    close(fd_);
    fd_ = -1;
  }
}

bool VirtualDevice::SetUp()
{
  fd_ = open("/dev/uinput", O_WRONLY | O_NONBLOCK);
  if (fd_ < 0) {
    EDM_LOGE(kUsbLabel, "[%{public}s]Failed to open uinput", "SetUp");
    return false;
  }
  if (!SetAttribute()) {
    EDM_LOGE(kUsbLabel, "[%{public}s]Failed to set attribute", "SetUp");
    return false;
  }
  if (!CreateKey()) {
    EDM_LOGE(kUsbLabel, "[%{public}s]Failed to create uinput KeyValue", "SetUp");
    return false;
  }
  // A missing name fails as the bounds-checked copy fails on a null source.
  if (strncpy_s(uinputDev_.name, UINPUT_MAX_NAME_SIZE, hasName_ ? deviceName_.c_str() : nullptr,
                UINPUT_MAX_NAME_SIZE) != EOK) {
    EDM_LOGE(kUsbLabel, "[%{public}s]Failed to copy deviceName", "SetUp");
    return false;
  }
  uinputDev_.id.bustype = busType_;
  uinputDev_.id.vendor = vendorId_;
  uinputDev_.id.product = productId_;
  uinputDev_.id.version = version_;
  // GCC takes the record for its first member, the name (a false alarm).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overread"
#endif
  const ssize_t written = write(fd_, &uinputDev_, sizeof(uinputDev_));
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  if (written < 0) {
    EDM_LOGE(kUsbLabel, "[%{public}s]Unable to set input device info", "SetUp");
    return false;
  }
  if (ioctl(fd_, UI_DEV_CREATE) < 0) {
    EDM_LOGE(kUsbLabel, "[%{public}s]Unable to create input device", "SetUp");
    return false;
  }
  return true;
}

bool VirtualDevice::DoIoctl(unsigned long request, uint32_t code) const
{
  if (ioctl(fd_, request, static_cast<unsigned long>(code)) < 0) {
    EDM_LOGE(kUsbLabel, "[%{public}s]Failed to ioctl", "DoIoctl");
    return false;
  }
  return true;
}

bool VirtualDevice::SetAttribute()
{
  struct Step {
    unsigned long request;
    const std::vector<uint32_t>& codes;
    const char* error;  // null: the ioctl's own line only
  };
  const Step steps[] = {
      {UI_SET_EVBIT, GetEventTypes(), "[%{public}s]Error setting event type:%{public}u"},
      {UI_SET_KEYBIT, GetKeys(), "[%{public}s]Error setting key:%{public}u"},
      {UI_SET_PROPBIT, GetProperties(), "[%{public}s]Error setting property:%{public}u"},
      {UI_SET_ABSBIT, GetAbs(), nullptr},
      {UI_SET_RELBIT, GetRelBits(), "[%{public}s]Error setting rel:%{public}u"},
  };
  for (const auto& step : steps) {
    for (uint32_t code : step.codes) {
      if (!DoIoctl(step.request, code)) {
        if (step.error != nullptr) {
          EDM_LOGE(kUsbLabel, step.error, "SetAttribute", code);
        }
        return false;
      }
    }
  }
  return true;
}

bool VirtualDevice::CreateKey()
{
  const std::pair<unsigned long, const std::vector<uint32_t>*> lists[] = {
      {UI_SET_EVBIT, &GetEventTypes()}, {UI_SET_KEYBIT, &GetKeys()},         {UI_SET_RELBIT, &GetRelBits()},
      {UI_SET_ABSBIT, &GetAbs()},       {UI_SET_MSCBIT, &GetMiscellaneous()}, {UI_SET_LEDBIT, &GetLeds()},
      {UI_SET_FFBIT, &GetRepeats()},    {UI_SET_SWBIT, &GetSwitches()},       {UI_SET_PROPBIT, &GetProperties()},
  };
  for (const auto& list : lists) {
    for (uint32_t code : *list.second) {
      if (ioctl(fd_, list.first, static_cast<unsigned long>(code)) < 0) {
        EDM_LOGE(kUsbLabel, "[%{public}s]not setting event type: %{public}d, deviceName:%{public}s", "operator()",
                 static_cast<int>(code), deviceName_.c_str());
        return false;
      }
    }
  }
  return true;
}

bool VirtualDevice::EmitEvent(uint16_t type, uint16_t code, uint32_t value) const
{
  // Typed text passes here: the values stay private and the line is debug.
  EDM_LOG(kUsbLabel, kLogDebug, "[%{public}s]type:%d code:%d value:%d", "EmitEvent", type, code,
          static_cast<int>(value));
  input_event event;
  memset(&event, 0, sizeof(event));
  event.type = type;
  event.code = code;
  event.value = static_cast<int32_t>(value);
  if (write(fd_, &event, sizeof(event)) < static_cast<ssize_t>(sizeof(event))) {
    EDM_LOGE(kUsbLabel, "[%{public}s]Event write failed, fd:%{public}d, errno:%{public}d", "EmitEvent", fd_, errno);
    return false;
  }
  return true;
}

const std::vector<uint32_t>& VirtualDevice::GetEventTypes() const { return eventTypes_; }
const std::vector<uint32_t>& VirtualDevice::GetKeys() const { return keys_; }
const std::vector<uint32_t>& VirtualDevice::GetProperties() const { return properties_; }
const std::vector<uint32_t>& VirtualDevice::GetAbs() const { return abs_; }
const std::vector<uint32_t>& VirtualDevice::GetRelBits() const { return relBits_; }
const std::vector<uint32_t>& VirtualDevice::GetLeds() const { return leds_; }
const std::vector<uint32_t>& VirtualDevice::GetMiscellaneous() const { return miscellaneous_; }
const std::vector<uint32_t>& VirtualDevice::GetRepeats() const { return repeats_; }
const std::vector<uint32_t>& VirtualDevice::GetSwitches() const { return switches_; }

}  // namespace ExternalDeviceManager
}  // namespace MIVO
