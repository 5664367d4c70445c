// CreateDevice with arbitrary records, then create, emit and destroy
// sequences checked against a model of the ids, under the in-process uinput
// emulator. Every device made by an input is destroyed before the next.
#include <linux/input.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "emit_event_manager.h"
#include "mivo_testing/temp_dir.h"
#include "uinput_emul/supervisor.h"

namespace {

using MIVO::ExternalDeviceManager::EmitEventManager;

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint16_t Word() { return static_cast<uint16_t>(Byte() | Byte() << 8); }
  uint32_t Code() { return static_cast<uint32_t>(Word()) | static_cast<uint32_t>(Byte() & 0x3) << 16; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Lists of up to 65535 codes. The first 16 come from the input; the rest of
// a long list lie above every kernel maximum, so that its set-up fails after
// a few calls instead of spending seconds on ioctls.
std::vector<uint32_t> Codes(Reader& in, uint16_t* count)
{
  uint8_t kind = in.Byte();
  size_t length = kind == 0xff ? 65535 : kind % 8;
  std::vector<uint32_t> codes(length, 0xffff);
  for (size_t i = 0; i < length && i < 16; ++i) {
    codes[i] = in.Code() % 0x320;
  }
  *count = static_cast<uint16_t>(length);
  return codes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  // Removed at exit.
  static const MIVO::testing::TempDir dir("virtual_input_fuzz");
  setenv("MIVO_PARAM_DIR", dir.path().c_str(), 1);
  // Lines of the library would go to a log daemon that is not there.
  setenv("VULOG_SOCKET", "/nonexistent/vulogd", 1);
  MIVO::UinputEmul::SupervisorOptions options;
  options.keepEvents = false;
  MIVO::UinputEmul::InProcessSupervisor(options);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  auto& manager = EmitEventManager::GetInstance();
  Reader in(data, size);
  std::map<int32_t, bool> live;  // the model: ids in use
  static int32_t lastDestroyed = 0;  // the manager keeps it across inputs
  for (int step = 0; step < 8 && !in.empty(); ++step) {
    uint8_t op = in.Byte() % 3;
    if (op == 0) {
      std::string name(in.Byte() % 96, 'n');
      Hid_Device device{name.c_str(), in.Word(), in.Word(), in.Word(), in.Word(), nullptr, 0};
      Hid_EventProperties properties{};
      auto props = Codes(in, &device.propertyCount);
      device.properties = props.data();
      auto types = Codes(in, &properties.eventTypeCount);
      properties.eventTypes = types.data();
      auto keys = Codes(in, &properties.keyCount);
      properties.keys = keys.data();
      auto abs = Codes(in, &properties.absAxisCount);
      properties.absAxes = abs.data();
      for (int axis = 0; axis < 4; ++axis) {
        properties.absMax[axis] = static_cast<int32_t>(in.Word()) - 100;
      }
      int32_t expected = live.count(lastDestroyed) ? -2 : lastDestroyed;  // -2: any free id
      int32_t id = manager.CreateDevice(&device, &properties);
      if (id >= 0) {
        if (live.count(id) || (expected != -2 && id != expected)) {
          abort();  // an id in use handed out again, or not the one the rule gives
        }
        live[id] = true;
      }
    } else if (op == 1) {
      int32_t id = static_cast<int32_t>(in.Byte() % 6) - 1;
      std::vector<Hid_EmitItem> items(in.Byte() % 16, Hid_EmitItem{in.Word(), in.Word(), in.Word()});
      int32_t result = manager.EmitEvent(id, items);
      if ((result == 0) != (live.count(id) != 0)) {
        abort();
      }
    } else {
      int32_t id = static_cast<int32_t>(in.Byte() % 6) - 1;
      int32_t result = manager.DestroyDevice(id);
      if ((result == 0) != (live.count(id) != 0)) {
        abort();
      }
      if (result == 0) {
        live.erase(id);
        lastDestroyed = id;
      }
    }
  }
  for (const auto& entry : live) {
    manager.DestroyDevice(entry.first);
    lastDestroyed = entry.first;
  }
  return 0;
}
