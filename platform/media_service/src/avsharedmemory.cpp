#include "avsharedmemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

#include "vulog/log.h"

namespace MIVO {
namespace Media {
namespace {
constexpr VuviewDFX::VuLogLabel kLabel = {3, 0xD002B00, "AVSharedMemory"};
}

std::shared_ptr<AVSharedMemory> AVSharedMemoryBase::CreateFromLocal(int32_t size, uint32_t flags,
                                                                    const std::string& name) {
  auto block = std::make_shared<AVSharedMemoryBase>(size, flags, name);
  if (block->Init() != 0) {
    return nullptr;
  }
  return block;
}

AVSharedMemoryBase::AVSharedMemoryBase(int32_t size, uint32_t flags, const std::string& name)
    : size_(size), flags_(flags), name_(name) {}

AVSharedMemoryBase::~AVSharedMemoryBase() { Close(); }

int32_t AVSharedMemoryBase::Init() {
  if (base_ != nullptr) {
    return 0;
  }
  if (size_ <= 0) {
    VuviewDFX::VuLog::Error(kLabel, "%{public}s: invalid size %{public}d", name_.c_str(), size_);
    return -1;
  }
  fd_ = memfd_create(name_.empty() ? "avshmem" : name_.c_str(), MFD_CLOEXEC);
  if (fd_ < 0 || ftruncate(fd_, size_) != 0) {
    VuviewDFX::VuLog::Error(kLabel, "%{public}s: cannot create %{public}d bytes", name_.c_str(), size_);
    Close();
    return -1;
  }
  // The owner fills a read-only block itself, so map it writable here; the
  // flag tells peers how to map it.
  void* address = mmap(nullptr, static_cast<size_t>(size_), PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (address == MAP_FAILED) {
    Close();
    return -1;
  }
  base_ = static_cast<uint8_t*>(address);
  return 0;
}

void AVSharedMemoryBase::Close() noexcept {
  if (base_ != nullptr) {
    munmap(base_, static_cast<size_t>(size_));
    base_ = nullptr;
  }
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
}

std::shared_ptr<AVDataSrcMemory> AVDataSrcMemory::CreateFromLocal(int32_t size, uint32_t flags,
                                                                  const std::string& name) {
  auto block = std::make_shared<AVDataSrcMemory>(size, flags, name);
  if (block->Init() != 0) {
    return nullptr;
  }
  return block;
}

uint8_t* AVDataSrcMemory::GetBase() const {
  uint8_t* base = AVSharedMemoryBase::GetBase();
  return base != nullptr ? base + offset_ : nullptr;
}

void AVDataSrcMemory::SetOffset(uint32_t offset) {
  // A read at an offset past the end would write outside the block.
  int32_t size = AVSharedMemoryBase::GetSize();
  offset_ = size > 0 ? std::min(offset, static_cast<uint32_t>(size)) : 0;
}

// Shared with every block handed out, so a block released after the pool is
// gone is simply freed.
struct AVSharedMemoryPool::State {
  std::mutex mutex;
  std::condition_variable cond;
  std::list<AVSharedMemoryBase*> idle;
  uint32_t allocated = 0;  // blocks alive, idle or handed out
  uint32_t generation = 0; // bumped by Reset: blocks of older generations are freed
  bool initialized = false;
  bool nonBlocking = false;
  bool alive = true;
  InitializeOption option;
  std::string name;

  ~State() {
    for (auto* block : idle) {
      delete block;
    }
  }
};

AVSharedMemoryPool::AVSharedMemoryPool(const std::string& name) : name_(name), state_(std::make_shared<State>()) {
  state_->name = name;
}

AVSharedMemoryPool::~AVSharedMemoryPool() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->alive = false;
  state_->cond.notify_all();
}

int32_t AVSharedMemoryPool::Init(const InitializeOption& option) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  if (state_->initialized || option.maxMemCnt == 0 || option.preAllocMemCnt > option.maxMemCnt ||
      option.memSize <= 0) {
    VuviewDFX::VuLog::Error(kLabel, "pool %{public}s: invalid initialisation", name_.c_str());
    return -1;
  }
  state_->option = option;
  for (uint32_t i = 0; i < option.preAllocMemCnt; ++i) {
    auto* block = new AVSharedMemoryBase(option.memSize, option.memFlags, name_);
    if (block->Init() != 0) {
      delete block;
      return -1;
    }
    state_->idle.push_back(block);
    state_->allocated++;
  }
  state_->initialized = true;
  return 0;
}

void AVSharedMemoryPool::SetNonBlocking(bool enable) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->nonBlocking = enable;
  state_->cond.notify_all();
}

