// Reading log records off the wire (layout: base/log_client/WIRE.md); used
// by the log daemon and the test capture.
#ifndef MIVO_PLATFORM_VULOG_RECORD_H
#define MIVO_PLATFORM_VULOG_RECORD_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace MIVO {
namespace VuviewDFX {

struct LogRecord {
  int type = 0;
  int level = 0;
  uint32_t domain = 0;
  uint32_t tid = 0;
  uint32_t wallSeconds = 0;
  uint32_t wallNanoseconds = 0;
  uint32_t monoSeconds = 0;
  std::string tag;
  std::string message;
};

// Decodes one datagram of size bytes. Returns false, with the reason in
// *error when error is not null, unless the length field equals size, the
// version is 0, and the tag and message fields lie inside the datagram and
// each ends in its only NUL.
bool ParseLogRecord(const void* data, size_t size, LogRecord* record, std::string* error);

// One line (no newline) for the daemon's output:
//   time=2026-12-19T04:01:13.123456789Z tid=4711 type=3 level=6
//   domain=0xD003D00 tag=utils_base msg=...
// Control characters of the message are escaped (\n, \t, \xNN), a
// trailing newline is dropped.
std::string FormatLogRecord(const LogRecord& record);

}  // namespace VuviewDFX
}  // namespace MIVO

#endif  // MIVO_PLATFORM_VULOG_RECORD_H
