/*
 * Builds and runs a source, coder and sink chain as one GstBin whose parts are chosen through
 * properties. The property setters store most choices in the instance, while a few live coder
 * settings go straight to the coder. Going from NULL to READY makes the coder. The first READY to
 * PAUSED then adds the elements, applies settings and links them, in that order, before GstBin's
 * own state change starts the children. For H.264 and H.265 a pad probe in front of the parser
 * rewrites caps and puts parameter sets into the stream. The properties that shape the chain must
 * therefore be set before that first READY to PAUSED.
 */
#include "gst_codec_bin.h"

#include "dumper.h"

using MIVO::Media::Dumper;

// GLib's precondition critical ("<function>: assertion '<cond>' failed").
#define CHECK_AND_RETURN_RET(cond, ret)                                 \
    do {                                                                \
        if (!(cond)) {                                                  \
            g_return_if_fail_warning(G_LOG_DOMAIN, G_STRFUNC, #cond);   \
            return ret;                                                 \
        }                                                               \
    } while (0)
// The same check for functions without a result. Both macros call GLib's warning function
// directly, so the test and the early return stay in place even when G_DISABLE_CHECKS compiles out
// g_return_if_fail. The do/while wrapper makes each use a single statement.
#define CHECK_AND_RETURN(cond)                                          \
    do {                                                                \
        if (!(cond)) {                                                  \
            g_return_if_fail_warning(G_LOG_DOMAIN, G_STRFUNC, #cond);   \
            return;                                                     \
        }                                                               \
    } while (0)

// GObject reserves property id 0, so PROP_0 only holds that place and the real ids start at 1.
enum {
    PROP_0,
    PROP_TYPE,
    PROP_USE_SOFTWARE,
    PROP_CODER_NAME,
    PROP_SRC,
    PROP_SINK,
    PROP_SRC_CONVERT,
    PROP_SINK_CONVERT,
    PROP_PARSER,
    PROP_REQUEST_I_FRAME,
    PROP_BITRATE,
    PROP_VENDOR,
    PROP_USE_SURFACE_INPUT,
    PROP_USE_SURFACE_OUTPUT,
    PROP_BITRATE_MODE,
    PROP_CODEC_QUALITY,
    PROP_I_FRAME_INTERVAL,
    PROP_CODEC_PROFILE,
};

// G_DEFINE_TYPE names its static parent pointer gst_codec_bin_parent_class; this define shortens
// it to parent_class, which the dispose, finalize and change_state overrides use to chain up.
#define gst_codec_bin_parent_class parent_class
G_DEFINE_TYPE(GstCodecBin, gst_codec_bin, GST_TYPE_BIN);

static void gst_codec_bin_dispose(GObject *object);
static void gst_codec_bin_finalize(GObject *object);
static void gst_codec_bin_set_property(GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec);
static void gst_codec_bin_get_property(GObject *object, guint prop_id, GValue *value, GParamSpec *pspec);
static GstStateChangeReturn gst_codec_bin_change_state(GstElement *element, GstStateChange transition);

// Registers the enum on first use. g_once_init_enter lets one thread through to register while
// others wait, and later calls return the stored type id.
GType gst_codec_bin_type_get_type(void)
{
    static gsize type = 0;
    // Must be static, because GLib keeps the pointer to this table instead of copying it. The
    // closing entry is recognised by its null names, not by its value: 0 is also the video
    // encoder's value.
    static const GEnumValue values[] = {
        {CODEC_BIN_TYPE_VIDEO_ENCODER, "video encoder", "video encoder"},
        {CODEC_BIN_TYPE_VIDEO_DECODER, "video decoder", "video decoder"},
        {CODEC_BIN_TYPE_AUDIO_ENCODER, "audio encoder", "audio encoder"},
        {CODEC_BIN_TYPE_AUDIO_DECODER, "audio decoder", "audio decoder"},
        {CODEC_BIN_TYPE_UNKNOWN, "unknown", "unknown"},
        {0, nullptr, nullptr},
    };
    if (g_once_init_enter(&type)) {
        g_once_init_leave(&type, g_enum_register_static("CodecBinType", values));
    }
    return static_cast<GType>(type);
}

static void gst_codec_bin_class_init(GstCodecBinClass *klass)
{
    GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
    GstElementClass *gstelement_class = GST_ELEMENT_CLASS(klass);
    GstBinClass *gstbin_class = GST_BIN_CLASS(klass);
    CHECK_AND_RETURN(gobject_class != nullptr && gstelement_class != nullptr && gstbin_class != nullptr);

    gobject_class->dispose = gst_codec_bin_dispose;
    gobject_class->finalize = gst_codec_bin_finalize;
    gobject_class->set_property = gst_codec_bin_set_property;
    gobject_class->get_property = gst_codec_bin_get_property;
    gstelement_class->change_state = gst_codec_bin_change_state;

    const auto rw = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
    // Write-only properties are refused by GObject on a read, which is why
    // gst_codec_bin_get_property has no case for them.
    const auto wo = static_cast<GParamFlags>(G_PARAM_WRITABLE | G_PARAM_STATIC_STRINGS);
    g_object_class_install_property(gobject_class, PROP_TYPE,
        g_param_spec_enum("type", "CodecBin type", "Type of CodecBin", GST_TYPE_CODEC_BIN_TYPE,
            CODEC_BIN_TYPE_UNKNOWN, rw));
    g_object_class_install_property(gobject_class, PROP_USE_SOFTWARE,
        g_param_spec_boolean("use-software", "Use software coder plugin", "Use software coder plugin", TRUE, rw));
    g_object_class_install_property(gobject_class, PROP_CODER_NAME,
        g_param_spec_string("coder-name", "Name of coder", "Name of the coder plugin", nullptr, rw));
    g_object_class_install_property(gobject_class, PROP_SRC,
        g_param_spec_pointer("src", "Src plugin-in", "Src plugin-in", wo));
    g_object_class_install_property(gobject_class, PROP_SINK,
        g_param_spec_pointer("sink", "Sink plugin-in", "Sink plugin-in", wo));
    g_object_class_install_property(gobject_class, PROP_SRC_CONVERT,
        g_param_spec_boolean("src-convert", "Need src convert", "Need convert for input data", FALSE, rw));
    g_object_class_install_property(gobject_class, PROP_SINK_CONVERT,
        g_param_spec_boolean("sink-convert", "Need sink convert", "Need convert for output data", FALSE, rw));
    g_object_class_install_property(gobject_class, PROP_PARSER,
        g_param_spec_boolean("parser", "Need parser", "Need parser", FALSE, rw));
    g_object_class_install_property(gobject_class, PROP_REQUEST_I_FRAME,
        g_param_spec_uint("req-i-frame", "Request I frame", "Request I frame for video encoder", 0, G_MAXUINT32, 0,
            wo));
    g_object_class_install_property(gobject_class, PROP_BITRATE,
        g_param_spec_uint("bitrate", "Bitrate", "Dynamic bitrate for video encoder", 0, G_MAXUINT32, 0, wo));
    g_object_class_install_property(gobject_class, PROP_VENDOR,
        g_param_spec_pointer("vendor", "Vendor property", "Vendor property", wo));
    g_object_class_install_property(gobject_class, PROP_USE_SURFACE_INPUT,
        g_param_spec_boolean("use-surface-input", "use surface input", "The source is surface", FALSE, wo));
    g_object_class_install_property(gobject_class, PROP_USE_SURFACE_OUTPUT,
        g_param_spec_boolean("use-surface-output", "use surface output", "The sink is surface", FALSE, wo));
    g_object_class_install_property(gobject_class, PROP_BITRATE_MODE,
        g_param_spec_int("bitrate-mode", "Bitrate mode", "bitrate mode for video encoder", 0, G_MAXINT32, 0, wo));
    g_object_class_install_property(gobject_class, PROP_CODEC_QUALITY,
        g_param_spec_int("codec-quality", "Codec quality", "Codec quality for video encoder", 0, G_MAXINT32, 0, wo));
    g_object_class_install_property(gobject_class, PROP_I_FRAME_INTERVAL,
        g_param_spec_int("i-frame-interval", "I frame interval", "I frame interval for video encoder", 0,
            G_MAXINT32, 0, wo));
    g_object_class_install_property(gobject_class, PROP_CODEC_PROFILE,
        g_param_spec_int("codec-profile", "Codec profile", "Codec profile for video encoder", 0, G_MAXINT32, 0, wo));

    gst_element_class_set_static_metadata(gstelement_class, "Codec Bin", "Bin/Decoder&Encoder",
        "Auto construct codec pipeline", "Mivora");
}

static void gst_codec_bin_init(GstCodecBin *bin)
{
    GST_INFO("gst_codec_bin_init");
    CHECK_AND_RETURN(bin != nullptr);
    bin->src = nullptr;
    bin->parser = nullptr;
    bin->src_convert = nullptr;
    bin->coder = nullptr;
    bin->sink_convert = nullptr;
    bin->sink = nullptr;
    // While the type is unknown, gst_codec_bin_change_state refuses to go up, so the engine has to
    // set "type" before it leaves NULL.
    bin->type = CODEC_BIN_TYPE_UNKNOWN;
    bin->is_start = FALSE;
    // The property declares TRUE, but the engine always sets it.
    bin->use_software = FALSE;
    bin->coder_name = nullptr;
    bin->need_src_convert = FALSE;
    bin->need_sink_convert = FALSE;
    bin->need_parser = FALSE;
    bin->is_input_surface = FALSE;
    bin->is_output_surface = FALSE;
    // The matching properties accept 0 and up, so −1 can't be mistaken for a bitrate mode, quality
    // or I-frame interval that was really set.
    bin->bitrate_mode = -1;
    bin->codec_quality = -1;
    bin->i_frame_interval = -1;
    bin->codec_profile = 0;
    bin->bitrate = 0;
}

// GObject may run dispose more than once. gst_clear_object sets each pointer to null after the
// release, so a second run finds nothing to drop. The source and sink are left out because the bin
// took no reference of its own to them beyond the one GstBin holds as their parent.
static void gst_codec_bin_dispose(GObject *object)
{
    GstCodecBin *bin = GST_CODEC_BIN(object);
    // Our own references; the children's go with GstBin's dispose.
    gst_clear_object(&bin->coder);
    gst_clear_object(&bin->parser);
    gst_clear_object(&bin->src_convert);
    gst_clear_object(&bin->sink_convert);
    G_OBJECT_CLASS(parent_class)->dispose(object);
}

static void gst_codec_bin_finalize(GObject *object)
{
    GST_INFO("gst_codec_bin_finalize");
    GstCodecBin *bin = GST_CODEC_BIN(object);
    // Freed here and not in dispose, since finalize runs once, after the last reference is gone;
    // g_free accepts null when no name was set.
    g_free(bin->coder_name);
    bin->coder_name = nullptr;
    G_OBJECT_CLASS(parent_class)->finalize(object);
}

static gboolean gst_codec_bin_has_property(GstCodecBin *bin, GstElement *element, const gchar *name)
{
    // Looks the name up in the element's class, so it needs no value and has no effect on the
    // element.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(element), name) != nullptr) {
        return TRUE;
    }
    GST_WARNING_OBJECT(bin, "%s has no property %s", GST_ELEMENT_NAME(element), name);
    return FALSE;
}

// Sets a property the element may or may not have (the engine may pick a
// coder or sink without it): a missing one is logged and skipped, a value
// outside its range is refused by GObject.
static void gst_codec_bin_set_element_property(GstCodecBin *bin, GstElement *element, const gchar *name,
    const GValue *value)
{
    if (gst_codec_bin_has_property(bin, element, name)) {
        g_object_set_property(G_OBJECT(element), name, value);
    }
}

// Expects the coder to exist. The functions that configure the chain call this after
// gst_codec_bin_add_element_to_bin has checked it; property setters go through
// gst_codec_bin_forward_to_coder, which checks it first.
static void gst_codec_bin_set_coder_property(GstCodecBin *bin, const gchar *name, const GValue *value)
{
    gst_codec_bin_set_element_property(bin, bin->coder, name, value);
}

// For settings that act on a running coder. Before the first NULL to READY there is no coder: the
// call logs a critical and the value goes no further, so an I-frame request or vendor data sent
// that early is lost.
static void gst_codec_bin_forward_to_coder(GstCodecBin *bin, const gchar *name, const GValue *value)
{
    CHECK_AND_RETURN(bin->coder != nullptr);
    gst_codec_bin_set_coder_property(bin, name, value);
}

static void gst_codec_bin_set_property(GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec)
{
    GstCodecBin *bin = GST_IS_CODEC_BIN(object) ? GST_CODEC_BIN(object) : nullptr;
    CHECK_AND_RETURN(bin != nullptr);
    switch (prop_id) {
        case PROP_TYPE:
            bin->type = static_cast<CodecBinType>(g_value_get_enum(value));
            break;
        case PROP_USE_SOFTWARE:
            bin->use_software = g_value_get_boolean(value);
            break;
        case PROP_CODER_NAME:
            // The old name is released first, so setting it repeatedly doesn't leak. A null value
            // is stored as null and makes gst_codec_bin_create_coder fail. A new name has no
            // effect once the coder exists.
            g_free(bin->coder_name);
            bin->coder_name = g_value_dup_string(value);
            break;
        case PROP_SRC:
            // A pointer property takes no reference, so whoever sets it must keep the element
            // alive until the chain is built. The same holds for the sink below. Both are read
            // while the chain is being built, so a later change doesn't replace the element in it.
            bin->src = static_cast<GstElement *>(g_value_get_pointer(value));
            break;
        case PROP_SINK:
            bin->sink = static_cast<GstElement *>(g_value_get_pointer(value));
            break;
        case PROP_SRC_CONVERT:
            // This flag and the two after it are read once, when the chain is built; changing them
            // afterwards adds or removes nothing.
            bin->need_src_convert = g_value_get_boolean(value);
            break;
        case PROP_SINK_CONVERT:
            bin->need_sink_convert = g_value_get_boolean(value);
            break;
        case PROP_PARSER:
            bin->need_parser = g_value_get_boolean(value);
            break;
        case PROP_REQUEST_I_FRAME:
            gst_codec_bin_forward_to_coder(bin, "req-i-frame", value);
            break;
        case PROP_BITRATE:
            // Stored as well as forwarded. A bitrate that arrives before the coder exists logs a
            // critical in the forward, but a hardware video encoder still gets it from
            // gst_codec_bin_configure_encoder. One that arrives later reaches the coder at once.
            bin->bitrate = g_value_get_uint(value);
            gst_codec_bin_forward_to_coder(bin, "bitrate", value);
            break;
        case PROP_VENDOR:
            gst_codec_bin_forward_to_coder(bin, "vendor", value);
            break;
        case PROP_USE_SURFACE_INPUT:
            bin->is_input_surface = g_value_get_boolean(value);
            break;
        case PROP_USE_SURFACE_OUTPUT:
            bin->is_output_surface = g_value_get_boolean(value);
            break;
        case PROP_BITRATE_MODE:
            bin->bitrate_mode = g_value_get_int(value);
            break;
        case PROP_CODEC_QUALITY:
            bin->codec_quality = g_value_get_int(value);
            break;
        case PROP_I_FRAME_INTERVAL:
            bin->i_frame_interval = g_value_get_int(value);
            break;
        case PROP_CODEC_PROFILE:
            bin->codec_profile = g_value_get_int(value);
            break;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
            break;
    }
}

static void gst_codec_bin_get_property(GObject *object, guint prop_id, GValue *value, GParamSpec *pspec)
{
    GstCodecBin *bin = GST_IS_CODEC_BIN(object) ? GST_CODEC_BIN(object) : nullptr;
    CHECK_AND_RETURN(bin != nullptr);
    switch (prop_id) {
        case PROP_TYPE:
            g_value_set_enum(value, bin->type);
            break;
        case PROP_USE_SOFTWARE:
            g_value_set_boolean(value, bin->use_software);
            break;
        case PROP_CODER_NAME:
            g_value_set_string(value, bin->coder_name);
            break;
        case PROP_SRC_CONVERT:
            g_value_set_boolean(value, bin->need_src_convert);
            break;
        case PROP_SINK_CONVERT:
            g_value_set_boolean(value, bin->need_sink_convert);
            break;
        case PROP_PARSER:
            g_value_set_boolean(value, bin->need_parser);
            break;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
            break;
    }
}

// The coder is made once: a later NULL to READY keeps the one in the chain.
static gboolean gst_codec_bin_create_coder(GstCodecBin *bin)
{
    if (bin->coder != nullptr) {
        return TRUE;
    }
    CHECK_AND_RETURN_RET(bin->coder_name != nullptr, FALSE);
    // The factory comes from the engine's name, while "coder" is the element's name inside the
    // bin. GstBin refuses two children of the same name, so the source and sink must not be called
    // this.
    bin->coder = gst_element_factory_make(bin->coder_name, "coder");
    CHECK_AND_RETURN_RET(bin->coder != nullptr, FALSE);
    // The new element has a floating reference; sinking it makes it the bin's own. That matters
    // because the coder stays outside the bin from NULL to READY until the chain is built, and has
    // no parent to hold it meanwhile.
    gst_object_ref_sink(bin->coder);
    return TRUE;
}

// Makes an element the bin keeps a reference to and adds it.
static GstElement *gst_codec_bin_make_child(GstCodecBin *bin, const gchar *factory, const gchar *name)
{
    GstElement *element = gst_element_factory_make(factory, name);
    if (element == nullptr) {
        return nullptr;
    }
    // Taking over the floating reference first means gst_bin_add has to add one of its own. The
    // child then has two holders, GstBin and the field that stores this result, and dispose
    // releases the second.
    element = GST_ELEMENT(gst_object_ref_sink(element));
    if (!gst_bin_add(GST_BIN(bin), element)) {
        // The caller gets null and stores no pointer, so the reference taken above must be given
        // back here.
        gst_object_unref(element);
        return nullptr;
    }
    return element;
}

// The parser for what the source gives: NAL-aligned H.264 and H.265 are
// gathered into access units (a decoder can only thread across whole
// frames), anything else is FLAC.
static const gchar *gst_codec_bin_parser_factory(GstCodecBin *bin)
{
    GstCaps *caps = nullptr;
    // Asks first, because reading a property that the source lacks would log a warning. Without it
    // caps stays null and the FLAC default below applies.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(bin->src), "caps") != nullptr) {
        g_object_get(bin->src, "caps", &caps, nullptr);
    }
    const gchar *factory = "flacparse";
    // Empty caps and ANY caps both hold no structure, so the size test must come before structure
    // 0 is read. That first structure alone decides: "video/x-h265" gives h265parse, whatever
    // follows it in the caps.
    if (caps != nullptr && gst_caps_get_size(caps) > 0) {
        const gchar *media = gst_structure_get_name(gst_caps_get_structure(caps, 0));
        if (g_str_equal(media, "video/x-h264")) {
            factory = "h264parse";
        } else if (g_str_equal(media, "video/x-h265")) {
            factory = "h265parse";
        }
    }
    if (caps != nullptr) {
        // g_object_get returned a reference of our own. The media name points into these caps and
        // isn't used past here; the factory name is a literal and outlives them.
        gst_caps_unref(caps);
    }
    return factory;
}

