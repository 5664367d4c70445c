#include "appsrc_memory.h"

#include "bounds_checked.h"
#include "media_dfx.h"
#include "media_log.h"

namespace MIVO {
namespace Media {
namespace {
constexpr VuviewDFX::VuLogLabel LABEL = MediaLogLabel("AppSrcMemory");

// Whether ring range B lies within ring range A (ends exclusive).
bool IsInnerRange(uint32_t srcA, uint32_t endA, uint32_t srcB, uint32_t endB) {
  MEDIA_LOGD("srcA %{public}u, endA %{public}u, srcB %{public}u, endB %{public}u", srcA, endA, srcB, endB);
  if (srcA < endA) {
    return srcA <= srcB && srcB < endB && endB <= endA;
  }
  bool inUpper = srcB >= srcA && endB >= srcA && srcB < endB;
  bool inLower = srcB < endB && srcB <= endA && endB <= endA;
  bool wrapsWithin = srcB >= srcA && endB <= endA;
  return inUpper || inLower || wrapsWithin;
}
}  // namespace

AppsrcMemory::AppsrcMemory() { MEDIA_LOG_INSTANCE_CREATE(); }

AppsrcMemory::~AppsrcMemory() { MEDIA_LOG_INSTANCE_DESTROY(); }

uint32_t AppsrcMemory::Next(uint32_t pos, uint64_t count) const {
  return static_cast<uint32_t>((static_cast<uint64_t>(pos) + count) % bufferSize_);
}

void AppsrcMemory::SetBufferSize(uint32_t size) {
  bufferSize_ = size;
  MEDIA_LOGD("Set bufferSize_ is %{public}u", bufferSize_);
}

void AppsrcMemory::SetNoFreeBuffer(bool value) {
  if (noFreeBuffer_ != value) {
    noFreeBuffer_ = value;
    MEDIA_LOGD("noFreeBuffer_ set to: %{public}u", static_cast<uint32_t>(value));
  }
}

void AppsrcMemory::SetNoAvailableBuffer(bool value) {
  if (noAvailableBuffer_ != value) {
    noAvailableBuffer_ = value;
    MEDIA_LOGD("noAvailableBuffer_ set to: %{public}u", static_cast<uint32_t>(value));
  }
}

uint32_t AppsrcMemory::GetFreeSize() {
  uint64_t freeSize = 0;
  if (!noFreeBuffer_) {
    if (unreturnedBuffers_.empty()) {
      freeSize = static_cast<uint64_t>(end_) + 1 - begin_ + (end_ < begin_ ? bufferSize_ : 0);
    } else {
      uint32_t start = unreturnedBuffers_.front().first;
      freeSize = static_cast<uint64_t>(start) - begin_ + (start < begin_ ? bufferSize_ : 0);
    }
  }
  auto result = static_cast<uint32_t>(freeSize);
  MEDIA_LOGD("GetFreeSize is: %{public}u", result);
  MediaTrace::CounterTrace("AppsrcMemory::freeSize", static_cast<int32_t>(result));
  return result;
}

uint32_t AppsrcMemory::GetAvailableSize() {
  uint64_t availableSize = 0;
  if (availableBegin_ != begin_ || !noAvailableBuffer_) {
    availableSize = static_cast<uint64_t>(begin_) - availableBegin_ + (begin_ <= availableBegin_ ? bufferSize_ : 0);
  }
  auto result = static_cast<uint32_t>(availableSize);
  MEDIA_LOGD("GetAvailableSize is: %{public}u", result);
  MediaTrace::CounterTrace("AppsrcMemory::availableSize", static_cast<int32_t>(result));
  return result;
}

void AppsrcMemory::ResetMemParam() {
  filePos_ = 0;
  pushOffset_ = 0;
  begin_ = 0;
  availableBegin_ = 0;
  end_ = bufferSize_ - 1;
  SetNoFreeBuffer(false);
  SetNoAvailableBuffer(true);
}

void AppsrcMemory::RestoreMemParam() {
  end_ = bufferSize_ - 1;
  availableBegin_ = 0;
}

void AppsrcMemory::PullBufferAndChangePos(uint32_t size) {
  begin_ = Next(begin_, size);
  if (begin_ == Next(end_)) {
    SetNoFreeBuffer(true);
  }
  SetNoAvailableBuffer(false);
  filePos_ += size;
}

void AppsrcMemory::PushBufferAndChangePos(uint32_t size, bool isCopy) {
  if (isCopy) {
    if (availableBegin_ == Next(end_)) {
      end_ = Next(end_, size);
      // Only a copy that joins the free run makes room; one behind ranges
      // still out downstream does not.
      SetNoFreeBuffer(false);
      // Copied ranges behind it may adjoin the free run now.
      RemoveUnusedBuffer();
    } else {
      PushUnusedBuffers({availableBegin_, Next(availableBegin_, size)});
    }
  }
  pushOffset_ += size;
  availableBegin_ = Next(availableBegin_, size);
  if (availableBegin_ == begin_) {
    SetNoAvailableBuffer(true);
  }
}

void AppsrcMemory::PushUnusedBuffers(const Range& range) {
  unusedBuffers_.push_back(range);
  MEDIA_LOGD("unusedBuffers push %{public}u - %{public}u", range.first, range.second);
}

void AppsrcMemory::RemoveUnusedBuffer() {
  while (!unusedBuffers_.empty() && unusedBuffers_.front().first == Next(end_)) {
    auto range = unusedBuffers_.front();
    end_ = Prev(range.second);
    unusedBuffers_.pop_front();
    MEDIA_LOGD("unusedBuffers pop %{public}u - %{public}u", range.first, range.second);
  }
}

bool AppsrcMemory::AdjoinsFreeRun(uint32_t offset) const {
  // Once the free span has come round to begin_, the byte after end_ is the
  // oldest hole's, not one after the span.
  bool spanIsWholeRing = Next(end_) == begin_ && !noFreeBuffer_ && !unreturnedBuffers_.empty();
  return offset == Next(end_) && !spanIsWholeRing;
}

bool AppsrcMemory::FreeBufferAndChangePos(uint32_t offset, uint32_t length, bool isCopy) {
  if (!isCopy && !AdjoinsFreeRun(offset)) {
    RemoveUnusedBuffer();
    if (ProcessBuffer(offset, length)) {
      RemoveUnusedBuffer();
      return true;
    }
    if (!AdjoinsFreeRun(offset) && !PushBufferToUnreturnedBuffers(offset, length)) {
      MEDIA_LOGE("%{public}s, check failed! ret = %{public}s", "PushBufferToUnreturnedBuffers(offset, length)",
                 "false");
      return false;
    }
  }
  end_ = offset + length - 1;
  SetNoFreeBuffer(false);
  // Copied ranges right behind the returned one are free as well; leaving
  // them for a later out-of-order release could starve the reader.
  RemoveUnusedBuffer();
  return true;
}

bool AppsrcMemory::PushBufferToUnreturnedBuffers(uint32_t offset, uint32_t length) {
  if (!unreturnedBuffers_.empty() && IsInnerRange(unreturnedBuffers_.front().first, unreturnedBuffers_.back().second,
                                                  offset, Next(offset, length))) {
    MEDIA_LOGE("mempool error, end_ is %{public}u offset is %{public}u", end_, offset);
    return false;
  }
  unreturnedBuffers_.push_back({Next(end_), offset});
  MEDIA_LOGD("unreturnedBuffers push begin: %{public}u, end: %{public}u", Next(end_), offset);
  return true;
}

bool AppsrcMemory::IsUnreturnedBuffer(uint32_t offset, uint32_t length, std::deque<Range>::iterator& it) {
  for (it = unreturnedBuffers_.begin(); it != unreturnedBuffers_.end(); ++it) {
    // A hole that wraps is compared on unrolled positions.
    uint64_t start = it->first;
    uint64_t end = it->second;
    uint64_t first = offset;
    if (start >= end) {
      end += bufferSize_;
      if (first < start) {
        first += bufferSize_;
      }
    }
    uint64_t last = first + length;
    if (first < start || last > end) {
      continue;
    }
    if (first == start && last == end) {
      it = unreturnedBuffers_.erase(it);
      MEDIA_LOGD("unreturnedBuffers pop");
    } else if (first == start) {
      it->first = Next(offset, length);
      MEDIA_LOGD("unreturnedBuffers first change to : %{public}u", it->first);
    } else if (last == end) {
      it->second = offset;
      MEDIA_LOGD("unreturnedBuffers second change to : %{public}u", it->second);
    } else {
      Range front{it->first, offset};
      it->first = Next(offset, length);
      MEDIA_LOGD("unreturnedBuffers first change to : %{public}u", it->first);
      it = unreturnedBuffers_.insert(it, front);
      MEDIA_LOGD("unreturnedBuffers insert : %{public}u, %{public}u", front.first, front.second);
    }
    return true;
  }
  return false;
}

bool AppsrcMemory::ProcessBuffer(uint32_t offset, uint32_t length) {
  if (AdjoinsFreeRun(offset)) {
    return false;
  }
  std::deque<Range>::iterator it;
  if (!IsUnreturnedBuffer(offset, length, it)) {
    return false;
  }
  while (!unusedBuffers_.empty() && it != unreturnedBuffers_.end() && it->first == unusedBuffers_.front().first) {
    auto unused = unusedBuffers_.front();
    if (it->second == unused.second) {
      it = unreturnedBuffers_.erase(it);
      MEDIA_LOGD("unreturnedBuffers pop");
    } else {
      it->first = unused.second;
      MEDIA_LOGD("unreturnedBuffers first change to : %{public}u", it->first);
    }
    unusedBuffers_.pop_front();
    MEDIA_LOGD("unusedBuffers pop %{public}u - %{public}u", unused.first, unused.second);
  }
  return true;
}

void AppsrcMemory::SeekAndChangePos(uint64_t pos) {
  pushOffset_ = pos;
  uint32_t freeEnd = Next(end_);
  uint32_t avail = GetAvailableSize();
  uint64_t oldest = filePos_ - avail;
  // A full ring whose bytes are all out downstream also has its free end at
  // availableBegin_: that is not "nothing out".
  bool nothingOut = freeEnd == availableBegin_ && !(noFreeBuffer_ && avail == 0);
  bool freed = false;
  if (oldest <= pos && pos <= filePos_) {
    uint32_t p = Next(begin_, bufferSize_ - (filePos_ - pos));
    if (nothingOut) {
      freed = p != availableBegin_;
      availableBegin_ = p;
      end_ = Prev(p);
    } else {
      if (p != availableBegin_) {
        PushUnusedBuffers({availableBegin_, p});
        MEDIA_LOGD("unusedBuffers push begin: %{public}u, end: %{public}u", availableBegin_, p);
      }
      availableBegin_ = p;
    }
    if (availableBegin_ == begin_) {
      // Every waiting byte was skipped.
      SetNoAvailableBuffer(true);
    }
  } else {
    filePos_ = pos;
    freed = avail > 0;
    begin_ = availableBegin_;
    if (nothingOut) {
      end_ = Prev(availableBegin_);
    }
    SetNoAvailableBuffer(true);
  }
  // Only bytes that joined the free run make room; skipped bytes behind
  // ranges still out downstream do not.
  if (freed) {
    SetNoFreeBuffer(false);
  }
  RemoveUnusedBuffer();
}

uint8_t* AppsrcMemory::InnerBase() const {
  auto dataSrc = std::dynamic_pointer_cast<AVDataSrcMemory>(mem_);
  if (dataSrc != nullptr) {
    return dataSrc->GetInnerBase();
  }
  return mem_ != nullptr ? mem_->GetBase() : nullptr;
}

bool AppsrcMemory::CopyBufferAndChangePos(std::shared_ptr<AppsrcMemory>& old) {
  if (old == nullptr) {
    return false;
  }
  uint32_t avail = old->GetAvailableSize();
  if (avail > 0) {
    uint8_t* dst = InnerBase();
    uint8_t* src = old->InnerBase();
    // The room is what is left in this ring, so waiting bytes that do not fit
    // fail the move instead of running past the block.
    uint64_t room = mem_ != nullptr && mem_->GetSize() > 0 ? std::min<uint64_t>(mem_->GetSize(), bufferSize_) : 0;
    if (dst == nullptr || src == nullptr || avail > room) {
      MEDIA_LOGE("get mem is failed");
      return false;
    }
    uint32_t first = avail;
    if (old->availableBegin_ >= old->begin_) {
      first = std::min(avail, old->bufferSize_ - old->availableBegin_);
    }
    MEDIA_LOGD("Copy buffer, and buffer size is: %{public}u", first);
    if (memcpy_s(dst, room, src + old->availableBegin_, first) != EOK) {
      MEDIA_LOGE("get mem is failed");
      return false;
    }
    if (first < avail) {
      MEDIA_LOGD("Copy buffer, and buffer size is: %{public}u", avail - first);
      if (memcpy_s(dst + first, room - first, src, avail - first) != EOK) {
        MEDIA_LOGE("get mem is failed");
        return false;
      }
    }
  }
  begin_ = avail % bufferSize_;
  filePos_ = old->filePos_;
  pushOffset_ = old->pushOffset_;
  if (avail > 0) {
    SetNoAvailableBuffer(false);
  }
  if (avail == bufferSize_) {
    SetNoFreeBuffer(true);
  }
  if (old->bufferSize_ == avail) {
    old->SetMem(nullptr);
    old.reset();
  } else if (avail > 0) {
    old->PushUnusedBuffers({old->availableBegin_, old->begin_});
    old->RemoveUnusedBuffer();
  }
  PrintCurPos();
  MEDIA_LOGD("Exit CopyBufferAndChangePos");
  return true;
}

void AppsrcMemory::PrintCurPos() const {
  MEDIA_LOGD(
      "free mem begin is: %{public}u, free mem end is: %{public}u,available mem begin is: %{public}u, filePos is: "
      "%{public}lu",
      begin_, end_, availableBegin_, static_cast<unsigned long>(filePos_));
}

void AppsrcMemory::CheckBufferUsage() const {
  for (const auto& range : unusedBuffers_) {
    MEDIA_LOGD("unusedBuffers begin: %{public}u, end: %{public}u", range.first, range.second);
  }
  for (const auto& range : unreturnedBuffers_) {
    MEDIA_LOGD("unreturnedBuffers begin: %{public}u, end: %{public}u", range.first, range.second);
  }
}

}  // namespace Media
}  // namespace MIVO
