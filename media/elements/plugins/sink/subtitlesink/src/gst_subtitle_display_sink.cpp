/*
 * Registers a GObject type on top of the subtitle sink base and leaves the real work to that
 * parent. The type's first lookup sets up the log category, and class setup then places this
 * type's functions in the class slots. State changes and events come in through those slots, are
 * checked for null, may write a log line, and go on to the parent through parent_class. A refused
 * call returns before the parent sees it.
 */
#include "gst_subtitle_display_sink.h"

// GstBaseSink builds its pad from the template named "sink", so this one, under another name,
// stands beside that template and does not replace it.
static GstStaticPadTemplate g_sinktemplate = GST_STATIC_PAD_TEMPLATE("subtitledisplaysink", GST_PAD_SINK,
    GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);

GST_DEBUG_CATEGORY_STATIC(gst_subtitle_display_sink_debug_category);
#define GST_CAT_DEFAULT gst_subtitle_display_sink_debug_category

// Must stand before the type macro: the static parent pointer which that macro creates then gets
// the short name used by the chain-ups below.
#define gst_subtitle_display_sink_parent_class parent_class
// The category is initialised while the type is being registered, so it exists before an instance
// can log to it.
G_DEFINE_TYPE_WITH_CODE(GstSubtitleDisplaySink, gst_subtitle_display_sink, GST_TYPE_SUBTITLE_SINK,
    GST_DEBUG_CATEGORY_INIT(gst_subtitle_display_sink_debug_category, "subtitledisplaysink", 0,
        "subtitledisplaysink class"))

static void gst_subtitle_display_sink_set_property(GObject *object, guint prop_id, const GValue *value,
    GParamSpec *pspec);
static void gst_subtitle_display_sink_dispose(GObject *obj);
static void gst_subtitle_display_sink_finalize(GObject *obj);
static GstStateChangeReturn gst_subtitle_display_sink_change_state(GstElement *element, GstStateChange transition);
static gboolean gst_subtitle_display_sink_event(GstBaseSink *basesink, GstEvent *event);

static void gst_subtitle_display_sink_class_init(GstSubtitleDisplaySinkClass *klass)
{
    g_return_if_fail(klass != nullptr);
    GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
    GstElementClass *element_class = GST_ELEMENT_CLASS(klass);
    GstBaseSinkClass *base_sink_class = GST_BASE_SINK_CLASS(klass);

    gobject_class->set_property = gst_subtitle_display_sink_set_property;
    gobject_class->dispose = gst_subtitle_display_sink_dispose;
    gobject_class->finalize = gst_subtitle_display_sink_finalize;

    gst_element_class_add_static_pad_template(element_class, &g_sinktemplate);
    gst_element_class_set_static_metadata(element_class, "SutitlebDisplaySink", "Sink/Subtitle",
        " Subtitle Display Sink", "Mivora");

    // These replace the inherited slots, so each function has to chain up or the parent's state
    // and event handling is lost.
    element_class->change_state = gst_subtitle_display_sink_change_state;
    base_sink_class->event = gst_subtitle_display_sink_event;
}

static void gst_subtitle_display_sink_init(GstSubtitleDisplaySink *subtitle_display_sink)
{
    g_return_if_fail(subtitle_display_sink != nullptr);
}

// GObject hands each property to the class that installed it, so this one
// only sees properties of its own, of which there are none.
static void gst_subtitle_display_sink_set_property(GObject *object, guint prop_id, const GValue *value,
    GParamSpec *pspec)
{
    g_return_if_fail(object != nullptr);
    g_return_if_fail(value != nullptr);
    g_return_if_fail(pspec != nullptr);
    (void)prop_id;
}

static void gst_subtitle_display_sink_dispose(GObject *obj)
{
    g_return_if_fail(obj != nullptr);
    // GObject may run dispose more than once, so nothing here may assume a first call.
    G_OBJECT_CLASS(parent_class)->dispose(obj);
}

static void gst_subtitle_display_sink_finalize(GObject *obj)
{
    g_return_if_fail(obj != nullptr);
    // Stays last: the parent chain frees the instance, and obj is invalid afterwards.
    G_OBJECT_CLASS(parent_class)->finalize(obj);
}

static GstStateChangeReturn gst_subtitle_display_sink_change_state(GstElement *element, GstStateChange transition)
{
    g_return_val_if_fail(element != nullptr, GST_STATE_CHANGE_FAILURE);
    // Logged before the parent acts, so the line marks the start of the stop. A drop from PLAYING
    // to NULL passes this transition once.
    if (transition == GST_STATE_CHANGE_PAUSED_TO_READY) {
        GST_INFO_OBJECT(element, "subtitle display sink stop");
    }
    return GST_ELEMENT_CLASS(parent_class)->change_state(element, transition);
}

static gboolean gst_subtitle_display_sink_event(GstBaseSink *basesink, GstEvent *event)
{
    // The cast checks no type; a null pointer stays null and is caught by the next line.
    GstSubtitleDisplaySink *subtitle_display_sink = reinterpret_cast<GstSubtitleDisplaySink *>(basesink);
    g_return_val_if_fail(subtitle_display_sink != nullptr, FALSE);
    g_return_val_if_fail(event != nullptr, FALSE);
    if (GST_EVENT_TYPE(event) == GST_EVENT_EOS) {
        GST_INFO_OBJECT(subtitle_display_sink, "receiving EOS");
    }
    // The parent takes over the event's reference, so the event's type has to be read before this
    // call.
    return GST_BASE_SINK_CLASS(parent_class)->event(basesink, event);
}
