// Test elements for the codec bin (plug-in "codecbintest", found only through
// gst-env --test-plugins):
//   "recordingcoder": a pass-through coder with the properties of the
//     hardware video encoders and decoders, starting at their defaults;
//   "recordingsink": a sink with the surface sink's "performance-mode",
//     "caps" and "surface-pool".
// Both read back every value and keep "set-log", the names of the properties
// set after construction, comma-separated in the order they were set.
#include <gst/base/gstbasesink.h>
#include <gst/base/gstbasetransform.h>
#include <gst/gst.h>

#include <string>

namespace {

// Each element instance owns one of these, and the two shared functions below read and write it.
// The initial values have to match the defaults in the param specs, because without a construct
// flag GObject never pushes a default through set_property. The bitrate, for example, is G_MAXUINT
// both here and in its spec.
struct Recorded {
    std::string log;
    gboolean enable_surface = FALSE;
    guint bitrate = G_MAXUINT;
    guint req_i_frame = 0;
    // Kept and handed back as a bare address; no reference is taken, so the setter must keep the
    // object alive. The same goes for surface_pool.
    gpointer vendor = nullptr;
    gint bitrate_mode = 0;
    gint codec_quality = 0;
    gint i_frame_interval_new = 1000;
    gint codec_profile = 0;
    gboolean performance_mode = FALSE;
    // An owned reference, but a raw pointer, so deleting the struct does not release it. The
    // finalize functions have to do that first.
    GstCaps *caps = nullptr;
    gpointer surface_pool = nullptr;
};

// One id space for both classes. PROP_0 takes up zero, which GObject does not accept as a property
// id. The sink installs just the InstallCommon ids, so the codec ids never reach it.
enum {
    PROP_0,
    PROP_SET_LOG,
    PROP_ENABLE_SURFACE,
    PROP_BITRATE,
    PROP_REQ_I_FRAME,
    PROP_VENDOR,
    PROP_BITRATE_MODE,
    PROP_CODEC_QUALITY,
    PROP_I_FRAME_INTERVAL_NEW,
    PROP_CODEC_PROFILE,
    PROP_PERFORMANCE_MODE,
    PROP_CAPS,  // "sink-caps" on the coder, "caps" on the sink
    PROP_SURFACE_POOL,
};

// Logs the name before storing the value, even when the value is unchanged. Setting the bitrate,
// the caps and the bitrate again on a coder gives "bitrate,sink-caps,bitrate". The name comes from
// the param spec, so one id can be logged differently by each class.
void SetRecorded(Recorded &r, guint id, const GValue *value, GParamSpec *pspec)
{
    if (!r.log.empty()) {
        r.log += ",";
    }
    r.log += g_param_spec_get_name(pspec);
    switch (id) {
        case PROP_ENABLE_SURFACE: r.enable_surface = g_value_get_boolean(value); break;
        case PROP_BITRATE: r.bitrate = g_value_get_uint(value); break;
        case PROP_REQ_I_FRAME: r.req_i_frame = g_value_get_uint(value); break;
        case PROP_VENDOR: r.vendor = g_value_get_pointer(value); break;
        case PROP_BITRATE_MODE: r.bitrate_mode = g_value_get_int(value); break;
        case PROP_CODEC_QUALITY: r.codec_quality = g_value_get_int(value); break;
        case PROP_I_FRAME_INTERVAL_NEW: r.i_frame_interval_new = g_value_get_int(value); break;
        case PROP_CODEC_PROFILE: r.codec_profile = g_value_get_int(value); break;
        case PROP_PERFORMANCE_MODE: r.performance_mode = g_value_get_boolean(value); break;
        // The GValue merely lends its caps. gst_caps_replace takes a new reference and drops the
        // old one, and null caps clear the field.
        case PROP_CAPS: gst_caps_replace(&r.caps, static_cast<GstCaps *>(g_value_get_boxed(value))); break;
        case PROP_SURFACE_POOL: r.surface_pool = g_value_get_pointer(value); break;
        // "set-log" never gets here, since GObject refuses to write a read-only property.
        default: break;
    }
}

// Reading leaves the log alone, so a test can check values without disturbing the recorded order.
void GetRecorded(const Recorded &r, guint id, GValue *value)
{
    switch (id) {
        case PROP_SET_LOG: g_value_set_string(value, r.log.c_str()); break;
        case PROP_ENABLE_SURFACE: g_value_set_boolean(value, r.enable_surface); break;
        case PROP_BITRATE: g_value_set_uint(value, r.bitrate); break;
        case PROP_REQ_I_FRAME: g_value_set_uint(value, r.req_i_frame); break;
        case PROP_VENDOR: g_value_set_pointer(value, r.vendor); break;
        case PROP_BITRATE_MODE: g_value_set_int(value, r.bitrate_mode); break;
        case PROP_CODEC_QUALITY: g_value_set_int(value, r.codec_quality); break;
        case PROP_I_FRAME_INTERVAL_NEW: g_value_set_int(value, r.i_frame_interval_new); break;
        case PROP_CODEC_PROFILE: g_value_set_int(value, r.codec_profile); break;
        case PROP_PERFORMANCE_MODE: g_value_set_boolean(value, r.performance_mode); break;
        // The GValue gets its own caps reference, so the result stays valid after the field is
        // replaced.
        case PROP_CAPS: g_value_set_boxed(value, r.caps); break;
        case PROP_SURFACE_POOL: g_value_set_pointer(value, r.surface_pool); break;
        default: break;
    }
}

// With static strings GObject keeps the pointers it is given, so property names must live as long
// as the class; string literals do.
constexpr GParamFlags kFlags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);

