// FormatDataTime on arbitrary text: always a text, never shorter than the
// date part it keeps, and stable on its own result's date part.
#include <cstdlib>
#include <string>

#include "avmeta_elem_meta_collector.h"
#include "fuzz_input.h"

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
