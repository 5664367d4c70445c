// Shared pieces of the surface tests: a producer surface that forwards to a
// real queue while recording requests and failing on demand, and a consumer
// that releases what is flushed after a delay on its own thread.
#ifndef MIVO_ELEMENT_BASE_SURFACE_TEST_UTIL_H
#define MIVO_ELEMENT_BASE_SURFACE_TEST_UTIL_H

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "surface.h"
#include "watchdog.h"

namespace element_base_testing {

// Wraps a real surface and stands between the element under test and its queue, while
// DelayedConsumer drains such a queue from the other end on a thread of its own. Calls on the
// wrapper go on to the inner surface; buffer requests and scaling modes are noted first, and
// registering a release listener can be made to fail. What the two classes record is written on
// one thread and read from the test's, so each guards its lists with its own mutex and hands out
// copies. A consumer starts working in its constructor and stops only in its destructor, so its
// scope sets how long buffers flow.
class RecordingSurface : public MIVO::Surface {
 public:
  explicit RecordingSurface(MIVO::sptr<MIVO::Surface> inner) : inner_(inner) {}
  MIVO::GSError RequestBuffer(MIVO::sptr<MIVO::SurfaceBuffer>& buffer, int32_t& fence,
                              MIVO::BufferRequestConfig& config) override {
    // Sampled before the call is forwarded, so it tells whether the caller had armed the watchdog
    // around this request and not whether the inner surface did.
    bool guarded = false;
    for (const auto& name : MIVO::Media::PlayerGavrik::GetInstance().Armed()) {
      guarded = guarded || name == "surface::RequestBuffer";
    }
    {
      // The lock covers only the two lists, which grow together so that index i means the same
      // request in both. It is released before forwarding, so a request that blocks on a full
      // queue does not block a test reading Requests().
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(config);
      guarded_.push_back(guarded);
    }
    return inner_->RequestBuffer(buffer, fence, config);
  }
  MIVO::GSError CancelBuffer(MIVO::sptr<MIVO::SurfaceBuffer>& buffer) override { return inner_->CancelBuffer(buffer); }
  MIVO::GSError FlushBuffer(MIVO::sptr<MIVO::SurfaceBuffer>& buffer, int32_t fence,
                            MIVO::BufferFlushConfig& config) override {
    return inner_->FlushBuffer(buffer, fence, config);
  }
  MIVO::GSError SetQueueSize(uint32_t size) override { return inner_->SetQueueSize(size); }
  uint32_t GetQueueSize() override { return inner_->GetQueueSize(); }
  MIVO::GSError CleanCache() override { return inner_->CleanCache(); }
  MIVO::GSError SetScalingMode(uint32_t sequence, MIVO::ScalingMode mode) override {
    {
      // The mode is kept even if the inner surface then refuses it, so Modes() lists what was
      // asked for, not what took effect.
      std::lock_guard<std::mutex> lock(mutex_);
      modes_.push_back(mode);
    }
    return inner_->SetScalingMode(sequence, mode);
  }
  MIVO::GSError GetScalingMode(uint32_t sequence, MIVO::ScalingMode& mode) override {
    return inner_->GetScalingMode(sequence, mode);
  }
  MIVO::GSError RegisterReleaseListener(MIVO::OnReleaseFunc func) override {
    if (failRegister) return MIVO::GSERROR_NOT_SUPPORT;
    return inner_->RegisterReleaseListener(func);
  }
  MIVO::GSError UnRegisterReleaseListener() override { return inner_->UnRegisterReleaseListener(); }
  uint64_t GetUniqueId() const override { return inner_->GetUniqueId(); }
  const std::string& GetName() const override { return inner_->GetName(); }

  std::vector<MIVO::BufferRequestConfig> Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  // Per request: whether the "surface::RequestBuffer" watchdog was armed.
  std::vector<bool> Guarded() {
    std::lock_guard<std::mutex> lock(mutex_);
    return guarded_;
  }
  std::vector<MIVO::ScalingMode> Modes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return modes_;
  }
  // Not guarded by the mutex, so set it before the surface is handed to code that registers from
  // another thread.
  bool failRegister = false;

 private:
  MIVO::sptr<MIVO::Surface> inner_;
  std::mutex mutex_;
  std::vector<MIVO::BufferRequestConfig> requests_;
  std::vector<MIVO::ScalingMode> modes_;
  std::vector<bool> guarded_;
};

// Acquires flushed buffers and releases each after `delay`, noting each
// buffer's time.
class DelayedConsumer {
 public:
  DelayedConsumer(MIVO::sptr<MIVO::IConsumerSurface> consumer, std::chrono::microseconds delay)
      : consumer_(consumer), delay_(delay), thread_([this] { Loop(); }) {}
  ~DelayedConsumer() {
    // The loop looks at the flag only between buffers, so the join can last one full delay.
    // Buffers still queued after that are neither acquired nor released.
    stop_ = true;
    thread_.join();
  }
  int Released() const { return released_.load(); }
  std::vector<int64_t> Times() {
    std::lock_guard<std::mutex> lock(mutex_);
    return times_;
  }
  // Waits up to 5 s for `count` buffers in all.
  bool WaitFor(size_t count) {
    // 1000 rounds of 5 ms make the 5 s. Times are noted on acquire, before the delay, so success
    // here does not mean that Released() has reached the same count.
    for (int i = 0; i < 1000 && Times().size() < count; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return Times().size() >= count;
  }

 private:
  void Loop() {
    while (!stop_) {
      MIVO::sptr<MIVO::SurfaceBuffer> buffer;
      MIVO::sptr<MIVO::SyncFence> fence;
      int64_t timestamp = 0;
      MIVO::Rect damage;
      if (consumer_->AcquireBuffer(buffer, fence, timestamp, damage) != MIVO::GSERROR_OK) {
        // Nothing to acquire is the normal idle case; the short sleep keeps the polling from
        // taking a whole core.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        continue;
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        times_.push_back(timestamp);
      }
      // Sleeping outside the lock but before the release keeps the buffer away from the producer
      // for the whole delay, while the times stay readable.
      std::this_thread::sleep_for(delay_);
      consumer_->ReleaseBuffer(buffer, -1);
      released_++;
    }
  }
  MIVO::sptr<MIVO::IConsumerSurface> consumer_;
  std::chrono::microseconds delay_;
  std::atomic<bool> stop_{false};
  std::atomic<int> released_{0};
  std::mutex mutex_;
  std::vector<int64_t> times_;
  // Must stay the last member: members are built in declaration order, and Loop() uses all the
  // others as soon as the thread starts.
  std::thread thread_;
};

}  // namespace element_base_testing

#endif
