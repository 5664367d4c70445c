/*
 * Implements an in-process buffer queue whose producer and consumer ends are one object. A buffer
 * goes from free to requested, flushed, acquired and back to free, and its slot, found by sequence
 * number, holds the state, fence and frame data between calls. One mutex guards the queue, and
 * requests wait on a condition variable for a free buffer or for room. Flush and release post
 * their listener calls to a separate thread after letting go of the mutex, and a thin wrapper
 * offers the producer end alone.
 */
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <thread>

#include "surface.h"

namespace MIVO {
namespace {

// Taken with a post-increment, so the first surface gets id 1. Being atomic, it needs no lock when
// several threads create surfaces.
std::atomic<uint64_t> g_nextSurfaceId{1};

// Runs callbacks one after another on a thread of its own.
class CallbackThread {
 public:
  CallbackThread() : thread_([this] { Loop(); }) {}
  ~CallbackThread() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
      cond_.notify_all();
    }
    // Waits for the jobs still queued as well, since Loop returns only once the queue is empty.
    thread_.join();
  }
  void Post(std::function<void()> job) {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(std::move(job));
    cond_.notify_all();
  }
  bool OnThisThread() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  void Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      // The predicate is tested before sleeping, so a job posted or a stop set before the thread
      // got here is not missed.
      cond_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
      if (jobs_.empty()) {
        return;  // stopping with nothing left
      }
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      // The job runs unlocked, so it can itself call Post and other threads can queue work
      // meanwhile.
      lock.unlock();
      job();
      lock.lock();
    }
  }
  std::mutex mutex_;
  std::condition_variable cond_;
  std::deque<std::function<void()>> jobs_;
  bool stop_ = false;
  // Declared last so that it is constructed last: the new thread enters Loop at once and uses the
  // mutex, condition and queue above.
  std::thread thread_;
};

class BufferQueueSurface : public IConsumerSurface {
 public:
  explicit BufferQueueSurface(const std::string& name) : name_(name), id_(g_nextSurfaceId++) {}

  ~BufferQueueSurface() override {
    // Stop the callback thread before the state it reads goes away.
    callbacks_.reset();
    for (auto& entry : slots_) {
      CloseFence(entry.second.fence);
    }
  }

  GSError RequestBuffer(sptr<SurfaceBuffer>& buffer, int32_t& fence, BufferRequestConfig& config) override {
    std::unique_lock<std::mutex> lock(mutex_);
    // Fixed before the loop, so waking without a usable buffer does not restart the wait. A
    // negative timeout counts as 0.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(config.timeout, 0));
    for (;;) {
      // A free buffer of the same configuration first, then a new one.
      for (auto it = free_.begin(); it != free_.end(); ++it) {
        Slot& slot = slots_[*it];
        if (Matches(slot.buffer, config)) {
          slot.state = State::kRequested;
          buffer = slot.buffer;
          fence = slot.fence;
          // The caller now owns the descriptor; -1 keeps the slot from closing it or handing it
          // out again.
          slot.fence = -1;
          free_.erase(it);
          return GSERROR_OK;
        }
      }
      // No free buffer fits at this point. With a queue size of 3, two slots leave room for a new
      // buffer; three slots with one free make room by dropping that one; three slots all in use
      // go on to the wait.
      if (slots_.size() < queueSize_ || !free_.empty()) {
        if (slots_.size() >= queueSize_) {
          // Full of free buffers of another configuration: drop the oldest.
          uint32_t seq = free_.front();
          free_.pop_front();
          CloseFence(slots_[seq].fence);
          slots_.erase(seq);
        }
        sptr<SurfaceBuffer> fresh = SurfaceBuffer::Create(config);
        if (fresh == nullptr) {
          return GSERROR_INVALID_ARGUMENTS;
        }
        slots_[fresh->GetSeqNum()] = Slot{fresh, State::kRequested, -1, ScalingMode::SCALING_MODE_SCALE_TO_WINDOW};
        buffer = fresh;
        fence = -1;
        return GSERROR_OK;
      }
      // A timeout of 0 returns without waiting. After a time-out, a non-empty free list still
      // earns another pass, since a buffer may have come back just as the time ran out.
      if (config.timeout <= 0 ||
          cond_.wait_until(lock, deadline) == std::cv_status::timeout && free_.empty()) {
        return GSERROR_NO_BUFFER;
      }
    }
  }

