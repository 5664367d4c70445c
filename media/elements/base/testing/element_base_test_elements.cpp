/*
 * Implements a memory sink that logs its class calls and a memory source fed from a buffer pool,
 * and registers both with GStreamer. In the source, start activates the pool and announces its
 * buffers; the application pulls a free buffer, fills it and pushes it to a queue, from which
 * create passes it downstream. When the last reference is dropped, the pool's release hook
 * announces the buffer again. One mutex guards the source's pool pointer, queue and flushing flag,
 * while the pool guards its back pointer with its own, and stop must cut that link before it
 * drains the queue.
 */
#include "element_base_test_elements.h"

#include <gst/video/video.h>

#include <new>

namespace {
std::once_flag g_register_once;

// Appends under the sink's own mutex, so the log may be written on one thread while
// gst_test_mem_sink_calls copies it on another.
void Record(GstTestMemSink *sink, TestMemSinkCall call)
{
    std::lock_guard<std::mutex> guard(*sink->lock);
    sink->calls->push_back(call);
}
}  // namespace

// ---- testmemsink ----

enum {
    SINK_PROP_0,
    SINK_PROP_REPLACE_BUFFER,
};

G_DEFINE_TYPE(GstTestMemSink, gst_test_mem_sink, GST_TYPE_MEM_SINK)

static gboolean gst_test_mem_sink_propose_allocation(GstMemSink *memsink, GstQuery *query)
{
    (void)query;
    // No buffer exists at this point, so the entry carries no timestamp. The query is left
    // unchanged.
    Record(GST_TEST_MEM_SINK(memsink), {TestMemSinkCall::PROPOSE_ALLOCATION, GST_CLOCK_TIME_NONE, FALSE});
    return TRUE;
}

static GstFlowReturn gst_test_mem_sink_stream_render(GstMemSink *memsink, GstBuffer **buffer)
{
    GstTestMemSink *sink = GST_TEST_MEM_SINK(memsink);
    // Logged before any swap, so the entry shows the timestamp of the buffer that arrived, not
    // that of the replacement.
    Record(sink, {TestMemSinkCall::STREAM_RENDER, GST_BUFFER_PTS(*buffer), FALSE});
    GST_OBJECT_LOCK(sink);
    gboolean replace = sink->replace_buffer;
    GST_OBJECT_UNLOCK(sink);
    if (replace) {
        // Created on first use and reused for later renders. It has no memory and no timestamp, so
        // tests recognise it by its offset. It is handed out without an extra reference; the
        // sink's own reference keeps it alive until finalize.
        if (sink->replacement == nullptr) {
            sink->replacement = gst_buffer_new();
            GST_BUFFER_OFFSET(sink->replacement) = kTestMemSinkReplacementOffset;
        }
        *buffer = sink->replacement;
    }
    return GST_FLOW_OK;
}

static GstFlowReturn gst_test_mem_sink_app_render(GstMemSink *memsink, GstBuffer *buffer, gboolean is_preroll)
{
    // The buffer may be null here, which is logged as GST_CLOCK_TIME_NONE.
    Record(GST_TEST_MEM_SINK(memsink),
        {TestMemSinkCall::APP_RENDER, buffer != nullptr ? GST_BUFFER_PTS(buffer) : GST_CLOCK_TIME_NONE, is_preroll});
    return GST_FLOW_OK;
}

static void gst_test_mem_sink_set_property(GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec)
{
    GstTestMemSink *sink = GST_TEST_MEM_SINK(object);
    if (prop_id == SINK_PROP_REPLACE_BUFFER) {
        GST_OBJECT_LOCK(sink);
        sink->replace_buffer = g_value_get_boolean(value);
        GST_OBJECT_UNLOCK(sink);
        return;
    }
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
}

static void gst_test_mem_sink_finalize(GObject *object)
{
    GstTestMemSink *sink = GST_TEST_MEM_SINK(object);
    if (sink->replacement != nullptr) {
        gst_buffer_unref(sink->replacement);
    }
    delete sink->calls;
    delete sink->lock;
    // Chaining up comes last, because the parent's finalize ends the object's life and the fields
    // above must be released first.
    G_OBJECT_CLASS(gst_test_mem_sink_parent_class)->finalize(object);
}

