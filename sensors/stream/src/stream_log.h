// Log lines of the stream library. Each text is composed here, every value
// printed in decimal or, while the platform log masks private data, as
// "<private>", and the finished text is handed to the log unchanged.
#ifndef MIVO_SENSORS_STREAM_STREAM_LOG_H
#define MIVO_SENSORS_STREAM_STREAM_LOG_H

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "vulog/log.h"

namespace MIVO {
namespace SensorStream {

enum LogLevel : int {
  kLogDebug = 3,
  kLogInfo = 4,
  kLogError = 6,
};

constexpr unsigned int kLogDomain = 0xd002700;

// Sends a fixed info line; called only once the line is known loggable.
void SendEntry(const char* tag, const char* text) noexcept;

// Sends a fixed info line (the entry lines), which carries no values. The
// check is made in the caller: entry lines are on every call, and a call
// and its frame per line showed beside the check itself.
inline void LogEntry(const char* tag, const char* text) noexcept {
  if (__builtin_expect(VuLogIsLoggable(kLogDomain, tag, kLogInfo), 0)) {
    SendEntry(tag, text);
  }
}

// One line under composition; sent by the destructor. Nothing is composed
// when the log would drop the line anyway.
class LogLine {
 public:
  LogLine(LogLevel level, const char* tag) noexcept;
  ~LogLine();
  LogLine(const LogLine&) = delete;
  LogLine& operator=(const LogLine&) = delete;

  LogLine& operator<<(const char* text) noexcept;

  template <typename T, typename = std::enable_if_t<std::is_integral_v<T>>>
  LogLine& operator<<(T value) noexcept {
    if constexpr (std::is_signed_v<T>) {
      // Negated in unsigned arithmetic so that the most negative value
      // prints correctly.
      uint64_t bits = static_cast<uint64_t>(static_cast<int64_t>(value));
      AppendNumber(value < 0, value < 0 ? 0 - bits : bits);
    } else {
      AppendNumber(false, static_cast<uint64_t>(value));
    }
    return *this;
  }

 private:
  void Append(const char* text) noexcept;
  void AppendNumber(bool negative, uint64_t magnitude) noexcept;

  LogLevel level_;
  const char* tag_;
  bool enabled_;
  bool masked_ = false;
  size_t length_ = 0;
  char text_[320];
};

}  // namespace SensorStream
}  // namespace MIVO

#endif  // MIVO_SENSORS_STREAM_STREAM_LOG_H
