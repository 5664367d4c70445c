// An observer for the codec tests that only queues what it is told; tests
// wait for reports and act on them from their own thread.
#ifndef MIVO_MEDIA_CODEC_TEST_OBS_H
#define MIVO_MEDIA_CODEC_TEST_OBS_H

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "i_avcodec_engine.h"

namespace MIVO {
namespace Media {
namespace testing {

struct CodecReport {
  enum Kind { kError, kFormat, kInput, kOutput } kind;
  uint32_t index = 0;
  AVCodecBufferInfo info;
  AVCodecBufferFlag flag = AVCODEC_BUFFER_FLAG_NONE;
  int32_t errorCode = 0;
  Format format;
};

class QueueingObs : public IAVCodecEngineObs {
 public:
  void OnError(int32_t errorType, int32_t errorCode) override
  {
    CodecReport report{CodecReport::kError};
    report.index = static_cast<uint32_t>(errorType);
    report.errorCode = errorCode;
    Push(report);
  }
  void OnOutputFormatChanged(const Format& format) override
  {
    CodecReport report{CodecReport::kFormat};
    report.format = format;
    Push(report);
  }
  void OnInputBufferAvailable(uint32_t index) override
  {
    CodecReport report{CodecReport::kInput};
    report.index = index;
    Push(report);
  }
  void OnOutputBufferAvailable(uint32_t index, AVCodecBufferInfo info, AVCodecBufferFlag flag) override
  {
    CodecReport report{CodecReport::kOutput};
    report.index = index;
    report.info = info;
    report.flag = flag;
    Push(report);
  }

  // The next report of `kind`, earlier ones of other kinds kept; false after
  // `timeout`.
  bool Next(CodecReport::Kind kind, CodecReport& report, std::chrono::milliseconds timeout = std::chrono::seconds(5))
  {
    std::unique_lock<std::mutex> lock(mutex_);
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      for (auto it = reports_.begin(); it != reports_.end(); ++it) {
        if (it->kind == kind) {
          report = *it;
          reports_.erase(it);
          return true;
        }
      }
      if (cond_.wait_until(lock, deadline) == std::cv_status::timeout) {
        return false;
      }
    }
  }
  // The oldest report of any kind; false after `timeout`.
  bool NextAny(CodecReport& report, std::chrono::milliseconds timeout = std::chrono::seconds(5))
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!cond_.wait_for(lock, timeout, [this] { return !reports_.empty(); })) {
      return false;
    }
    report = reports_.front();
    reports_.pop_front();
    return true;
  }
  size_t Count(CodecReport::Kind kind)
  {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t count = 0;
    for (const CodecReport& report : reports_) {
      count += report.kind == kind ? 1 : 0;
    }
    return count;
  }

 private:
  void Push(const CodecReport& report)
  {
    std::lock_guard<std::mutex> lock(mutex_);
    reports_.push_back(report);
    cond_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable cond_;
  std::deque<CodecReport> reports_;
};

}  // namespace testing
}  // namespace Media
}  // namespace MIVO

#endif
