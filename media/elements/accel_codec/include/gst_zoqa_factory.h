// The plug-in "_accel_codec_elements": one element type per AVC or HEVC video
// decoder and encoder component of the hardware codec interface, a subclass of
// the matching hardware decoder or encoder base, named after the component
// with every '.' replaced by '_'. The registered components' capability
// records go to the codec capability registry under those names.
#ifndef MIVO_MEDIA_GST_ZOQA_FACTORY_H
#define MIVO_MEDIA_GST_ZOQA_FACTORY_H

#include <gst/gst.h>

#include <memory>
#include <string>

#include "avcodec_info.h"
#include "gst_codec_interface.h"

namespace MIVO {
namespace Media {

struct ZoqaCodecClassData {
    CapabilityData capability;  // codecName already the element name
    std::string codecName;      // the component's own name, with its dots
};

class GstZoqaFactory {
public:
    static gboolean PluginInit(GstPlugin* plugin);
    // TRUE when the element type was registered; the record's codecName
    // becomes the element name.
    static gboolean ZoqaClassRegister(GstPlugin* plugin, CapabilityData& capability);
    static void GstZoqaCodecClassInit(gpointer klass, gpointer classData);
    static void UpdatePluginName(std::string& name);
    // New caps owned by the caller, or null.
    static GstCaps* GetSinkCaps(CapabilityData& capability);
    static GstCaps* GetSrcCaps(CapabilityData& capability);
    static std::string GetH264Caps(CapabilityData& capability);
    static std::string GetH265Caps(CapabilityData& capability);
    static std::string GetH265DecCaps(CapabilityData& capability);
    static std::string GetRawCaps(CapabilityData& capability);
    static void GetFormat(std::string& caps, CapabilityData& capability);
    static void GetWidth(std::string& caps, const CapabilityData& capability);
    static void GetHeight(std::string& caps, const CapabilityData& capability);
    static void GetFrameRate(std::string& caps, const CapabilityData& capability);
    static void SetCreateFuncs(GstElementClass* kclass, const CapabilityData& capability);
    // Empty on failure.
    static std::shared_ptr<IGstCodec> CreateZoqaVdec(GstElementClass* kclass);
    static std::shared_ptr<IGstCodec> CreateZoqaVenc(GstElementClass* kclass);
    static gboolean InputNeedCopy();
    static gboolean SupportSwapWidthHeight(GstElementClass* kclass);
};

}  // namespace Media
}  // namespace MIVO

extern "C" {
__attribute__((visibility("default"))) const GstPluginDesc* gst_plugin__accel_codec_elements_get_desc(void);
__attribute__((visibility("default"))) void gst_plugin__accel_codec_elements_register(void);
}

#endif  // MIVO_MEDIA_GST_ZOQA_FACTORY_H
