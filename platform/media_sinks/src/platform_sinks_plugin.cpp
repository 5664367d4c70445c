// Plug-in "_platform_sinks": the display, shared-memory and surface-memory
// sinks the engines create by name. Rank none: never picked by autoplugging.
#include <gst/gst.h>

#include "gst_shared_mem_sink.h"
#include "gst_surface_mem_sink.h"
#include "gst_video_display_sink.h"

// The chain stops at the first registration that fails, and the FALSE it returns makes GStreamer
// fail the load of the plug-in.
static gboolean plugin_init(GstPlugin* plugin)
{
  g_return_val_if_fail(plugin != nullptr, FALSE);
  return gst_element_register(plugin, "videodisplaysink", GST_RANK_NONE, GST_TYPE_VIDEO_DISPLAY_SINK) &&
         gst_element_register(plugin, "surfacememsink", GST_RANK_NONE, GST_TYPE_SURFACE_MEM_SINK) &&
         gst_element_register(plugin, "sharedmemsink", GST_RANK_NONE, GST_TYPE_SHARED_MEM_SINK);
}

static const GstPluginDesc g_plugin_desc = {1,      20,         "_platform_sinks",  "Platform media sinks",
                                            plugin_init, "1.20.3", "LGPL", "mivo", "mivo", "mivo", "2026-12-19",
                                            {nullptr}};

// GStreamer's loader builds this symbol name from the library's file name, so the plug-in name,
// leading underscore included, must stay in step with it. C linkage and default visibility let the
// lookup find it.
extern "C" __attribute__((visibility("default"))) const GstPluginDesc* gst_plugin__platform_sinks_get_desc(void)
{
  return &g_plugin_desc;
}