  GSError CancelBuffer(sptr<SurfaceBuffer>& buffer) override {
    std::lock_guard<std::mutex> lock(mutex_);
    Slot* slot = Find(buffer, State::kRequested);
    if (slot == nullptr) {
      return GSERROR_NO_ENTRY;
    }
    // The slot gave its fence away with the request, so the next request of this buffer gets -1.
    slot->state = State::kFree;
    free_.push_back(buffer->GetSeqNum());
    cond_.notify_all();
    return GSERROR_OK;
  }

  GSError FlushBuffer(sptr<SurfaceBuffer>& buffer, int32_t fence, BufferFlushConfig& config) override {
    sptr<IBufferConsumerListener> listener;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      Slot* slot = Find(buffer, State::kRequested);
      if (slot == nullptr) {
        // The fence is taken over even when the buffer is refused, so the caller must not close it
        // after a failure.
        CloseFence(fence);
        return GSERROR_NO_ENTRY;
      }
      slot->state = State::kFlushed;
      slot->fence = fence;
      slot->damage = config.damage;
      slot->timestamp = config.timestamp;
      dirty_.push_back(buffer->GetSeqNum());
      // Copied under the lock and posted after it, so the job holds its own reference and a later
      // unregister cannot destroy the listener before the call.
      listener = consumerListener_;
    }
    if (listener != nullptr) {
      callbacks_->Post([listener] { listener->OnBufferAvailable(); });
    }
    return GSERROR_OK;
  }

  GSError AcquireBuffer(sptr<SurfaceBuffer>& buffer, sptr<SyncFence>& fence, int64_t& timestamp,
                        Rect& damage) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (dirty_.empty()) {
      return GSERROR_NO_BUFFER;
    }
    // The slot must exist: slots are erased only while free, and a flushed one is not in free_.
    // Otherwise operator[] would insert an empty slot.
    Slot& slot = slots_[dirty_.front()];
    dirty_.pop_front();
    slot.state = State::kAcquired;
    buffer = slot.buffer;
    // SyncFence takes over the descriptor, so the slot has to give it up on the next line or it
    // would be closed twice.
    fence = slot.fence >= 0 ? sptr<SyncFence>(new SyncFence(slot.fence)) : SyncFence::INVALID_FENCE;
    slot.fence = -1;
    timestamp = slot.timestamp;
    damage = slot.damage;
    return GSERROR_OK;
  }

  GSError AcquireBuffer(sptr<SurfaceBuffer>& buffer, int32_t& fence, int64_t& timestamp, Rect& damage) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (dirty_.empty()) {
      return GSERROR_NO_BUFFER;
    }
    Slot& slot = slots_[dirty_.front()];
    dirty_.pop_front();
    slot.state = State::kAcquired;
    buffer = slot.buffer;
    fence = slot.fence;
    slot.fence = -1;
    timestamp = slot.timestamp;
    damage = slot.damage;
    return GSERROR_OK;
  }

  GSError ReleaseBuffer(sptr<SurfaceBuffer>& buffer, int32_t fence) override {
    OnReleaseFunc listener;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      Slot* slot = Find(buffer, State::kAcquired);
      if (slot == nullptr) {
        CloseFence(fence);
        return GSERROR_NO_ENTRY;
      }
      slot->state = State::kFree;
      slot->fence = fence;
      // Added at the back while requests search from the front, so the matching buffer that has
      // been free longest is reused first.
      free_.push_back(buffer->GetSeqNum());
      listener = releaseListener_;
      cond_.notify_all();
    }
    if (listener) {
      // The listener takes a non-const reference, so the job carries its own copy of the pointer
      // and the lambda has to be mutable.
      sptr<SurfaceBuffer> released = buffer;
      callbacks_->Post([listener, released]() mutable { listener(released); });
    }
    return GSERROR_OK;
  }

  GSError SetQueueSize(uint32_t size) override {
    if (size == 0 || size > kMaxQueueSize) {
      return GSERROR_INVALID_ARGUMENTS;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    queueSize_ = size;
    // A larger size may let a waiting request allocate, so waiters are woken to test again.
    cond_.notify_all();
    return GSERROR_OK;
  }

  uint32_t GetQueueSize() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return queueSize_;
  }

  GSError CleanCache() override {
    std::lock_guard<std::mutex> lock(mutex_);
    // Buffers in the other states keep their slots, so they can still be flushed, acquired or
    // released afterwards.
    for (uint32_t seq : free_) {
      CloseFence(slots_[seq].fence);
      slots_.erase(seq);
    }
    free_.clear();
    cond_.notify_all();
    return GSERROR_OK;
  }

  GSError SetScalingMode(uint32_t sequence, ScalingMode mode) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // Uses find because operator[] would add an empty slot for an unknown number, and that slot
    // would count against the queue size.
    auto it = slots_.find(sequence);
    if (it == slots_.end()) {
      return GSERROR_NO_ENTRY;
    }
    it->second.scalingMode = mode;
    return GSERROR_OK;
  }

  GSError GetScalingMode(uint32_t sequence, ScalingMode& mode) override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = slots_.find(sequence);
    if (it == slots_.end()) {
      return GSERROR_NO_ENTRY;
    }
    mode = it->second.scalingMode;
    return GSERROR_OK;
  }

  GSError RegisterReleaseListener(OnReleaseFunc func) override {
    std::lock_guard<std::mutex> lock(mutex_);
    releaseListener_ = std::move(func);
    return GSERROR_OK;
  }

  GSError UnRegisterReleaseListener() override {
    std::lock_guard<std::mutex> lock(mutex_);
    releaseListener_ = nullptr;
    return GSERROR_OK;
  }

  GSError RegisterConsumerListener(sptr<IBufferConsumerListener>& listener) override {
    std::lock_guard<std::mutex> lock(mutex_);
    consumerListener_ = listener;
    return GSERROR_OK;
  }

  GSError UnregisterConsumerListener() override {
    std::lock_guard<std::mutex> lock(mutex_);
    consumerListener_ = nullptr;
    return GSERROR_OK;
  }

  // The producer is this same object, so holding it keeps the whole queue alive.
  sptr<Surface> GetProducer() override { return sptr<Surface>(this); }

  GSError SetUserData(const std::string& key, const std::string& value) override {
    if (key.empty()) {
      return GSERROR_INVALID_ARGUMENTS;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    userData_[key] = value;
    return GSERROR_OK;
  }

  std::string GetUserData(const std::string& key) override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = userData_.find(key);
    return it == userData_.end() ? std::string() : it->second;
  }

  GSError SetDefaultWidthAndHeight(int32_t width, int32_t height) override {
    if (width <= 0 || height <= 0) {
      return GSERROR_INVALID_ARGUMENTS;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    defaultWidth_ = width;
    defaultHeight_ = height;
    return GSERROR_OK;
  }

  int32_t GetDefaultWidth() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return defaultWidth_;
  }

  int32_t GetDefaultHeight() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return defaultHeight_;
  }
  uint64_t GetUniqueId() const override { return id_; }
  const std::string& GetName() const override { return name_; }

 private:
  // A sequence number is in free_ exactly while its slot is kFree and in dirty_ exactly while it
  // is kFlushed; in the other two states it is in neither. Each change of state must update the
  // lists under the same lock.
  enum class State { kFree, kRequested, kFlushed, kAcquired };
  struct Slot {
    sptr<SurfaceBuffer> buffer;
    State state;
    // Is -1 for none. The slot owns the descriptor from flush to acquire and from release to the
    // next request.
    int32_t fence;
    ScalingMode scalingMode;
    Rect damage;
    int64_t timestamp = 0;
  };
  static constexpr uint32_t kMaxQueueSize = 64;

  // All four values must be equal: a free 640x480 buffer is not used for a 320x240 request,
  // although it would be large enough.
  static bool Matches(const sptr<SurfaceBuffer>& buffer, const BufferRequestConfig& config) {
    return buffer->GetWidth() == config.width && buffer->GetHeight() == config.height &&
           buffer->GetFormat() == config.format && buffer->GetUsage() == config.usage;
  }

  static void CloseFence(int32_t fence) {
    if (fence >= 0) {
      close(fence);
    }
  }

  // Call with mutex_ held; the pointer is good only until the slot is erased. Asking for the
  // expected state is what refuses a second flush or release of the same buffer.
  Slot* Find(const sptr<SurfaceBuffer>& buffer, State state) {
    if (buffer == nullptr) {
      return nullptr;
    }
    auto it = slots_.find(buffer->GetSeqNum());
    // Another surface's buffer, or one in the wrong state, is refused.
    if (it == slots_.end() || it->second.buffer.GetRefPtr() != buffer.GetRefPtr() || it->second.state != state) {
      return nullptr;
    }
    return &it->second;
  }

  std::string name_;
  uint64_t id_;
  std::mutex mutex_;
  std::condition_variable cond_;
  std::map<uint32_t, Slot> slots_;
  std::list<uint32_t> free_;
  std::deque<uint32_t> dirty_;
  uint32_t queueSize_ = 3;
  std::map<std::string, std::string> userData_;
  int32_t defaultWidth_ = 0;
  int32_t defaultHeight_ = 0;
  OnReleaseFunc releaseListener_;
  sptr<IBufferConsumerListener> consumerListener_;
  std::unique_ptr<CallbackThread> callbacks_ = std::make_unique<CallbackThread>();
};

