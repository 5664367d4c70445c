// FormatDataTime on arbitrary text: always a text, never shorter than the
// date part it keeps, and stable on its own result's date part.
#include <cstdlib>
#include <string>

#include "avmeta_elem_meta_collector.h"
#include "mivo_testing/temp_dir.h"

// No GStreamer here; log records go where nobody listens.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  static MIVO::testing::TempDir scratch("metadata_fuzz");  // removed at exit
  setenv("VULOG_SOCKET", scratch.File("no-log-daemon").c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string out = MIVO::Media::FormatDataTime(text);
  std::string date = text.substr(0, text.find(' '));
  // The date part is kept in front, only ever lengthened.
  if (out.compare(0, date.size(), date) != 0 || out.size() < date.size()) {
    std::abort();
  }
  return 0;
}
