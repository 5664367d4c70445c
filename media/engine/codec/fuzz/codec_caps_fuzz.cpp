// CapsToFormat on caps parsed from arbitrary text: caps with a structure
// always give both keys, caps without one MSERR_UNKNOWN.
#include <cstdio>
#include <cstdlib>

#include "codec_common.h"
#include "fuzz_input.h"
#include "media_errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  FuzzSetUpOnce();
  FuzzInput input{data, size};
  std::string text = input.Rest();
  GstCaps* caps = gst_caps_from_string(text.c_str());
  // Text that does not parse gives no caps at all, which is no finding.
  if (caps == nullptr) {
    return 0;
  }
  MIVO::Media::Format format;
  int32_t ret = MIVO::Media::CapsToFormat(caps, format);
  // Parsing can succeed without any structure: "ANY" and "EMPTY" both have size 0, and these must
  // be refused.
  bool hasStructure = gst_caps_get_size(caps) > 0;
  if (hasStructure != (ret == MIVO::Media::MSERR_OK)) {
    abort();
  }
  if (ret == MIVO::Media::MSERR_OK) {
    // The first structure's name decides which pair of keys is required; only their presence is
    // checked, not their values.
    bool video = g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps, 0)), "video/");
    int32_t value = 0;
    if (!format.GetIntValue(video ? "width" : "sample_rate", value) ||
        !format.GetIntValue(video ? "height" : "channel_count", value)) {
      abort();
    }
  }
  gst_caps_unref(caps);
  return 0;
}
