/*
 * Turns one raw log datagram into a LogRecord, and a LogRecord into one printable line. Parsing
 * checks the sizes, the version and the terminators first and fills the record only after the last
 * check, so a refused datagram leaves it as it was. Formatting escapes control characters, which
 * keeps a record on a single line. The two share no state; the daemon runs one after the other on
 * what it receives.
 */
#include "vulog/record.h"

#include <time.h>

#include <cstdio>
#include <cstring>

#include "vulog_wire.h"

namespace MIVO {
namespace VuviewDFX {
namespace {

uint32_t Le16(const uint8_t* at) { return at[0] | (at[1] << 8); }
uint32_t Le32(const uint8_t* at) {
  // The top byte is widened to unsigned first, because 0x80 or more shifted by 24 does not fit a
  // signed int.
  return at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<uint32_t>(at[3]) << 24);
}

bool Fail(std::string* error, const char* reason) {
  if (error != nullptr) {
    *error = reason;
  }
  return false;
}

// A field holds its text and exactly one NUL, as its last byte.
bool TerminatedField(const uint8_t* field, size_t length) {
  return length > 0 && field[length - 1] == '\0' && memchr(field, '\0', length - 1) == nullptr;
}

}  // namespace

bool ParseLogRecord(const void* data, size_t size, LogRecord* record, std::string* error) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (bytes == nullptr || size < VULOG_HEADER_SIZE + 2) {
    return Fail(error, "shorter than a header and two fields");
  }
  if (Le16(bytes + VULOG_OFF_LENGTH) != size) {
    return Fail(error, "length field differs from the datagram size");
  }
  uint32_t bits = Le16(bytes + VULOG_OFF_BITS);
  if ((bits & 0x7) != 0) {
    return Fail(error, "unknown version");
  }
  // From the low end the bits hold 3 of version, 4 of type, 3 of level and 6 of tag field length:
  // 0x2F18 gives type 3, level 6, length 11.
  size_t tagField = bits >> 10;
  // The >= leaves at least one byte for the message field, so the subtraction below cannot wrap.
  if (tagField == 0 || tagField > VULOG_TAG_MAX + 1 || VULOG_HEADER_SIZE + tagField >= size) {
    return Fail(error, "tag field out of bounds");
  }
  size_t messageField = size - VULOG_HEADER_SIZE - tagField;
  if (messageField > VULOG_MESSAGE_MAX + 1) {
    return Fail(error, "message field too long");
  }
  const uint8_t* tag = bytes + VULOG_HEADER_SIZE;
  const uint8_t* message = tag + tagField;
  if (!TerminatedField(tag, tagField)) {
    return Fail(error, "tag not terminated by its only NUL");
  }
  if (!TerminatedField(message, messageField)) {
    return Fail(error, "message not terminated by its only NUL");
  }
  record->type = static_cast<int>((bits >> 3) & 0xF);
  record->level = static_cast<int>((bits >> 7) & 0x7);
  record->wallSeconds = Le32(bytes + VULOG_OFF_WALL_SEC);
  record->wallNanoseconds = Le32(bytes + VULOG_OFF_WALL_NSEC);
  record->monoSeconds = Le32(bytes + VULOG_OFF_MONO_SEC);
  record->tid = Le32(bytes + VULOG_OFF_TID);
  record->domain = Le32(bytes + VULOG_OFF_DOMAIN);
  record->tag.assign(reinterpret_cast<const char*>(tag), tagField - 1);
  record->message.assign(reinterpret_cast<const char*>(message), messageField - 1);
  return true;
}

std::string FormatLogRecord(const LogRecord& record) {
  char head[160];
  time_t seconds = static_cast<time_t>(record.wallSeconds);
  struct tm utc;
  gmtime_r(&seconds, &utc);
  snprintf(head, sizeof(head), "time=%04d-%02d-%02dT%02d:%02d:%02d.%09uZ tid=%u type=%d level=%d domain=0x%X tag=",
           utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
           record.wallNanoseconds % 1000000000u, record.tid, record.type, record.level, record.domain);
  std::string line = head;
  auto append = [&line](const std::string& text) {
    // Read as unsigned, bytes from 0x80 up fail the control test and pass through unchanged, so
    // UTF-8 text survives.
    for (unsigned char c : text) {
      if (c == '\n') {
        line += "\\n";
      } else if (c == '\t') {
        line += "\\t";
      } else if (c < 0x20 || c == 0x7F) {
        char escaped[8];
        snprintf(escaped, sizeof(escaped), "\\x%02X", c);
        line += escaped;
      } else {
        line += static_cast<char>(c);
      }
    }
  };
  append(record.tag);
  line += " msg=";
  std::string message = record.message;
  // Newlines at the end are dropped, not escaped: "a\n\n" prints as a.
  while (!message.empty() && message.back() == '\n') {
    message.pop_back();
  }
  append(message);
  return line;
}

}  // namespace VuviewDFX
}  // namespace MIVO
