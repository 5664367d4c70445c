/*
 * Plays the producer side of a surface for tests, either one frame per Queue call or at a set rate
 * on a thread. Start and StartUnits both end any earlier run and launch Run, which keeps the
 * schedule and calls Queue for each frame. The mutex guards the stop flag, the stall time and the
 * fence lists; it isn't recursive, and Queue locks it itself, so Run must not hold it while
 * queueing. Fences that are to signal late or never are duplicated first, so this side can still
 * signal them after the flush.
 */
#include "surface_test_producer.h"

#include <unistd.h>

#include <chrono>
#include <cstring>

namespace MIVO {
namespace testing {

TestProducer::TestProducer(sptr<Surface> producer) : producer_(std::move(producer)) {
  if (producer_ != nullptr) {
    std::shared_ptr<std::atomic<uint32_t>> released = released_;
    producer_->RegisterReleaseListener([released](sptr<SurfaceBuffer>&) {
      (*released)++;
      return GSERROR_OK;
    });
  }
}

// Stop comes first so that the rate thread can't add more fences or signal threads. Joining the
// late signals waits out whatever is left of their delays.
TestProducer::~TestProducer() {
  Stop();
  if (producer_ != nullptr) {
    producer_->UnRegisterReleaseListener();
  }
  SignalPendingFences();
  for (auto& thread : lateSignals_) {
    thread.join();
  }
}

GSError TestProducer::Queue(const TestFrame& frame, int32_t timeoutMs) {
  BufferRequestConfig config;
  config.width = frame.width;
  config.height = frame.height;
  config.format = frame.format;
  config.strideAlignment = frame.strideAlignment;
  config.timeout = timeoutMs;
  sptr<SurfaceBuffer> buffer;
  int32_t releaseFence = -1;
  GSError result = producer_->RequestBuffer(buffer, releaseFence, config);
  if (!GSErrorIsOk(result)) {
    return result;
  }
  if (releaseFence >= 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    releaseFences_.push_back(releaseFence);
    close(releaseFence);
  }
  auto* data = static_cast<uint8_t*>(buffer->GetVirAddr());
  uint32_t size = buffer->GetSize();
  int32_t written = static_cast<int32_t>(size);
  if (frame.h264 && frame.payload != nullptr) {
    // A payload larger than the buffer is cut to fit, and the shorter length becomes the default
    // dataSize.
    size_t au = frame.payload->size() > size ? size : frame.payload->size();
    std::memcpy(data, frame.payload->data(), au);
    written = static_cast<int32_t>(au);
  } else if (frame.h264) {
    // At least 6 bytes: the 5-byte start code and NAL header plus one byte of fill. An auSize of 0
    // therefore gives 6.
    uint32_t au = frame.auSize < 6 ? 6 : frame.auSize;
    au = au > size ? size : au;
    std::memset(data, frame.fill, au);
    static const uint8_t kIdr[] = {0, 0, 0, 1, 0x65};
    std::memcpy(data, kIdr, sizeof(kIdr));
    written = static_cast<int32_t>(au);
  } else {
    std::memset(data, frame.fill, size);
  }
  const sptr<BufferExtraData>& extra = buffer->GetExtraData();
  if (frame.extraData) {
    if (frame.timeStamp) extra->ExtraSet("timeStamp", *frame.timeStamp);
    // An explicit dataSize wins even when it differs from the bytes written, so a test can
    // announce any size.
    if (frame.dataSize) {
      extra->ExtraSet("dataSize", *frame.dataSize);
    } else if (frame.defaultDataSize) {
      extra->ExtraSet("dataSize", written);
    }
    if (frame.endOfStream) extra->ExtraSet("endOfStream", *frame.endOfStream);
  }
  int32_t fence = -1;
  if (frame.fence != FenceMode::kNone) {
    fence = SyncFence::CreateFenceFd();
    if (frame.fence == FenceMode::kSignalled) {
      SyncFence::Signal(fence);
    } else {
      // Both descriptors refer to one eventfd counter, so signalling the copy also signals the
      // fence that goes out with the flush. The copy must be made before that descriptor is handed
      // over.
      int32_t keep = dup(fence);
      std::lock_guard<std::mutex> lock(mutex_);
      if (frame.fence == FenceMode::kLate) {
        uint32_t lateMs = frame.lateMs;
        lateSignals_.emplace_back([keep, lateMs] {
          std::this_thread::sleep_for(std::chrono::milliseconds(lateMs));
          SyncFence::Signal(keep);
          close(keep);
        });
      } else {
        pendingFences_.push_back(keep);
      }
    }
  }
  BufferFlushConfig flush;
  flush.damage = {0, 0, frame.width, frame.height};
  flush.timestamp = frame.flushTimestamp;
  result = producer_->FlushBuffer(buffer, fence, flush);
  if (GSErrorIsOk(result)) {
    queued_++;
  }
  return result;
}

void TestProducer::Start(const TestFrame& frame, uint32_t fps, uint32_t count, int64_t startNs, bool endStream) {
  // Ends and joins an earlier run, since assigning to a std::thread that is still joinable
  // terminates the program. Stop leaves stop_ true, so it has to be reset before the new thread
  // starts.
  Stop();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = false;
  }
  thread_ = std::thread([=] { Run(frame, fps, count, startNs, endStream, nullptr); });
}

void TestProducer::StartUnits(const TestFrame& frame, uint32_t fps, std::vector<std::string> units, int64_t startNs,
                              bool endStream) {
  Stop();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = false;
  }
  // The thread's copy of this pointer keeps the units alive while frames point into them.
  auto shared = std::make_shared<const std::vector<std::string>>(std::move(units));
  auto count = static_cast<uint32_t>(shared->size());
  thread_ = std::thread([=] { Run(frame, fps, count, startNs, endStream, shared); });
}

