// The "_caption_sink" plug-in: the subtitle display sink.
// The descriptor's source and release date come from these two macros,
// read when gst.h is included.
#define PACKAGE "gstreamer"
#define GST_PACKAGE_RELEASE_DATETIME "2022-06-15"

#include <gst/gst.h>

#include "gst_subtitle_display_sink.h"

static gboolean plugin_init(GstPlugin *plugin)
{
    g_return_val_if_fail(plugin != nullptr, FALSE);
    if (!gst_element_register(plugin, "subtitledisplaysink", GST_RANK_PRIMARY, GST_TYPE_SUBTITLE_DISPLAY_SINK)) {
        GST_WARNING("register subtitledisplaysink failed");
    }
    // A failed registration leaves the plug-in loaded without the element.
    return TRUE;
}

GST_PLUGIN_DEFINE(1, 20, _caption_sink, "GStreamer Subtitle Sink", plugin_init, "1.20.3", "LGPL",
    "GStreamer source release", "Unknown package origin")
