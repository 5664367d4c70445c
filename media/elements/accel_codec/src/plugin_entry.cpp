// The plug-in's descriptor, in GStreamer's static form: the two exported
// functions (the descriptor itself is not exported). GStreamer derives the
// get-descriptor name from the file name libgst_accel_codec_elements.so.
#include "gst_zoqa_factory.h"

namespace {
gboolean PluginInitEntry(GstPlugin* plugin)
{
    return MIVO::Media::GstZoqaFactory::PluginInit(plugin);
}

const GstPluginDesc kPluginDesc = {
    1,
    20,
    "_accel_codec_elements",
    "GStreamer Codec Source",
    PluginInitEntry,
    "1.20.3",
    "LGPL",
    "gstreamer",
    "GStreamer source release",
    "Unknown package origin",
    "2022-06-15",
    {nullptr},
};
}  // namespace

extern "C" const GstPluginDesc* gst_plugin__accel_codec_elements_get_desc(void)
{
    return &kPluginDesc;
}

extern "C" void gst_plugin__accel_codec_elements_register(void)
{
    gst_plugin_register_static(kPluginDesc.major_version, kPluginDesc.minor_version, kPluginDesc.name,
                               kPluginDesc.description, kPluginDesc.plugin_init, kPluginDesc.version,
                               kPluginDesc.license, kPluginDesc.source, kPluginDesc.package, kPluginDesc.origin);
}