// The producer surface an application draws into: every call goes to the
// queue's producer end.
class ProducerSurface : public Surface {
 public:
  explicit ProducerSurface(sptr<IBufferProducer> producer) : producer_(std::move(producer)) {}
  GSError RequestBuffer(sptr<SurfaceBuffer>& buffer, int32_t& fence, BufferRequestConfig& config) override {
    return producer_->RequestBuffer(buffer, fence, config);
  }
  GSError CancelBuffer(sptr<SurfaceBuffer>& buffer) override { return producer_->CancelBuffer(buffer); }
  GSError FlushBuffer(sptr<SurfaceBuffer>& buffer, int32_t fence, BufferFlushConfig& config) override {
    return producer_->FlushBuffer(buffer, fence, config);
  }
  GSError SetQueueSize(uint32_t size) override { return producer_->SetQueueSize(size); }
  uint32_t GetQueueSize() override { return producer_->GetQueueSize(); }
  GSError CleanCache() override { return producer_->CleanCache(); }
  GSError SetScalingMode(uint32_t sequence, ScalingMode mode) override {
    return producer_->SetScalingMode(sequence, mode);
  }
  GSError GetScalingMode(uint32_t sequence, ScalingMode& mode) override {
    return producer_->GetScalingMode(sequence, mode);
  }
  GSError RegisterReleaseListener(OnReleaseFunc func) override {
    return producer_->RegisterReleaseListener(std::move(func));
  }
  GSError UnRegisterReleaseListener() override { return producer_->UnRegisterReleaseListener(); }
  uint64_t GetUniqueId() const override { return producer_->GetUniqueId(); }
  const std::string& GetName() const override { return producer_->GetName(); }

 private:
  // Keeps the queue alive as long as this wrapper exists. The forwarding calls do not check it, so
  // it must not be null; CreateSurfaceAsProducer sees to that.
  sptr<IBufferProducer> producer_;
};

}  // namespace

sptr<Surface> Surface::CreateSurfaceAsProducer(sptr<IBufferProducer>& producer) {
  if (producer == nullptr) {
    return nullptr;
  }
  // The result is not an IConsumerSurface even when producer is one, so its holder cannot reach
  // the consumer calls by a cast.
  return sptr<Surface>(new ProducerSurface(producer));
}

sptr<IConsumerSurface> IConsumerSurface::Create(const std::string& name, bool isShared) {
  (void)isShared;
  return sptr<IConsumerSurface>(new BufferQueueSurface(name));
}

}  // namespace MIVO
