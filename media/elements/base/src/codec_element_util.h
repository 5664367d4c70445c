// Helpers the decoder and encoder bases share: failed-condition checks,
// the dump directory and port statistics.
#ifndef MIVO_GST_CODEC_ELEMENT_UTIL_H
#define MIVO_GST_CODEC_ELEMENT_UTIL_H

#include <glib.h>
#include <gst/gst.h>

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

// The streaming thread waits in an input pool, without the stream lock, for
// a buffer the codec gives back; a codec that never answers a flush keeps
// them all, so a flush or a stop releases that wait itself. The pool in
// *slot is read under owner's object lock.
inline void gst_codec_set_pool_flushing(GstObject *owner, GstBufferPool *const *slot, gboolean flushing)
{
    GST_OBJECT_LOCK(owner);
    GstBufferPool *pool = *slot != nullptr ? GST_BUFFER_POOL(gst_object_ref(*slot)) : nullptr;
    GST_OBJECT_UNLOCK(owner);
    if (pool == nullptr) {
        return;
    }
    if (gst_buffer_pool_is_active(pool)) {
        gst_buffer_pool_set_flushing(pool, flushing);
    }
    gst_object_unref(pool);
}

// The new pool takes the old one's place under owner's object lock (a flush
// on another thread may be reaching for it); the old one is deactivated.
inline void gst_codec_replace_pool(GstObject *owner, GstBufferPool **slot, GstBufferPool *pool)
{
    GST_OBJECT_LOCK(owner);
    GstBufferPool *old = *slot;
    *slot = pool;
    GST_OBJECT_UNLOCK(owner);
    if (old != nullptr) {
        (void)gst_buffer_pool_set_active(old, FALSE);
        gst_object_unref(old);
    }
}

#endif