// What the source gives a byte-stream parser: the client's chunks are read
// as a plain byte stream (the parser trusts a NAL alignment to the point of
// aborting on a chunk of two units, and nobody checks the client's), and the
// parameter sets it refuses in the caps' "codec_data" go in-band ahead of the
// next buffer, again after a flush (the parser may drop them with the data).
struct CodecDataInBand {
    // A reference of its own, kept after the data was sent so that a flush can have it sent again.
    GstBuffer *codec_data;
    // TRUE from the moment parameter sets arrive, or a flush ends, until the next buffer has
    // carried them.
    gboolean pending;
};

// The probe's destroy notify: GStreamer calls it when the probe is removed or its pad goes away,
// so the state lives exactly as long as the probe.
static void gst_codec_bin_free_codec_data_in_band(gpointer data)
{
    auto *state = static_cast<CodecDataInBand *>(data);
    gst_clear_buffer(&state->codec_data);
    g_free(state);
}

// Runs on the parser's sink pad for buffers and downstream events. A caps event stores the
// parameter sets and sets pending, the next buffer takes them along and clears it, and a flush
// stop sets it again. It returns OK in each case: data is changed or exchanged through the probe
// info, never dropped.
static GstPadProbeReturn gst_codec_bin_codec_data_in_band(GstPad *pad, GstPadProbeInfo *info, gpointer data)
{
    (void)pad;
    auto *state = static_cast<CodecDataInBand *>(data);
    if ((GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) != 0) {
        if (!state->pending || state->codec_data == nullptr) {
            return GST_PAD_PROBE_OK;
        }
        GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        // The copy is a new, writable buffer, so the stored one stays unchanged for the next
        // flush.
        GstBuffer *merged = gst_buffer_copy(state->codec_data);  // shares the bytes
        (void)gst_buffer_copy_into(merged, buffer,
            static_cast<GstBufferCopyFlags>(GST_BUFFER_COPY_FLAGS | GST_BUFFER_COPY_TIMESTAMPS), 0, -1);
        // gst_buffer_append takes over both buffers and returns the joined one, which replaces the
        // original in the probe info, so nothing is unreferenced here. With 30 bytes of parameter
        // sets and a first buffer of 1000 bytes at time 0, the parser gets 1030 bytes at time 0,
        // as the timestamps were copied just before; the next buffer passes unchanged.
        GST_PAD_PROBE_INFO_DATA(info) = gst_buffer_append(merged, buffer);
        state->pending = FALSE;
        return GST_PAD_PROBE_OK;
    }
    GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
    // Caps are sticky and aren't sent again after a flush, so the caps branch below can't be
    // relied on to set pending. If no parameter sets were ever stored it stays FALSE.
    if (event != nullptr && GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP) {
        state->pending = state->codec_data != nullptr;
        return GST_PAD_PROBE_OK;
    }
    if (event == nullptr || GST_EVENT_TYPE(event) != GST_EVENT_CAPS) {
        return GST_PAD_PROBE_OK;
    }
    GstCaps *caps = nullptr;
    // The caps are lent by the event, so they are not released here and are valid only while the
    // event is.
    gst_event_parse_caps(event, &caps);
    GstStructure *structure = caps != nullptr && gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0) : nullptr;
    // Only byte-stream caps are rewritten. In length-prefixed formats such as "avc" the parser
    // needs codec_data to read the stream, so those caps pass unchanged.
    if (structure == nullptr ||
        g_strcmp0(gst_structure_get_string(structure, "stream-format"), "byte-stream") != 0) {
        return GST_PAD_PROBE_OK;
    }
    const GValue *value = gst_structure_get_value(structure, "codec_data");
    if (value != nullptr && GST_VALUE_HOLDS_BUFFER(value)) {
        // Takes a reference to the new buffer and drops the previous one, since the value only
        // lends its buffer. New parameter sets in the middle of a stream thus replace the old ones
        // and go ahead of the next buffer.
        gst_buffer_replace(&state->codec_data, gst_value_get_buffer(value));
        state->pending = TRUE;
    }
    // Event caps may be shared with other holders and must not be edited, so the fields are taken
    // out of a copy. This also happens when there was no codec_data, because the alignment has to
    // go in any case.
    GstCaps *stripped = gst_caps_copy(caps);
    gst_structure_remove_fields(gst_caps_get_structure(stripped, 0), "codec_data", "alignment", nullptr);
    GST_PAD_PROBE_INFO_DATA(info) = gst_event_new_caps(stripped);
    // The new event holds its own reference to the caps. The old event belonged to the probe info,
    // and once replaced there it has to be released here.
    gst_caps_unref(stripped);
    gst_event_unref(event);
    return GST_PAD_PROBE_OK;
}

