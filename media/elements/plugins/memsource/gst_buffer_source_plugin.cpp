// The "_buffer_source" plug-in: the surface, shared-memory and video capture
// sources.
// The descriptor's source and release date come from these two macros,
// read when gst.h is included.
#define PACKAGE "gstreamer"
#define GST_PACKAGE_RELEASE_DATETIME "2022-06-15"

#include <gst/gst.h>

#include "gst_shmem_src.h"
#include "gst_surface_src.h"
#include "gst_video_capture_src.h"

namespace {
constexpr guint kRank = GST_RANK_PRIMARY;
}

static gboolean plugin_init(GstPlugin *plugin)
{
    gboolean any = FALSE;
    if (gst_element_register(plugin, "surfacesrc", kRank, GST_TYPE_SURFACE_SRC)) {
        any = TRUE;
    } else {
        GST_WARNING("register surfacesrc failed");
    }
    if (gst_element_register(plugin, "shmemsrc", kRank, GST_TYPE_SHMEM_SRC)) {
        any = TRUE;
    } else {
        GST_WARNING("register shmemsrc failed");
    }
    if (gst_element_register(plugin, "videocapturesrc", kRank, GST_TYPE_VIDEO_CAPTURE_SRC)) {
        any = TRUE;
    } else {
        GST_WARNING("register videocapturesrc failed");
    }
    return any;
}

GST_PLUGIN_DEFINE(1, 20, _buffer_source, "GStreamer Codec Source", plugin_init, "1.20.3", "LGPL",
    "GStreamer source release", "Unknown package origin")