std::shared_ptr<AVSharedMemory> AVSharedMemoryPool::Wrap(AVSharedMemoryBase* block) {
  std::weak_ptr<State> weak = state_;
  uint32_t generation = state_->generation;
  return std::shared_ptr<AVSharedMemory>(block, [weak, generation](AVSharedMemory* memory) {
    auto* base = static_cast<AVSharedMemoryBase*>(memory);
    std::shared_ptr<State> state = weak.lock();
    if (state == nullptr) {
      delete base;
      return;
    }
    std::function<void(AVSharedMemory*)> notifier;
    {
      std::lock_guard<std::mutex> lock(state->mutex);
      if (!state->alive || generation != state->generation || !state->initialized) {
        state->allocated -= generation == state->generation ? 1 : 0;
        delete base;
        return;
      }
      state->idle.push_back(base);
      notifier = state->option.notifier;
      state->cond.notify_one();
    }
    if (notifier) {
      notifier(base);
    }
  });
}

std::shared_ptr<AVSharedMemory> AVSharedMemoryPool::AcquireMemory(int32_t size, bool blocking) {
  std::unique_lock<std::mutex> lock(state_->mutex);
  if (!state_->initialized) {
    return nullptr;
  }
  const InitializeOption& option = state_->option;
  if (size < 0) {
    size = option.memSize;
  }
  if (option.enableFixedSize && size > option.memSize) {
    VuviewDFX::VuLog::Error(kLabel, "pool %{public}s: %{public}d bytes above the fixed size", name_.c_str(), size);
    return nullptr;
  }
  uint32_t generation = state_->generation;
  for (;;) {
    for (auto it = state_->idle.begin(); it != state_->idle.end(); ++it) {
      if ((*it)->GetSize() >= size) {
        AVSharedMemoryBase* block = *it;
        state_->idle.erase(it);
        return Wrap(block);
      }
    }
    if (state_->allocated < option.maxMemCnt) {
      int32_t blockSize = option.enableFixedSize ? option.memSize : std::max(size, option.memSize);
      auto* block = new AVSharedMemoryBase(blockSize, option.memFlags, name_);
      if (block->Init() != 0) {
        delete block;
        return nullptr;
      }
      state_->allocated++;
      return Wrap(block);
    }
    if (!option.enableFixedSize && !state_->idle.empty()) {
      // Every block is too small and none may be added: grow the first idle one.
      AVSharedMemoryBase* old = state_->idle.front();
      state_->idle.pop_front();
      delete old;
      auto* block = new AVSharedMemoryBase(size, option.memFlags, name_);
      if (block->Init() != 0) {
        delete block;
        state_->allocated--;
        return nullptr;
      }
      return Wrap(block);
    }
    if (!blocking || state_->nonBlocking) {
      return nullptr;
    }
    state_->cond.wait(lock);
    if (!state_->alive || !state_->initialized || generation != state_->generation) {
      return nullptr;
    }
  }
}

void AVSharedMemoryPool::Reset() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  for (auto* block : state_->idle) {
    delete block;
  }
  state_->idle.clear();
  state_->allocated = 0;
  state_->generation++;
  state_->initialized = false;
  state_->cond.notify_all();
}

}  // namespace Media
}  // namespace MIVO