static gboolean gst_codec_bin_add_parser_if_necessary(GstCodecBin *bin)
{
    if (bin->need_parser) {
        const gchar *factory = gst_codec_bin_parser_factory(bin);
        bin->parser = gst_codec_bin_make_child(bin, factory, "parser");
        CHECK_AND_RETURN_RET(bin->parser != nullptr, FALSE);
        if (!g_str_equal(factory, "flacparse")) {
            // The sink pad is chosen so that the probe sees caps and buffers before the parser
            // does. It is installed while the chain is being built, before any data flows, so the
            // first caps event can't slip past. The pad reference is returned below; the probe
            // stays on the pad.
            GstPad *pad = gst_element_get_static_pad(bin->parser, "sink");
            CHECK_AND_RETURN_RET(pad != nullptr, FALSE);
            (void)gst_pad_add_probe(pad,
                static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM |
                                             GST_PAD_PROBE_TYPE_EVENT_FLUSH),
                gst_codec_bin_codec_data_in_band, g_new0(CodecDataInBand, 1), gst_codec_bin_free_codec_data_in_band);
            gst_object_unref(pad);
        }
    }
    return TRUE;
}

// Both video types get videoconvert and the audio types audioconvert. The unknown type doesn't get
// this far, as gst_codec_bin_change_state turns it away before building.
static const gchar *gst_codec_bin_convert_factory(const GstCodecBin *bin)
{
    if (bin->type == CODEC_BIN_TYPE_VIDEO_ENCODER || bin->type == CODEC_BIN_TYPE_VIDEO_DECODER) {
        return "videoconvert";
    }
    return "audioconvert";
}

