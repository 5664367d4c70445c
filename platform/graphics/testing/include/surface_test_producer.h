// A producer for tests of surface consumers: fills frames (NV12, NV21, RGBA,
// I420 or H.264 access units) with their extra data, flushes them one by one
// or at a set rate, and can stall, end the stream or hand over fences that
// signal late or never.
#ifndef MIVO_GRAPHICS_SURFACE_TEST_PRODUCER_H
#define MIVO_GRAPHICS_SURFACE_TEST_PRODUCER_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "surface.h"

namespace MIVO {
namespace testing {

enum class FenceMode {
  kNone,       // flushed with -1
  kSignalled,  // a fence already signalled
  kLate,       // signalled lateMs after the flush
  kNever,      // never signalled
};

// What one flushed frame carries. Values left unset are not written to the
// extra data (a producer that omits them).
struct TestFrame {
  int32_t width = 640;
  int32_t height = 480;
  int32_t format = GRAPHIC_PIXEL_FMT_YCBCR_420_SP;
  // Bytes written into the buffer: every byte of the frame is `fill`; an
  // H.264 frame is an access unit of `auSize` bytes (start code, IDR NAL).
  uint8_t fill = 0;
  bool h264 = false;
  uint32_t auSize = 0;
  // When set (an H.264 frame), these bytes are written in place of the
  // synthetic access unit; not owned.
  const std::string* payload = nullptr;
  std::optional<int64_t> timeStamp;
  std::optional<int32_t> dataSize;  // by default the frame's size (or auSize)
  std::optional<int32_t> endOfStream;
  bool extraData = true;            // false: nothing at all in the extra data
  bool defaultDataSize = true;      // write dataSize even when unset
  int64_t flushTimestamp = 0;       // the acquire timestamp
  FenceMode fence = FenceMode::kNone;
  uint32_t lateMs = 0;
  int32_t strideAlignment = 8;
};

class TestProducer {
 public:
  explicit TestProducer(sptr<Surface> producer);
  // Stops the rate thread and signals every fence still pending.
  ~TestProducer();
  TestProducer(const TestProducer&) = delete;
  TestProducer& operator=(const TestProducer&) = delete;

  // Requests, fills and flushes one frame; waits up to timeoutMs for a free
  // buffer. The surface result.
  GSError Queue(const TestFrame& frame, int32_t timeoutMs = 1000);

  // Queues `count` frames on a thread of its own, one every 1/fps second,
  // with "timeStamp" starting at startNs and growing by the frame period;
  // `frame` is the template (fill grows by one per frame). A last frame with
  // "endOfStream" 1 follows when endStream is set.
  void Start(const TestFrame& frame, uint32_t fps, uint32_t count, int64_t startNs = 0, bool endStream = false);
  // As Start, one frame per access unit of `units` (an H.264 frame
  // template), in order.
  void StartUnits(const TestFrame& frame, uint32_t fps, std::vector<std::string> units, int64_t startNs = 0,
                  bool endStream = false);
  // Holds the rate thread for `ms` milliseconds before its next frame.
  void Stall(uint32_t ms);
  // Waits for the rate thread to finish its frames.
  void Join();
  void Stop();

  // Frames flushed so far.
  uint32_t Queued() const { return queued_.load(); }
  // Buffers the consumer has released so far.
  uint32_t Released() const { return released_->load(); }
  // Release fences the consumer handed back with buffers (descriptor
  // numbers, closed once read here).
  std::vector<int32_t> ReleaseFences();
  // Signals the fences of kNever frames.
  void SignalPendingFences();

 private:
  void Run(TestFrame frame, uint32_t fps, uint32_t count, int64_t startNs, bool endStream,
           std::shared_ptr<const std::vector<std::string>> units);
  sptr<Surface> producer_;
  std::atomic<uint32_t> queued_{0};
  // Shared with the release listener, which the surface may still run after
  // this producer is gone.
  std::shared_ptr<std::atomic<uint32_t>> released_ = std::make_shared<std::atomic<uint32_t>>(0);
  std::mutex mutex_;
  std::condition_variable cond_;
  std::vector<int32_t> releaseFences_;
  std::vector<int32_t> pendingFences_;
  std::vector<std::thread> lateSignals_;
  uint32_t stallMs_ = 0;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace testing
}  // namespace MIVO

#endif
