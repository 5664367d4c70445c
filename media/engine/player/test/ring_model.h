// A byte-by-byte reference model of an AppsrcMemory ring, shared by the ring
// test and its fuzz target: every byte is free, waiting or out downstream.
#ifndef MIVO_MEDIA_ENGINE_PLAYER_TEST_RING_MODEL_H
#define MIVO_MEDIA_ENGINE_PLAYER_TEST_RING_MODEL_H

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "appsrc_memory.h"

namespace MIVO {
namespace Media {
namespace testing {

enum class ByteState : uint8_t { kFree, kWaiting, kOut };

struct RingModel {
  explicit RingModel(uint32_t size) : bytes(size, ByteState::kFree), fileOffset(size, 0) {}
  std::vector<ByteState> bytes;
  std::vector<uint64_t> fileOffset;  // of each waiting byte
  uint32_t begin = 0;
  uint32_t availableBegin = 0;
  uint64_t filePos = 0;
  uint64_t pushOffset = 0;
  uint32_t Size() const { return static_cast<uint32_t>(bytes.size()); }
  uint32_t At(uint64_t pos) const { return static_cast<uint32_t>(pos % bytes.size()); }
  uint32_t Count(ByteState state) const {
    uint32_t n = 0;
    for (auto b : bytes) n += b == state ? 1 : 0;
    return n;
  }
  // The free bytes from begin on, up to the first byte in use.
  uint32_t FreeRun() const {
    uint32_t n = 0;
    while (n < Size() && bytes[At(uint64_t{begin} + n)] == ByteState::kFree) ++n;
    return n;
  }
};

// One ring and its model, with the ranges it has out downstream.
struct ModelledRing {
  ModelledRing(uint32_t size, bool withMemory) : model(size) {
    ring = std::make_shared<AppsrcMemory>();
    ring->SetBufferSize(size);
    if (withMemory) {
      mem = AVDataSrcMemory::CreateFromLocal(static_cast<int32_t>(size), AVSharedMemory::FLAGS_READ_WRITE, "t");
      ring->SetMem(mem);
    }
    ring->ResetMemParam();
  }
  std::shared_ptr<AppsrcMemory> ring;
  std::shared_ptr<AVDataSrcMemory> mem;
  RingModel model;
  std::vector<std::pair<uint32_t, uint32_t>> out;  // (offset, length)
  // Replaced by a larger ring: it only takes releases, so only its free
  // size is compared.
  bool retired = false;
  // Given up by the move to a larger ring: its positions are stale.
  bool dropped = false;

  // Each returns an empty text when ring and model agree, else what differs.
  std::string Read(uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t at = model.At(uint64_t{model.begin} + i);
      if (model.bytes[at] != ByteState::kFree) return "read over a byte in use at " + std::to_string(at);
      model.bytes[at] = ByteState::kWaiting;
      model.fileOffset[at] = model.filePos + i;
      if (mem) mem->GetInnerBase()[at] = static_cast<uint8_t>((model.filePos + i) * 131);
    }
    model.begin = model.At(uint64_t{model.begin} + n);
    model.filePos += n;
    ring->PullBufferAndChangePos(n);
    return {};
  }
  std::string Push(uint32_t n, bool isCopy) {
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t at = model.At(uint64_t{model.availableBegin} + i);
      if (model.bytes[at] != ByteState::kWaiting) return "pushed a byte that was not waiting at " + std::to_string(at);
      if (model.fileOffset[at] != model.pushOffset + i) return "waiting byte out of file order at " + std::to_string(at);
      model.bytes[at] = isCopy ? ByteState::kFree : ByteState::kOut;
    }
    if (!isCopy) out.push_back({model.availableBegin, n});
    model.availableBegin = model.At(uint64_t{model.availableBegin} + n);
    model.pushOffset += n;
    ring->PushBufferAndChangePos(n, isCopy);
    return {};
  }
  std::string Release(size_t index) {
    auto range = out[index];
    out.erase(out.begin() + static_cast<long>(index));
    for (uint32_t i = 0; i < range.second; ++i) model.bytes[range.first + i] = ByteState::kFree;
    if (!ring->FreeBufferAndChangePos(range.first, range.second, false)) return "release refused";
    return {};
  }
  void Seek(uint64_t pos) {
    uint32_t waiting = model.Count(ByteState::kWaiting);
    uint64_t oldest = model.filePos - waiting;
    if (oldest <= pos && pos <= model.filePos) {
      for (uint64_t i = 0; i < pos - oldest; ++i) model.bytes[model.At(model.availableBegin + i)] = ByteState::kFree;
      model.availableBegin = model.At(model.availableBegin + (pos - oldest));
    } else {
      for (uint32_t i = 0; i < waiting; ++i) model.bytes[model.At(uint64_t{model.availableBegin} + i)] = ByteState::kFree;
      model.begin = model.availableBegin;
      model.filePos = pos;
    }
    model.pushOffset = pos;
    ring->SeekAndChangePos(pos);
  }
  std::string Check() {
    std::string where;
    if (dropped) return where;
    auto diff = [&where](const char* what, uint64_t got, uint64_t want) {
      if (got != want && where.empty()) {
        where = std::string(what) + " is " + std::to_string(got) + ", model " + std::to_string(want);
      }
    };
    diff("free size", ring->GetFreeSize(), model.FreeRun());
    if (retired) return where;
    diff("available size", ring->GetAvailableSize(), model.Count(ByteState::kWaiting));
    diff("begin", ring->GetBeginPos(), model.begin);
    diff("available begin", ring->GetAvailableBeginPos(), model.availableBegin);
    diff("file position", ring->GetFilePos(), model.filePos);
    diff("push offset", ring->GetPushOffset(), model.pushOffset);
    return where;
  }
};

}  // namespace testing
}  // namespace Media
}  // namespace MIVO

#endif