static void gst_test_mem_sink_class_init(GstTestMemSinkClass *klass)
{
    GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
    GstMemSinkClass *mem_sink_class = GST_MEM_SINK_CLASS(klass);
    gobject_class->set_property = gst_test_mem_sink_set_property;
    gobject_class->finalize = gst_test_mem_sink_finalize;
    g_object_class_install_property(gobject_class, SINK_PROP_REPLACE_BUFFER,
        g_param_spec_boolean("replace-buffer", "Replace buffer", "Hand the application a replacement buffer",
            FALSE, (GParamFlags)(G_PARAM_WRITABLE | G_PARAM_STATIC_STRINGS)));
    gst_element_class_set_static_metadata(GST_ELEMENT_CLASS(klass), "Test memory sink", "Sink/Test",
        "Memory sink recording its class calls", "Mivora");
    mem_sink_class->do_propose_allocation = gst_test_mem_sink_propose_allocation;
    mem_sink_class->do_stream_render = gst_test_mem_sink_stream_render;
    mem_sink_class->do_app_render = gst_test_mem_sink_app_render;
}

// GObject allocates instances as zeroed memory and runs no C++ constructors, so the mutex and
// vector are created on the heap here and deleted in finalize.
static void gst_test_mem_sink_init(GstTestMemSink *sink)
{
    sink->lock = new std::mutex();
    sink->calls = new std::vector<TestMemSinkCall>();
    sink->replace_buffer = FALSE;
    sink->replacement = nullptr;
}

std::vector<TestMemSinkCall> gst_test_mem_sink_calls(GstTestMemSink *sink)
{
    // The returned copy is complete before the guard unlocks, so callers can inspect it while the
    // sink keeps recording.
    std::lock_guard<std::mutex> guard(*sink->lock);
    return *sink->calls;
}

// ---- the source's pool: announces every buffer that comes back ----

struct GstTestMemSrcPool {
    // Must stay the first member, since the code casts between GstBufferPool and this struct.
    GstBufferPool parent;
    GMutex lock;
    GstMemSrc *src;  // cleared before the source stops
};

struct GstTestMemSrcPoolClass {
    GstBufferPoolClass parent_class;
};

G_DEFINE_TYPE(GstTestMemSrcPool, gst_test_mem_src_pool, GST_TYPE_BUFFER_POOL)

static void gst_test_mem_src_pool_release_buffer(GstBufferPool *pool, GstBuffer *buffer)
{
    // Chains up first so the buffer is back in the pool before it is announced; otherwise a pull
    // prompted by the announcement, which does not wait, could find the pool empty.
    GST_BUFFER_POOL_CLASS(gst_test_mem_src_pool_parent_class)->release_buffer(pool, buffer);
    auto self = reinterpret_cast<GstTestMemSrcPool *>(pool);
    // Held during the announcement, so detach cannot return while one is running. GMutex is not
    // recursive: code reached from the announcement must not release a buffer of this pool on the
    // same thread.
    g_mutex_lock(&self->lock);
    if (self->src != nullptr) {
        (void)gst_mem_src_buffer_available(self->src);
    }
    g_mutex_unlock(&self->lock);
}

static void gst_test_mem_src_pool_finalize(GObject *object)
{
    g_mutex_clear(&reinterpret_cast<GstTestMemSrcPool *>(object)->lock);
    G_OBJECT_CLASS(gst_test_mem_src_pool_parent_class)->finalize(object);
}

static void gst_test_mem_src_pool_class_init(GstTestMemSrcPoolClass *klass)
{
    G_OBJECT_CLASS(klass)->finalize = gst_test_mem_src_pool_finalize;
    GST_BUFFER_POOL_CLASS(klass)->release_buffer = gst_test_mem_src_pool_release_buffer;
}