// Call this after set_property and get_property are assigned: GObject rejects a readable or
// writable property whose class has no matching accessor.
void InstallCommon(GObjectClass *klass, const char *caps_name)
{
    g_object_class_install_property(klass, PROP_SET_LOG,
        g_param_spec_string("set-log", "set log", "Properties set, in order", "",
            static_cast<GParamFlags>(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS)));
    g_object_class_install_property(klass, PROP_PERFORMANCE_MODE,
        g_param_spec_boolean("performance-mode", "performance mode", "performance mode", FALSE, kFlags));
    g_object_class_install_property(klass, PROP_CAPS,
        g_param_spec_boxed(caps_name, "caps", "caps", GST_TYPE_CAPS, kFlags));
    g_object_class_install_property(klass, PROP_SURFACE_POOL,
        g_param_spec_pointer("surface-pool", "Surface pool", "Surface pool", kFlags));
}

// Shared by both classes; the source template below is added to the coder alone.
GstStaticPadTemplate g_any_sink = GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);
GstStaticPadTemplate g_any_src = GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);

}  // namespace

// ---- recordingcoder ----
typedef struct {
    // The parent has to stay the first member, or the casts from GObject in the accessors would
    // point at the wrong bytes.
    GstBaseTransform parent;
    // Held by pointer because GObject allocates zeroed instance memory and runs no C++
    // constructor, which the std::string inside needs.
    Recorded *recorded;
} RecordingCoder;
typedef struct {
    GstBaseTransformClass parent_class;
} RecordingCoderClass;

// Generates recording_coder_get_type and recording_coder_parent_class, and expects the class_init
// and init functions under exactly this prefix.
G_DEFINE_TYPE(RecordingCoder, recording_coder, GST_TYPE_BASE_TRANSFORM);

static void recording_coder_set_property(GObject *object, guint id, const GValue *value, GParamSpec *pspec)
{
    SetRecorded(*reinterpret_cast<RecordingCoder *>(object)->recorded, id, value, pspec);
}

static void recording_coder_get_property(GObject *object, guint id, GValue *value, GParamSpec *)
{
    GetRecorded(*reinterpret_cast<RecordingCoder *>(object)->recorded, id, value);
}

// The order matters: release the caps while the struct exists, delete the struct, and chain up
// last, because the parent's finalize tears down the object itself.
static void recording_coder_finalize(GObject *object)
{
    auto *self = reinterpret_cast<RecordingCoder *>(object);
    gst_caps_replace(&self->recorded->caps, nullptr);
    delete self->recorded;
    G_OBJECT_CLASS(recording_coder_parent_class)->finalize(object);
}

