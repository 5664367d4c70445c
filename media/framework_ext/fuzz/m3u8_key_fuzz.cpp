// Playlist key lines and their base64 boxes: the input as one key line into
// a list, then as raw base64 text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gstdrminfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string line(reinterpret_cast<const char*>(data), size);
  DrmInfoList* list = drm_info_list_new();
  drm_info_parse_key_line(line.c_str(), list);
  // The same line again must not add a second entry.
  guint count = list->count;
  drm_info_parse_key_line(line.c_str(), list);
  if (list->count != count) __builtin_trap();
  drm_info_list_free(list);

  std::vector<guint8> out(size * 3 / 4 + 3);
  gsize out_len = 0;
  if (drm_base64_decode(line.data(), line.size(), out.data(), &out_len) == DRM_BASE64_OK && out_len > out.size())
    __builtin_trap();
  return 0;
}