static void gst_test_mem_src_pool_init(GstTestMemSrcPool *pool)
{
    g_mutex_init(&pool->lock);
    pool->src = nullptr;
}

// Once this returns, buffers that come back late still enter the pool but no longer touch the
// source.
static void gst_test_mem_src_pool_detach(GstBufferPool *pool)
{
    auto self = reinterpret_cast<GstTestMemSrcPool *>(pool);
    g_mutex_lock(&self->lock);
    self->src = nullptr;
    g_mutex_unlock(&self->lock);
}

// ---- testmemsrc ----

static GstStaticPadTemplate g_src_template = GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS_ANY);

G_DEFINE_TYPE(GstTestMemSrc, gst_test_mem_src, GST_TYPE_MEM_SRC)

static GstBufferPool *gst_test_mem_src_create_pool(GstMemSrc *memsrc)
{
    (void)memsrc;
    auto pool = static_cast<GstTestMemSrcPool *>(g_object_new(gst_test_mem_src_pool_get_type(), nullptr));
    // A new GstObject has a floating reference; sinking it gives the caller a real one, which
    // start stores and stop drops.
    gst_object_ref_sink(pool);
    return GST_BUFFER_POOL(pool);
}

static gboolean gst_test_mem_src_start(GstBaseSrc *basesrc)
{
    GstTestMemSrc *src = GST_TEST_MEM_SRC(basesrc);
    GstMemSrc *memsrc = GST_MEM_SRC(basesrc);
    // Copies the settings under the object lock and takes a reference on the caps, so a property
    // change during start cannot free them.
    GST_OBJECT_LOCK(src);
    GstCaps *caps = memsrc->caps != nullptr ? gst_caps_ref(memsrc->caps) : nullptr;
    guint size = memsrc->buffer_size;
    guint count = memsrc->buffer_num;
    GST_OBJECT_UNLOCK(src);
    GstVideoInfo info;
    // Caps that describe raw video override the configured size: NV21 at 320x240 gives 115200
    // bytes. With other caps or none, buffer_size stands.
    if (caps != nullptr && gst_video_info_from_caps(&info, caps)) {
        size = static_cast<guint>(GST_VIDEO_INFO_SIZE(&info));
    }

    // Goes through the class, so a subclass may override it, but the cast below requires the
    // result to be a GstTestMemSrcPool.
    GstBufferPool *pool = GST_MEM_SRC_GET_CLASS(memsrc)->create_pool(memsrc);
    GstStructure *config = gst_buffer_pool_get_config(pool);
    // Equal minimum and maximum fix the pool at count buffers. A count of 0 means no upper limit
    // to GStreamer, and the loop below then announces nothing.
    gst_buffer_pool_config_set_params(config, caps, size, count, count);
    gboolean ok = gst_buffer_pool_set_config(pool, config) && gst_buffer_pool_set_active(pool, TRUE);
    if (caps != nullptr) {
        gst_caps_unref(caps);
    }
    if (!ok) {
        gst_object_unref(pool);
        return FALSE;
    }
    // Set only after activation, because preallocated buffers pass through the release hook too.
    // With the link already in place they would be announced there, before src->pool is set, and
    // again in the loop below.
    reinterpret_cast<GstTestMemSrcPool *>(pool)->src = memsrc;
    g_mutex_lock(&src->lock);
    src->pool = pool;
    src->flushing = FALSE;
    g_mutex_unlock(&src->lock);
    // Announces only after src->pool is set, since pull_buffer returns null without it. A count of
    // 4 gives four announcements for four free buffers.
    for (guint i = 0; i < count; ++i) {
        (void)gst_mem_src_buffer_available(memsrc);
    }
    return TRUE;
}

