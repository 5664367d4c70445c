// The "_codec_chain" plug-in: the codec bin.
// The descriptor's source and release date come from these two macros,
// read when gst.h is included.
#define PACKAGE "gstreamer"
#define GST_PACKAGE_RELEASE_DATETIME "2022-06-15"

#include <gst/gst.h>

#include "gst_codec_bin.h"

static gboolean plugin_init(GstPlugin *plugin)
{
    g_return_val_if_fail(plugin != nullptr, FALSE);
    return gst_element_register(plugin, "codecbin", GST_RANK_PRIMARY, GST_TYPE_CODEC_BIN);
}

GST_PLUGIN_DEFINE(1, 20, _codec_chain, "GStreamer Codec Bin", plugin_init, "1.20.3", "LGPL",
    "GStreamer source release", "Unknown package origin")
