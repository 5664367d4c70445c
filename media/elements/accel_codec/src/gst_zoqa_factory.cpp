#include "gst_zoqa_factory.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "avcodec_ability_singleton.h"
#include "gst_vdec_base.h"
#include "gst_vdec_h264.h"
#include "gst_vdec_h265.h"
#include "gst_venc_base.h"
#include "gst_venc_h264.h"
#include "gst_venc_h265.h"
#include "media_log.h"
#include "zoqa_codec.h"
#include "zoqa_init.h"
#include "zoqa_vdec_in_buffer_mgr.h"
#include "zoqa_vdec_out_buffer_mgr.h"
#include "zoqa_vdec_params_mgr.h"
#include "zoqa_venc_in_buffer_mgr.h"
#include "zoqa_venc_out_buffer_mgr.h"
#include "zoqa_venc_params_mgr.h"

namespace {
using MIVO::Media::CapabilityData;
using MIVO::Media::GstZoqaFactory;
using MIVO::Media::IGstCodec;

constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("zoqaPluginInit");
constexpr guint kRank = GST_RANK_PRIMARY + 2;
const char kTableVariable[] = "MIVO_HW_CODEC_COMPONENTS";

using Key = std::pair<int32_t, std::string>;
using CapsFunc = std::function<std::string(CapabilityData&)>;
using CreateFunc = std::shared_ptr<IGstCodec> (*)(GstElementClass*);

const Key kAvcDecoder = {MIVO::Media::AVCODEC_TYPE_VIDEO_DECODER, "video/avc"};
const Key kAvcEncoder = {MIVO::Media::AVCODEC_TYPE_VIDEO_ENCODER, "video/avc"};
const Key kHevcDecoder = {MIVO::Media::AVCODEC_TYPE_VIDEO_DECODER, "video/hevc"};
const Key kHevcEncoder = {MIVO::Media::AVCODEC_TYPE_VIDEO_ENCODER, "video/hevc"};

const std::map<Key, GType>& ComponentMap()
{
    // Getting the parent types registers them.
    static const std::map<Key, GType> map = {
        {kAvcDecoder, gst_vdec_h264_get_type()},
        {kAvcEncoder, gst_venc_h264_get_type()},
        {kHevcDecoder, gst_vdec_h265_get_type()},
        {kHevcEncoder, gst_venc_h265_get_type()},
    };
    return map;
}

const std::map<Key, CapsFunc> SINK_CAPS_MAP = {
    {kAvcDecoder, GstZoqaFactory::GetH264Caps},
    {kAvcEncoder, GstZoqaFactory::GetRawCaps},
    {kHevcDecoder, GstZoqaFactory::GetH265DecCaps},
    {kHevcEncoder, GstZoqaFactory::GetRawCaps},
};

const std::map<Key, CapsFunc> SRC_CAPS_MAP = {
    {kAvcDecoder, GstZoqaFactory::GetRawCaps},
    {kAvcEncoder, GstZoqaFactory::GetH264Caps},
    {kHevcDecoder, GstZoqaFactory::GetRawCaps},
    {kHevcEncoder, GstZoqaFactory::GetH265Caps},
};

const std::map<Key, CreateFunc> FUNCTIONS_MAP = {
    {kAvcDecoder, GstZoqaFactory::CreateZoqaVdec},
    {kAvcEncoder, GstZoqaFactory::CreateZoqaVenc},
    {kHevcDecoder, GstZoqaFactory::CreateZoqaVdec},
    {kHevcEncoder, GstZoqaFactory::CreateZoqaVenc},
};

const std::map<int32_t, std::string> FORMAT_NAME_MAP = {{1, "I420"}, {2, "NV12"}, {3, "NV21"}, {5, "RGBA"}};

const std::string H264_CAPS = "video/x-h264,alignment=(string) nal,stream-format=(string) byte-stream";
const std::string H265_CAPS = "video/x-h265,alignment=(string) nal,stream-format=(string) byte-stream";
const std::string H265_DEC_CAPS = "video/x-h265,stream-format=(string) { hvc1, hev1, byte-stream }";

// Class data lives as long as the process: GStreamer may initialise a class
// long after its registration.
std::vector<MIVO::Media::ZoqaCodecClassData*>& ClassDataKeeper()
{
    static auto* keeper = new std::vector<MIVO::Media::ZoqaCodecClassData*>();
    return *keeper;
}

Key KeyOf(const CapabilityData& capability)
{
    return {capability.codecType, capability.mimeType};
}

std::string CodecNameOf(GstElementClass* kclass)
{
    const gchar* name = kclass != nullptr ? gst_element_class_get_metadata(kclass, "codec_name") : nullptr;
    return name != nullptr ? name : "";
}

template <typename In, typename Out, typename Params>
std::shared_ptr<IGstCodec> CreateCodec(GstElementClass* kclass)
{
    std::string name = CodecNameOf(kclass);
    auto codec = std::make_shared<MIVO::Media::ZoqaCodec>(name);
    auto in = std::make_shared<In>();
    auto out = std::make_shared<Out>();
    auto params = std::make_shared<Params>();
    if (codec->Init() != 0) {
        MEDIA_LOGE("Init failed");
        return nullptr;
    }
    codec->SetZoqaInBufferMgr(in);
    codec->SetZoqaOutBufferMgr(out);
    codec->SetZoqaParamsMgr(params);
    return codec;
}

// The registry rescans the plug-in when the component table changes.
void AddTableDependency(GstPlugin* plugin)
{
    const char* path = getenv(kTableVariable);
    const gchar* envVars[] = {kTableVariable, nullptr};
    if (path == nullptr || *path == '\0') {
        gst_plugin_add_dependency(plugin, envVars, nullptr, nullptr, GST_PLUGIN_DEPENDENCY_FLAG_NONE);
        return;
    }
    gchar* dir = g_path_get_dirname(path);
    gchar* base = g_path_get_basename(path);
    const gchar* paths[] = {dir, nullptr};
    const gchar* names[] = {base, nullptr};
    gst_plugin_add_dependency(plugin, envVars, paths, names, GST_PLUGIN_DEPENDENCY_FLAG_NONE);
    g_free(dir);
    g_free(base);
}
}  // namespace

