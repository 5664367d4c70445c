// What the engines report to the host: each observer call becomes one line
// in a queue that the host's main thread prints. Observers never call an
// engine, so an engine's callback never re-enters it.
#ifndef MIVO_MEDIA_HOST_REPORT_QUEUE_H
#define MIVO_MEDIA_HOST_REPORT_QUEUE_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "format.h"
#include "i_avcodec_engine.h"
#include "i_player_engine.h"
#include "i_recorder_engine.h"

namespace MIVO {
namespace Media {

class ReportQueue {
 public:
  void Push(std::string line);
  // The oldest line, waiting up to timeout; false when none came.
  bool Pop(std::string& line, std::chrono::milliseconds timeout);

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::string> lines_;
};

// The keys of a report body, "key=value" with its integer and text values.
std::string FormatText(const Format& body);

class PlayerReports : public IPlayerEngineObs {
 public:
  explicit PlayerReports(ReportQueue& queue) : queue_(queue) {}
  void OnError(int32_t errorType, int32_t errorCode) override;
  void OnErrorMessage(int32_t errorCode, const std::string& errorMsg) override;
  void OnInfo(int32_t type, int32_t extra, const Format& infoBody) override;

 private:
  ReportQueue& queue_;
};

class RecorderReports : public IRecorderEngineObs {
 public:
  explicit RecorderReports(ReportQueue& queue) : queue_(queue) {}
  void OnError(int32_t errorType, int32_t errorCode) override;
  void OnInfo(int32_t type, int32_t extra) override;

 private:
  ReportQueue& queue_;
};

class CodecReports : public IAVCodecEngineObs {
 public:
  explicit CodecReports(ReportQueue& queue) : queue_(queue) {}
  void OnError(int32_t errorType, int32_t errorCode) override;
  void OnOutputFormatChanged(const Format& format) override;
  void OnInputBufferAvailable(uint32_t index) override;
  void OnOutputBufferAvailable(uint32_t index, AVCodecBufferInfo info, AVCodecBufferFlag flag) override;

 private:
  ReportQueue& queue_;
};

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_HOST_REPORT_QUEUE_H