static gboolean gst_codec_bin_add_src_convert(GstCodecBin *bin)
{
    bin->src_convert = gst_codec_bin_make_child(bin, gst_codec_bin_convert_factory(bin), "src_convert");
    CHECK_AND_RETURN_RET(bin->src_convert != nullptr, FALSE);
    return TRUE;
}

static gboolean gst_codec_bin_add_sink_convert(GstCodecBin *bin)
{
    bin->sink_convert = gst_codec_bin_make_child(bin, gst_codec_bin_convert_factory(bin), "sink_convert");
    CHECK_AND_RETURN_RET(bin->sink_convert != nullptr, FALSE);
    return TRUE;
}

static gboolean gst_codec_bin_add_convert_if_necessary(GstCodecBin *bin)
{
    if (bin->need_src_convert && !gst_codec_bin_add_src_convert(bin)) {
        GST_ERROR_OBJECT(bin, "Failed to add_src_convert");
        return FALSE;
    }
    if (bin->need_sink_convert && !gst_codec_bin_add_sink_convert(bin)) {
        GST_ERROR_OBJECT(bin, "Failed to add_sink_convert");
        return FALSE;
    }
    return TRUE;
}

// Collects the elements without linking them. The given source and sink and the ready-made coder
// are checked before anything is added; the parser and converters are made on the way, if asked
// for.
static gboolean gst_codec_bin_add_element_to_bin(GstCodecBin *bin)
{
    CHECK_AND_RETURN_RET(bin->src != nullptr && bin->coder != nullptr && bin->sink != nullptr, FALSE);
    gboolean ret = gst_bin_add(GST_BIN(bin), bin->src);
    CHECK_AND_RETURN_RET(ret == TRUE, FALSE);
    if (!gst_codec_bin_add_parser_if_necessary(bin)) {
        GST_ERROR_OBJECT(bin, "Failed to add_parser");
        return FALSE;
    }
    if (!gst_codec_bin_add_convert_if_necessary(bin)) {
        return FALSE;
    }
    ret = gst_bin_add(GST_BIN(bin), bin->coder);
    CHECK_AND_RETURN_RET(ret == TRUE, FALSE);
    return gst_bin_add(GST_BIN(bin), bin->sink);
}