static gboolean gst_test_mem_src_stop(GstBaseSrc *basesrc)
{
    GstTestMemSrc *src = GST_TEST_MEM_SRC(basesrc);
    g_mutex_lock(&src->lock);
    GstBufferPool *pool = src->pool;
    // From here on pull_buffer returns null and push_buffer refuses buffers, so nothing new enters
    // the queue while it is drained.
    src->pool = nullptr;
    src->flushing = TRUE;
    g_cond_broadcast(&src->cond);
    g_mutex_unlock(&src->lock);
    if (pool != nullptr) {
        // Must precede the drain: each queued buffer returns to the pool when unreferenced and
        // would otherwise be announced to a stopping source.
        gst_test_mem_src_pool_detach(pool);
    }
    GstBuffer *buffer = nullptr;
    g_mutex_lock(&src->lock);
    while ((buffer = static_cast<GstBuffer *>(g_queue_pop_head(src->filled))) != nullptr) {
        // Unlocks around the unref so that the pool's release code does not run under the source's
        // lock.
        g_mutex_unlock(&src->lock);
        gst_buffer_unref(buffer);
        g_mutex_lock(&src->lock);
    }
    g_mutex_unlock(&src->lock);
    if (pool != nullptr) {
        (void)gst_buffer_pool_set_active(pool, FALSE);
        // Buffers still held downstream keep the pool alive past this unref, which is another
        // reason the back pointer had to be cleared.
        gst_object_unref(pool);
    }
    return TRUE;
}

static gboolean gst_test_mem_src_unlock(GstBaseSrc *basesrc)
{
    GstTestMemSrc *src = GST_TEST_MEM_SRC(basesrc);
    g_mutex_lock(&src->lock);
    // Stays set until unlock_stop or the next start, so a create call that arrives after the
    // wake-up also returns at once.
    src->flushing = TRUE;
    g_cond_broadcast(&src->cond);
    g_mutex_unlock(&src->lock);
    return TRUE;
}

static gboolean gst_test_mem_src_unlock_stop(GstBaseSrc *basesrc)
{
    GstTestMemSrc *src = GST_TEST_MEM_SRC(basesrc);
    g_mutex_lock(&src->lock);
    src->flushing = FALSE;
    g_mutex_unlock(&src->lock);
    return TRUE;
}

static GstFlowReturn gst_test_mem_src_create(GstBaseSrc *basesrc, guint64 offset, guint size, GstBuffer **buffer)
{
    (void)offset;
    (void)size;
    GstTestMemSrc *src = GST_TEST_MEM_SRC(basesrc);
    g_mutex_lock(&src->lock);
    // Rechecks after each wake-up, since a condition wait can return without a signal.
    while (g_queue_is_empty(src->filled) && !src->flushing) {
        g_cond_wait(&src->cond, &src->lock);
    }
    // Flushing wins over queued buffers: they stay in the queue until unlock_stop lets create
    // continue or stop drops them.
    if (src->flushing) {
        g_mutex_unlock(&src->lock);
        return GST_FLOW_FLUSHING;
    }
    *buffer = static_cast<GstBuffer *>(g_queue_pop_head(src->filled));
    g_mutex_unlock(&src->lock);
    return GST_FLOW_OK;
}

static GstBuffer *gst_test_mem_src_pull_buffer(GstMemSrc *memsrc)
{
    GstTestMemSrc *src = GST_TEST_MEM_SRC(memsrc);
    g_mutex_lock(&src->lock);
    // Takes its own reference so the pool survives a concurrent stop while a buffer is acquired
    // outside the lock.
    GstBufferPool *pool = src->pool != nullptr ? GST_BUFFER_POOL(gst_object_ref(src->pool)) : nullptr;
    g_mutex_unlock(&src->lock);
    if (pool == nullptr) {
        return nullptr;
    }
    GstBuffer *buffer = nullptr;
    // DONTWAIT makes an exhausted pool fail instead of blocking; the caller gets null and can
    // retry after the next announcement.
    GstBufferPoolAcquireParams params = {GST_FORMAT_DEFAULT, 0, 0, GST_BUFFER_POOL_ACQUIRE_FLAG_DONTWAIT, {}};
    if (gst_buffer_pool_acquire_buffer(pool, &buffer, &params) != GST_FLOW_OK) {
        buffer = nullptr;
    }
    gst_object_unref(pool);
    return buffer;
}

