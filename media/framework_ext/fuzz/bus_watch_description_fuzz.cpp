// gst_bus_watch descriptions: any text either parses into a pipeline or gives
// a clear error; nothing is run.
#include <gst/gst.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bus_watch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool initialised = [] {
    gst_init(nullptr, nullptr);
    return true;
  }();
  (void)initialised;
  std::string description(reinterpret_cast<const char*>(data), size);
  if (description.find('\0') != std::string::npos) {
    return 0;  // the tool takes its description from argv
  }
  std::string error;
  GstElement* element = MIVO::Media::ParseDescription(description, &error);
  if (element == nullptr && error.empty()) {
    std::abort();  // a refusal must say why
  }
  if (element != nullptr) {
    gst_object_unref(element);
  }
  return 0;
}
