#include "gst_mem_src.h"

namespace {
constexpr guint INITIAL_BUFFER_SIZE = 41920;
constexpr guint INITIAL_BUFFER_NUM = 8;
}  // namespace

#define CHECK_OR_RETURN(cond, ret)                                        \
    do {                                                                  \
        if (!(cond)) {                                                    \
            g_critical("%s: assertion '%s' failed", G_STRFUNC, #cond);    \
            return ret;                                                   \
        }                                                                 \
    } while (0)

struct _GstMemSrcPrivate {
    BufferAvailable buffer_available;
    gboolean emit_signals;
    gpointer user_data;
    GDestroyNotify notify;
};

enum {
    PROP_0,
    PROP_CAPS,
    PROP_EMIT_SIGNALS,
    PROP_BUFFER_NUM,
    PROP_BUFFER_SIZE,
};

enum {
    SIGNAL_BUFFER_AVAILABLE,
    SIGNAL_PULL_BUFFER,
    SIGNAL_PUSH_BUFFER,
    LAST_SIGNAL,
};

static guint g_mem_src_signals[LAST_SIGNAL] = {0};

GST_DEBUG_CATEGORY_STATIC(gst_mem_src_debug_category);
#define GST_CAT_DEFAULT gst_mem_src_debug_category

#define gst_mem_src_parent_class parent_class
G_DEFINE_ABSTRACT_TYPE_WITH_CODE(GstMemSrc, gst_mem_src, GST_TYPE_BASE_SRC,
    G_ADD_PRIVATE(GstMemSrc);
    GST_DEBUG_CATEGORY_INIT(gst_mem_src_debug_category, "memsrc", 0, "mem src base class"))

static void gst_mem_src_dispose(GObject *object);
static void gst_mem_src_set_property(GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec);
static void gst_mem_src_get_property(GObject *object, guint prop_id, GValue *value, GParamSpec *pspec);
static gboolean gst_mem_src_is_seekable(GstBaseSrc *basesrc);
static gboolean gst_mem_src_query(GstBaseSrc *src, GstQuery *query);
static gboolean gst_mem_src_negotiate(GstBaseSrc *basesrc);

static void gst_mem_src_class_init(GstMemSrcClass *klass)
{
    g_return_if_fail(klass != nullptr);
    GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
    GstBaseSrcClass *base_src_class = GST_BASE_SRC_CLASS(klass);

    gobject_class->dispose = gst_mem_src_dispose;
    gobject_class->set_property = gst_mem_src_set_property;
    gobject_class->get_property = gst_mem_src_get_property;

    g_object_class_install_property(gobject_class, PROP_CAPS,
        g_param_spec_boxed("caps", "Caps", "The allowed caps for the src pad", GST_TYPE_CAPS,
            (GParamFlags)(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
    g_object_class_install_property(gobject_class, PROP_EMIT_SIGNALS,
        g_param_spec_boolean("emit-signals", "Emit signals", "Emit new-preroll and new-sample signals", FALSE,
            (GParamFlags)(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
    g_object_class_install_property(gobject_class, PROP_BUFFER_NUM,
        g_param_spec_uint("buffer-num", "buffer num", "buffer num", 0, G_MAXINT32, 0,
            (GParamFlags)(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
    g_object_class_install_property(gobject_class, PROP_BUFFER_SIZE,
        g_param_spec_uint("buffer-size", "buffer size", "buffer size", 0, G_MAXINT32, 0,
            (GParamFlags)(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));

    g_mem_src_signals[SIGNAL_BUFFER_AVAILABLE] = g_signal_new("buffer-available", G_TYPE_FROM_CLASS(klass),
        G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr, GST_TYPE_FLOW_RETURN, 0, G_TYPE_NONE);
    g_mem_src_signals[SIGNAL_PULL_BUFFER] = g_signal_new("pull-buffer", G_TYPE_FROM_CLASS(klass),
        (GSignalFlags)(G_SIGNAL_RUN_LAST | G_SIGNAL_ACTION), G_STRUCT_OFFSET(GstMemSrcClass, pull_buffer),
        nullptr, nullptr, nullptr, GST_TYPE_BUFFER, 0, G_TYPE_NONE);
    g_mem_src_signals[SIGNAL_PUSH_BUFFER] = g_signal_new("push-buffer", G_TYPE_FROM_CLASS(klass),
        (GSignalFlags)(G_SIGNAL_RUN_LAST | G_SIGNAL_ACTION), G_STRUCT_OFFSET(GstMemSrcClass, push_buffer),
        nullptr, nullptr, nullptr, GST_TYPE_FLOW_RETURN, 1, GST_TYPE_BUFFER | G_SIGNAL_TYPE_STATIC_SCOPE);

    base_src_class->is_seekable = gst_mem_src_is_seekable;
    base_src_class->query = gst_mem_src_query;
    base_src_class->negotiate = gst_mem_src_negotiate;
}

static void gst_mem_src_init(GstMemSrc *memsrc)
{
    g_return_if_fail(memsrc != nullptr);
    gst_base_src_set_format(GST_BASE_SRC(memsrc), GST_FORMAT_TIME);
    gst_base_src_set_live(GST_BASE_SRC(memsrc), TRUE);
    memsrc->caps = nullptr;
    memsrc->buffer_size = INITIAL_BUFFER_SIZE;
    memsrc->buffer_num = INITIAL_BUFFER_NUM;
    auto priv = static_cast<GstMemSrcPrivate *>(gst_mem_src_get_instance_private(memsrc));
    g_return_if_fail(priv != nullptr);
    memsrc->priv = priv;
    priv->buffer_available = nullptr;
    priv->emit_signals = FALSE;
    priv->user_data = nullptr;
    priv->notify = nullptr;
}

static void gst_mem_src_dispose(GObject *object)
{
    g_return_if_fail(object != nullptr);
    GstMemSrc *memsrc = GST_MEM_SRC(object);
    GST_OBJECT_LOCK(memsrc);
    gst_caps_replace(&memsrc->caps, nullptr);
    GstMemSrcPrivate *priv = memsrc->priv;
    if (priv != nullptr) {
        if (priv->notify != nullptr) {
            priv->notify(priv->user_data);
        }
        priv->user_data = nullptr;
        priv->notify = nullptr;
        priv->buffer_available = nullptr;
    }
    GST_OBJECT_UNLOCK(memsrc);
    G_OBJECT_CLASS(parent_class)->dispose(object);
}

static void gst_mem_src_set_property(GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec)
{
    (void)pspec;
    g_return_if_fail(object != nullptr && value != nullptr);
    GstMemSrc *memsrc = GST_MEM_SRC(object);

    GST_OBJECT_LOCK(memsrc);
    switch (prop_id) {
        case PROP_CAPS: {
            const GstCaps *caps = gst_value_get_caps(value);
            GstCaps *copy = caps != nullptr ? gst_caps_copy(caps) : nullptr;
            GstCaps *old = memsrc->caps;
            memsrc->caps = copy;
            if (old != nullptr) {
                gst_caps_unref(old);
            }
            break;
        }
        case PROP_EMIT_SIGNALS:
            if (memsrc->priv == nullptr) {
                GST_OBJECT_UNLOCK(memsrc);
                g_critical("%s: assertion '%s' failed", G_STRFUNC, "memsrc != nullptr && memsrc->priv != nullptr");
                return;
            }
            memsrc->priv->emit_signals = g_value_get_boolean(value);
            break;
        case PROP_BUFFER_NUM:
            memsrc->buffer_num = g_value_get_uint(value);
            break;
        case PROP_BUFFER_SIZE:
            memsrc->buffer_size = g_value_get_uint(value);
            break;
        default:
            break;
    }
    GST_OBJECT_UNLOCK(memsrc);
}

static void gst_mem_src_get_property(GObject *object, guint prop_id, GValue *value, GParamSpec *pspec)
{
    g_return_if_fail(object != nullptr && value != nullptr);
    GstMemSrc *memsrc = GST_MEM_SRC(object);

    GST_OBJECT_LOCK(memsrc);
    switch (prop_id) {
        case PROP_CAPS:
            gst_value_set_caps(value, memsrc->caps);
            break;
        case PROP_EMIT_SIGNALS:
            g_value_set_boolean(value, memsrc->priv != nullptr && memsrc->priv->emit_signals);
            break;
        case PROP_BUFFER_NUM:
            g_value_set_uint(value, memsrc->buffer_num);
            GST_DEBUG_OBJECT(memsrc, "set buffer num: %u", memsrc->buffer_num);
            break;
        case PROP_BUFFER_SIZE:
            g_value_set_uint(value, memsrc->buffer_size);
            GST_DEBUG_OBJECT(memsrc, "set buffer size: %u", memsrc->buffer_size);
            break;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
            break;
    }
    GST_OBJECT_UNLOCK(memsrc);
}

void gst_mem_src_set_callback(GstMemSrc *memsrc, BufferAvailable callback, gpointer user_data, GDestroyNotify notify)
{
    CHECK_OR_RETURN(memsrc != nullptr && memsrc->priv != nullptr, );
    GST_OBJECT_LOCK(memsrc);
    memsrc->priv->buffer_available = callback;
    memsrc->priv->user_data = user_data;
    memsrc->priv->notify = notify;
    GST_OBJECT_UNLOCK(memsrc);
}

GstFlowReturn gst_mem_src_buffer_available(GstMemSrc *memsrc)
{
    CHECK_OR_RETURN(memsrc != nullptr && memsrc->priv != nullptr, GST_FLOW_ERROR);
    GST_DEBUG_OBJECT(memsrc, "Buffer available");

    GST_OBJECT_LOCK(memsrc);
    BufferAvailable callback = memsrc->priv->buffer_available;
    gpointer user_data = memsrc->priv->user_data;
    gboolean emit = memsrc->priv->emit_signals;
    GST_OBJECT_UNLOCK(memsrc);

    if (callback != nullptr) {
        return callback(memsrc, user_data);
    }
    GstFlowReturn ret = GST_FLOW_OK;
    if (emit) {
        g_signal_emit(memsrc, g_mem_src_signals[SIGNAL_BUFFER_AVAILABLE], 0, &ret);
    }
    return ret;
}

GstBuffer *gst_mem_src_pull_buffer(GstMemSrc *memsrc)
{
    CHECK_OR_RETURN(memsrc != nullptr, nullptr);
    GstMemSrcClass *memclass = GST_MEM_SRC_GET_CLASS(memsrc);
    CHECK_OR_RETURN(memclass != nullptr, nullptr);
    GST_DEBUG_OBJECT(memsrc, "Pull buffer");
    if (memclass->pull_buffer == nullptr) {
        GST_ERROR_OBJECT(memsrc, "there is no pull buffer function");
        return nullptr;
    }
    return memclass->pull_buffer(memsrc);
}

GstFlowReturn gst_mem_src_push_buffer(GstMemSrc *memsrc, GstBuffer *buffer)
{
    CHECK_OR_RETURN(memsrc != nullptr, GST_FLOW_ERROR);
    GstMemSrcClass *memclass = GST_MEM_SRC_GET_CLASS(memsrc);
    CHECK_OR_RETURN(memclass != nullptr, GST_FLOW_ERROR);
    GST_DEBUG_OBJECT(memsrc, "Push buffer");
    if (memclass->push_buffer == nullptr) {
        GST_ERROR_OBJECT(memsrc, "there is no push buffer function");
        // The reference was handed over; nobody else will release it.
        if (buffer != nullptr) {
            gst_buffer_unref(buffer);
        }
        return GST_FLOW_ERROR;
    }
    return memclass->push_buffer(memsrc, buffer);
}

static gboolean gst_mem_src_is_seekable(GstBaseSrc *basesrc)
{
    (void)basesrc;
    return FALSE;
}

static gboolean gst_mem_src_query(GstBaseSrc *src, GstQuery *query)
{
    CHECK_OR_RETURN(src != nullptr, FALSE);
    CHECK_OR_RETURN(query != nullptr, FALSE);
    if (GST_QUERY_TYPE(query) == GST_QUERY_SCHEDULING) {
        gst_query_set_scheduling(query, GST_SCHEDULING_FLAG_SEQUENTIAL, 1, -1, 0);
        gst_query_add_scheduling_mode(query, GST_PAD_MODE_PUSH);
        return TRUE;
    }
    CHECK_OR_RETURN(GST_BASE_SRC_CLASS(parent_class) != nullptr, FALSE);
    return GST_BASE_SRC_CLASS(parent_class)->query(src, query);
}

static gboolean gst_mem_src_negotiate(GstBaseSrc *basesrc)
{
    CHECK_OR_RETURN(basesrc != nullptr, FALSE);
    GstMemSrc *memsrc = GST_MEM_SRC(basesrc);
    GST_OBJECT_LOCK(memsrc);
    GstCaps *caps = memsrc->caps != nullptr ? gst_caps_ref(memsrc->caps) : nullptr;
    GST_OBJECT_UNLOCK(memsrc);
    if (caps == nullptr) {
        GST_ERROR_OBJECT(memsrc, "no caps set, cannot negotiate");
        return FALSE;
    }
    gboolean ret = gst_base_src_set_caps(basesrc, caps);
    gst_caps_unref(caps);
    return ret;
}