// Encoder values the engine never set stay -1, which no coder accepts: the
// coder keeps its own default for those.
static void gst_codec_bin_set_coder_int(GstCodecBin *bin, const gchar *name, gint stored)
{
    if (stored < 0) {
        return;
    }
    // The value is typed as int to match what GObject expects of an int property, and goes through
    // the lookup that skips a coder without that property.
    GValue value = G_VALUE_INIT;
    g_value_init(&value, G_TYPE_INT);
    g_value_set_int(&value, stored);
    gst_codec_bin_set_coder_property(bin, name, &value);
    g_value_unset(&value);
}

// Lets a video decoder work directly with the surface behind the sink. Both ends are switched to
// performance mode, then the sink's caps and surface pool are read and handed to the coder. What
// the sink doesn't offer is skipped with a warning.
static void gst_codec_bin_configure_surface_output(GstCodecBin *bin)
{
    GValue value = G_VALUE_INIT;
    g_value_init(&value, G_TYPE_BOOLEAN);
    g_value_set_boolean(&value, TRUE);
    gst_codec_bin_set_coder_property(bin, "performance-mode", &value);
    gst_codec_bin_set_element_property(bin, bin->sink, "performance-mode", &value);
    // Unsetting returns the GValue to its empty state. g_value_init demands that, so each reuse
    // for another type below needs the unset before it.
    g_value_unset(&value);
    if (gst_codec_bin_has_property(bin, bin->sink, "caps")) {
        g_value_init(&value, GST_TYPE_CAPS);
        g_object_get_property(G_OBJECT(bin->sink), "caps", &value);
        gst_codec_bin_set_coder_property(bin, "sink-caps", &value);
        g_value_unset(&value);  // releases the caps that were read
    }
    if (gst_codec_bin_has_property(bin, bin->sink, "surface-pool")) {
        g_value_init(&value, G_TYPE_POINTER);
        g_object_get_property(G_OBJECT(bin->sink), "surface-pool", &value);
        gst_codec_bin_set_coder_property(bin, "surface-pool", &value);
        g_value_unset(&value);
    }
}

