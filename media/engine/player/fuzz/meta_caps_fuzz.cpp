// ParseStreamCaps and ParseFileMimeType on caps parsed from the input text.
#include <gst/gst.h>

#include "fuzz_input.h"
#include "gst_meta_parser.h"

// Parses the input as caps text, up to its first NUL, and runs the result through both caps
// parsers, each with its own Format. Text that yields no caps ends the run early.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSetUpOnce();
  FuzzInput in{data, size};
  std::string text = in.Rest();
  GstCaps* caps = gst_caps_from_string(text.c_str());
  if (caps == nullptr) {
    return 0;
  }
  MIVO::Media::Format stream;
  MIVO::Media::GstMetaParser::ParseStreamCaps(*caps, stream);
  MIVO::Media::Format file;
  MIVO::Media::GstMetaParser::ParseFileMimeType(*caps, file);
  gst_caps_unref(caps);
  return 0;
}
