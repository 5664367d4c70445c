// Arbitrary sequences of ioctls and writes against one emulated device.
#include <linux/uinput.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "uinput_emul/device_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static const unsigned long kRequests[] = {UI_SET_EVBIT, UI_SET_KEYBIT, UI_SET_RELBIT, UI_SET_ABSBIT,
                                            UI_SET_MSCBIT, UI_SET_LEDBIT, UI_SET_SNDBIT, UI_SET_FFBIT,
                                            UI_SET_SWBIT, UI_SET_PROPBIT, UI_DEV_CREATE, UI_DEV_DESTROY,
                                            UI_GET_VERSION};
  MIVO::UinputEmul::DeviceModel model(1, true);
  std::string line;
  std::vector<std::string> lines;
  size_t at = 0;
  // A step takes an opcode and a little-endian 16-bit value: bytes 01 1e 00 give UI_SET_KEYBIT
  // with 30. One or two bytes left at the end are ignored.
  while (at + 3 <= size) {
    uint8_t op = data[at];
    uint16_t value = static_cast<uint16_t>(data[at + 1] | data[at + 2] << 8);
    at += 3;
    if (op < 0xc0) {
      model.Ioctl(kRequests[op % (sizeof(kRequests) / sizeof(kRequests[0]))], value, &line);
      continue;
    }
    // A write: the setup record size now and then, else what is left.
    size_t length = (op & 1) ? sizeof(uinput_user_dev) : value % 256;
    // Zero-filled, so a record longer than the remaining input keeps its full length and reads as
    // zeros past the input's end.
    std::vector<uint8_t> record(length, 0);
    size_t take = std::min(length, size - at);
    // An empty vector may return a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (take > 0) {
      memcpy(record.data(), data + at, take);
    }
    at += take;
    model.Write(record.data(), record.size(), &lines);
  }
  model.Close(&line);
  return 0;
}
