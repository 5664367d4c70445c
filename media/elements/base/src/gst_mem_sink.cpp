#include "gst_mem_sink.h"

#include <cstdint>

#include "media_dfx.h"

namespace {
inline gulong Ident(const void *object)
{
    return static_cast<gulong>(reinterpret_cast<uintptr_t>(object) & 0xFFFFFF);
}

constexpr guint DEFAULT_MAX_POOL_CAPACITY = 5;
constexpr guint DECLARED_WAIT_TIME = 5;
constexpr guint INITIAL_WAIT_TIME = 5000;
}  // namespace

#define CHECK_OR_RETURN(cond, ret)                                        \
    do {                                                                  \
        if (!(cond)) {                                                    \
            g_critical("%s: assertion '%s' failed", G_STRFUNC, #cond);    \
            return ret;                                                   \
        }                                                                 \
    } while (0)

struct _GstMemSinkPrivate {
    GstCaps *caps;
    GMutex mutex;
    gboolean started;
    GstMemSinkCallbacks callbacks;
    gpointer user_data;
    GDestroyNotify notify;
    // Application callbacks running now with the current user data, and the
    // condition (on the object lock) a replacement waits on before it frees
    // that data.
    guint callbacks_running;
    GCond callbacks_done;
};

namespace {
// Callbacks of this thread that are running, so that a replacement made from
// inside a callback does not wait for itself.
thread_local guint t_callbacks_running = 0;
}  // namespace

enum {
    PROP_0,
    PROP_CAPS,
    PROP_MAX_POOL_CAPACITY,
    PROP_WAIT_TIME,
};

static GstStaticPadTemplate g_sinktemplate = GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS,
    GST_STATIC_CAPS_ANY);

GST_DEBUG_CATEGORY_STATIC(gst_mem_sink_debug_category);
#define GST_CAT_DEFAULT gst_mem_sink_debug_category

#define gst_mem_sink_parent_class parent_class
G_DEFINE_ABSTRACT_TYPE_WITH_CODE(GstMemSink, gst_mem_sink, GST_TYPE_BASE_SINK,
    G_ADD_PRIVATE(GstMemSink);
    GST_DEBUG_CATEGORY_INIT(gst_mem_sink_debug_category, "memsink", 0, "memsink class"))

static void gst_mem_sink_dispose(GObject *object);
static void gst_mem_sink_finalize(GObject *object);
static void gst_mem_sink_set_property(GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec);
static void gst_mem_sink_get_property(GObject *object, guint prop_id, GValue *value, GParamSpec *pspec);
static gboolean gst_mem_sink_start(GstBaseSink *bsink);
static gboolean gst_mem_sink_stop(GstBaseSink *bsink);
static GstFlowReturn gst_mem_sink_preroll(GstBaseSink *bsink, GstBuffer *buffer);
static GstFlowReturn gst_mem_sink_stream_render(GstBaseSink *bsink, GstBuffer *buffer);
static GstCaps *gst_mem_sink_get_caps(GstBaseSink *bsink, GstCaps *filter);
static gboolean gst_mem_sink_set_caps(GstBaseSink *bsink, GstCaps *caps);
static gboolean gst_mem_sink_query(GstBaseSink *bsink, GstQuery *query);
static gboolean gst_mem_sink_event(GstBaseSink *bsink, GstEvent *event);
static gboolean gst_mem_sink_propose_allocation(GstBaseSink *bsink, GstQuery *query);

