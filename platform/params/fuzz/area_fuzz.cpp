// The shared parameter area over arbitrary bytes: a damaged or short area
// must fail validation or read as "no slot", never read or write outside
// the mapping. The first byte chooses between the bytes as a whole area
// (mostly short ones) and the bytes laid over a formatted area at an
// offset taken from the next four.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "param_area.h"

using namespace MIVO::system;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  static std::vector<unsigned char>* area = new std::vector<unsigned char>(kAreaSize);
  std::fill(area->begin(), area->end(), 0);
  const uint8_t* body = data + 1;
  size_t bodySize = size - 1;
  size_t areaSize = kAreaSize;
  if (data[0] % 2 == 0) {
    areaSize = bodySize < kAreaSize ? bodySize : kAreaSize;
    memcpy(area->data(), body, areaSize);
  } else {
    ParamArea::Format(area->data());
    uint32_t offset = 0;
    if (bodySize >= 4) {
      memcpy(&offset, body, 4);
      body += 4;
      bodySize -= 4;
    }
    offset %= kAreaSize;
    size_t copied = bodySize < kAreaSize - offset ? bodySize : kAreaSize - offset;
    memcpy(area->data() + offset, body, copied);
  }
  ParamArea view(area->data(), areaSize, true);
  if (!view.Validate()) {
    return 0;
  }
  // Keys: a few fixed ones and one cut from the input.
  std::string fromInput(reinterpret_cast<const char*>(data), size < 40 ? size : 40);
  const std::string keys[] = {"persist.vulog.level", "persist.vulog.private", "a", fromInput,
                              std::string(kSlotKeyMax, 'k')};
  for (const std::string& key : keys) {
    std::string value;
    (void)view.Read(key.data(), key.size(), &value);
    if (AreaSlot* slot = view.Find(key.data(), key.size(), true)) {
      std::string stored = "v";
      ParamArea::Publish(slot, &stored);
      if (view.Read(key.data(), key.size(), &value) == SlotRead::kValue && value != stored &&
          slot->keyLength.load() == key.size()) {
        __builtin_trap();  // a slot written by us reads back what was stored
      }
    }
  }
  return 0;
}