// Hands the stored values to a hardware video encoder. This is where settings made before the
// coder existed reach it.
static void gst_codec_bin_configure_encoder(GstCodecBin *bin)
{
    GValue value = G_VALUE_INIT;
    g_value_init(&value, G_TYPE_BOOLEAN);
    // Sent for both TRUE and FALSE, so the coder is told the input kind explicitly.
    g_value_set_boolean(&value, bin->is_input_surface);
    gst_codec_bin_set_coder_property(bin, "enable-surface", &value);
    g_value_unset(&value);
    gst_codec_bin_set_coder_int(bin, "bitrate-mode", bin->bitrate_mode);
    gst_codec_bin_set_coder_int(bin, "codec-quality", bin->codec_quality);
    gst_codec_bin_set_coder_int(bin, "i-frame-interval-new", bin->i_frame_interval);
    gst_codec_bin_set_coder_int(bin, "codec-profile", bin->codec_profile);
    g_value_init(&value, G_TYPE_UINT);
    g_value_set_uint(&value, bin->bitrate);
    gst_codec_bin_set_coder_property(bin, "bitrate", &value);
    g_value_unset(&value);
}

static gboolean gst_codec_bin_operate_element(GstCodecBin *bin)
{
    CHECK_AND_RETURN_RET(bin->sink != nullptr, FALSE);
    GValue sync = G_VALUE_INIT;
    g_value_init(&sync, G_TYPE_BOOLEAN);
    g_value_set_boolean(&sync, FALSE);
    // With sync off the sink passes buffers on as they arrive, not at their timestamps on the
    // pipeline clock. This comes before the software test, so it applies to every kind of coder.
    gst_codec_bin_set_element_property(bin, bin->sink, "sync", &sync);
    g_value_unset(&sync);
    // Software coders get none of the surface or encoder settings that follow.
    if (bin->use_software) {
        return TRUE;
    }
    if (bin->type == CODEC_BIN_TYPE_VIDEO_DECODER && bin->is_output_surface) {
        gst_codec_bin_configure_surface_output(bin);
    } else if (bin->type == CODEC_BIN_TYPE_VIDEO_ENCODER) {
        gst_codec_bin_configure_encoder(bin);
    }
    return TRUE;
}

