// One emulated uinput device: the state machine and the checks the kernel's
// uinput driver applies to ioctls and writes, without the input core behind
// it. The supervisor feeds it what the target process does on the descriptor
// it was given for "/dev/uinput".
#ifndef MIVO_PLATFORM_UINPUT_EMUL_DEVICE_MODEL_H
#define MIVO_PLATFORM_UINPUT_EMUL_DEVICE_MODEL_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace MIVO {
namespace UinputEmul {

struct Event {
  uint16_t type = 0;
  uint16_t code = 0;
  int32_t value = 0;
};

// What one device went through, for tests and the log.
struct DeviceRecord {
  int id = 0;  // 1 for the first "/dev/uinput" opened, then 2, ...
  std::string name;
  uint16_t bus = 0;
  uint16_t vendor = 0;
  uint16_t product = 0;
  uint16_t version = 0;
  // ("UI_SET_KEYBIT", 30), ... in call order, refused calls excluded.
  std::vector<std::pair<std::string, uint32_t>> bits;
  bool setUp = false;
  bool created = false;
  bool destroyed = false;
  bool closed = false;
  std::vector<Event> events;  // kept only when the model keeps events
  uint64_t eventCount = 0;
  std::vector<std::string> refusals;  // one line per call the kernel refuses
};

class DeviceModel {
 public:
  DeviceModel(int id, bool keepEvents);
  DeviceModel(const DeviceModel&) = delete;
  DeviceModel& operator=(const DeviceModel&) = delete;

  // An ioctl of type 'U'. Returns 0 or -errno as the kernel would; *line
  // gets the log line (empty for none).
  int Ioctl(unsigned long request, unsigned long arg, std::string* line);

  // A write of size bytes. Returns the bytes the kernel would accept or
  // -errno; appends log lines to *lines.
  long Write(const void* data, size_t size, std::vector<std::string>* lines);

  // The descriptor's last reference went away: a created device goes.
  void Close(std::string* line);

  const DeviceRecord& record() const { return record_; }
  bool created() const { return state_ == State::kCreated; }

 private:
  enum class State { kNew, kSetUp, kCreated };

  int SetBit(const char* name, std::vector<uint8_t>* bits, unsigned long code, unsigned long max, std::string* line);
  int Create(std::string* line);
  void Destroy(std::string* line);
  std::string Refuse(const std::string& what, int error);

  DeviceRecord record_;
  bool keepEvents_;
  State state_ = State::kNew;
  std::vector<uint8_t> evBits_, keyBits_, relBits_, absBits_, mscBits_, ledBits_, sndBits_, ffBits_, swBits_,
      propBits_;
  int32_t absMax_[64] = {};
  int32_t absMin_[64] = {};
  int32_t absFuzz_[64] = {};
  int32_t absFlat_[64] = {};
};

}  // namespace UinputEmul
}  // namespace MIVO

#endif  // MIVO_PLATFORM_UINPUT_EMUL_DEVICE_MODEL_H
