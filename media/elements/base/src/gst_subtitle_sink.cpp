/*
 * Implements a GStreamer sink element on top of appsink that passes subtitle buffers to an
 * application callback and calls it again with null when the text should disappear. Samples and
 * prerolls get a display time from the current segment and rate, then become show and clear tasks
 * on one task queue, where the application is called. Segment events are rewritten from the audio
 * sink's segment so that text follows the audio. State changes and flushes reset or requeue the
 * clears, while the base sink hooks drop buffers or hold them back. Shared state sits under a
 * private mutex, a segment mutex and the object lock.
 */
#include "gst_subtitle_sink.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "subtitle_display_time.h"
#include "task_queue.h"

using MIVO::Media::ITaskHandler;
using MIVO::Media::SubtitleDisplayTime;
using MIVO::Media::TaskHandler;
using MIVO::Media::TaskQueue;

namespace {
// Keeps the low 24 bits of an address as a short tag for log lines: 0x7f12345678ab becomes
// 0x5678ab, which fits the six hex digits of the format. Two objects can share a tag, so it is fit
// for logging but not for comparison.
inline gulong Ident(const void *object)
{
    return static_cast<gulong>(reinterpret_cast<uintptr_t>(object) & 0xFFFFFF);
}

// Longest time a segment event waits for the audio sink's new segment, in the monotonic
// microseconds that g_cond_wait_until expects: 500 * 1000 = 500000.
constexpr gint64 SEGMENT_WAIT_US = 500 * G_TIME_SPAN_MILLISECOND;
// Bound on holding a buffer for the base time of a pipeline that re-bases
// after a flush: one that never does still gets its subtitles.
constexpr gint64 BASE_TIME_WAIT_US = 3 * G_TIME_SPAN_SECOND;
// Step between two looks at the base time while a buffer is held back; a full wait of 3 s has room
// for 600 of them.
constexpr gint64 BASE_TIME_POLL_US = 5 * G_TIME_SPAN_MILLISECOND;
constexpr guint64 NS_PER_US = 1000;
// The task queue adds a delay to its clock in nanoseconds; beyond about
// eleven days nothing is cleared anyway, and the sum cannot overflow.
constexpr guint64 MAX_TASK_DELAY_US = 1000000ULL * 1000000ULL;
}  // namespace

