// The 0xC0 descriptor parser on a run of payloads ([length][payload]...)
// applied to one DRM-info list, so duplicates and the 64-entry limit are
// reached too.
#include <cstddef>
#include <cstdint>

#include "mpegtsdrm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static GstDebugCategory* cat = [] {
    gst_init(nullptr, nullptr);
    return _gst_debug_category_new("drmfuzz", 0, "fuzz");
  }();
  DrmInfoList* list = drm_info_list_new();
  MpegTSDrmState state = {};
  size_t at = 0;
  while (at < size) {
    size_t length = data[at++];
    if (length > size - at) length = size - at;
    mpegts_drm_parse_descriptor_payload(data + at, length, &state, (at & 1) ? list : nullptr, cat, nullptr);
    at += length;
  }
  if (list->count > DRM_INFO_MAX_COUNT || state.video_algo > 15) __builtin_trap();
  for (guint i = 0; i < list->count; ++i) {
    if (list->entries[i].pssh_len > DRM_INFO_PSSH_SIZE) __builtin_trap();
  }
  drm_info_list_take_announcement(list);
  drm_info_list_free(list);
  return 0;
}
