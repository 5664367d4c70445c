/*
 * Composes each line in a fixed array inside a LogLine and sends it from the destructor, so a
 * temporary LogLine goes out at the end of its full expression. The constructor decides once
 * whether the line is loggable and whether numbers are masked, and the later appends only follow
 * those two flags.
 */
#include "stream_log.h"

#include "vulog/log.h"

namespace MIVO {
namespace SensorStream {
namespace {

constexpr int kLogTypeCore = 3;
constexpr char kPrivateValue[] = "<private>";

}  // namespace

__attribute__((cold, noinline)) void SendEntry(const char* tag, const char* text) noexcept {
  VuLogPrint(kLogTypeCore, kLogInfo, kLogDomain, tag, "%{public}s", text);
}

LogLine::LogLine(LogLevel level, const char* tag) noexcept
    : level_(level), tag_(tag), enabled_(VuLogIsLoggable(kLogDomain, tag, level)) {
  text_[0] = '\0';
  if (enabled_) {
    masked_ = IsPrivateSwitchOn() && !IsDebugOn();
  }
}

LogLine::~LogLine() {
  if (enabled_) {
    VuLogPrint(kLogTypeCore, level_, kLogDomain, tag_, "%{public}s", text_);
  }
}

LogLine& LogLine::operator<<(const char* text) noexcept {
  if (enabled_) {
    Append(text);
  }
  return *this;
}

void LogLine::Append(const char* text) noexcept {
  // Texts are bounded by the messages of this library; a longer one is cut.
  while (*text != '\0' && length_ + 1 < sizeof(text_)) {
    text_[length_++] = *text++;
  }
  text_[length_] = '\0';
}

void LogLine::AppendNumber(bool negative, uint64_t magnitude) noexcept {
  if (!enabled_) {
    return;
  }
  if (masked_) {
    Append(kPrivateValue);
    return;
  }
  // Filled from the end: the 20 digits of the largest uint64_t, a sign and the terminator take
  // exactly these 22 bytes.
  char digits[22];
  size_t n = sizeof(digits) - 1;
  digits[n] = '\0';
  do {
    digits[--n] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) {
    digits[--n] = '-';
  }
  Append(digits + n);
}

}  // namespace SensorStream
}  // namespace MIVO