static gboolean gst_codec_bin_link(GstElement *upstream, GstElement *downstream)
{
    // Links the pads called "src" and "sink" by name and fails if either is absent. With
    // CHECK_NOTHING, caps are not compared here, so a mismatch shows up later, when the elements
    // negotiate.
    return gst_element_link_pads_full(upstream, "src", downstream, "sink", GST_PAD_LINK_CHECK_NOTHING);
}

// Asked once, when the chain is built: switching dumping on later adds no probes to an existing
// chain. The parser and sink converter are optional and are tested for null first.
static void gst_codec_bin_add_dump_probes(GstCodecBin *bin)
{
    if (!Dumper::IsEnableDumpGstBuffer()) {
        return;
    }
    if (bin->parser != nullptr) {
        Dumper::AddDumpGstBufferProbe(bin->parser, "src");
        Dumper::AddDumpGstBufferProbe(bin->parser, "sink");
    }
    Dumper::AddDumpGstBufferProbe(bin->src, "src");
    if (bin->sink_convert != nullptr) {
        Dumper::AddDumpGstBufferProbe(bin->sink_convert, "src");
        Dumper::AddDumpGstBufferProbe(bin->sink_convert, "sink");
    }
    Dumper::AddDumpGstBufferProbe(bin->sink, "sink");
}