// Takes over the caller's reference on a non-null buffer, whether it is queued or refused.
static GstFlowReturn gst_test_mem_src_push_buffer(GstMemSrc *memsrc, GstBuffer *buffer)
{
    if (buffer == nullptr) {
        return GST_FLOW_ERROR;
    }
    GstTestMemSrc *src = GST_TEST_MEM_SRC(memsrc);
    g_mutex_lock(&src->lock);
    // Tests the pool rather than the flushing flag, so a buffer pushed between unlock and
    // unlock_stop is still queued.
    if (src->pool == nullptr) {
        g_mutex_unlock(&src->lock);
        gst_buffer_unref(buffer);
        return GST_FLOW_FLUSHING;
    }
    g_queue_push_tail(src->filled, buffer);
    // One signal is enough because create, the only waiter, runs on the single streaming thread.
    g_cond_signal(&src->cond);
    g_mutex_unlock(&src->lock);
    return GST_FLOW_OK;
}

static void gst_test_mem_src_finalize(GObject *object)
{
    GstTestMemSrc *src = GST_TEST_MEM_SRC(object);
    g_queue_free_full(src->filled, reinterpret_cast<GDestroyNotify>(gst_buffer_unref));
    g_mutex_clear(&src->lock);
    g_cond_clear(&src->cond);
    G_OBJECT_CLASS(gst_test_mem_src_parent_class)->finalize(object);
}

static void gst_test_mem_src_class_init(GstTestMemSrcClass *klass)
{
    GstBaseSrcClass *base_src_class = GST_BASE_SRC_CLASS(klass);
    GstMemSrcClass *mem_src_class = GST_MEM_SRC_CLASS(klass);
    G_OBJECT_CLASS(klass)->finalize = gst_test_mem_src_finalize;
    gst_element_class_add_static_pad_template(GST_ELEMENT_CLASS(klass), &g_src_template);
    gst_element_class_set_static_metadata(GST_ELEMENT_CLASS(klass), "Test memory source", "Source/Test",
        "Memory source over a small buffer pool", "Mivora");
    base_src_class->start = gst_test_mem_src_start;
    base_src_class->stop = gst_test_mem_src_stop;
    base_src_class->unlock = gst_test_mem_src_unlock;
    base_src_class->unlock_stop = gst_test_mem_src_unlock_stop;
    base_src_class->create = gst_test_mem_src_create;
    mem_src_class->pull_buffer = gst_test_mem_src_pull_buffer;
    mem_src_class->push_buffer = gst_test_mem_src_push_buffer;
    mem_src_class->create_pool = gst_test_mem_src_create_pool;
}

static void gst_test_mem_src_init(GstTestMemSrc *src)
{
    src->pool = nullptr;
    g_mutex_init(&src->lock);
    g_cond_init(&src->cond);
    // The queue lives from here to finalize, so repeated start and stop cycles reuse it; stop
    // empties it but does not free it.
    src->filled = g_queue_new();
    src->flushing = FALSE;
}

// ---- registration ----

gboolean element_base_test_plugin_init(GstPlugin *plugin)
{
    // Stops at the first failure and reports it. Rank NONE keeps automatic element selection from
    // picking these elements, so pipelines must name them.
    return gst_element_register(plugin, "testmemsink", GST_RANK_NONE, GST_TYPE_TEST_MEM_SINK) &&
        gst_element_register(plugin, "testmemsrc", GST_RANK_NONE, GST_TYPE_TEST_MEM_SRC);
}

// May be called by each test: later calls do nothing, and concurrent ones wait for the first to
// finish. GStreamer must be initialised beforehand.
void RegisterElementBaseTestElements()
{
    std::call_once(g_register_once, [] {
        (void)gst_plugin_register_static(GST_VERSION_MAJOR, GST_VERSION_MINOR, "elementbasetest",
            "Test subclasses of the element bases", element_base_test_plugin_init, "1.0", "LGPL", "mivo", "mivo",
            "https://mivo.invalid");
    });
}
