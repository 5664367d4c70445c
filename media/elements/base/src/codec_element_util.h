// Helpers the decoder and encoder bases share: failed-condition checks,
// the dump directory and port statistics.
#ifndef MIVO_GST_CODEC_ELEMENT_UTIL_H
#define MIVO_GST_CODEC_ELEMENT_UTIL_H

#include <glib.h>

#include <cstdlib>
#include <string>

// A failed precondition: a GLib critical naming it, then `ret`.
#define CODEC_CHECK_RETURN(cond, ret)                                              \
  do {                                                                             \
    if (!(cond)) {                                                                 \
      g_critical("%s: assertion '%s' failed", G_STRFUNC, #cond);                   \
      return ret;                                                                  \
    }                                                                              \
  } while (0)

#define CODEC_CHECK_RETURN_VOID(cond)                                              \
  do {                                                                             \
    if (!(cond)) {                                                                 \
      g_critical("%s: assertion '%s' failed", G_STRFUNC, #cond);                   \
      return;                                                                      \
    }                                                                              \
  } while (0)

// Directory of media dumps, always ending in '/'.
inline std::string gst_media_dump_dir()
{
    const char *dir = std::getenv("MIVO_MEDIA_DUMP_DIR");
    if (dir == nullptr || dir[0] == '\0') {
        return "/data/media/";
    }
    std::string path(dir);
    if (path.back() != '/') {
        path += '/';
    }
    return path;
}

// The low 24 bits of an object's address: its number in logs and dump names.
inline unsigned long gst_codec_instance_id(const void *object)
{
    return reinterpret_cast<uintptr_t>(object) & 0xFFFFFFUL;
}

#endif
