/*
 * Implements a hash table in mapped memory whose readers take no lock. A writer holding the area
 * lock claims a slot through Find and fills it with Publish, whose release store of the state
 * makes the key visible to other processes. Each value is guarded by a sequence that Store makes
 * odd before the change and even after it, and that Read compares around its copy. When Read gets
 * no consistent value it reports no slot.
 */
#include "param_area.h"

#include <sched.h>

#include <cstring>

namespace MIVO {
namespace system {
namespace {

constexpr int kSpinAttempts = 64;
constexpr int kReadAttempts = 4096;

}  // namespace

// The result places keys in the shared area, so all processes that map it must compute the same
// hash. For 20 bytes it takes the words at 0 and 8, then the tail at 12, which overlaps four
// bytes; a key under 8 bytes is packed into one word.
uint32_t HashKey(const char* key, size_t length) {
  // FNV-1a over 8-byte words (the last one overlapping the one before):
  // keys are short, and this runs on every read.
  uint64_t hash = 0xcbf29ce484222325ULL ^ length;
  uint64_t word;
  if (length >= 8) {
    for (size_t pos = 0; pos + 8 < length; pos += 8) {
      memcpy(&word, key + pos, 8);
      hash = (hash ^ word) * 0x100000001b3ULL;
    }
    memcpy(&word, key + length - 8, 8);
  } else {
    word = 0;
    for (size_t pos = 0; pos < length; ++pos) {
      word = (word << 8) | static_cast<unsigned char>(key[pos]);
    }
  }
  hash = (hash ^ word) * 0x100000001b3ULL;
  return static_cast<uint32_t>(hash ^ (hash >> 32));
}

bool ParamArea::Validate() const {
  // The size is checked first, since reading the header of a shorter mapping would run past its
  // end.
  if (base_ == nullptr || size_ < kAreaSize) {
    return false;
  }
  const AreaHeader* header = Header();
  return memcmp(header->magic, kAreaMagic, sizeof(kAreaMagic)) == 0 && header->version == kAreaVersion &&
         header->slotCount == kAreaSlotCount && header->slotSize == kAreaSlotSize &&
         header->headerSize == kAreaHeaderSize;
}

AreaSlot* ParamArea::Find(const char* key, size_t keyLength, bool claim) const {
  if (keyLength == 0 || keyLength > kSlotKeyMax) {
    return nullptr;
  }
  uint32_t start = HashKey(key, keyLength) % kAreaSlotCount;
  // Linear probing with wrap-around: a start of 510 tries 510, 511, then 0. With all 512 slots
  // taken by other keys the result is null.
  for (uint32_t probe = 0; probe < kAreaSlotCount; ++probe) {
    AreaSlot* slot = SlotAt((start + probe) % kAreaSlotCount);
    uint32_t state = slot->state.load(std::memory_order_acquire);
    if (state == kSlotEmpty) {
      // Slots are never given back, so the key is on no later slot.
      if (!claim) {
        return nullptr;
      }
      // The state stays empty here, so readers do not see the half-made key. Publish must follow
      // before another claim, which could otherwise take the same slot.
      memcpy(slot->key, key, keyLength);
      slot->keyLength.store(static_cast<uint32_t>(keyLength), std::memory_order_relaxed);
      return slot;
    }
    if (state == kSlotReady && slot->keyLength.load(std::memory_order_relaxed) == keyLength &&
        memcmp(slot->key, key, keyLength) == 0) {
      return slot;
    }
  }
  return nullptr;
}

SlotRead ParamArea::Read(const char* key, size_t keyLength, std::string* value) const {
  const AreaSlot* slot = Find(key, keyLength, false);
  if (slot == nullptr) {
    return SlotRead::kNoSlot;
  }
  char buffer[kSlotValueMax];
  // A writer holds the slot for one copy's time; one that died inside
  // leaves it odd for good, and then the files answer.
  for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
    if (attempt >= kSpinAttempts) {
      sched_yield();
    }
    uint32_t before = slot->sequence.load(std::memory_order_acquire);
    if ((before & 1U) != 0) {
      continue;
    }
    uint32_t length = slot->valueLength.load(std::memory_order_relaxed);
    // An out-of-range length copies nothing, which keeps the loop inside buffer; it is judged only
    // after the sequence check. A length of 20 takes three words, the last giving 4 bytes.
    size_t copied = length == kValueUnset || length > kSlotValueMax ? 0 : length;
    for (size_t word = 0; word * 8 < copied; ++word) {
      uint64_t bits = slot->value[word].load(std::memory_order_relaxed);
      memcpy(buffer + word * 8, &bits, copied - word * 8 < 8 ? copied - word * 8 : 8);
    }
    // Keeps the value loads ahead of the second sequence load; without it a torn copy could pass
    // as consistent.
    std::atomic_thread_fence(std::memory_order_acquire);
    if (slot->sequence.load(std::memory_order_relaxed) != before) {
      continue;
    }
    if (length == kValueUnset) {
      return SlotRead::kUnset;
    }
    // kValueFromFile is above the limit too, so a slot with that marker also ends here.
    if (length > kSlotValueMax) {
      return SlotRead::kNoSlot;  // not written by us: the files answer
    }
    value->assign(buffer, copied);
    return SlotRead::kValue;
  }
  return SlotRead::kNoSlot;
}

void ParamArea::Store(AreaSlot* slot, const std::string* value, uint32_t marker) {
  // Odd from here on; a sequence left odd by a writer that died heals.
  uint32_t sequence = slot->sequence.load(std::memory_order_relaxed) | 1U;
  slot->sequence.store(sequence, std::memory_order_relaxed);
  // Orders the odd sequence before the value writes, so a reader that sees new bytes also sees
  // that the sequence moved.
  std::atomic_thread_fence(std::memory_order_release);
  if (value == nullptr) {
    slot->valueLength.store(marker, std::memory_order_relaxed);
  } else {
    const size_t length = value->size() < kSlotValueMax ? value->size() : kSlotValueMax;
    for (size_t word = 0; word * 8 < length; ++word) {
      uint64_t bits = 0;
      memcpy(&bits, value->data() + word * 8, length - word * 8 < 8 ? length - word * 8 : 8);
      slot->value[word].store(bits, std::memory_order_relaxed);
    }
    // An empty string stores length 0 and reads back as a value, distinct from the unset marker.
    slot->valueLength.store(static_cast<uint32_t>(length), std::memory_order_relaxed);
  }
  slot->sequence.store(sequence + 1, std::memory_order_release);
}

void ParamArea::Publish(AreaSlot* slot, const std::string* value) {
  Store(slot, value);
  if (slot->state.load(std::memory_order_relaxed) != kSlotReady) {
    // Pairs with the acquire load in Find: whoever sees the slot ready also sees its key and
    // length.
    slot->state.store(kSlotReady, std::memory_order_release);
  }
}

// Only the header is written. The slots rely on the bytes being zero, which means empty state and
// an even sequence.
void ParamArea::Format(void* base) {
  auto* header = static_cast<AreaHeader*>(base);
  memcpy(header->magic, kAreaMagic, sizeof(kAreaMagic));
  header->version = kAreaVersion;
  header->slotCount = kAreaSlotCount;
  header->slotSize = kAreaSlotSize;
  header->headerSize = kAreaHeaderSize;
  header->changeCount.store(0, std::memory_order_relaxed);
}

}  // namespace system
}  // namespace MIVO