static gboolean gst_codec_bin_connect_element(GstCodecBin *bin)
{
    CHECK_AND_RETURN_RET(bin != nullptr && bin->src != nullptr, FALSE);
    CHECK_AND_RETURN_RET(bin->coder != nullptr && bin->sink != nullptr, FALSE);
    // Holds the last element linked so far, so optional parts can be left out without special
    // cases. An audio decoder with parser and sink converter gets four links: source, parser,
    // coder, converter, sink. With no optional part there are two: source to coder and coder to
    // sink.
    GstElement *previous = bin->src;
    gboolean ret = TRUE;
    // With both a converter and a parser only the converter is linked; the
    // parser stays in the bin unlinked.
    if (bin->src_convert != nullptr) {
        ret = gst_codec_bin_link(previous, bin->src_convert);
        CHECK_AND_RETURN_RET(ret == TRUE, FALSE);
        previous = bin->src_convert;
    } else if (bin->parser != nullptr) {
        ret = gst_codec_bin_link(previous, bin->parser);
        CHECK_AND_RETURN_RET(ret == TRUE, FALSE);
        previous = bin->parser;
    }
    ret = gst_codec_bin_link(previous, bin->coder);
    CHECK_AND_RETURN_RET(ret == TRUE, FALSE);
    previous = bin->coder;
    if (bin->sink_convert != nullptr) {
        ret = gst_codec_bin_link(previous, bin->sink_convert);
        CHECK_AND_RETURN_RET(ret == TRUE, FALSE);
        previous = bin->sink_convert;
    }
    ret = gst_codec_bin_link(previous, bin->sink);
    CHECK_AND_RETURN_RET(ret == TRUE, FALSE);
    GST_INFO_OBJECT(bin, "connect_element success");
    gst_codec_bin_add_dump_probes(bin);
    return TRUE;
}

// The order matters: gst_bin_add undoes existing links of the element it adds, so linking has to
// come last. The settings go in between, so that they are in place before data can flow.
static gboolean gst_codec_bin_build(GstCodecBin *bin)
{
    if (!gst_codec_bin_add_element_to_bin(bin)) {
        GST_ERROR_OBJECT(bin, "Failed to add_element_to_bin");
        return FALSE;
    }
    if (!gst_codec_bin_operate_element(bin)) {
        GST_ERROR_OBJECT(bin, "Failed to operate_element");
        return FALSE;
    }
    if (!gst_codec_bin_connect_element(bin)) {
        GST_ERROR_OBJECT(bin, "Failed to connect_element");
        return FALSE;
    }
    return TRUE;
}

static GstStateChangeReturn gst_codec_bin_change_state(GstElement *element, GstStateChange transition)
{
    GstCodecBin *bin = GST_IS_CODEC_BIN(element) ? GST_CODEC_BIN(element) : nullptr;
    // Going down always goes through, also once the type was set back to
    // unknown: refusing it would leave the children the bin started running,
    // their streaming threads outliving the bin's hold on them.
    if (bin != nullptr && GST_STATE_TRANSITION_NEXT(transition) < GST_STATE_TRANSITION_CURRENT(transition)) {
        // For PAUSED to READY the next state lies below the current one, so it lands here. The
        // chain and is_start are kept, and going up again uses the same elements.
        return GST_ELEMENT_CLASS(parent_class)->change_state(element, transition);
    }
    CHECK_AND_RETURN_RET(bin != nullptr && bin->type != CODEC_BIN_TYPE_UNKNOWN, GST_STATE_CHANGE_FAILURE);
    switch (transition) {
        case GST_STATE_CHANGE_NULL_TO_READY:
            // Making the coder this early gives the engine a time, in READY, when live settings
            // already reach it though the chain doesn't exist yet.
            if (!gst_codec_bin_create_coder(bin)) {
                GST_ERROR_OBJECT(bin, "Failed to create_coder");
                return GST_STATE_CHANGE_FAILURE;
            }
            break;
        case GST_STATE_CHANGE_READY_TO_PAUSED:
            // Elements that already have a parent can't be added again, so a return from READY to
            // PAUSED must skip the build.
            if (!bin->is_start) {
                if (!gst_codec_bin_build(bin)) {
                    return GST_STATE_CHANGE_FAILURE;
                }
                bin->is_start = TRUE;
            }
            break;
        default:
            break;
    }
    // On the way up GstBin comes last, since it moves the children it has at that moment to the
    // new state. Elements added after this call would miss the transition.
    return GST_ELEMENT_CLASS(parent_class)->change_state(element, transition);
}
