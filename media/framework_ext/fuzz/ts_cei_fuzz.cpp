// The CEI walk and parse over one PES payload: byte 0 picks the stream type,
// byte 1 the video algorithm, the rest is the payload; the protection
// structure is built whenever the walk leaves the key encrypted.
#include <cstddef>
#include <cstdint>

#include "mpegtsdrm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static GstDebugCategory* cat = [] {
    gst_init(nullptr, nullptr);
    return _gst_debug_category_new("drmfuzz", 0, "fuzz");
  }();
  static const uint8_t kTypes[] = {0x1B, 0x24, 0xD4, 0xD6, 0x0F};
  if (size < 2) return 0;
  MpegTSDrmState state = {TRUE, static_cast<guint>(data[1] & 0x0F)};
  MpegTSDrmKeyState key = {};
  mpegts_drm_process_pes(&key, &state, kTypes[data[0] % sizeof(kTypes)], data + 2, size - 2, cat, nullptr);
  if (key.key_id_len > MPEGTS_DRM_KEY_ID_SIZE || key.iv_len > MPEGTS_DRM_IV_MAX_SIZE) __builtin_trap();
  if (key.encrypted) {
    GstStructure* protection = nullptr;
    mpegts_drm_update_protection(&key, state.video_algo, &protection);
    gst_structure_free(protection);
  }
  return 0;
}