static void recording_coder_class_init(RecordingCoderClass *klass)
{
    GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
    gobject_class->set_property = recording_coder_set_property;
    gobject_class->get_property = recording_coder_get_property;
    gobject_class->finalize = recording_coder_finalize;
    InstallCommon(gobject_class, "sink-caps");
    g_object_class_install_property(gobject_class, PROP_ENABLE_SURFACE,
        g_param_spec_boolean("enable-surface", "Enable Surface", "Surface input", FALSE, kFlags));
    g_object_class_install_property(gobject_class, PROP_BITRATE,
        g_param_spec_uint("bitrate", "Bitrate", "Bitrate", 0, G_MAXUINT, G_MAXUINT, kFlags));
    g_object_class_install_property(gobject_class, PROP_REQ_I_FRAME,
        g_param_spec_uint("req-i-frame", "Request I frame", "Request I frame", 0, G_MAXUINT, 0, kFlags));
    g_object_class_install_property(gobject_class, PROP_VENDOR,
        g_param_spec_pointer("vendor", "Vendor property", "Vendor property", kFlags));
    g_object_class_install_property(gobject_class, PROP_BITRATE_MODE,
        g_param_spec_int("bitrate-mode", "Bitrate mode", "Bitrate mode", 0, G_MAXINT32, 0, kFlags));
    g_object_class_install_property(gobject_class, PROP_CODEC_QUALITY,
        g_param_spec_int("codec-quality", "Codec quality", "Codec quality", 0, G_MAXINT32, 0, kFlags));
    g_object_class_install_property(gobject_class, PROP_I_FRAME_INTERVAL_NEW,
        g_param_spec_int("i-frame-interval-new", "I frame interval", "I frame interval", 0, G_MAXINT32, 1000,
            kFlags));
    g_object_class_install_property(gobject_class, PROP_CODEC_PROFILE,
        g_param_spec_int("codec-profile", "Codec profile", "Codec profile", 0, G_MAXINT32, 0, kFlags));
    GstElementClass *element_class = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(element_class, &g_any_sink);
    gst_element_class_add_static_pad_template(element_class, &g_any_src);
    gst_element_class_set_static_metadata(element_class, "Recording coder", "Codec/Decoder/Video",
        "Passes buffers through and records its settings", "Mivora");
    // No transform function is set, so the element relies on passthrough. This flag turns it on
    // whenever input and output caps agree, and the init function sets it from the start.
    GST_BASE_TRANSFORM_CLASS(klass)->passthrough_on_same_caps = TRUE;
}

static void recording_coder_init(RecordingCoder *self)
{
    self->recorded = new Recorded();
    gst_base_transform_set_passthrough(GST_BASE_TRANSFORM(self), TRUE);
}

// ---- recordingsink ----
typedef struct {
    GstBaseSink parent;
    // Allocated and freed as in the coder, for the same reason.
    Recorded *recorded;
} RecordingSink;
typedef struct {
    GstBaseSinkClass parent_class;
} RecordingSinkClass;

G_DEFINE_TYPE(RecordingSink, recording_sink, GST_TYPE_BASE_SINK);

static void recording_sink_set_property(GObject *object, guint id, const GValue *value, GParamSpec *pspec)
{
    SetRecorded(*reinterpret_cast<RecordingSink *>(object)->recorded, id, value, pspec);
}

static void recording_sink_get_property(GObject *object, guint id, GValue *value, GParamSpec *)
{
    GetRecorded(*reinterpret_cast<RecordingSink *>(object)->recorded, id, value);
}

static void recording_sink_finalize(GObject *object)
{
    auto *self = reinterpret_cast<RecordingSink *>(object);
    gst_caps_replace(&self->recorded->caps, nullptr);
    delete self->recorded;
    G_OBJECT_CLASS(recording_sink_parent_class)->finalize(object);
}

// No render function is set, so the base class just releases each buffer after its usual preroll
// and clock handling.
static void recording_sink_class_init(RecordingSinkClass *klass)
{
    GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
    gobject_class->set_property = recording_sink_set_property;
    gobject_class->get_property = recording_sink_get_property;
    gobject_class->finalize = recording_sink_finalize;
    InstallCommon(gobject_class, "caps");
    GstElementClass *element_class = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(element_class, &g_any_sink);
    gst_element_class_set_static_metadata(element_class, "Recording sink", "Sink/Video",
        "Drops buffers and records its settings", "Mivora");
}

static void recording_sink_init(RecordingSink *self)
{
    self->recorded = new Recorded();
}

// If the first registration fails, the second is not tried and the plug-in fails to load. Rank
// NONE keeps both elements out of rank-based autoplugging, so a pipeline has to name them.
static gboolean plugin_init(GstPlugin *plugin)
{
    return gst_element_register(plugin, "recordingcoder", GST_RANK_NONE, recording_coder_get_type()) &&
        gst_element_register(plugin, "recordingsink", GST_RANK_NONE, recording_sink_get_type());
}

// GST_PLUGIN_DEFINE uses PACKAGE, so it must be defined before the macro is expanded.
#define PACKAGE "mivo"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, codecbintest, "Codec bin test elements", plugin_init, "1.0",
    "LGPL", "mivo", "https://mivo.invalid")
