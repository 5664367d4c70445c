/*
 * Takes one device through bit ioctls, a setup record and UI_DEV_CREATE to events and destruction,
 * and gives each call a result or a negative errno. The state decides how a write is read: before
 * creation it has to be one setup record, afterwards a run of input_event structures. Outcomes are
 * kept in the device's record and handed back as text for the caller to log. Nothing here locks,
 * so callers must serialise their calls.
 */
#include "uinput_emul/device_model.h"

#include <linux/input.h>
#include <linux/uinput.h>

#include <cerrno>
#include <cstring>

namespace MIVO {
namespace UinputEmul {
namespace {

// Stops at a NUL or after max characters, so a name field without a terminator is not overrun.
// Control characters are escaped to keep the log entry on one line: a newline becomes \x0a.
std::string Quote(const char* text, size_t max)
{
  std::string out = "\"";
  for (size_t i = 0; i < max && text[i] != '\0'; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == '"' || c == '\\' || c >= 0x7f) {
      char escaped[8];
      snprintf(escaped, sizeof(escaped), "\\x%02x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string Hex(unsigned value)
{
  char text[16];
  snprintf(text, sizeof(text), "0x%04x", value);
  return text;
}

}  // namespace

DeviceModel::DeviceModel(int id, bool keepEvents) : keepEvents_(keepEvents)
{
  record_.id = id;
}

// The returned text is the same line that is filed in the record, so log and record agree.
std::string DeviceModel::Refuse(const std::string& what, int error)
{
  std::string line = "device " + std::to_string(record_.id) + " refused " + what + ": " + strerror(error);
  record_.refusals.push_back(line);
  return line;
}

int DeviceModel::SetBit(const char* name, std::vector<uint8_t>* bits, unsigned long code, unsigned long max,
                        std::string* line)
{
  // Bits may come before or after the setup record, but the set is frozen once the device exists.
  if (state_ == State::kCreated) {
    *line = Refuse(std::string(name) + " " + std::to_string(code) + " after UI_DEV_CREATE", EINVAL);
    return -EINVAL;
  }
  if (code > max) {
    *line = Refuse(std::string(name) + " " + std::to_string(code) + " above " + std::to_string(max), EINVAL);
    return -EINVAL;
  }
  if (bits->size() <= code) {
    // The first accepted bit sizes the table for the whole range, max included. Until then it is
    // empty, so readers must check the size before indexing.
    bits->resize(max + 1, 0);
  }
  (*bits)[code] = 1;
  // A repeated bit is appended again, since this list is a history of calls and not a set.
  record_.bits.emplace_back(name, static_cast<uint32_t>(code));
  *line = "device " + std::to_string(record_.id) + " " + name + " " + std::to_string(code);
  return 0;
}

int DeviceModel::Create(std::string* line)
{
  if (state_ != State::kSetUp) {
    *line = Refuse(state_ == State::kCreated ? "UI_DEV_CREATE twice" : "UI_DEV_CREATE before the setup record",
                   EINVAL);
    return -EINVAL;
  }
  // Axis ranges are checked only when EV_ABS was enabled; the size test guards the table that is
  // still empty if no event type was set.
  if (evBits_.size() > EV_ABS && evBits_[EV_ABS] != 0) {
    for (size_t axis = 0; axis < absBits_.size() && axis < 64; ++axis) {
      if (absBits_[axis] == 0) {
        continue;
      }
      // With min 0 and max 10, a flat value of 10 passes and 11 is refused. The 64-bit subtraction
      // keeps extreme limits from overflowing.
      if (absMin_[axis] > absMax_[axis] ||
          static_cast<int64_t>(absFlat_[axis]) > static_cast<int64_t>(absMax_[axis]) - absMin_[axis]) {
        *line = Refuse("UI_DEV_CREATE with a bad range on axis " + std::to_string(axis), EINVAL);
        return -EINVAL;
      }
    }
  }
  state_ = State::kCreated;
  record_.created = true;
  *line = "device " + std::to_string(record_.id) + " UI_DEV_CREATE";
  return 0;
}

void DeviceModel::Destroy(std::string* line)
{
  // The ioctl succeeds in the earlier states too, but then the record does not show a destroyed
  // device.
  if (state_ == State::kCreated) {
    record_.destroyed = true;
  }
  // The kernel frees the input device: bits and the setup go with it.
  state_ = State::kNew;
  // The axis arrays may keep old values, because another UI_DEV_CREATE needs a new setup record
  // that overwrites them. The history in record_.bits stays.
  for (auto* bits : {&evBits_, &keyBits_, &relBits_, &absBits_, &mscBits_, &ledBits_, &sndBits_, &ffBits_, &swBits_,
                     &propBits_}) {
    bits->clear();
  }
  *line = "device " + std::to_string(record_.id) + " UI_DEV_DESTROY";
}

int DeviceModel::Ioctl(unsigned long request, unsigned long arg, std::string* line)
{
  line->clear();
  switch (request) {
    case UI_SET_EVBIT:
      return SetBit("UI_SET_EVBIT", &evBits_, arg, EV_MAX, line);
    case UI_SET_KEYBIT:
      return SetBit("UI_SET_KEYBIT", &keyBits_, arg, KEY_MAX, line);
    case UI_SET_RELBIT:
      return SetBit("UI_SET_RELBIT", &relBits_, arg, REL_MAX, line);
    case UI_SET_ABSBIT:
      return SetBit("UI_SET_ABSBIT", &absBits_, arg, ABS_MAX, line);
    case UI_SET_MSCBIT:
      return SetBit("UI_SET_MSCBIT", &mscBits_, arg, MSC_MAX, line);
    case UI_SET_LEDBIT:
      return SetBit("UI_SET_LEDBIT", &ledBits_, arg, LED_MAX, line);
    case UI_SET_SNDBIT:
      return SetBit("UI_SET_SNDBIT", &sndBits_, arg, SND_MAX, line);
    case UI_SET_FFBIT:
      return SetBit("UI_SET_FFBIT", &ffBits_, arg, FF_MAX, line);
    case UI_SET_SWBIT:
      return SetBit("UI_SET_SWBIT", &swBits_, arg, SW_MAX, line);
    case UI_SET_PROPBIT:
      return SetBit("UI_SET_PROPBIT", &propBits_, arg, INPUT_PROP_MAX, line);
    case UI_DEV_CREATE:
      return Create(line);
    case UI_DEV_DESTROY:
      Destroy(line);
      return 0;
    // UI_GET_VERSION ends up here. The mask drops direction and size and leaves type and number,
    // so it is logged as 0x552d.
    default:
      *line = Refuse("ioctl " + Hex(static_cast<unsigned>(request & 0xffff)) + " (not emulated)", EINVAL);
      return -EINVAL;
  }
}

long DeviceModel::Write(const void* data, size_t size, std::vector<std::string>* lines)
{
  const std::string device = "device " + std::to_string(record_.id);
  if (state_ == State::kCreated) {
    // An empty write passes this check and returns 0 without an event.
    if (size != 0 && size < sizeof(input_event)) {
      lines->push_back(Refuse("event record of " + std::to_string(size) + " bytes", EINVAL));
      return -EINVAL;
    }
    size_t used = 0;
    const auto* bytes = static_cast<const uint8_t*>(data);
    // With 24-byte records, a write of 50 bytes gives two events, returns 48 and logs 2 dropped
    // bytes.
    for (; used + sizeof(input_event) <= size; used += sizeof(input_event)) {
      input_event raw;
      // Copied out because the caller's bytes need not be aligned for input_event.
      memcpy(&raw, bytes + used, sizeof(raw));
      Event event{raw.type, raw.code, raw.value};
      // Counted even when events are not kept, as the supervisor derives its total from this
      // number.
      ++record_.eventCount;
      if (keepEvents_) {
        record_.events.push_back(event);
        lines->push_back(device + " event type=" + std::to_string(event.type) + " code=" +
                         std::to_string(event.code) + " value=" + std::to_string(event.value));
      }
    }
    if (used != size) {
      lines->push_back(device + " dropped the last " + std::to_string(size - used) + " bytes of a record");
    }
    return static_cast<long>(used);
  }

  // Before UI_DEV_CREATE a write is the setup record.
  if (size != sizeof(uinput_user_dev)) {
    lines->push_back(Refuse("setup record of " + std::to_string(size) + " bytes", EINVAL));
    return -EINVAL;
  }
  uinput_user_dev setup;
  memcpy(&setup, data, sizeof(setup));
  // The length is bounded because the name may fill its field without a NUL.
  if (strnlen(setup.name, UINPUT_MAX_NAME_SIZE) == 0) {
    lines->push_back(Refuse("setup record with an empty name", EINVAL));
    return -EINVAL;
  }
  record_.name.assign(setup.name, strnlen(setup.name, UINPUT_MAX_NAME_SIZE));
  record_.bus = setup.id.bustype;
  record_.vendor = setup.id.vendor;
  record_.product = setup.id.product;
  record_.version = setup.id.version;
  record_.setUp = true;
  memcpy(absMax_, setup.absmax, sizeof(absMax_));
  memcpy(absMin_, setup.absmin, sizeof(absMin_));
  memcpy(absFuzz_, setup.absfuzz, sizeof(absFuzz_));
  memcpy(absFlat_, setup.absflat, sizeof(absFlat_));
  // A second setup record before creation is accepted as well and replaces the first.
  state_ = State::kSetUp;
  std::string line = device + " setup name=" + Quote(setup.name, UINPUT_MAX_NAME_SIZE) +
                     " bus=" + std::to_string(setup.id.bustype) + " vendor=" + Hex(setup.id.vendor) +
                     " product=" + Hex(setup.id.product) + " version=" + std::to_string(setup.id.version);
  for (size_t axis = 0; axis < 64; ++axis) {
    // Axes with all four values zero are left out; limits 0 and 1079 on axis 0 add abs0=0..1079.
    if (setup.absmax[axis] != 0 || setup.absmin[axis] != 0 || setup.absfuzz[axis] != 0 || setup.absflat[axis] != 0) {
      line += " abs" + std::to_string(axis) + "=" + std::to_string(setup.absmin[axis]) + ".." +
              std::to_string(setup.absmax[axis]);
    }
  }
  lines->push_back(line);
  return static_cast<long>(size);
}

void DeviceModel::Close(std::string* line)
{
  // Closing a created device implies its destruction. The flag stays set if UI_DEV_DESTROY came
  // earlier.
  if (state_ == State::kCreated) {
    record_.destroyed = true;
  }
  state_ = State::kNew;
  record_.closed = true;
  *line = "device " + std::to_string(record_.id) + " closed";
}

}  // namespace UinputEmul
}  // namespace MIVO
