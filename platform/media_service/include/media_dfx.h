// Diagnostics of the media service: trace spans and counters, system events
// and the dump log.
#ifndef MIVO_MEDIA_DFX_H
#define MIVO_MEDIA_DFX_H

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "vulog/log.h"
#include "vusysevent/vusysevent.h"

namespace MIVO {
namespace Media {

// Trace marks through the platform tracing library under the media tag
// (kMediaTraceTag): written only while that tag is enabled.
class MediaTrace {
 public:
  static constexpr uint64_t kMediaTraceTag = 1ULL << 26;

  // A span from construction to destruction on this thread.
  explicit MediaTrace(const std::string& name);
  ~MediaTrace();
  MediaTrace(const MediaTrace&) = delete;
  MediaTrace& operator=(const MediaTrace&) = delete;

  // An asynchronous span, matched by name and task id; it may end on
  // another thread.
  static void TraceBegin(const std::string& name, int32_t taskId);
  static void TraceEnd(const std::string& name, int32_t taskId);
  static void CounterTrace(const std::string& name, int32_t value);

 private:
  std::string name_;
};

// One system event: the message is built with CreateMsg, then written.
class MediaEvent {
 public:
  // printf-style; false when the text cannot be formatted.
  bool CreateMsg(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void EventWrite(const std::string& eventName, VuviewDFX::VuSysEvent::EventType type, const std::string& module);
  const std::string& GetMsg() const { return msg_; }

 private:
  std::string msg_;
};

void FaultEventWrite(const std::string& msg, const std::string& module);
void BehaviorEventWrite(const std::string& msg, const std::string& module);

// The media service's dump log: the latest lines, oldest first.
class DfxLogDump {
 public:
  static DfxLogDump& GetInstance();
  DfxLogDump(const DfxLogDump&) = delete;
  DfxLogDump& operator=(const DfxLogDump&) = delete;

  // `level` is "LOGD", "LOGI", "LOGW" or "LOGE"; `format` takes plain printf
  // conversions. Lines beyond the capacity push out the oldest.
  void SaveLog(const char* level, const VuviewDFX::VuLogLabel& label, const char* format, ...)
      __attribute__((format(printf, 4, 5)));
  // SaveLog of an already formatted message of length characters.
  void SaveLine(const char* level, const VuviewDFX::VuLogLabel& label, const char* message, size_t length);
  std::vector<std::string> GetLines();
  void Clear();
  static constexpr size_t kCapacity = 1000;

 private:
  DfxLogDump() = default;
  std::mutex mutex_;
  std::deque<std::string> lines_;
  // "MM-DD hh:mm:ss" of stampSecond_, guarded by mutex_.
  long stampSecond_ = -1;
  char stamp_[32] = {};
  size_t stampLength_ = 0;
};

}  // namespace Media
}  // namespace MIVO

#endif
