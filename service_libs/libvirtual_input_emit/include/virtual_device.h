// One virtual input device in the kernel, made through "/dev/uinput".
#ifndef MIVO_SERVICE_LIBS_VIRTUAL_DEVICE_H
#define MIVO_SERVICE_LIBS_VIRTUAL_DEVICE_H

#include <linux/uinput.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hid_ddk_types.h"

namespace MIVO {
namespace ExternalDeviceManager {

class VirtualDevice {
 public:
  // Copies the records (the name included); the caller keeps them.
  // REQUIRES: both records non-null, every list with a count non-null.
  VirtualDevice(const Hid_Device* hidDevice, const Hid_EventProperties* hidEventProperties);
  // Bus USB, vendor 0x6006, version 1, empty lists.
  VirtualDevice(const char* deviceName, uint16_t productId);
  // Destroys the kernel device and closes the descriptor when open.
  virtual ~VirtualDevice();
  VirtualDevice(const VirtualDevice&) = delete;
  VirtualDevice& operator=(const VirtualDevice&) = delete;

  // Opens uinput, sets the bits, writes the setup record and creates the
  // device. After a failure the descriptor stays open until destruction.
  bool SetUp();
  // One ioctl per code: event types, keys, properties, absolute axes,
  // relative axes.
  bool SetAttribute();
  // Every list with its ioctl, in ascending order of the ioctl number.
  bool CreateKey();
  // Writes one event (zero time); false when the write is short.
  bool EmitEvent(uint16_t type, uint16_t code, uint32_t value) const;

  virtual const std::vector<uint32_t>& GetEventTypes() const;
  virtual const std::vector<uint32_t>& GetKeys() const;
  virtual const std::vector<uint32_t>& GetProperties() const;
  virtual const std::vector<uint32_t>& GetAbs() const;
  virtual const std::vector<uint32_t>& GetRelBits() const;
  virtual const std::vector<uint32_t>& GetLeds() const;
  virtual const std::vector<uint32_t>& GetMiscellaneous() const;
  virtual const std::vector<uint32_t>& GetRepeats() const;
  virtual const std::vector<uint32_t>& GetSwitches() const;

  // The uinput descriptor, -1 when closed.
  int fd() const { return fd_; }

 protected:
  int fd_ = -1;
  std::string deviceName_;
  bool hasName_ = false;
  uint16_t busType_ = 0;
  uint16_t vendorId_ = 0;
  uint16_t productId_ = 0;
  uint16_t version_ = 0;
  uinput_user_dev uinputDev_;
  std::vector<uint32_t> eventTypes_;
  std::vector<uint32_t> keys_;
  std::vector<uint32_t> properties_;
  std::vector<uint32_t> abs_;
  std::vector<uint32_t> relBits_;
  std::vector<uint32_t> leds_;
  std::vector<uint32_t> miscellaneous_;
  std::vector<uint32_t> switches_;
  std::vector<uint32_t> repeats_;

 private:
  bool DoIoctl(unsigned long request, uint32_t code) const;
};

}  // namespace ExternalDeviceManager
}  // namespace MIVO

#endif  // MIVO_SERVICE_LIBS_VIRTUAL_DEVICE_H