namespace MIVO {
namespace Media {

gboolean GstZoqaFactory::PluginInit(GstPlugin* plugin)
{
    MEDIA_LOGD("Plugin init");
    AddTableDependency(plugin);
    std::vector<CapabilityData> capabilities = ZoqaInit::GetInstance().GetCapabilitys();
    std::vector<CapabilityData> registered;
    for (CapabilityData& capability : capabilities) {
        if (ZoqaClassRegister(plugin, capability)) {
            registered.push_back(capability);
        } else {
            MEDIA_LOGD("Cant register %{public}s ", capability.codecName.c_str());
        }
    }
    (void)AVCodecAbilitySingleton::GetInstance().RegisterZoqaCapability(registered);
    return TRUE;
}

void GstZoqaFactory::UpdatePluginName(std::string& name)
{
    MEDIA_LOGD("Codec Name in %{public}s", name.c_str());
    std::replace(name.begin(), name.end(), '.', '_');
    MEDIA_LOGD("Codec Name out %{public}s", name.c_str());
}

gboolean GstZoqaFactory::ZoqaClassRegister(GstPlugin* plugin, CapabilityData& capability)
{
    auto data = std::make_unique<ZoqaCodecClassData>();
    data->codecName = capability.codecName;
    UpdatePluginName(capability.codecName);
    data->capability = capability;
    auto parent = ComponentMap().find(KeyOf(capability));
    if (parent == ComponentMap().end()) {
        MEDIA_LOGD("No type");
        return FALSE;
    }
    GTypeQuery query;
    g_type_query(parent->second, &query);
    GTypeInfo info = {};
    info.class_size = static_cast<guint16>(query.class_size);
    info.class_init = GstZoqaCodecClassInit;
    info.class_data = data.get();
    info.instance_size = static_cast<guint16>(query.instance_size);
    const std::string& typeName = capability.codecName;
    MEDIA_LOGD("TypeName %{public}s", typeName.c_str());
    if (g_type_from_name(typeName.c_str()) != 0) {
        MEDIA_LOGE("typeName exist");
        return FALSE;
    }
    GType type = g_type_register_static(parent->second, typeName.c_str(), &info, static_cast<GTypeFlags>(0));
    if (type == 0) {
        MEDIA_LOGE("Type register failed");
        return FALSE;
    }
    ClassDataKeeper().push_back(data.release());
    return gst_element_register(plugin, typeName.c_str(), kRank, type);
}

void GstZoqaFactory::GstZoqaCodecClassInit(gpointer klass, gpointer classData)
{
    MEDIA_LOGD("ZoqaClassInit");
    auto* data = static_cast<ZoqaCodecClassData*>(classData);
    if (klass == nullptr || data == nullptr) {
        MEDIA_LOGE("ClassInit cap is nullptr");
        return;
    }
    GstElementClass* elementClass = GST_ELEMENT_CLASS(klass);
    GstCaps* sinkCaps = GetSinkCaps(data->capability);
    GstCaps* srcCaps = GetSrcCaps(data->capability);
    if (sinkCaps == nullptr || srcCaps == nullptr) {
        MEDIA_LOGE("Caps is nullptr");
        if (sinkCaps != nullptr) {
            gst_caps_unref(sinkCaps);
        }
        if (srcCaps != nullptr) {
            gst_caps_unref(srcCaps);
        }
        return;
    }
    GstPadTemplate* sinkTempl = gst_pad_template_new("sink", GST_PAD_SINK, GST_PAD_ALWAYS, sinkCaps);
    GstPadTemplate* srcTempl = gst_pad_template_new("src", GST_PAD_SRC, GST_PAD_ALWAYS, srcCaps);
    if (sinkTempl == nullptr || srcTempl == nullptr) {
        MEDIA_LOGE("Templ is nullptr");
        if (sinkTempl != nullptr) {
            gst_object_unref(sinkTempl);
        }
        if (srcTempl != nullptr) {
            gst_object_unref(srcTempl);
        }
        gst_caps_unref(sinkCaps);
        gst_caps_unref(srcCaps);
        return;
    }
    gst_element_class_add_pad_template(elementClass, srcTempl);
    gst_element_class_add_pad_template(elementClass, sinkTempl);
    gst_element_class_add_metadata(elementClass, "codec_name", data->codecName.c_str());
    gst_element_class_add_metadata(elementClass, "support_swap_width_height",
                                   data->capability.componentFlag ? "TRUE" : "FALSE");
    SetCreateFuncs(elementClass, data->capability);
    gst_caps_unref(sinkCaps);
    gst_caps_unref(srcCaps);
}

GstCaps* GstZoqaFactory::GetSinkCaps(CapabilityData& capability)
{
    auto it = SINK_CAPS_MAP.find(KeyOf(capability));
    if (it == SINK_CAPS_MAP.end()) {
        return nullptr;
    }
    return gst_caps_from_string(it->second(capability).c_str());
}

GstCaps* GstZoqaFactory::GetSrcCaps(CapabilityData& capability)
{
    auto it = SRC_CAPS_MAP.find(KeyOf(capability));
    if (it == SRC_CAPS_MAP.end()) {
        return nullptr;
    }
    return gst_caps_from_string(it->second(capability).c_str());
}

std::string GstZoqaFactory::GetH264Caps(CapabilityData& capability)
{
    (void)capability;
    return H264_CAPS;
}

std::string GstZoqaFactory::GetH265Caps(CapabilityData& capability)
{
    (void)capability;
    return H265_CAPS;
}

std::string GstZoqaFactory::GetH265DecCaps(CapabilityData& capability)
{
    (void)capability;
    return H265_DEC_CAPS;
}

std::string GstZoqaFactory::GetRawCaps(CapabilityData& capability)
{
    std::string caps = "video/x-raw, ";
    GetFormat(caps, capability);
    GetWidth(caps, capability);
    GetHeight(caps, capability);
    GetFrameRate(caps, capability);
    return caps;
}

void GstZoqaFactory::GetFormat(std::string& caps, CapabilityData& capability)
{
    if (capability.format.empty()) {
        MEDIA_LOGE("No format");
        return;
    }
    std::vector<std::string> names;
    for (int32_t format : capability.format) {
        auto it = FORMAT_NAME_MAP.find(format);
        if (it == FORMAT_NAME_MAP.end()) {
            MEDIA_LOGE("Error format %{public}d", format);
            return;
        }
        names.push_back(it->second);
    }
    caps += "format = (string) ";
    if (names.size() == 1) {
        caps += names[0];
    } else {
        caps += "{ ";
        for (size_t i = 0; i < names.size(); ++i) {
            caps += (i == 0 ? "" : ", ") + names[i];
        }
        caps += " }";
    }
    caps += ", ";
}

void GstZoqaFactory::GetWidth(std::string& caps, const CapabilityData& capability)
{
    caps += "width = (int) [ " + std::to_string(capability.width.min) + ", " + std::to_string(capability.width.max) +
            " ], ";
}

void GstZoqaFactory::GetHeight(std::string& caps, const CapabilityData& capability)
{
    caps += "height = (int) [ " + std::to_string(capability.height.min) + ", " +
            std::to_string(capability.height.max) + " ], ";
}

void GstZoqaFactory::GetFrameRate(std::string& caps, const CapabilityData& capability)
{
    (void)capability;
    caps += "framerate = (fraction) [ 0, max ]";
}

void GstZoqaFactory::SetCreateFuncs(GstElementClass* kclass, const CapabilityData& capability)
{
    auto it = FUNCTIONS_MAP.find(KeyOf(capability));
    if (it == FUNCTIONS_MAP.end()) {
        return;
    }
    if (capability.codecType == AVCODEC_TYPE_VIDEO_ENCODER) {
        reinterpret_cast<GstVencBaseClass*>(kclass)->create_codec = it->second;
    } else if (capability.codecType == AVCODEC_TYPE_VIDEO_DECODER) {
        auto* base = reinterpret_cast<GstVdecBaseClass*>(kclass);
        base->create_codec = it->second;
        base->input_need_copy = InputNeedCopy;
        base->support_swap_width_height = SupportSwapWidthHeight;
    }
}

std::shared_ptr<IGstCodec> GstZoqaFactory::CreateZoqaVdec(GstElementClass* kclass)
{
    MEDIA_LOGD("CreateZoqaVdec codec name = %{public}s", CodecNameOf(kclass).c_str());
    return CreateCodec<ZoqaVdecInBufferMgr, ZoqaVdecOutBufferMgr, ZoqaVdecParamsMgr>(kclass);
}

std::shared_ptr<IGstCodec> GstZoqaFactory::CreateZoqaVenc(GstElementClass* kclass)
{
    return CreateCodec<ZoqaVencInBufferMgr, ZoqaVencOutBufferMgr, ZoqaVencParamsMgr>(kclass);
}

gboolean GstZoqaFactory::InputNeedCopy()
{
    return TRUE;
}

gboolean GstZoqaFactory::SupportSwapWidthHeight(GstElementClass* kclass)
{
    const gchar* value = kclass != nullptr ? gst_element_class_get_metadata(kclass, "support_swap_width_height")
                                           : nullptr;
    return g_strcmp0(value, "TRUE") == 0 ? TRUE : FALSE;
}

}  // namespace Media
}  // namespace MIVO