void TestProducer::Run(TestFrame frame, uint32_t fps, uint32_t count, int64_t startNs, bool endStream,
                       std::shared_ptr<const std::vector<std::string>> units) {
  // An fps of 0 is treated as 1. Division truncates: 30 fps gives 33333333 ns.
  const auto period = std::chrono::nanoseconds(1000000000LL / (fps == 0 ? 1 : fps));
  // An absolute schedule: time spent in Queue doesn't add to the period.
  auto next = std::chrono::steady_clock::now();
  // With count 3 and endStream set, i runs from 0 to 3, and i == 3 is the closing frame.
  for (uint32_t i = 0; i < count + (endStream ? 1 : 0); ++i) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (stallMs_ > 0) {
        uint32_t ms = stallMs_;
        stallMs_ = 0;
        // Moves the whole schedule, so frames after a stall keep their spacing and don't arrive in
        // a burst. Their timestamps don't shift.
        next += std::chrono::milliseconds(ms);
      }
      // True only when stopping; reaching the frame's time returns false and the frame is sent.
      if (cond_.wait_until(lock, next, [this] { return stop_; })) {
        return;
      }
    }
    TestFrame current = frame;
    // Wraps at 256: a fill of 250 becomes 4 at i = 10.
    current.fill = static_cast<uint8_t>(frame.fill + i);
    current.timeStamp = startNs + static_cast<int64_t>(i) * period.count();
    current.flushTimestamp = *current.timeStamp;
    if (i == count) {
      current.endOfStream = 1;
      if (units != nullptr) {
        current.dataSize = 0;  // no synthetic unit inside a real stream
      }
    } else if (units != nullptr) {
      current.payload = &(*units)[i];
    }
    // A full queue waits for the consumer (a producer never drops frames).
    while (!GSErrorIsOk(Queue(current, 100))) {
      // Any failure is retried, not just a full queue. Each try asks to wait at most 100 ms, so a
      // stop request is seen between tries.
      std::lock_guard<std::mutex> lock(mutex_);
      if (stop_) return;
    }
    next += period;
  }
}

void TestProducer::Stall(uint32_t ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Replaces a stall not yet picked up and doesn't add to it. A wait already under way isn't
  // extended.
  stallMs_ = ms;
}

void TestProducer::Join() {
  if (thread_.joinable()) thread_.join();
}

void TestProducer::Stop() {
  {
    // Setting the flag under the mutex keeps Run from missing the wake-up between its check and
    // its sleep. The lock must be released before Join, because Run needs it to finish.
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  cond_.notify_all();
  Join();
}

std::vector<int32_t> TestProducer::ReleaseFences() {
  std::lock_guard<std::mutex> lock(mutex_);
  return releaseFences_;
}

void TestProducer::SignalPendingFences() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (int32_t fence : pendingFences_) {
    SyncFence::Signal(fence);
    close(fence);
  }
  // Emptying the list lets the destructor call this again without closing a descriptor twice.
  pendingFences_.clear();
}

}  // namespace testing
}  // namespace MIVO
