// Test plug-in: decoder and encoder elements over the software codec core,
// registered like the hardware codec elements (rank, metadata, names).
#include <gst/gst.h>

// GST_PLUGIN_DEFINE at the end of the file expands PACKAGE as the plug-in's source name, so it has
// to be defined before that macro is used.
#define PACKAGE "mivo-soft-codec"

#include <cstdlib>
#include <string>

#include "gst_vdec_h264.h"
#include "gst_vdec_h265.h"
#include "gst_venc_h264.h"
#include "gst_venc_h265.h"
#include "gst_venc_mpeg4.h"
#include "soft_codec.h"

namespace {

using MIVO::HwCodec::CodecRole;
using MIVO::Media::IGstCodec;
using MIVO::Media::testing::SoftCodec;

// Above GST_RANK_PRIMARY (256), so automatic element selection tries these before elements of
// primary rank.
constexpr guint kSoftRank = 258;
const char kRoleKey[] = "soft-codec-role";

struct Factory {
  const char* name;
  CodecRole role;
  const char* longname;
  const char* klass;
};

// The table must have static storage: the type system keeps pointers to its entries as class data
// and type data, and the element metadata keeps the string pointers without copying them.
const Factory kFactories[] = {
  {"omx_vna_video_decoder_avc_soft", CodecRole::kAvcDecoder, "Soft AVC decoder", "Codec/Decoder/Video"},
  {"omx_vna_video_decoder_hevc_soft", CodecRole::kHevcDecoder, "Soft HEVC decoder", "Codec/Decoder/Video"},
  {"omx_vna_video_encoder_avc_soft", CodecRole::kAvcEncoder, "Soft AVC encoder", "Codec/Encoder/Video"},
  {"omx_vna_video_encoder_hevc_soft", CodecRole::kHevcEncoder, "Soft HEVC encoder", "Codec/Encoder/Video"},
  {"omx_vna_video_encoder_mpeg4_soft", CodecRole::kMpeg4Encoder, "Soft MPEG-4 encoder", "Codec/Encoder/Video"},
};

// Worker threads of libavcodec; 0 lets it choose.
int Threads() {
  // atoi yields 0 for text that is not a number, which then acts like an unset variable.
  const char* value = getenv("MIVO_SOFT_CODEC_THREADS");
  return value != nullptr ? atoi(value) : 0;
}

// Type data is looked up on the exact type and is not inherited, so a type derived from one of
// these gets null here and CreateCodec then returns no codec.
const Factory* FactoryOf(GstElementClass* kclass) {
  return static_cast<const Factory*>(g_type_get_qdata(G_TYPE_FROM_CLASS(kclass), g_quark_from_static_string(kRoleKey)));
}

std::shared_ptr<IGstCodec> CreateCodec(GstElementClass* kclass) {
  const Factory* factory = FactoryOf(kclass);
  if (factory == nullptr) return nullptr;
  return SoftCodec::Create(factory->role, Threads());
}

// Input is copied into the shared-memory input pool, converted on the way
// (H.265 length-prefixed to byte stream), as the hardware elements do.
gboolean NeedCopy() { return TRUE; }

gboolean SupportSwap(GstElementClass* kclass) {
  const gchar* value = gst_element_class_get_metadata(kclass, "support_swap_width_height");
  return g_strcmp0(value, "TRUE") == 0;
}

// Runs once per registered type, with that type's table entry as `data`, and leaves the entry on
// the type so that CreateCodec can find the role from the class alone.
void ClassInit(gpointer klass, gpointer data) {
  auto* factory = static_cast<const Factory*>(data);
  GstElementClass* element_class = GST_ELEMENT_CLASS(klass);
  g_type_set_qdata(G_TYPE_FROM_CLASS(klass), g_quark_from_static_string(kRoleKey), data);
  gst_element_class_set_static_metadata(element_class, factory->longname, factory->klass,
      "Software codec core behind the hardware codec base", "Mivo");
  gst_element_class_add_static_metadata(element_class, "support_swap_width_height", "TRUE");
  bool decoder = factory->role == CodecRole::kAvcDecoder || factory->role == CodecRole::kHevcDecoder;
  // The casts are unchecked: this split must agree with ParentOf, or the hooks are written into
  // the wrong class structure.
  if (decoder) {
    auto* base = static_cast<GstVdecBaseClass*>(klass);
    base->create_codec = CreateCodec;
    base->input_need_copy = NeedCopy;
    base->support_swap_width_height = SupportSwap;
  } else {
    static_cast<GstVencBaseClass*>(klass)->create_codec = CreateCodec;
  }
}

GType ParentOf(CodecRole role) {
  switch (role) {
    case CodecRole::kAvcDecoder: return gst_vdec_h264_get_type();
    case CodecRole::kHevcDecoder: return gst_vdec_h265_get_type();
    case CodecRole::kAvcEncoder: return gst_venc_h264_get_type();
    case CodecRole::kHevcEncoder: return gst_venc_h265_get_type();
    case CodecRole::kMpeg4Encoder: return gst_venc_mpeg4_get_type();
  }
  return G_TYPE_INVALID;
}

gboolean PluginInit(GstPlugin* plugin) {
  gboolean any = FALSE;
  for (const Factory& factory : kFactories) {
    if (!MIVO::HwCodec::SoftCodecCore::IsRoleAvailable(factory.role)) {
      GST_WARNING("%s: no libavcodec codec, not registered", factory.name);
      continue;
    }
    GType type = g_type_from_name(factory.name);
    if (type == 0) {
      GType parent = ParentOf(factory.role);
      GTypeQuery query;
      // The subclass adds no fields of its own, so it takes the parent's class and instance sizes
      // as they are.
      g_type_query(parent, &query);
      GTypeInfo info = {};
      info.class_size = static_cast<guint16>(query.class_size);
      info.class_init = ClassInit;
      // `factory` is a reference into kFactories, so this address outlives the loop.
      info.class_data = &factory;
      info.instance_size = static_cast<guint16>(query.instance_size);
      type = g_type_register_static(parent, factory.name, &info, static_cast<GTypeFlags>(0));
    }
    // The register call stands left of || so that it runs even when `any` is already TRUE; one
    // success is enough for the plug-in to load.
    any = gst_element_register(plugin, factory.name, kSoftRank, type) || any;
  }
  return any;
}

}  // namespace

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, mivosoftcodec, "Software codec elements over the codec bases",
    PluginInit, "1.0", "LGPL", "mivo", "https://mivo.invalid/")
