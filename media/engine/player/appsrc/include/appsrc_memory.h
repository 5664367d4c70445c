// Accounting of one ring of shared memory between an application data
// source and appsrc: what may be read in, what waits to be handed out, what
// is out downstream, and which file offset sits where.
//
// Ring order, kept by every operation: from begin_ forward lie the free span
// up to end_ (free except for its holes, ranges still out downstream that a
// later range overtook on its way back), then the ranges out downstream up to
// availableBegin_ (the unused ranges, copied out already, lie here), then the
// bytes waiting to be handed out, up to begin_ again.
//
// No lock inside: the feeder serialises every call.
#ifndef MIVO_MEDIA_ENGINE_PLAYER_APPSRC_MEMORY_H
#define MIVO_MEDIA_ENGINE_PLAYER_APPSRC_MEMORY_H

#include <cstdint>
#include <deque>
#include <memory>
#include <utility>

#include "avsharedmemory.h"

namespace MIVO {
namespace Media {

class __attribute__((visibility("default"))) AppsrcMemory {
 public:
  AppsrcMemory();
  virtual ~AppsrcMemory();
  AppsrcMemory(const AppsrcMemory&) = delete;
  AppsrcMemory& operator=(const AppsrcMemory&) = delete;

  uint32_t GetBufferSize() const { return bufferSize_; }
  std::shared_ptr<AVSharedMemory> GetMem() const { return mem_; }
  uint32_t GetBeginPos() const { return begin_; }
  uint32_t GetAvailableBeginPos() const { return availableBegin_; }
  uint64_t GetPushOffset() const { return pushOffset_; }
  uint64_t GetFilePos() const { return filePos_; }

  void SetBufferSize(uint32_t size);
  // An empty pointer releases the block.
  void SetMem(const std::shared_ptr<AVSharedMemory>& mem) { mem_ = mem; }
  void SetNoFreeBuffer(bool value);

  // Bytes that may be read in at begin_ without touching bytes in use.
  uint32_t GetFreeSize();
  // Bytes read in and not yet handed out.
  uint32_t GetAvailableSize();
  // True when `size` bytes from availableBegin_ run past the ring's end.
  bool IsNeedCopy(uint32_t size) const { return bufferSize_ - availableBegin_ < size; }

  // A fresh start: everything free, file offset 0. REQUIRES: SetBufferSize.
  void ResetMemParam();
  // After a decoder switch: the bytes from position 0 up to begin_ wait again.
  void RestoreMemParam();
  // `size` bytes were read in at begin_. REQUIRES: size <= GetFreeSize().
  void PullBufferAndChangePos(uint32_t size);
  // `size` bytes from availableBegin_ went to appsrc, copied or in place. A
  // copy that adjoins the free run frees its range at once.
  // REQUIRES: size <= GetAvailableSize().
  void PushBufferAndChangePos(uint32_t size, bool isCopy);
  // A range handed out in place came back. False (and nothing changes) when
  // the range lies among the holes but matches none.
  bool FreeBufferAndChangePos(uint32_t offset, uint32_t length, bool isCopy);
  // appsrc wants data from file offset `pos`.
  void SeekAndChangePos(uint64_t pos);
  // This new ring (sized, given its block and reset) takes over the waiting
  // bytes of `old`, in file order from position 0. Resets `old` when it held
  // nothing but waiting bytes (its block is released then). False, with no
  // position of either ring changed, when they do not fit.
  bool CopyBufferAndChangePos(std::shared_ptr<AppsrcMemory>& old);

  void PrintCurPos() const;
  void CheckBufferUsage() const;

 private:
  using Range = std::pair<uint32_t, uint32_t>;  // [start, end), ring positions
  uint32_t Next(uint32_t pos, uint64_t count = 1) const;
  uint32_t Prev(uint32_t pos) const { return pos == 0 ? bufferSize_ - 1 : pos - 1; }
  void SetNoAvailableBuffer(bool value);
  bool AdjoinsFreeRun(uint32_t offset) const;
  void PushUnusedBuffers(const Range& range);
  void RemoveUnusedBuffer();
  bool ProcessBuffer(uint32_t offset, uint32_t length);
  bool IsUnreturnedBuffer(uint32_t offset, uint32_t length, std::deque<Range>::iterator& it);
  bool PushBufferToUnreturnedBuffers(uint32_t offset, uint32_t length);
  uint8_t* InnerBase() const;

  std::shared_ptr<AVSharedMemory> mem_;
  uint32_t bufferSize_ = 0;
  uint64_t filePos_ = 0;
  uint32_t begin_ = 0;
  uint32_t end_ = 0;
  uint32_t availableBegin_ = 0;
  uint64_t pushOffset_ = 0;
  bool noFreeBuffer_ = false;
  bool noAvailableBuffer_ = true;
  std::deque<Range> unusedBuffers_;
  std::deque<Range> unreturnedBuffers_;
};

}  // namespace Media
}  // namespace MIVO

#endif
