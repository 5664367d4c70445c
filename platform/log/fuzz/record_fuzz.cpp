// Arbitrary datagrams into the daemon's record parser and line formatter.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "vulog/record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MIVO::VuviewDFX::LogRecord record;
  std::string error;
  if (!MIVO::VuviewDFX::ParseLogRecord(data, size, &record, &error)) {
    if (error.empty()) {
      abort();  // every refusal names its reason
    }
    return 0;
  }
  // An accepted record is exactly header, tag, NUL, message, NUL.
  if (28 + record.tag.size() + 1 + record.message.size() + 1 != size || record.tag.size() > 31 ||
      record.message.size() > 4095 || record.tag.find('\0') != std::string::npos ||
      record.message.find('\0') != std::string::npos || record.type > 15 || record.level > 7) {
    abort();
  }
  std::string line = MIVO::VuviewDFX::FormatLogRecord(record);
  if (line.find('\n') != std::string::npos || line.compare(0, 5, "time=") != 0) {
    abort();
  }
  return 0;
}