// Unlike g_return_if_fail, this check stays active when G_DISABLE_CHECKS is defined. `ret` may be
// left empty in a void function, and the do/while makes the macro a single statement.
#define CHECK_OR_RETURN(cond, ret)                                        \
    do {                                                                  \
        if (!(cond)) {                                                    \
            g_critical("%s: assertion '%s' failed", G_STRFUNC, #cond);    \
            return ret;                                                   \
        }                                                                 \
    } while (0)

struct _GstSubtitleSinkPrivate {
    // Owned reference, or null while no audio sink is set. Users go through
    // gst_subtitle_sink_ref_audio_sink, which adds a reference under `mutex`.
    GstElement *audio_sink;
    // Guards the audio sink pointer, the display times and the base time wait. Where it is held
    // together with this sink's object lock, it is taken first, as in
    // gst_subtitle_sink_update_reach_time; nesting the two the other way round could deadlock.
    GMutex mutex;
    // Has two meanings in turn: while playing, the timestamp at which a text was shown or playback
    // resumed; after PLAYING to PAUSED, the nanoseconds that had passed since that timestamp.
    gint64 render_time;
    // Full display time of the latest text in nanoseconds, as SubtitleDisplayTime returned it. A
    // flush start and a stop set it to 0, so that no clear is owed for a text that is gone.
    guint64 text_duration;
    // Guarded by the object lock, not by `mutex`, together with user_data, so that a task copies a
    // matching pair.
    GstSubtitleSinkCallbacks callbacks;
    gpointer user_data;
    // Shows and clears share this one queue, which lets a new show cancel the pending clear of the
    // text before it.
    TaskQueue *task_queue;
    // The clear of the buffer shown at preroll has been scheduled; a flushing
    // seek while playing renders that buffer without a PAUSED->PLAYING change.
    gboolean preroll_clear_scheduled;
    // A flush that resets the time while we stay PLAYING (the sink does not
    // take part in the preroll): until the pipeline hands out its new base
    // time the old one would render every buffer at once, each show
    // cancelling the one before and its clear. `flushed_base_time` is the
    // base time at the flush; both under `mutex`, `base_time_cond` wakes the
    // wait early on a flush or a state change.
    gboolean awaiting_base_time;
    GstClockTime flushed_base_time;
    GCond base_time_cond;
};

// GObject property ids start at 1, so the first entry is only a placeholder and is not installed.
enum {
    PROP_0,
    PROP_AUDIO_SINK,
    PROP_SEGMENT_UPDATED,
    PROP_CHANGE_TRACK,
    PROP_ENABLE_DISPLAY,
};

static GstStaticPadTemplate g_sinktemplate = GST_STATIC_PAD_TEMPLATE("subtitlesink", GST_PAD_SINK, GST_PAD_ALWAYS,
    GST_STATIC_CAPS_ANY);

GST_DEBUG_CATEGORY_STATIC(gst_subtitle_sink_debug_category);
#define GST_CAT_DEFAULT gst_subtitle_sink_debug_category

// G_DEFINE_TYPE_WITH_CODE stores the parent class under the long name; the alias is what the
// overrides below use to chain up.
#define gst_subtitle_sink_parent_class parent_class
G_DEFINE_TYPE_WITH_CODE(GstSubtitleSink, gst_subtitle_sink, GST_TYPE_APP_SINK,
    G_ADD_PRIVATE(GstSubtitleSink);
    GST_DEBUG_CATEGORY_INIT(gst_subtitle_sink_debug_category, "subtitlesink", 0, "subtitlesink class"))

static void gst_subtitle_sink_finalize(GObject *object);
static void gst_subtitle_sink_set_property(GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec);
static GstStateChangeReturn gst_subtitle_sink_change_state(GstElement *element, GstStateChange transition);
static gboolean gst_subtitle_sink_send_event(GstElement *element, GstEvent *event);
static gboolean gst_subtitle_sink_event(GstBaseSink *basesink, GstEvent *event);
static gboolean gst_subtitle_sink_start(GstBaseSink *basesink);
static gboolean gst_subtitle_sink_stop(GstBaseSink *basesink);
static GstClockTime gst_subtitle_sink_update_reach_time(GstBaseSink *basesink, GstClockTime reach_time,
    gboolean *need_drop_this_buffer);
static gboolean gst_subtitle_sink_need_drop_buffer(GstBaseSink *basesink, GstSegment *segment, GstClockTime start,
    GstClockTime stop);
static GstFlowReturn gst_subtitle_sink_new_preroll(GstAppSink *appsink, gpointer user_data);
static GstFlowReturn gst_subtitle_sink_new_sample(GstAppSink *appsink, gpointer user_data);

static void gst_subtitle_sink_class_init(GstSubtitleSinkClass *klass)
{
    g_return_if_fail(klass != nullptr);
    GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
    GstElementClass *element_class = GST_ELEMENT_CLASS(klass);
    GstBaseSinkClass *base_sink_class = GST_BASE_SINK_CLASS(klass);

    gobject_class->finalize = gst_subtitle_sink_finalize;
    gobject_class->set_property = gst_subtitle_sink_set_property;

    // The properties are write-only, so no get_property is installed. This one travels as a bare
    // pointer that GObject neither checks nor references; gst_subtitle_sink_set_audio_sink does
    // both.
    g_object_class_install_property(gobject_class, PROP_AUDIO_SINK,
        g_param_spec_pointer("audio-sink", "audio sink", "audio sink",
            (GParamFlags)(G_PARAM_WRITABLE | G_PARAM_STATIC_STRINGS)));
    g_object_class_install_property(gobject_class, PROP_SEGMENT_UPDATED,
        g_param_spec_boolean("segment-updated", "audio segment updated", "audio segment updated", FALSE,
            (GParamFlags)(G_PARAM_WRITABLE | G_PARAM_STATIC_STRINGS)));
    g_object_class_install_property(gobject_class, PROP_CHANGE_TRACK,
        g_param_spec_boolean("change-track", "change track", "select track change", FALSE,
            (GParamFlags)(G_PARAM_WRITABLE | G_PARAM_STATIC_STRINGS)));
    g_object_class_install_property(gobject_class, PROP_ENABLE_DISPLAY,
        g_param_spec_boolean("enable-display", "enable subtitle display", "enable subtitle display", TRUE,
            (GParamFlags)(G_PARAM_WRITABLE | G_PARAM_STATIC_STRINGS)));

    gst_element_class_add_static_pad_template(element_class, &g_sinktemplate);
    gst_element_class_set_static_metadata(element_class, "SubtitleSink", "Sink/Subtitle", " Subtitle sink",
        "Mivora");

    element_class->change_state = gst_subtitle_sink_change_state;
    element_class->send_event = gst_subtitle_sink_send_event;
    base_sink_class->event = gst_subtitle_sink_event;
    base_sink_class->start = gst_subtitle_sink_start;
    base_sink_class->stop = gst_subtitle_sink_stop;
    base_sink_class->update_reach_time = gst_subtitle_sink_update_reach_time;
    base_sink_class->need_drop_buffer = gst_subtitle_sink_need_drop_buffer;
}

static void gst_subtitle_sink_init(GstSubtitleSink *subtitle_sink)
{
    g_return_if_fail(subtitle_sink != nullptr);
    subtitle_sink->stop_render = FALSE;
    subtitle_sink->have_first_segment = FALSE;
    subtitle_sink->segment_updated = FALSE;
    subtitle_sink->audio_segment_copied = FALSE;
    subtitle_sink->change_track = FALSE;
    subtitle_sink->enable_display = TRUE;
    subtitle_sink->pending_clear = FALSE;
    subtitle_sink->is_first_segment = FALSE;
    subtitle_sink->preroll_buffer = nullptr;
    subtitle_sink->track_change_time = 0;
    subtitle_sink->first_segment_start = 0;
    subtitle_sink->rate = 1.0;
    g_cond_init(&subtitle_sink->segment_cond);
    g_mutex_init(&subtitle_sink->segment_mutex);
    // The undefined format marks our own segment as not built yet. Readers test for
    // GST_FORMAT_TIME and fall back to the base sink's segment until a segment event has been
    // rewritten.
    gst_segment_init(&subtitle_sink->segment, GST_FORMAT_UNDEFINED);
    subtitle_sink->seek_flags = GST_SEEK_FLAG_NONE;

    auto priv = static_cast<GstSubtitleSinkPrivate *>(gst_subtitle_sink_get_instance_private(subtitle_sink));
    g_return_if_fail(priv != nullptr);
    subtitle_sink->priv = priv;
    priv->audio_sink = nullptr;
    g_mutex_init(&priv->mutex);
    priv->render_time = 0;
    priv->text_duration = 0;
    priv->callbacks.new_sample = nullptr;
    priv->user_data = nullptr;
    // The queue object lives as long as the element, but it runs only from gst_subtitle_sink_start
    // to gst_subtitle_sink_stop.
    priv->task_queue = new TaskQueue("GstSubtitleSinkTask");
    priv->preroll_clear_scheduled = FALSE;
    priv->awaiting_base_time = FALSE;
    priv->flushed_base_time = GST_CLOCK_TIME_NONE;
    g_cond_init(&priv->base_time_cond);
}

static void gst_subtitle_sink_finalize(GObject *object)
{
    g_return_if_fail(object != nullptr);
    GstSubtitleSink *subtitle_sink = GST_SUBTITLE_SINK(object);
    GstSubtitleSinkPrivate *priv = subtitle_sink->priv;
    // The pointer carries no reference, so there is nothing to release. It is only compared with
    // other buffer addresses and is not dereferenced.
    subtitle_sink->preroll_buffer = nullptr;
    if (priv != nullptr) {
        if (priv->audio_sink != nullptr) {
            gst_object_unref(priv->audio_sink);
            priv->audio_sink = nullptr;
        }
        // Tasks hold a bare pointer to the sink and use its private data and object lock, so the
        // queue has to go before the locks are cleared and before the parent finalizes the object.
        delete priv->task_queue;
        priv->task_queue = nullptr;
        g_cond_clear(&priv->base_time_cond);
        g_mutex_clear(&priv->mutex);
    }
    g_mutex_clear(&subtitle_sink->segment_mutex);
    g_cond_clear(&subtitle_sink->segment_cond);
    G_OBJECT_CLASS(parent_class)->finalize(object);
}

// Shows `buffer` (taking its reference) or, for null, clears the screen, on
// the task queue. `cancel` drops every task queued earlier and not yet run.
static void gst_subtitle_sink_handle_buffer(GstSubtitleSink *subtitle_sink, GstBuffer *buffer, gboolean cancel,
    guint64 delay_us)
{
    // Ties the buffer's reference to the closure, so it is released whether the task runs, is
    // cancelled or is never queued because of the return below. A shared_ptr built from null with
    // a custom deleter still calls that deleter, hence the null check.
    std::shared_ptr<GstBuffer> held(buffer, [](GstBuffer *b) {
        if (b != nullptr) {
            gst_buffer_unref(b);
        }
    });
    // With the display disabled, calls end here, except for one that finds pending_clear set. The
    // exchange takes the flag from TRUE to FALSE atomically, so a single call gets through and the
    // final clear reaches the application.
    if (!g_atomic_int_get(&subtitle_sink->enable_display) &&
        !g_atomic_int_compare_and_exchange(&subtitle_sink->pending_clear, TRUE, FALSE)) {
        return;
    }
    // Runs on the task queue. The closure is mutable because it resets its own copy of `held`.
    auto task = std::make_shared<TaskHandler<void>>([subtitle_sink, held]() mutable {
        GST_OBJECT_LOCK(subtitle_sink);
        // The pair is copied under the lock and called after it is released, so the application
        // may use functions that take the object lock. The callback gets null for a clear; a
        // buffer is only borrowed for the call, so a callback that keeps it needs its own
        // reference.
        GstSubtitleSinkCallbacks callbacks = subtitle_sink->priv->callbacks;
        gpointer user_data = subtitle_sink->priv->user_data;
        GST_OBJECT_UNLOCK(subtitle_sink);
        if (callbacks.new_sample != nullptr) {
            (void)callbacks.new_sample(held.get(), user_data);
        }
        // Gives up the closure's reference as soon as the callback returns, instead of when the
        // task object is destroyed.
        held.reset();
    });
    (void)subtitle_sink->priv->task_queue->EnqueueTask(task, cancel != FALSE, MIN(delay_us, MAX_TASK_DELAY_US));
}

// Drops every queued task that has not run: an empty task that cancels them.
static void gst_subtitle_sink_cancel_not_executed_task(GstSubtitleSink *subtitle_sink)
{
    // The cancel flag belongs to enqueuing, so a task that does nothing is enough to carry it;
    // unlike a null buffer, it leaves the text on screen.
    auto task = std::make_shared<TaskHandler<void>>([] {});
    (void)subtitle_sink->priv->task_queue->EnqueueTask(task, true, 0);
}

// Ends a wait for the new base time (flush, state change, stop).
static void gst_subtitle_sink_stop_awaiting_base_time(GstSubtitleSink *subtitle_sink)
{
    GstSubtitleSinkPrivate *priv = subtitle_sink->priv;
    // The flag changes under the mutex the waiter holds while testing it, so the wake-up cannot
    // fall between its test and its sleep.
    g_mutex_lock(&priv->mutex);
    priv->awaiting_base_time = FALSE;
    g_cond_broadcast(&priv->base_time_cond);
    g_mutex_unlock(&priv->mutex);
}

void gst_subtitle_sink_set_callback(GstSubtitleSink *subtitle_sink, GstSubtitleSinkCallbacks *callbacks,
    gpointer user_data, GDestroyNotify notify)
{
    CHECK_OR_RETURN(GST_IS_SUBTITLE_SINK(subtitle_sink), );
    CHECK_OR_RETURN(callbacks != nullptr, );
    GstSubtitleSinkPrivate *priv = subtitle_sink->priv;
    CHECK_OR_RETURN(priv != nullptr, );

    // A task may be reading the pair at this moment; without the lock it could call the new
    // function with the old user data.
    GST_OBJECT_LOCK(subtitle_sink);
    priv->callbacks.new_sample = callbacks->new_sample;
    priv->user_data = user_data;
    GST_OBJECT_UNLOCK(subtitle_sink);

    // The appsink gets this sink's own handlers, which ignore the user data they are passed. It is
    // handed over with `notify` all the same, so that appsink releases it when the callbacks are
    // replaced or the element goes away.
    GstAppSinkCallbacks appsink_callbacks = {};
    appsink_callbacks.eos = nullptr;
    appsink_callbacks.new_preroll = gst_subtitle_sink_new_preroll;
    appsink_callbacks.new_sample = gst_subtitle_sink_new_sample;
    appsink_callbacks.new_event = nullptr;
    gst_app_sink_set_callbacks(GST_APP_SINK(subtitle_sink), &appsink_callbacks, user_data, notify);
}

static void gst_subtitle_sink_set_audio_sink(GstSubtitleSink *subtitle_sink, gpointer audio_sink_pointer)
{
    GstElement *audio_sink = static_cast<GstElement *>(audio_sink_pointer);
    CHECK_OR_RETURN(audio_sink != nullptr, );
    CHECK_OR_RETURN(GST_IS_ELEMENT(audio_sink), );
    GstSubtitleSinkPrivate *priv = subtitle_sink->priv;
    g_mutex_lock(&priv->mutex);
    GST_INFO_OBJECT(subtitle_sink, "get audio sink: %s", GST_ELEMENT_NAME(audio_sink));
    // The new reference is taken before the old one is dropped, so setting the same sink again is
    // harmless. The old one is dropped after unlocking because a last unref runs the other
    // element's finalize code.
    GstElement *old = priv->audio_sink;
    priv->audio_sink = GST_ELEMENT(gst_object_ref(audio_sink));
    g_mutex_unlock(&priv->mutex);
    if (old != nullptr) {
        gst_object_unref(old);
    }
}

// A new reference to the audio sink when it is a base sink (its segment is
// what the subtitles follow), else null.
static GstBaseSink *gst_subtitle_sink_ref_audio_sink(GstSubtitleSink *subtitle_sink)
{
    GstSubtitleSinkPrivate *priv = subtitle_sink->priv;
    // Reading the pointer and adding the reference happen under one lock; otherwise
    // gst_subtitle_sink_set_audio_sink could replace and free the element in between.
    g_mutex_lock(&priv->mutex);
    GstElement *audio_sink = priv->audio_sink != nullptr ? GST_ELEMENT(gst_object_ref(priv->audio_sink)) : nullptr;
    g_mutex_unlock(&priv->mutex);
    if (audio_sink != nullptr && !GST_IS_BASE_SINK(audio_sink)) {
        GST_WARNING_OBJECT(subtitle_sink, "audio sink %s is not a base sink, its segment is not followed",
            GST_ELEMENT_NAME(audio_sink));
        gst_object_unref(audio_sink);
        return nullptr;
    }
    return audio_sink != nullptr ? GST_BASE_SINK(audio_sink) : nullptr;
}

// The rate at which the audio advances through stream time: a tempo
// converter before the audio sink leaves it in the applied rate (rate 1), a
// sink that plays at the rate itself keeps it in the rate (applied rate 1).
static gdouble gst_subtitle_sink_stream_rate(const GstSegment *audio_segment)
{
    // Rate 1 with applied rate 2 and rate 2 with applied rate 1 both give 2. The result must not
    // be 0, because gst_event_new_segment rejects a segment with a zero rate.
    gdouble rate = audio_segment->rate * audio_segment->applied_rate;
    // Extreme rates can multiply to 0 or infinity: keep the applied rate then.
    return std::isfinite(rate) && rate != 0.0 ? rate : audio_segment->applied_rate;
}

static void gst_subtitle_sink_copy_audio_segment(GstBaseSink *audio_sink, GstSegment *segment)
{
    // The audio sink's streaming thread may be replacing its segment; its object lock keeps a
    // half-written one from being copied.
    GST_OBJECT_LOCK(audio_sink);
    gst_segment_copy_into(&audio_sink->segment, segment);
    GST_OBJECT_UNLOCK(audio_sink);
}

// Signals that the audio sink has its new segment; the value written to the property is ignored.
// If no segment event is waiting, the flag stays set and lets the next one in
// gst_subtitle_sink_rewrite_segment skip its wait.
static void gst_subtitle_sink_segment_updated(GstSubtitleSink *subtitle_sink)
{
    GstBaseSink *audio_sink = gst_subtitle_sink_ref_audio_sink(subtitle_sink);
    g_mutex_lock(&subtitle_sink->segment_mutex);
    subtitle_sink->segment_updated = TRUE;
    // Once a first segment has been seen, audio_segment_copied is FALSE here only while
    // gst_subtitle_sink_rewrite_segment sleeps on segment_cond. At other times the stored segment
    // must stay as it is, since buffers are being timed by it.
    if (subtitle_sink->have_first_segment && !subtitle_sink->audio_segment_copied && audio_sink != nullptr) {
        subtitle_sink->audio_segment_copied = TRUE;
        gst_subtitle_sink_copy_audio_segment(audio_sink, &subtitle_sink->segment);
        g_cond_signal(&subtitle_sink->segment_cond);
    }
    g_mutex_unlock(&subtitle_sink->segment_mutex);
    if (audio_sink != nullptr) {
        gst_object_unref(audio_sink);
    }
}

static void gst_subtitle_sink_set_enable_display(GstSubtitleSink *subtitle_sink, gboolean enable)
{
    GstBaseSink *basesink = GST_BASE_SINK(subtitle_sink);
    // Buffers are rendered under the preroll lock, so holding it keeps a show from slipping in
    // between the change of the flag and the clear.
    GST_BASE_SINK_PREROLL_LOCK(basesink);
    g_atomic_int_set(&subtitle_sink->enable_display, enable);
    if (!enable) {
        GST_INFO_OBJECT(subtitle_sink, "disable display, send an empty buffer");
        // Has to be set before the call below, which would otherwise return early because the
        // display is already disabled.
        g_atomic_int_set(&subtitle_sink->pending_clear, TRUE);
        gst_subtitle_sink_handle_buffer(subtitle_sink, nullptr, TRUE, 0);
    }
    GST_BASE_SINK_PREROLL_UNLOCK(basesink);
}

static void gst_subtitle_sink_set_property(GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec)
{
    g_return_if_fail(object != nullptr && value != nullptr);
    GstSubtitleSink *subtitle_sink = GST_SUBTITLE_SINK(object);
    g_return_if_fail(subtitle_sink->priv != nullptr);

    switch (prop_id) {
        case PROP_AUDIO_SINK:
            gst_subtitle_sink_set_audio_sink(subtitle_sink, g_value_get_pointer(value));
            break;
        case PROP_SEGMENT_UPDATED:
            gst_subtitle_sink_segment_updated(subtitle_sink);
            break;
        case PROP_CHANGE_TRACK:
            // The segment rewrite, the drop test and the display time calculation read this flag
            // under the object lock.
            GST_OBJECT_LOCK(subtitle_sink);
            subtitle_sink->change_track = g_value_get_boolean(value);
            GST_OBJECT_UNLOCK(subtitle_sink);
            break;
        case PROP_ENABLE_DISPLAY:
            gst_subtitle_sink_set_enable_display(subtitle_sink, g_value_get_boolean(value));
            break;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
            break;
    }
}

// The segment the display times refer to: our own once it was built from the
// audio sink's, else the base sink's. Call with the object lock held.
static const GstSegment *gst_subtitle_sink_reference_segment(GstSubtitleSink *subtitle_sink)
{
    // The format becomes TIME only after a segment was built with an audio sink present, so a
    // pipeline without audio stays on the base sink's segment.
    if (subtitle_sink->segment.format == GST_FORMAT_TIME) {
        return &subtitle_sink->segment;
    }
    return &GST_BASE_SINK(subtitle_sink)->segment;
}

static GstFlowReturn gst_subtitle_sink_new_sample(GstAppSink *appsink, gpointer user_data)
{
    (void)user_data;
    GstSubtitleSink *subtitle_sink = GST_SUBTITLE_SINK(appsink);
    GstSubtitleSinkPrivate *priv = subtitle_sink->priv;
    GstSample *sample = gst_app_sink_pull_sample(appsink);
    GstBuffer *buffer = sample != nullptr ? gst_sample_get_buffer(sample) : nullptr;
    if (buffer == nullptr) {
        if (sample != nullptr) {
            gst_sample_unref(sample);
        }
        g_critical("%s: assertion '%s' failed", G_STRFUNC, "buffer != nullptr");
        return GST_FLOW_ERROR;
    }
    // The sample owns its buffer, so our own reference must exist before the sample is released.
    gst_buffer_ref(buffer);
    gst_sample_unref(sample);

    g_mutex_lock(&priv->mutex);
    // gst_subtitle_sink_new_preroll has already shown this buffer, and appsink delivers it again
    // as the first sample. Showing it twice would restart its display; only the clear may still be
    // missing.
    if (buffer == subtitle_sink->preroll_buffer) {
        subtitle_sink->preroll_buffer = nullptr;
        GST_INFO_OBJECT(subtitle_sink, "preroll buffer, no need render again");
        if (!priv->preroll_clear_scheduled) {
            // Reached PLAYING without a PAUSED->PLAYING change (a flushing
            // seek while playing): the clear is still owed.
            priv->preroll_clear_scheduled = TRUE;
            priv->render_time = static_cast<gint64>(gst_util_get_timestamp());
            // Copied under the mutex for use after unlocking. Nothing of the display time counts
            // as used yet, so the clear is due after the whole of it.
            guint64 left = priv->text_duration;
            g_mutex_unlock(&priv->mutex);
            gst_subtitle_sink_handle_buffer(subtitle_sink, nullptr, FALSE, left / NS_PER_US);
        } else {
            g_mutex_unlock(&priv->mutex);
        }
        gst_buffer_unref(buffer);
        return GST_FLOW_OK;
    }
    g_mutex_unlock(&priv->mutex);

    GST_DEBUG_OBJECT(subtitle_sink, "app render buffer 0x%06lX", Ident(buffer));
    // No display time can be worked out without both values, and the error return ends streaming
    // on this pad.
    if (!GST_BUFFER_PTS_IS_VALID(buffer) || !GST_BUFFER_DURATION_IS_VALID(buffer)) {
        GST_ERROR_OBJECT(subtitle_sink, "pts or duration invalid");
        gst_buffer_unref(buffer);
        return GST_FLOW_ERROR;
    }
    GstClockTime pts = GST_BUFFER_PTS(buffer);
    GstClockTime duration = GST_BUFFER_DURATION(buffer);

    GST_OBJECT_LOCK(subtitle_sink);
    // Start from which the display time is measured. After a first segment our own start holds the
    // audio's segment time, so the saved upstream start is used instead. A track change leaves our
    // segment as it was and saves only the new upstream start.
    GstClockTime reference;
    if (subtitle_sink->change_track) {
        reference = subtitle_sink->track_change_time;
    } else if (subtitle_sink->is_first_segment) {
        reference = subtitle_sink->first_segment_start;
    } else {
        reference = gst_subtitle_sink_reference_segment(subtitle_sink)->start;
    }
    gdouble rate = subtitle_sink->rate;
    GST_OBJECT_UNLOCK(subtitle_sink);

    g_mutex_lock(&priv->mutex);
    priv->text_duration = SubtitleDisplayTime(pts, duration, reference, rate);
    // Written together with text_duration under the mutex, because a pause subtracts this
    // timestamp from the clock to learn how long the text has been up.
    priv->render_time = static_cast<gint64>(gst_util_get_timestamp());
    guint64 text_duration = priv->text_duration;
    g_mutex_unlock(&priv->mutex);
    GST_DEBUG_OBJECT(subtitle_sink, "buffer pts is %" GST_TIME_FORMAT ", duration is %" GST_TIME_FORMAT,
        GST_TIME_ARGS(pts), GST_TIME_ARGS(text_duration));

    // The order and the flags matter: the show cancels the clear still pending for the previous
    // text, and the clear then queues behind it without cancelling, or it would remove the show. A
    // display time of 2.5 s puts the clear 2500000 us later.
    gst_subtitle_sink_handle_buffer(subtitle_sink, buffer, TRUE, 0);
    gst_subtitle_sink_handle_buffer(subtitle_sink, nullptr, FALSE, text_duration / NS_PER_US);
    return GST_FLOW_OK;
}

static GstFlowReturn gst_subtitle_sink_new_preroll(GstAppSink *appsink, gpointer user_data)
{
    (void)user_data;
    GstSubtitleSink *subtitle_sink = GST_SUBTITLE_SINK(appsink);
    GstSubtitleSinkPrivate *priv = subtitle_sink->priv;
    // Set on the way to PAUSED, from READY as well as from PLAYING, and cleared by a flush start
    // or on leaving PAUSED. A buffer prerolled by starting up or pausing is therefore not shown
    // early, while one prerolled after a flushing seek in PAUSED is.
    if (subtitle_sink->stop_render) {
        GST_WARNING_OBJECT(subtitle_sink, "prepared buffer or playing to paused buffer, do not render");
        return GST_FLOW_OK;
    }
    GstSample *sample = gst_app_sink_pull_preroll(appsink);
    GstBuffer *buffer = sample != nullptr ? gst_sample_get_buffer(sample) : nullptr;
    if (buffer == nullptr) {
        if (sample != nullptr) {
            gst_sample_unref(sample);
        }
        g_critical("%s: assertion '%s' failed", G_STRFUNC, "buffer != nullptr");
        return GST_FLOW_ERROR;
    }
    gst_buffer_ref(buffer);
    gst_sample_unref(sample);

    // The same buffer can preroll again, and its text was already queued for display. Comparing
    // addresses is enough because a flush start forgets the old one.
    if (buffer == subtitle_sink->preroll_buffer) {
        gst_buffer_unref(buffer);
        GST_DEBUG_OBJECT(subtitle_sink, "preroll buffer has been rendererd, no need render again");
        return GST_FLOW_OK;
    }
    GST_DEBUG_OBJECT(subtitle_sink, "app render preroll buffer 0x%06lX", Ident(buffer));
    if (!GST_BUFFER_PTS_IS_VALID(buffer) || !GST_BUFFER_DURATION_IS_VALID(buffer)) {
        gst_buffer_unref(buffer);
        GST_ERROR_OBJECT(subtitle_sink, "pts or duration invalid");
        return GST_FLOW_OK;
    }
    GstClockTime pts = GST_BUFFER_PTS(buffer);
    GstClockTime duration = GST_BUFFER_DURATION(buffer);

    GST_OBJECT_LOCK(subtitle_sink);
    GstClockTime segment_time = GST_BASE_SINK(subtitle_sink)->segment.time;
    GstClockTime segment_start = gst_subtitle_sink_reference_segment(subtitle_sink)->start;
    gdouble rate = subtitle_sink->rate;
    GST_OBJECT_UNLOCK(subtitle_sink);
    // A text is shown at preroll only if the segment has reached it. With a segment time of 10 s,
    // one starting at 12 s is left for gst_subtitle_sink_new_sample, while one starting at 8 s or
    // exactly 10 s goes on.
    if (segment_time < pts) {
        GST_DEBUG_OBJECT(subtitle_sink,
            "pts = %" GST_TIME_FORMAT ", pts end = %" GST_TIME_FORMAT " segment time = %" GST_TIME_FORMAT
            ", not yet render time", GST_TIME_ARGS(pts), GST_TIME_ARGS(pts + duration), GST_TIME_ARGS(segment_time));
        gst_buffer_unref(buffer);
        return GST_FLOW_OK;
    }

    g_mutex_lock(&priv->mutex);
    // Zero means that none of the display time is used up: going to PLAYING with a prerolled text
    // of 3 s then leaves the full 3 s.
    priv->render_time = 0;
    priv->text_duration = SubtitleDisplayTime(pts, duration, segment_start, rate);
    priv->preroll_clear_scheduled = FALSE;
    guint64 text_duration = priv->text_duration;
    // Remembered as an address only; the reference itself goes to gst_subtitle_sink_handle_buffer
    // below. It must be recorded for the later sample of this buffer to be recognised.
    subtitle_sink->preroll_buffer = buffer;
    g_mutex_unlock(&priv->mutex);
    GST_DEBUG_OBJECT(subtitle_sink, "preroll buffer pts is %" GST_TIME_FORMAT ", duration is %" GST_TIME_FORMAT,
        GST_TIME_ARGS(pts), GST_TIME_ARGS(text_duration));
    // No clear is queued along with it, as the text should stay up while paused. It follows on
    // PAUSED to PLAYING, or from gst_subtitle_sink_new_sample if that change does not happen.
    gst_subtitle_sink_handle_buffer(subtitle_sink, buffer, TRUE, 0);
    return GST_FLOW_OK;
}

// Rewrites a segment event from the audio sink's segment. Takes the event's
// reference and returns the event to pass on.
static GstEvent *gst_subtitle_sink_rewrite_segment(GstSubtitleSink *subtitle_sink, GstBaseSink *audio_sink,
    GstEvent *event)
{
    // Lock order: this sink's object lock, then segment_mutex, then the audio sink's object lock
    // inside the copy helper.
    GST_OBJECT_LOCK(subtitle_sink);
    g_mutex_lock(&subtitle_sink->segment_mutex);
    // Opens the window in which gst_subtitle_sink_segment_updated may copy the audio segment. It
    // is closed again before segment_mutex is released for good.
    subtitle_sink->audio_segment_copied = FALSE;
    // Points into the event, so it must not be used after the event is released at the end.
    const GstSegment *upstream = nullptr;
    gst_event_parse_segment(event, &upstream);
    GST_DEBUG_OBJECT(subtitle_sink, "received upstream segment %u", gst_event_get_seqnum(event));

    if (!subtitle_sink->have_first_segment) {
        subtitle_sink->have_first_segment = TRUE;
        subtitle_sink->is_first_segment = TRUE;
        GST_WARNING_OBJECT(subtitle_sink, "recv first segment event");
        GstSegment audio_segment;
        gst_subtitle_sink_copy_audio_segment(audio_sink, &audio_segment);
        GstSegment first;
        gst_segment_copy_into(upstream, &first);
        // The first segment keeps the upstream values except for its rate, which is the audio's,
        // and its start, which is replaced below.
        first.rate = gst_subtitle_sink_stream_rate(&audio_segment);
        subtitle_sink->first_segment_start = upstream->start;
        gst_segment_copy_into(&first, &subtitle_sink->segment);
        // The segment passed on starts at the audio's stream time. The upstream start has just
        // been saved in first_segment_start, because display times and the drop test still need
        // it.
        subtitle_sink->segment.start = audio_segment.time;
    } else if (!subtitle_sink->change_track) {
        subtitle_sink->is_first_segment = FALSE;
        if (!subtitle_sink->segment_updated) {
            // The wait releases segment_mutex but keeps this sink's object lock, so
            // gst_subtitle_sink_segment_updated must not take that lock or it could not wake the
            // waiter. The loop absorbs spurious wake-ups and ends when g_cond_wait_until reports
            // the timeout.
            gint64 end_time = g_get_monotonic_time() + SEGMENT_WAIT_US;
            while (!subtitle_sink->audio_segment_copied &&
                g_cond_wait_until(&subtitle_sink->segment_cond, &subtitle_sink->segment_mutex, end_time)) {
            }
        }
        // Reached without a copy when the audio sink announced its segment before this event came,
        // or when the wait timed out. Both cases take the segment the audio sink has now.
        if (!subtitle_sink->audio_segment_copied) {
            gst_subtitle_sink_copy_audio_segment(audio_sink, &subtitle_sink->segment);
        }
        // Start and time come from the audio, but where the subtitle stream ends is known only
        // upstream.
        subtitle_sink->segment.stop = upstream->stop;
        subtitle_sink->segment.duration = upstream->duration;
        // Subtitle times are stream times: they run at the audio's stream rate.
        subtitle_sink->segment.rate = gst_subtitle_sink_stream_rate(&subtitle_sink->segment);
        subtitle_sink->segment.applied_rate = 1.0;
        GST_DEBUG_OBJECT(subtitle_sink, "segment updated");
    }

    // After a track change the audio plays on, so the segment built earlier is kept and only the
    // start of the new subtitle stream is recorded.
    if (subtitle_sink->change_track) {
        subtitle_sink->track_change_time = upstream->start;
    }
    subtitle_sink->segment_updated = FALSE;
    subtitle_sink->audio_segment_copied = TRUE;
    // Replaces the rate that gst_subtitle_sink_send_event stored when the seek was sent.
    subtitle_sink->rate = subtitle_sink->segment.rate;
    GstEvent *rewritten = nullptr;
    // If the audio sink has no TIME segment yet, the copy is not usable and the upstream event is
    // passed on unchanged.
    if (subtitle_sink->segment.format == GST_FORMAT_TIME) {
        rewritten = gst_event_new_segment(&subtitle_sink->segment);
    }
    g_mutex_unlock(&subtitle_sink->segment_mutex);
    GST_OBJECT_UNLOCK(subtitle_sink);

    if (rewritten == nullptr) {
        return event;
    }
    // A new event gets a sequence number of its own; copying the old one keeps the segment tied to
    // the seek that caused it.
    gst_event_set_seqnum(rewritten, gst_event_get_seqnum(event));
    gst_event_unref(event);
    return rewritten;
}

static gboolean gst_subtitle_sink_event(GstBaseSink *basesink, GstEvent *event)
{
    GstSubtitleSink *subtitle_sink = GST_SUBTITLE_SINK(basesink);
    CHECK_OR_RETURN(subtitle_sink != nullptr && event != nullptr, FALSE);
    GstSubtitleSinkPrivate *priv = subtitle_sink->priv;
    CHECK_OR_RETURN(priv != nullptr, FALSE);

    switch (GST_EVENT_TYPE(event)) {
        case GST_EVENT_SEGMENT: {
            // Without a usable audio sink the event goes to the parent as it came, and buffers are
            // timed by the base sink's segment.
            GstBaseSink *audio_sink = gst_subtitle_sink_ref_audio_sink(subtitle_sink);
            if (audio_sink != nullptr) {
                event = gst_subtitle_sink_rewrite_segment(subtitle_sink, audio_sink, event);
                gst_object_unref(audio_sink);
            }
            break;
        }
        case GST_EVENT_FLUSH_START:
            GST_INFO_OBJECT(subtitle_sink, "subtitle flush start");
            // Comes first, since a streaming thread held in gst_subtitle_sink_update_reach_time
            // keeps the preroll lock that the parent needs to handle the flush.
            gst_subtitle_sink_stop_awaiting_base_time(subtitle_sink);
            gst_subtitle_sink_handle_buffer(subtitle_sink, nullptr, TRUE, 0);
            // Lets the buffer prerolled after a seek in PAUSED be shown.
            subtitle_sink->stop_render = FALSE;
            g_mutex_lock(&subtitle_sink->segment_mutex);
            subtitle_sink->segment_updated = FALSE;
            g_mutex_unlock(&subtitle_sink->segment_mutex);
            g_mutex_lock(&priv->mutex);
            priv->render_time = 0;
            priv->text_duration = 0;
            // The flush may free the prerolled buffer and a new one may take
            // its address: forget it so that the next preroll is shown.
            subtitle_sink->preroll_buffer = nullptr;
            g_mutex_unlock(&priv->mutex);
            break;
        case GST_EVENT_FLUSH_STOP: {
            GST_INFO_OBJECT(subtitle_sink, "subtitle flush stop");
            gboolean reset_time = FALSE;
            gst_event_parse_flush_stop(event, &reset_time);
            GST_OBJECT_LOCK(subtitle_sink);
            // Only a bin hands out a new base time, and only a synchronised
            // buffer needs it.
            gboolean playing = GST_STATE(subtitle_sink) == GST_STATE_PLAYING &&
                GST_STATE_PENDING(subtitle_sink) == GST_STATE_VOID_PENDING &&
                GST_OBJECT_PARENT(subtitle_sink) != nullptr;
            // Read before the parent sees the event and data flows again, so that it is the base
            // time from before the flush.
            GstClockTime base_time = GST_ELEMENT_CAST(subtitle_sink)->base_time;
            GST_OBJECT_UNLOCK(subtitle_sink);
            // A sink with async enabled prerolls again after a flush and gets its new base time
            // through the state change, so it needs no wait. Without a time reset the old base
            // time stays valid.
            if (reset_time && playing && !gst_base_sink_is_async_enabled(basesink) &&
                gst_base_sink_get_sync(basesink)) {
                g_mutex_lock(&priv->mutex);
                priv->awaiting_base_time = TRUE;
                priv->flushed_base_time = base_time;
                g_mutex_unlock(&priv->mutex);
            }
            break;
        }
        case GST_EVENT_EOS:
            GST_INFO_OBJECT(subtitle_sink, "received EOS");
            break;
        default:
            break;
    }
    return GST_BASE_SINK_CLASS(parent_class)->event(basesink, event);
}

static gboolean gst_subtitle_sink_send_event(GstElement *element, GstEvent *event)
{
    GstSubtitleSink *subtitle_sink = GST_SUBTITLE_SINK(element);
    CHECK_OR_RETURN(subtitle_sink != nullptr && event != nullptr, FALSE);
    GST_DEBUG_OBJECT(subtitle_sink, "handling event name %s", GST_EVENT_TYPE_NAME(event));
    if (GST_EVENT_TYPE(event) == GST_EVENT_SEEK) {
        gdouble rate = 1.0;
        GstSeekFlags flags = GST_SEEK_FLAG_NONE;
        // Parsed before chaining up, because the parent takes over the event. The rate stored here
        // applies until the next segment brings the audio's own.
        gst_event_parse_seek(event, &rate, nullptr, &flags, nullptr, nullptr, nullptr, nullptr);
        // Applications may set bits the enumeration does not name: copy the
        // word, not the enumerator.
        guint raw_flags = 0;
        memcpy(&raw_flags, &flags, sizeof(raw_flags));
        GST_OBJECT_LOCK(subtitle_sink);
        subtitle_sink->rate = rate;
        subtitle_sink->seek_flags = static_cast<GstSeekFlags>(raw_flags);
        GST_OBJECT_UNLOCK(subtitle_sink);
        GST_DEBUG_OBJECT(subtitle_sink, "parse seek rate: %f", rate);
    }
    return GST_ELEMENT_CLASS(parent_class)->send_event(element, event);
}

static GstStateChangeReturn gst_subtitle_sink_change_state(GstElement *element, GstStateChange transition)
{
    GstSubtitleSink *subtitle_sink = GST_SUBTITLE_SINK(element);
    CHECK_OR_RETURN(subtitle_sink != nullptr && subtitle_sink->priv != nullptr, GST_STATE_CHANGE_FAILURE);
    GstSubtitleSinkPrivate *priv = subtitle_sink->priv;
    // Done ahead of the parent's change_state, which may need the preroll lock that a thread
    // waiting for the base time holds. The bookkeeping below also precedes it, so buffers the
    // parent lets through find it up to date.
    gst_subtitle_sink_stop_awaiting_base_time(subtitle_sink);

    switch (transition) {
        case GST_STATE_CHANGE_READY_TO_PAUSED:
            subtitle_sink->stop_render = TRUE;
            break;
        case GST_STATE_CHANGE_PAUSED_TO_PLAYING: {
            g_mutex_lock(&priv->mutex);
            gint64 now = static_cast<gint64>(gst_util_get_timestamp());
            gint64 left = static_cast<gint64>(priv->text_duration) - priv->render_time;
            // A text of 2 s shown 5 s before the pause gives -3 s. After a flush in PLAYING both
            // values are 0, so a pause stores the whole clock value in render_time and the result
            // is negative too. Cast to unsigned, either would become a huge delay.
            left = left < 0 ? 0 : left;
            priv->render_time = now;
            // A subtitle shown at preroll, or one paused halfway, still owes
            // its clear.
            gboolean owed = subtitle_sink->preroll_buffer != nullptr || left > 0;
            // gst_subtitle_sink_new_sample gets the same buffer once playback runs; the flag keeps
            // it from queuing a second clear.
            if (subtitle_sink->preroll_buffer != nullptr) {
                priv->preroll_clear_scheduled = TRUE;
            }
            g_mutex_unlock(&priv->mutex);
            if (owed) {
                GST_DEBUG_OBJECT(subtitle_sink, "text left duration is %" GST_TIME_FORMAT,
                    GST_TIME_ARGS(static_cast<GstClockTime>(left)));
                gst_subtitle_sink_handle_buffer(subtitle_sink, nullptr, FALSE, static_cast<guint64>(left) / NS_PER_US);
            }
            subtitle_sink->stop_render = FALSE;
            break;
        }
        case GST_STATE_CHANGE_PLAYING_TO_PAUSED:
            g_mutex_lock(&priv->mutex);
            subtitle_sink->stop_render = TRUE;
            // Turns the timestamp into elapsed time, because the clock runs on during the pause.
            // Shown at 10 s and paused at 11.5 s gives 1.5 s, however long the pause lasts.
            priv->render_time = static_cast<gint64>(gst_util_get_timestamp()) - priv->render_time;
            g_mutex_unlock(&priv->mutex);
            // A clear coming due during the pause would blank a text that should stay up. PAUSED
            // to PLAYING queues a new one.
            gst_subtitle_sink_cancel_not_executed_task(subtitle_sink);
            break;
        case GST_STATE_CHANGE_PAUSED_TO_READY:
            subtitle_sink->stop_render = FALSE;
            // Cancelling first also removes a show that has not run yet, so no text can appear
            // after this clear.
            gst_subtitle_sink_handle_buffer(subtitle_sink, nullptr, TRUE, 0);
            GST_INFO_OBJECT(subtitle_sink, "subtitle sink stop");
            break;
        default:
            break;
    }
    return GST_ELEMENT_CLASS(parent_class)->change_state(element, transition);
}

static gboolean gst_subtitle_sink_start(GstBaseSink *basesink)
{
    GstSubtitleSink *subtitle_sink = GST_SUBTITLE_SINK(basesink);
    CHECK_OR_RETURN(subtitle_sink != nullptr && subtitle_sink->priv != nullptr, FALSE);
    (void)GST_BASE_SINK_CLASS(parent_class)->start(basesink);
    GstSubtitleSinkPrivate *priv = subtitle_sink->priv;
    g_mutex_lock(&priv->mutex);
    GST_INFO_OBJECT(subtitle_sink, "started");
    (void)priv->task_queue->Start();
    g_mutex_unlock(&priv->mutex);
    return TRUE;
}

static gboolean gst_subtitle_sink_stop(GstBaseSink *basesink)
{
    GstSubtitleSink *subtitle_sink = GST_SUBTITLE_SINK(basesink);
    CHECK_OR_RETURN(subtitle_sink != nullptr && subtitle_sink->priv != nullptr, FALSE);
    GstSubtitleSinkPrivate *priv = subtitle_sink->priv;
    g_mutex_lock(&priv->mutex);
    GST_INFO_OBJECT(subtitle_sink, "stopping");
    subtitle_sink->stop_render = FALSE;
    // The next segment event counts as a first one again and rebuilds our segment from upstream
    // and audio.
    subtitle_sink->have_first_segment = FALSE;
    g_atomic_int_set(&subtitle_sink->pending_clear, FALSE);
    subtitle_sink->audio_segment_copied = FALSE;
    subtitle_sink->change_track = FALSE;
    subtitle_sink->preroll_buffer = nullptr;
    subtitle_sink->track_change_time = 0;
    // Nothing is on screen after a stop: no clear is owed on the next start.
    priv->render_time = 0;
    priv->text_duration = 0;
    // Stopping the queue drops what has not run: let the clear that leaving
    // PAUSED queued (due now, so ahead of this barrier) reach the application.
    auto barrier = std::make_shared<TaskHandler<void>>([] {});
    // The barrier is waited for only when the queue accepted it, which it reports with 0. The task
    // code takes the object lock but not `mutex`, so holding `mutex` here does not block it.
    if (priv->task_queue->EnqueueTask(barrier, false, 0) == 0) {
        (void)barrier->GetResult();
    }
    (void)priv->task_queue->Stop();
    g_mutex_unlock(&priv->mutex);
    (void)GST_BASE_SINK_CLASS(parent_class)->stop(basesink);
    return TRUE;
}

static GstClockTime gst_subtitle_sink_update_reach_time(GstBaseSink *basesink, GstClockTime reach_time,
    gboolean *need_drop_this_buffer)
{
    GstSubtitleSink *subtitle_sink = GST_SUBTITLE_SINK(basesink);
    CHECK_OR_RETURN(subtitle_sink != nullptr && need_drop_this_buffer != nullptr, reach_time);
    // Flags the buffer before any waiting, as a disabled display has no use for a correct base
    // time. The reach time itself is returned unchanged on every path.
    if (!g_atomic_int_get(&subtitle_sink->enable_display)) {
        *need_drop_this_buffer = TRUE;
        GST_DEBUG_OBJECT(subtitle_sink, "subtitle display disabled, drop this buffer");
        return reach_time;
    }
    // The wakers (flush start, state changes) act before they need the
    // preroll lock held here; the base time itself is only polled, the
    // element has no notification for it.
    GstSubtitleSinkPrivate *priv = subtitle_sink->priv;
    // Fixed once before the loop, so that repeated wake-ups cannot stretch the wait. When no flush
    // has armed the wait, the loop is skipped.
    gint64 deadline = g_get_monotonic_time() + BASE_TIME_WAIT_US;
    g_mutex_lock(&priv->mutex);
    while (priv->awaiting_base_time) {
        GST_OBJECT_LOCK(subtitle_sink);
        GstClockTime base_time = GST_ELEMENT_CAST(subtitle_sink)->base_time;
        GST_OBJECT_UNLOCK(subtitle_sink);
        // Any difference counts, forward or back. The object lock is held just for the read,
        // nested inside `mutex`.
        if (base_time != priv->flushed_base_time) {
            GST_DEBUG_OBJECT(subtitle_sink, "new base time after the flush");
            priv->awaiting_base_time = FALSE;
            break;
        }
        gint64 now = g_get_monotonic_time();
        if (now >= deadline) {
            GST_WARNING_OBJECT(subtitle_sink, "no new base time after the flush, render on the old one");
            // Disarms the wait, so only this buffer pays for the timeout and the following ones
            // pass straight through.
            priv->awaiting_base_time = FALSE;
            break;
        }
        (void)g_cond_wait_until(&priv->base_time_cond, &priv->mutex, MIN(deadline, now + BASE_TIME_POLL_US));
    }
    g_mutex_unlock(&priv->mutex);
    return reach_time;
}

static gboolean gst_subtitle_sink_need_drop_buffer(GstBaseSink *basesink, GstSegment *segment, GstClockTime start,
    GstClockTime stop)
{
    GstSubtitleSink *subtitle_sink = GST_SUBTITLE_SINK(basesink);
    CHECK_OR_RETURN(subtitle_sink != nullptr && segment != nullptr, FALSE);
    if (!g_atomic_int_get(&subtitle_sink->enable_display)) {
        GST_LOG_OBJECT(subtitle_sink, "subtitle display disabled, drop this buffer");
        return TRUE;
    }
    // Works on a copy, because the start is changed for this test only and the comparison runs
    // after the lock is released.
    GstSegment copy;
    GST_OBJECT_LOCK(subtitle_sink);
    // Without an audio sink our own segment is never built: use the sink's.
    gst_segment_copy_into(subtitle_sink->segment.format == GST_FORMAT_TIME ? &subtitle_sink->segment : segment, &copy);
    if (subtitle_sink->change_track) {
        copy.start = subtitle_sink->track_change_time;
    }
    // Our own start holds the audio's segment time after a first segment, while buffer times
    // belong to the upstream start saved beside it.
    if (subtitle_sink->is_first_segment) {
        copy.start = subtitle_sink->first_segment_start;
    }
    GST_OBJECT_UNLOCK(subtitle_sink);
    // gst_segment_clip returns FALSE when the formats differ, which would read as a drop below;
    // such buffers are kept instead.
    if (copy.format != GST_FORMAT_TIME) {
        return FALSE;
    }
    // Keeps a text that is already running at the segment start: with a start of 10 s, one from 8
    // s to 12 s stays. The end is exclusive, so one from 8 s to 10 s goes on to the clip test.
    if (GST_CLOCK_TIME_IS_VALID(start) && GST_CLOCK_TIME_IS_VALID(stop) && copy.start >= start && copy.start < stop) {
        GST_DEBUG_OBJECT(subtitle_sink,
            "no need drop, segment start is intersects with buffer time range, pts = %" GST_TIME_FORMAT
            ", pts end = %" GST_TIME_FORMAT " segment start = %" GST_TIME_FORMAT,
            GST_TIME_ARGS(start), GST_TIME_ARGS(stop), GST_TIME_ARGS(copy.start));
        return FALSE;
    }
    // The clipped times are not needed, only whether any part lies inside. A text from 2 s to 4 s
    // with a segment start of 10 s fails the clip and is dropped.
    return !gst_segment_clip(&copy, GST_FORMAT_TIME, start, stop, nullptr, nullptr);
}
