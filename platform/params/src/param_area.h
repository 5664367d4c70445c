// The shared parameter area: a file beside the parameters, mapped by every
// process that reads them, holding a change counter and the values of the
// keys that have been read (layout in FORMAT.md).
#ifndef MIVO_PLATFORM_PARAMS_PARAM_AREA_H
#define MIVO_PLATFORM_PARAMS_PARAM_AREA_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace MIVO {
namespace system {

constexpr char kAreaFileName[] = ".param_area";
constexpr char kAreaMagic[8] = {'M', 'V', 'P', 'A', 'R', 'A', 'M', '1'};
constexpr uint32_t kAreaVersion = 1;
constexpr uint32_t kAreaHeaderSize = 64;
constexpr uint32_t kAreaSlotCount = 512;
constexpr uint32_t kSlotKeyOffset = 16;
constexpr uint32_t kSlotKeyMax = 128;
constexpr uint32_t kSlotValueOffset = 256;
constexpr uint32_t kSlotValueMax = 4096;
constexpr uint32_t kAreaSlotSize = kSlotValueOffset + kSlotValueMax;
constexpr size_t kAreaSize = kAreaHeaderSize + static_cast<size_t>(kAreaSlotCount) * kAreaSlotSize;

// Slot states and the value word's marker for a key without a file.
constexpr uint32_t kSlotEmpty = 0;
constexpr uint32_t kSlotReady = 1;
constexpr uint32_t kValueUnset = UINT32_MAX;
// The value word's marker for a key whose file could not be read when it
// was reloaded: its readers read the file until the next write.
constexpr uint32_t kValueFromFile = UINT32_MAX - 1;

struct AreaHeader {
  char magic[8];
  uint32_t version;
  uint32_t slotCount;
  uint32_t slotSize;
  uint32_t headerSize;
  std::atomic<uint64_t> changeCount;
  char reserved[kAreaHeaderSize - 32];
};
static_assert(sizeof(AreaHeader) == kAreaHeaderSize, "header layout");

struct AreaSlot {
  std::atomic<uint32_t> state;
  std::atomic<uint32_t> sequence;  // odd while the value is being written
  std::atomic<uint32_t> keyLength;
  std::atomic<uint32_t> valueLength;  // kValueUnset: the key has no file
  char key[kSlotKeyMax];
  char reserved[kSlotValueOffset - kSlotKeyOffset - kSlotKeyMax];
  std::atomic<uint64_t> value[kSlotValueMax / 8];
};
static_assert(sizeof(AreaSlot) == kAreaSlotSize, "slot layout");
static_assert(std::atomic<uint64_t>::is_always_lock_free, "the area is shared between processes");

enum class SlotRead { kValue, kUnset, kNoSlot };

// A mapped area. The bytes are trusted only after Validate; a slot whose
// fields are out of range reads as no slot, never beyond the mapping.
class ParamArea {
 public:
  ParamArea(void* base, size_t size, bool writable)
      : base_(static_cast<unsigned char*>(base)), size_(size), writable_(writable) {}

  // Whether the bytes hold an area of this layout.
  bool Validate() const;

  AreaHeader* Header() const { return reinterpret_cast<AreaHeader*>(base_); }
  std::atomic<uint64_t>& ChangeCount() const { return Header()->changeCount; }
  bool Writable() const { return writable_; }

  // The key's value when it has a slot; never blocks a writer.
  SlotRead Read(const char* key, size_t keyLength, std::string* value) const;

  // The key's slot, or null. With claim, an empty slot on the key's probe
  // path is taken for it (the caller holds the area lock).
  AreaSlot* Find(const char* key, size_t keyLength, bool claim) const;

  // Writes a value into the slot (null: marker instead, kValueUnset when
  // the key has no file); the caller holds the area lock. Values fit:
  // longer ones are refused earlier.
  static void Store(AreaSlot* slot, const std::string* value, uint32_t marker = kValueUnset);
  // Store, then marks a claimed slot ready.
  static void Publish(AreaSlot* slot, const std::string* value);

  // Writes a fresh header into zeroed bytes of kAreaSize.
  static void Format(void* base);

 private:
  AreaSlot* SlotAt(uint32_t index) const {
    return reinterpret_cast<AreaSlot*>(base_ + kAreaHeaderSize + static_cast<size_t>(index) * kAreaSlotSize);
  }

  unsigned char* base_;
  size_t size_;
  bool writable_;
};

// The probe start of a key.
uint32_t HashKey(const char* key, size_t length);

}  // namespace system
}  // namespace MIVO

#endif  // MIVO_PLATFORM_PARAMS_PARAM_AREA_H