static void gst_mem_sink_class_init(GstMemSinkClass *klass)
{
    g_return_if_fail(klass != nullptr);
    GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
    GstElementClass *element_class = GST_ELEMENT_CLASS(klass);
    GstBaseSinkClass *base_sink_class = GST_BASE_SINK_CLASS(klass);

    gobject_class->dispose = gst_mem_sink_dispose;
    gobject_class->finalize = gst_mem_sink_finalize;
    gobject_class->set_property = gst_mem_sink_set_property;
    gobject_class->get_property = gst_mem_sink_get_property;

    g_object_class_install_property(gobject_class, PROP_CAPS,
        g_param_spec_boxed("caps", "Caps", "The allowed caps for the sink pad", GST_TYPE_CAPS,
            (GParamFlags)(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
    g_object_class_install_property(gobject_class, PROP_MAX_POOL_CAPACITY,
        g_param_spec_uint("max-pool-capacity", "Max Pool Capacity",
            "The maximum capacity of the buffer pool (0 == meanlessly)", 0, G_MAXUINT, DEFAULT_MAX_POOL_CAPACITY,
            (GParamFlags)(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
    g_object_class_install_property(gobject_class, PROP_WAIT_TIME,
        g_param_spec_uint("wait-time", "Wait Time",
            "The longest waiting time for single try to acquire buffer from buffer pool (0 == meanlessly)", 0,
            G_MAXUINT, DECLARED_WAIT_TIME, (GParamFlags)(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));

    gst_element_class_add_static_pad_template(element_class, &g_sinktemplate);
    gst_element_class_set_static_metadata(element_class, "MemSink", "Generic/Sink",
        "Output to memory and allow the application to get access to the memory", "Mivora");

    base_sink_class->start = gst_mem_sink_start;
    base_sink_class->stop = gst_mem_sink_stop;
    base_sink_class->preroll = gst_mem_sink_preroll;
    base_sink_class->render = gst_mem_sink_stream_render;
    base_sink_class->get_caps = gst_mem_sink_get_caps;
    base_sink_class->set_caps = gst_mem_sink_set_caps;
    base_sink_class->query = gst_mem_sink_query;
    base_sink_class->event = gst_mem_sink_event;
    base_sink_class->propose_allocation = gst_mem_sink_propose_allocation;
}

static void gst_mem_sink_init(GstMemSink *mem_sink)
{
    g_return_if_fail(mem_sink != nullptr);
    auto priv = static_cast<GstMemSinkPrivate *>(gst_mem_sink_get_instance_private(mem_sink));
    g_return_if_fail(priv != nullptr);
    mem_sink->priv = priv;
    g_mutex_init(&priv->mutex);
    priv->caps = nullptr;
    priv->started = FALSE;
    priv->callbacks = {};
    priv->user_data = nullptr;
    priv->notify = nullptr;
    priv->callbacks_running = 0;
    g_cond_init(&priv->callbacks_done);
    mem_sink->max_pool_capacity = DEFAULT_MAX_POOL_CAPACITY;
    mem_sink->wait_time = INITIAL_WAIT_TIME;
}

static void gst_mem_sink_dispose(GObject *object)
{
    g_return_if_fail(object != nullptr);
    GstMemSink *mem_sink = GST_MEM_SINK(object);
    GstMemSinkPrivate *priv = mem_sink->priv;
    if (priv != nullptr) {
        GST_OBJECT_LOCK(mem_sink);
        gst_caps_replace(&priv->caps, nullptr);
        if (priv->notify != nullptr) {
            priv->notify(priv->user_data);
        }
        priv->user_data = nullptr;
        priv->notify = nullptr;
        GST_OBJECT_UNLOCK(mem_sink);
    }
    G_OBJECT_CLASS(parent_class)->dispose(object);
}

static void gst_mem_sink_finalize(GObject *object)
{
    g_return_if_fail(object != nullptr);
    GstMemSink *mem_sink = GST_MEM_SINK(object);
    if (mem_sink->priv != nullptr) {
        g_mutex_clear(&mem_sink->priv->mutex);
        g_cond_clear(&mem_sink->priv->callbacks_done);
    }
    G_OBJECT_CLASS(parent_class)->finalize(object);
}

static void gst_mem_sink_set_caps_locked(GstMemSinkPrivate *priv, const GstCaps *caps)
{
    GstCaps *copy = caps != nullptr ? gst_caps_copy(caps) : nullptr;
    GstCaps *old = priv->caps;
    if (old != copy) {
        priv->caps = copy;
        if (old != nullptr) {
            gst_caps_unref(old);
        }
    }
}

static void gst_mem_sink_set_property(GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec)
{
    g_return_if_fail(object != nullptr && value != nullptr);
    GstMemSink *mem_sink = GST_MEM_SINK(object);
    GstMemSinkPrivate *priv = mem_sink->priv;
    g_return_if_fail(priv != nullptr);

    GST_OBJECT_LOCK(mem_sink);
    switch (prop_id) {
        case PROP_CAPS:
            gst_mem_sink_set_caps_locked(priv, gst_value_get_caps(value));
            break;
        case PROP_MAX_POOL_CAPACITY: {
            guint capacity = g_value_get_uint(value);
            if (capacity != 0) {
                mem_sink->max_pool_capacity = capacity;
                GST_DEBUG_OBJECT(mem_sink, "set max pool capacity: %u", capacity);
            }
            break;
        }
        case PROP_WAIT_TIME:
            mem_sink->wait_time = g_value_get_uint(value);
            GST_DEBUG_OBJECT(mem_sink, "set wait time: %d", mem_sink->wait_time);
            break;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
            break;
    }
    GST_OBJECT_UNLOCK(mem_sink);
}

static void gst_mem_sink_get_property(GObject *object, guint prop_id, GValue *value, GParamSpec *pspec)
{
    g_return_if_fail(object != nullptr && value != nullptr);
    GstMemSink *mem_sink = GST_MEM_SINK(object);
    GstMemSinkPrivate *priv = mem_sink->priv;
    g_return_if_fail(priv != nullptr);

    GST_OBJECT_LOCK(mem_sink);
    switch (prop_id) {
        case PROP_CAPS:
            gst_value_set_caps(value, priv->caps);
            break;
        case PROP_MAX_POOL_CAPACITY:
            g_value_set_uint(value, mem_sink->max_pool_capacity);
            break;
        case PROP_WAIT_TIME:
            g_value_set_uint(value, mem_sink->wait_time);
            break;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
            break;
    }
    GST_OBJECT_UNLOCK(mem_sink);
}

void gst_mem_sink_set_callback(GstMemSink *mem_sink, GstMemSinkCallbacks *callbacks, gpointer user_data,
    GDestroyNotify notify)
{
    CHECK_OR_RETURN(GST_IS_MEM_SINK(mem_sink), );
    CHECK_OR_RETURN(callbacks != nullptr, );
    GstMemSinkPrivate *priv = mem_sink->priv;
    CHECK_OR_RETURN(priv != nullptr, );

    GST_OBJECT_LOCK(mem_sink);
    GDestroyNotify old_notify = priv->notify;
    gpointer old_data = priv->user_data;
    priv->callbacks = *callbacks;
    priv->user_data = user_data;
    priv->notify = notify;
    if (old_notify != nullptr) {
        // The streaming thread may be inside a callback with the old data:
        // free it only once no such call is left.
        while (priv->callbacks_running > t_callbacks_running) {
            g_cond_wait(&priv->callbacks_done, GST_OBJECT_GET_LOCK(mem_sink));
        }
    }
    GST_OBJECT_UNLOCK(mem_sink);
    // The notify may touch the sink; run it without the lock.
    if (old_notify != nullptr) {
        old_notify(old_data);
    }
}

// Copies the callback record and its user data out from under the lock and
// marks a callback as running until gst_mem_sink_release_callbacks.
static void gst_mem_sink_take_callbacks(GstMemSink *mem_sink, GstMemSinkCallbacks *callbacks, gpointer *user_data)
{
    GST_OBJECT_LOCK(mem_sink);
    *callbacks = mem_sink->priv->callbacks;
    *user_data = mem_sink->priv->user_data;
    ++mem_sink->priv->callbacks_running;
    GST_OBJECT_UNLOCK(mem_sink);
    ++t_callbacks_running;
}

static void gst_mem_sink_release_callbacks(GstMemSink *mem_sink)
{
    --t_callbacks_running;
    GST_OBJECT_LOCK(mem_sink);
    --mem_sink->priv->callbacks_running;
    g_cond_broadcast(&mem_sink->priv->callbacks_done);
    GST_OBJECT_UNLOCK(mem_sink);
}

static GstFlowReturn gst_mem_sink_app_render_common(GstMemSink *mem_sink, GstBuffer *buffer, gboolean is_preroll)
{
    GstMemSinkClass *klass = GST_MEM_SINK_GET_CLASS(mem_sink);
    GstMemSinkPrivate *priv = mem_sink->priv;
    g_mutex_lock(&priv->mutex);
    if (!priv->started) {
        GST_INFO_OBJECT(mem_sink, "we are not started");
        g_mutex_unlock(&priv->mutex);
        return GST_FLOW_FLUSHING;
    }
    if (is_preroll) {
        GST_INFO_OBJECT(mem_sink, "app preroll render buffer 0x%06lX", Ident(buffer));
    } else {
        GST_INFO_OBJECT(mem_sink, "app render buffer 0x%06lX", Ident(buffer));
    }
    GstFlowReturn ret = GST_FLOW_OK;
    if (klass->do_app_render != nullptr) {
        // Held across the subclass call so that stop cannot overtake it.
        ret = klass->do_app_render(mem_sink, buffer, is_preroll);
    }
    g_mutex_unlock(&priv->mutex);
    return ret;
}

GstFlowReturn gst_mem_sink_app_render(GstMemSink *mem_sink, GstBuffer *buffer)
{
    CHECK_OR_RETURN(mem_sink != nullptr, GST_FLOW_ERROR);
    GstMemSinkPrivate *sink_priv = mem_sink->priv;
    CHECK_OR_RETURN(sink_priv != nullptr, GST_FLOW_ERROR);
    GstMemSinkClass *mem_sink_class = GST_MEM_SINK_GET_CLASS(mem_sink);
    CHECK_OR_RETURN(mem_sink_class != nullptr, GST_FLOW_ERROR);
    return gst_mem_sink_app_render_common(mem_sink, buffer, FALSE);
}

GstFlowReturn gst_mem_sink_app_preroll_render(GstMemSink *memsink, GstBuffer *buffer)
{
    CHECK_OR_RETURN(memsink != nullptr, GST_FLOW_ERROR);
    GstMemSinkPrivate *priv = memsink->priv;
    CHECK_OR_RETURN(priv != nullptr, GST_FLOW_ERROR);
    GstMemSinkClass *memsink_class = GST_MEM_SINK_GET_CLASS(memsink);
    CHECK_OR_RETURN(memsink_class != nullptr, GST_FLOW_ERROR);
    return gst_mem_sink_app_render_common(memsink, buffer, TRUE);
}

static gboolean gst_mem_sink_start(GstBaseSink *bsink)
{
    GstMemSink *mem_sink = GST_MEM_SINK(bsink);
    CHECK_OR_RETURN(mem_sink != nullptr && mem_sink->priv != nullptr, FALSE);
    g_mutex_lock(&mem_sink->priv->mutex);
    GST_INFO_OBJECT(mem_sink, "starting");
    mem_sink->priv->started = TRUE;
    g_mutex_unlock(&mem_sink->priv->mutex);
    return TRUE;
}

static gboolean gst_mem_sink_stop(GstBaseSink *bsink)
{
    GstMemSink *mem_sink = GST_MEM_SINK(bsink);
    CHECK_OR_RETURN(mem_sink != nullptr && mem_sink->priv != nullptr, FALSE);
    g_mutex_lock(&mem_sink->priv->mutex);
    GST_INFO_OBJECT(mem_sink, "stopping");
    mem_sink->priv->started = FALSE;
    g_mutex_unlock(&mem_sink->priv->mutex);
    return TRUE;
}

static gboolean gst_mem_sink_is_started(GstMemSink *mem_sink)
{
    g_mutex_lock(&mem_sink->priv->mutex);
    gboolean started = mem_sink->priv->started;
    g_mutex_unlock(&mem_sink->priv->mutex);
    return started;
}

static GstFlowReturn gst_mem_sink_preroll(GstBaseSink *bsink, GstBuffer *buffer)
{
    GstMemSink *mem_sink = GST_MEM_SINK(bsink);
    CHECK_OR_RETURN(mem_sink != nullptr && buffer != nullptr, GST_FLOW_ERROR);
    CHECK_OR_RETURN(mem_sink->priv != nullptr, GST_FLOW_ERROR);
    if (!gst_mem_sink_is_started(mem_sink)) {
        GST_INFO_OBJECT(mem_sink, "we are not started");
        return GST_FLOW_FLUSHING;
    }
    GST_INFO_OBJECT(mem_sink, "preroll buffer 0x%06lX", Ident(buffer));

    GstMemSinkCallbacks callbacks;
    gpointer user_data = nullptr;
    gst_mem_sink_take_callbacks(mem_sink, &callbacks, &user_data);
    GstFlowReturn ret = GST_FLOW_OK;
    if (callbacks.new_preroll != nullptr) {
        ret = callbacks.new_preroll(mem_sink, buffer, user_data);
    }
    gst_mem_sink_release_callbacks(mem_sink);
    return ret;
}

static GstFlowReturn gst_mem_sink_stream_render(GstBaseSink *bsink, GstBuffer *buffer)
{
    MIVO::Media::MediaTrace trace("MemSink::stream_render");
    GstMemSink *mem_sink = GST_MEM_SINK(bsink);
    CHECK_OR_RETURN(mem_sink != nullptr && buffer != nullptr, GST_FLOW_ERROR);
    GstMemSinkPrivate *mem_priv = mem_sink->priv;
    CHECK_OR_RETURN(mem_priv != nullptr, GST_FLOW_ERROR);
    GstMemSinkClass *kclass = GST_MEM_SINK_GET_CLASS(mem_sink);
    CHECK_OR_RETURN(kclass != nullptr, GST_FLOW_ERROR);

    if (!gst_mem_sink_is_started(mem_sink)) {
        GST_INFO_OBJECT(mem_sink, "we are not started");
        return GST_FLOW_FLUSHING;
    }
    GST_DEBUG_OBJECT(mem_sink, "stream render buffer 0x%06lX", Ident(buffer));

    if (kclass->do_stream_render != nullptr) {
        GstFlowReturn ret = kclass->do_stream_render(mem_sink, &buffer);
        // A render given up for a flush is no fault.
        CHECK_OR_RETURN(ret == GST_FLOW_OK || ret == GST_FLOW_FLUSHING, ret);
        if (ret != GST_FLOW_OK) {
            return ret;
        }
    }

    GstMemSinkCallbacks callbacks;
    gpointer user_data = nullptr;
    gst_mem_sink_take_callbacks(mem_sink, &callbacks, &user_data);
    GstFlowReturn ret = GST_FLOW_OK;
    if (callbacks.new_sample != nullptr) {
        ret = callbacks.new_sample(mem_sink,
            kclass->sample_ref_to_app ? gst_buffer_ref(buffer) : buffer, user_data);
    }
    gst_mem_sink_release_callbacks(mem_sink);
    return ret;
}

static gboolean gst_mem_sink_event(GstBaseSink *bsink, GstEvent *event)
{
    GstMemSink *mem_sink = GST_MEM_SINK(bsink);
    CHECK_OR_RETURN(mem_sink != nullptr && event != nullptr, FALSE);
    CHECK_OR_RETURN(mem_sink->priv != nullptr, FALSE);

    if (GST_EVENT_TYPE(event) == GST_EVENT_EOS) {
        GST_INFO_OBJECT(mem_sink, "receiving EOS");
        GstMemSinkCallbacks callbacks;
        gpointer user_data = nullptr;
        gst_mem_sink_take_callbacks(mem_sink, &callbacks, &user_data);
        if (callbacks.eos != nullptr) {
            callbacks.eos(mem_sink, user_data);
        }
        gst_mem_sink_release_callbacks(mem_sink);
    }
    return GST_BASE_SINK_CLASS(parent_class)->event(bsink, event);
}

static gboolean gst_mem_sink_query(GstBaseSink *bsink, GstQuery *query)
{
    CHECK_OR_RETURN(bsink != nullptr && query != nullptr, FALSE);
    if (GST_QUERY_TYPE(query) == GST_QUERY_SEEKING) {
        GstFormat format = GST_FORMAT_UNDEFINED;
        gst_query_parse_seeking(query, &format, nullptr, nullptr, nullptr);
        gst_query_set_seeking(query, format, FALSE, 0, -1);
        return TRUE;
    }
    return GST_BASE_SINK_CLASS(parent_class)->query(bsink, query);
}

static GstCaps *gst_mem_sink_get_caps(GstBaseSink *bsink, GstCaps *filter)
{
    GstMemSink *mem_sink = GST_MEM_SINK(bsink);
    CHECK_OR_RETURN(mem_sink != nullptr && mem_sink->priv != nullptr, nullptr);

    GstCaps *result = nullptr;
    GST_OBJECT_LOCK(mem_sink);
    GstCaps *caps = mem_sink->priv->caps;
    if (caps != nullptr) {
        if (filter != nullptr) {
            result = gst_caps_intersect_full(filter, caps, GST_CAPS_INTERSECT_FIRST);
        } else {
            result = gst_caps_ref(caps);
        }
    }
    GST_OBJECT_UNLOCK(mem_sink);
    return result;
}

static gboolean gst_mem_sink_set_caps(GstBaseSink *bsink, GstCaps *caps)
{
    GstMemSink *mem_sink = GST_MEM_SINK(bsink);
    CHECK_OR_RETURN(mem_sink != nullptr && mem_sink->priv != nullptr, FALSE);

    GST_OBJECT_LOCK(mem_sink);
    GstCaps *stored = mem_sink->priv->caps;
    if (caps == nullptr || stored == nullptr) {
        GST_OBJECT_UNLOCK(mem_sink);
        return FALSE;
    }
    GstCaps *intersection = gst_caps_intersect(stored, caps);
    gst_caps_unref(intersection);
    GST_OBJECT_UNLOCK(mem_sink);
    GST_INFO_OBJECT(mem_sink, "received caps");
    return TRUE;
}

static gboolean gst_mem_sink_propose_allocation(GstBaseSink *bsink, GstQuery *query)
{
    GstMemSink *mem_sink = GST_MEM_SINK(bsink);
    CHECK_OR_RETURN(mem_sink != nullptr && query != nullptr, FALSE);
    GstMemSinkClass *mem_sink_class = GST_MEM_SINK_GET_CLASS(mem_sink);
    CHECK_OR_RETURN(mem_sink_class != nullptr, FALSE);
    if (mem_sink_class->do_propose_allocation != nullptr) {
        return mem_sink_class->do_propose_allocation(mem_sink, query);
    }
    return FALSE;
}
