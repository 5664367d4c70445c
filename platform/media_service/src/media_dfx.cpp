#include "media_dfx.h"

#include <sys/time.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "vutrace/vutrace_meter.h"

namespace MIVO {
namespace Media {
namespace {
constexpr VuviewDFX::VuLogLabel kEventLabel = {3, 0xD002B00, "MediaEvent"};

std::string VFormat(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length < 0) {
    return std::string();
  }
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(&text[0], text.size(), format, args);
  text.resize(static_cast<size_t>(length));
  return text;
}
}  // namespace

MediaTrace::MediaTrace(const std::string& name) : name_(name) { StartTrace(kMediaTraceTag, name_, -1.0f); }

MediaTrace::~MediaTrace() { FinishTrace(kMediaTraceTag); }

void MediaTrace::TraceBegin(const std::string& name, int32_t taskId) {
  StartAsyncTrace(kMediaTraceTag, name, taskId, -1.0f);
}

void MediaTrace::TraceEnd(const std::string& name, int32_t taskId) { FinishAsyncTrace(kMediaTraceTag, name, taskId); }

void MediaTrace::CounterTrace(const std::string& name, int32_t value) { CountTrace(kMediaTraceTag, name, value); }

bool MediaEvent::CreateMsg(const char* format, ...) {
  if (format == nullptr) {
    return false;
  }
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  bool ok = std::vsnprintf(nullptr, 0, format, copy) >= 0;
  va_end(copy);
  if (ok) {
    msg_ = VFormat(format, args);
  }
  va_end(args);
  return ok;
}

void MediaEvent::EventWrite(const std::string& eventName, VuviewDFX::VuSysEvent::EventType type,
                            const std::string& module) {
  VuviewDFX::VuLog::Info(kEventLabel, "event %{public}s type %{public}d module %{public}s: %{public}s",
                         eventName.c_str(), static_cast<int>(type), module.c_str(), msg_.c_str());
}

void FaultEventWrite(const std::string& msg, const std::string& module) {
  MediaEvent event;
  if (event.CreateMsg("%s", msg.c_str())) {
    event.EventWrite("PLAYER_ERR", VuviewDFX::VuSysEvent::FAULT, module);
  }
}

void BehaviorEventWrite(const std::string& msg, const std::string& module) {
  MediaEvent event;
  if (event.CreateMsg("%s", msg.c_str())) {
    event.EventWrite("PLAYER_STATE", VuviewDFX::VuSysEvent::BEHAVIOR, module);
  }
}

DfxLogDump& DfxLogDump::GetInstance() {
  // Never destroyed: engine threads may still log while the process exits.
  static DfxLogDump& instance = *new DfxLogDump();
  return instance;
}

void DfxLogDump::SaveLog(const char* level, const VuviewDFX::VuLogLabel& label, const char* format, ...) {
  if (level == nullptr || format == nullptr) {
    return;
  }
  va_list args;
  va_start(args, format);
  std::string message = VFormat(format, args);
  va_end(args);
  SaveLine(level, label, message.data(), message.size());
}

void DfxLogDump::SaveLine(const char* level, const VuviewDFX::VuLogLabel& label, const char* message,
                          size_t length) {
  if (level == nullptr || message == nullptr) {
    return;
  }
  struct timeval now;
  gettimeofday(&now, nullptr);
  const char* tag = label.tag != nullptr ? label.tag : "";
  size_t levelLength = std::strlen(level);
  size_t tagLength = std::strlen(tag);

  std::lock_guard<std::mutex> lock(mutex_);
  // The local date and time change once a second: formatted then only.
  if (now.tv_sec != stampSecond_ || stampLength_ == 0) {
    struct tm local;
    localtime_r(&now.tv_sec, &local);
    int n = std::snprintf(stamp_, sizeof(stamp_), "%02d-%02d %02d:%02d:%02d", local.tm_mon + 1, local.tm_mday,
                          local.tm_hour, local.tm_min, local.tm_sec);
    stampLength_ = n > 0 && static_cast<size_t>(n) < sizeof(stamp_) ? static_cast<size_t>(n) : 0;
    stampSecond_ = now.tv_sec;
  }
  long millis = static_cast<long>(now.tv_usec / 1000);
  char fraction[5] = {'.', static_cast<char>('0' + millis / 100), static_cast<char>('0' + millis / 10 % 10),
                      static_cast<char>('0' + millis % 10), ' '};
  std::string line;
  line.reserve(stampLength_ + sizeof(fraction) + levelLength + 1 + tagLength + 2 + length);
  line.append(stamp_, stampLength_).append(fraction, sizeof(fraction)).append(level, levelLength);
  line.append(1, ' ').append(tag, tagLength).append(": ", 2).append(message, length);
  lines_.push_back(std::move(line));
  while (lines_.size() > kCapacity) {
    lines_.pop_front();
  }
}

std::vector<std::string> DfxLogDump::GetLines() {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::vector<std::string>(lines_.begin(), lines_.end());
}

void DfxLogDump::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  lines_.clear();
}

}  // namespace Media
}  // namespace MIVO
