/*
 * Runs two threads that meet in one private struct. The task thread acquires an empty buffer from
 * the pool, parks it in a one-place slot and announces it; a pull empties the slot, which lets the
 * task acquire the next. Pushed buffers join a queue that the base source's streaming thread
 * drains through create. The pool comes from negotiation, so the task idles until
 * decide_allocation has run. Stopping, ending the stream and finishing a flush share one order:
 * wake the waiting task, take its stream lock to know it has let go, then go on.
 */
#include "gst_shmem_src.h"

#include <gst/base/gstqueuearray.h>
#include <gst/video/video.h>

#include <memory>
#include <new>

#include "avsharedmemory.h"
#include "gst_shmem_allocator.h"
#include "gst_shmem_pool.h"

GST_DEBUG_CATEGORY_STATIC(gst_shmem_src_debug_category);
#define GST_CAT_DEFAULT gst_shmem_src_debug_category

namespace {
// Used when neither the element's own buffer_num nor downstream's proposal gives a count.
// GStreamer reads a maximum of 0 as no limit, and this source wants a bounded pool.
constexpr guint kDefaultBufferNum = 8;
// A starting size, not a limit: GstQueueArray grows when it is full, so a push does not wait or
// fail when sixteen buffers are already queued.
constexpr guint kQueueCapacity = 16;
}

// pool_lock guards pool, available_buffer and task_start; queue_lock guards queue, flushing, eos
// and unlock. The two are never held together. The task holds shmem_lock while it takes pool_lock,
// so taking shmem_lock with pool_lock held would deadlock.
struct _GstShmemSrcPrivate {
    GRecMutex shmem_lock;  // the task's stream lock
    GstTask *task = nullptr;
    gboolean task_start = FALSE;  // running
    // Owned reference, null until the first allocation decision. A stop to READY only deactivates
    // it; the next change to PLAYING activates it again.
    GstBufferPool *pool = nullptr;
    GMutex pool_lock;
    GCond pool_cond;
    // The slot between the task and pull_buffer. It owns one reference, and the task acquires
    // nothing more while it is filled.
    GstBuffer *available_buffer = nullptr;
    // True from flush start to flush stop. While it is set, create returns FLUSHING even if
    // buffers are queued.
    gboolean flushing = FALSE;
    GMutex queue_lock;
    GCond queue_cond;
    // Filled buffers in push order; each entry owns one reference.
    GstQueueArray *queue = nullptr;
    GstAllocator *allocator = nullptr;
    GstAllocationParams allocParams;
    // Given to both the allocator and the buffer pool, so the two work on the same shared memory.
    std::shared_ptr<MIVO::Media::AVSharedMemoryPool> av_shmem_pool;
    gboolean eos = FALSE;
    // Makes create return at once, leaving the queue as it is. Set by unlock and by flush stop,
    // and it stays set until unlock_stop.
    gboolean unlock = FALSE;
    // Carries the fact that the element was PLAYING from flush start to flush stop, because the
    // task may have paused itself in between.
    gboolean need_restart = FALSE;
};

static GstStaticPadTemplate gst_src_template =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);

#define gst_shmem_src_parent_class parent_class
G_DEFINE_TYPE_WITH_CODE(GstShmemSrc, gst_shmem_src, GST_TYPE_MEM_SRC, G_ADD_PRIVATE(GstShmemSrc));

static void gst_shmem_src_dispose(GObject *object);
static void gst_shmem_src_finalize(GObject *object);
static GstStateChangeReturn gst_shmem_src_change_state(GstElement *element, GstStateChange transition);
static gboolean gst_shmem_src_send_event(GstElement *element, GstEvent *event);
static GstFlowReturn gst_shmem_src_create(GstBaseSrc *src, guint64 offset, guint size, GstBuffer **buffer);
static gboolean gst_shmem_src_unlock(GstBaseSrc *src);
static gboolean gst_shmem_src_unlock_stop(GstBaseSrc *src);
static gboolean gst_shmem_src_decide_allocation(GstBaseSrc *basesrc, GstQuery *query);
static GstBuffer *gst_shmem_src_pull_buffer(GstMemSrc *memsrc);
static GstFlowReturn gst_shmem_src_push_buffer(GstMemSrc *memsrc, GstBuffer *buffer);
static void gst_shmem_src_loop(gpointer data);

static void gst_shmem_src_class_init(GstShmemSrcClass *klass)
{
    GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
    GstElementClass *element_class = GST_ELEMENT_CLASS(klass);
    GstBaseSrcClass *base_src_class = GST_BASE_SRC_CLASS(klass);
    GstMemSrcClass *mem_src_class = GST_MEM_SRC_CLASS(klass);
    GST_DEBUG_CATEGORY_INIT(gst_shmem_src_debug_category, "shmempoolsrc", 0, "shmem pool src base class");
    gobject_class->dispose = gst_shmem_src_dispose;
    gobject_class->finalize = gst_shmem_src_finalize;
    gst_element_class_set_static_metadata(element_class, "shmem mem source", "Source/shmem/Pool",
        "Retrieve frame from shmem pool with raw data", "Mivora");
    gst_element_class_add_static_pad_template(element_class, &gst_src_template);
    element_class->change_state = gst_shmem_src_change_state;
    element_class->send_event = gst_shmem_src_send_event;
    // With create overridden, the base source does not allocate or fill buffers itself: what it
    // sends is whatever was pushed.
    base_src_class->create = gst_shmem_src_create;
    base_src_class->unlock = gst_shmem_src_unlock;
    base_src_class->unlock_stop = gst_shmem_src_unlock_stop;
    base_src_class->decide_allocation = gst_shmem_src_decide_allocation;
    mem_src_class->pull_buffer = gst_shmem_src_pull_buffer;
    mem_src_class->push_buffer = gst_shmem_src_push_buffer;
}

static void gst_shmem_src_init(GstShmemSrc *shmemsrc)
{
    auto priv = static_cast<GstShmemSrcPrivate *>(gst_shmem_src_get_instance_private(shmemsrc));
    // GObject hands over zeroed raw memory, so the shared_ptr and the member defaults need a real
    // constructor call. Finalize makes the matching destructor call by hand.
    new (priv) GstShmemSrcPrivate();
    shmemsrc->priv = priv;
    g_rec_mutex_init(&priv->shmem_lock);
    g_mutex_init(&priv->pool_lock);
    g_cond_init(&priv->pool_cond);
    g_mutex_init(&priv->queue_lock);
    g_cond_init(&priv->queue_cond);
    priv->queue = gst_queue_array_new(kQueueCapacity);
    priv->allocator = GST_ALLOCATOR_CAST(gst_shmem_allocator_new());
    gst_allocation_params_init(&priv->allocParams);
    priv->task = gst_task_new(gst_shmem_src_loop, shmemsrc, nullptr);
    // GstTask accepts a lock only before its first start. It holds this lock while it runs and
    // lets go when it pauses or stops, which is why other methods lock and unlock it to wait for
    // the loop to leave.
    gst_task_set_lock(priv->task, &priv->shmem_lock);
}

// The caller must hold queue_lock. Each reference taken over by a push and not yet handed out by
// create is released here.
static void gst_shmem_src_drop_queue(GstShmemSrcPrivate *priv)
{
    while (!gst_queue_array_is_empty(priv->queue)) {
        gst_buffer_unref(static_cast<GstBuffer *>(gst_queue_array_pop_head(priv->queue)));
    }
}

// GObject may dispose an object more than once, so each pointer is cleared after its release and a
// second pass finds nothing to do. The locks and the queue itself stay valid until finalize,
// because the task still uses them up to the join.
static void gst_shmem_src_dispose(GObject *object)
{
    GstShmemSrc *shmemsrc = GST_SHMEM_SRC(object);
    GstShmemSrcPrivate *priv = shmemsrc->priv;
    if (priv != nullptr) {
        g_mutex_lock(&priv->queue_lock);
        gst_shmem_src_drop_queue(priv);
        g_mutex_unlock(&priv->queue_lock);
        g_mutex_lock(&priv->pool_lock);
        if (priv->allocator != nullptr) {
            gst_object_unref(priv->allocator);
            priv->allocator = nullptr;
        }
        if (priv->available_buffer != nullptr) {
            gst_buffer_unref(priv->available_buffer);
            priv->available_buffer = nullptr;
        }
        if (priv->pool != nullptr) {
            (void)gst_buffer_pool_set_active(priv->pool, FALSE);
            gst_object_unref(priv->pool);
            priv->pool = nullptr;
        }
        priv->av_shmem_pool = nullptr;
        // A task a flush stop restarted leaves its wait and stops.
        priv->task_start = FALSE;
        // The pool and task_start change under one hold of the lock. A run whose acquire was ended
        // by the deactivation therefore sees task_start FALSE and pauses; with only the pool
        // cleared it would take this for a replacement and wait for a new one.
        g_cond_signal(&priv->pool_cond);
        g_mutex_unlock(&priv->pool_lock);
        if (priv->task != nullptr) {
            // A run in progress finishes (it may pause the task) before the stop.
            g_rec_mutex_lock(&priv->shmem_lock);
            g_rec_mutex_unlock(&priv->shmem_lock);
            (void)gst_task_stop(priv->task);
            (void)gst_task_join(priv->task);
            gst_object_unref(priv->task);
            priv->task = nullptr;
        }
    }
    G_OBJECT_CLASS(parent_class)->dispose(object);
}

// Dispose has joined the task and emptied the queue by now, so no thread can hold these locks and
// freeing the queue array loses no buffer.
static void gst_shmem_src_finalize(GObject *object)
{
    GstShmemSrc *shmemsrc = GST_SHMEM_SRC(object);
    GstShmemSrcPrivate *priv = shmemsrc->priv;
    GST_DEBUG_OBJECT(shmemsrc, "finalize");
    if (priv != nullptr) {
        g_rec_mutex_clear(&priv->shmem_lock);
        g_mutex_clear(&priv->pool_lock);
        g_cond_clear(&priv->pool_cond);
        g_mutex_clear(&priv->queue_lock);
        g_cond_clear(&priv->queue_cond);
        gst_queue_array_free(priv->queue);
        priv->~GstShmemSrcPrivate();
        shmemsrc->priv = nullptr;
    }
    G_OBJECT_CLASS(parent_class)->finalize(object);
}

// One run delivers at most one buffer; GstTask calls it again for as long as the task stays
// started. Each way out that should end the repetition pauses the task, while a plain return means
// another run.
static void gst_shmem_src_loop(gpointer data)
{
    GstShmemSrc *shmemsrc = GST_SHMEM_SRC(data);
    GstShmemSrcPrivate *priv = shmemsrc->priv;
    GST_DEBUG_OBJECT(shmemsrc, "Loop start");
    g_mutex_lock(&priv->pool_lock);
    // Two reasons to wait: no pool has been negotiated yet, or the last announced buffer has not
    // been pulled. Clearing task_start ends either wait, but only together with a signal on
    // pool_cond.
    while (priv->task_start && (priv->pool == nullptr || priv->available_buffer != nullptr)) {
        g_cond_wait(&priv->pool_cond, &priv->pool_lock);
    }
    if (!priv->task_start) {
        g_mutex_unlock(&priv->pool_lock);
        (void)gst_task_pause(priv->task);
        GST_DEBUG_OBJECT(shmemsrc, "Task exit");
        return;
    }
    // The extra reference keeps this pool alive while the lock is released, since a renegotiation
    // may swap and unref priv->pool during the acquire.
    GstBufferPool *pool = GST_BUFFER_POOL_CAST(gst_object_ref(priv->pool));
    g_mutex_unlock(&priv->pool_lock);

    GST_DEBUG_OBJECT(shmemsrc, "Acquire buffer start");
    GstBuffer *buffer = nullptr;
    // Blocks while all the pool's buffers are out. pool_cond cannot end this wait; only a returned
    // buffer, a flushing pool or a deactivated one does. Pulls must not have to wait for it, so
    // pool_lock is not held.
    GstFlowReturn ret = gst_buffer_pool_acquire_buffer(pool, &buffer, nullptr);
    GST_DEBUG_OBJECT(shmemsrc, "Acquire buffer end");
    if (ret != GST_FLOW_OK || buffer == nullptr) {
        // A renegotiation that replaced the pool ended this acquire: the next
        // run takes the new pool.
        g_mutex_lock(&priv->pool_lock);
        // Say the acquire ran on pool A and a renegotiation installed B: A's acquire fails,
        // priv->pool is B, and the task stays started to try B. If priv->pool is still A, the
        // failure came from a flush or a stop, and the task pauses.
        gboolean replaced = priv->task_start && priv->pool != pool;
        g_mutex_unlock(&priv->pool_lock);
        gst_object_unref(pool);
        if (replaced) {
            GST_DEBUG_OBJECT(shmemsrc, "Pool replaced, acquire again");
            return;
        }
        (void)gst_task_pause(priv->task);
        GST_DEBUG_OBJECT(shmemsrc, "Task going to pause");
        return;
    }
    gst_object_unref(pool);
    g_mutex_lock(&priv->pool_lock);
    // The slot owns its buffer, so one still in it is released before being overwritten; otherwise
    // it would never return to the pool.
    if (priv->available_buffer != nullptr) {
        gst_buffer_unref(priv->available_buffer);
    }
    priv->available_buffer = buffer;
    g_mutex_unlock(&priv->pool_lock);
    // Called with pool_lock released: a pull made from inside the announcement takes that lock,
    // and a GMutex is not recursive. On a refusal the task pauses but the buffer stays in the
    // slot, where a pull can still get it.
    if (gst_mem_src_buffer_available(GST_MEM_SRC(shmemsrc)) != GST_FLOW_OK) {
        (void)gst_task_pause(priv->task);
        GST_DEBUG_OBJECT(shmemsrc, "Task going to pause");
    }
}

// Moves the slot's reference to the caller and wakes the task to acquire the next buffer. Returns
// null when nothing is waiting; it never blocks for a buffer.
static GstBuffer *gst_shmem_src_pull_buffer(GstMemSrc *memsrc)
{
    GstShmemSrc *shmemsrc = GST_SHMEM_SRC(memsrc);
    g_return_val_if_fail(shmemsrc != nullptr && shmemsrc->priv != nullptr, nullptr);
    GstShmemSrcPrivate *priv = shmemsrc->priv;
    GST_DEBUG_OBJECT(shmemsrc, "Pull buffer");
    g_mutex_lock(&priv->pool_lock);
    GstBuffer *buffer = priv->available_buffer;
    priv->available_buffer = nullptr;
    g_cond_signal(&priv->pool_cond);
    g_mutex_unlock(&priv->pool_lock);
    return buffer;
}

// Takes over the caller's reference, as no new one is added. A buffer pushed during a flush is
// still accepted, and flush stop drops it along with the rest of the queue.
static GstFlowReturn gst_shmem_src_push_buffer(GstMemSrc *memsrc, GstBuffer *buffer)
{
    GstShmemSrc *shmemsrc = GST_SHMEM_SRC(memsrc);
    g_return_val_if_fail(shmemsrc != nullptr && shmemsrc->priv != nullptr, GST_FLOW_ERROR);
    g_return_val_if_fail(buffer != nullptr, GST_FLOW_ERROR);
    GstShmemSrcPrivate *priv = shmemsrc->priv;
    GST_DEBUG_OBJECT(shmemsrc, "Push buffer ref %u", GST_MINI_OBJECT_REFCOUNT_VALUE(buffer));
    g_mutex_lock(&priv->queue_lock);
    gst_queue_array_push_tail(priv->queue, buffer);
    g_cond_signal(&priv->queue_cond);
    g_mutex_unlock(&priv->queue_lock);
    return GST_FLOW_OK;
}

// Runs on the streaming thread and sleeps until there is a buffer or a reason to return without
// one. The buffer's reference passes from the queue to the base source.
static GstFlowReturn gst_shmem_src_create(GstBaseSrc *src, guint64 offset, guint size, GstBuffer **buffer)
{
    (void)offset;
    (void)size;
    GstShmemSrc *shmemsrc = GST_SHMEM_SRC(src);
    g_return_val_if_fail(shmemsrc != nullptr && shmemsrc->priv != nullptr, GST_FLOW_ERROR);
    g_return_val_if_fail(buffer != nullptr, GST_FLOW_ERROR);
    GstShmemSrcPrivate *priv = shmemsrc->priv;
    GST_DEBUG_OBJECT(shmemsrc, "Source create");
    g_mutex_lock(&priv->queue_lock);
    while (gst_queue_array_is_empty(priv->queue) && !priv->flushing && !priv->eos) {
        if (priv->unlock) {
            break;
        }
        g_cond_wait(&priv->queue_cond, &priv->queue_lock);
    }
    GstFlowReturn ret = GST_FLOW_OK;
    // The order of the tests matters. Unlock and flushing win over queued buffers, which stay in
    // the queue, while end of stream comes after them: with three buffers queued and eos set,
    // three calls return a buffer and the fourth returns EOS.
    if (priv->unlock) {
        GST_DEBUG_OBJECT(shmemsrc, "Source unlock");
        ret = GST_FLOW_FLUSHING;
    } else if (priv->flushing) {
        GST_DEBUG_OBJECT(shmemsrc, "Source flushing");
        ret = GST_FLOW_FLUSHING;
    } else if (gst_queue_array_is_empty(priv->queue)) {
        GST_DEBUG_OBJECT(shmemsrc, "Source Eos");
        ret = GST_FLOW_EOS;
    } else {
        *buffer = static_cast<GstBuffer *>(gst_queue_array_pop_head(priv->queue));
        GST_DEBUG_OBJECT(shmemsrc, "get buffer of size %lu", static_cast<unsigned long>(gst_buffer_get_size(*buffer)));
    }
    g_mutex_unlock(&priv->queue_lock);
    return ret;
}

// Called by the base source from another thread when create has to return. The flag is needed
// besides the signal, since create may not be waiting yet and would miss a bare signal.
static gboolean gst_shmem_src_unlock(GstBaseSrc *src)
{
    GstShmemSrc *shmemsrc = GST_SHMEM_SRC(src);
    g_return_val_if_fail(shmemsrc != nullptr && shmemsrc->priv != nullptr, FALSE);
    GST_DEBUG_OBJECT(shmemsrc, "unblock...");
    g_mutex_lock(&shmemsrc->priv->queue_lock);
    shmemsrc->priv->unlock = TRUE;
    g_cond_signal(&shmemsrc->priv->queue_cond);
    g_mutex_unlock(&shmemsrc->priv->queue_lock);
    return TRUE;
}

// Lets create wait for input again. Without this call each later create would return FLUSHING.
static gboolean gst_shmem_src_unlock_stop(GstBaseSrc *src)
{
    GstShmemSrc *shmemsrc = GST_SHMEM_SRC(src);
    g_return_val_if_fail(shmemsrc != nullptr && shmemsrc->priv != nullptr, FALSE);
    GST_DEBUG_OBJECT(shmemsrc, "unblock stop...");
    g_mutex_lock(&shmemsrc->priv->queue_lock);
    shmemsrc->priv->unlock = FALSE;
    g_cond_signal(&shmemsrc->priv->queue_cond);
    g_mutex_unlock(&shmemsrc->priv->queue_lock);
    return TRUE;
}

// Builds an inactive pool over fresh shared memory and returns its reference, or null on failure.
// The caller activates it and publishes it under pool_lock.
static GstBufferPool *gst_shmem_src_make_pool(GstShmemSrc *shmemsrc, GstCaps *caps, guint size, guint max,
    gboolean videoMeta)
{
    GstShmemSrcPrivate *priv = shmemsrc->priv;
    g_return_val_if_fail(caps != nullptr, nullptr);
    g_return_val_if_fail(priv->allocator != nullptr, nullptr);
    GstShMemPool *pool = gst_shmem_pool_new();
    g_return_val_if_fail(pool != nullptr, nullptr);
    priv->av_shmem_pool = std::make_shared<MIVO::Media::AVSharedMemoryPool>("shmemsrc");
    (void)gst_shmem_pool_set_avshmempool(pool, priv->av_shmem_pool);
    gst_shmem_allocator_set_pool(GST_SHMEM_ALLOCATOR(priv->allocator), priv->av_shmem_pool);
    GstStructure *config = gst_buffer_pool_get_config(GST_BUFFER_POOL_CAST(pool));
    if (config == nullptr) {
        g_critical("%s: assertion '%s' failed", G_STRFUNC, "config != nullptr");
        gst_object_unref(pool);
        return nullptr;
    }
    if (videoMeta) {
        gst_buffer_pool_config_add_option(config, GST_BUFFER_POOL_OPTION_VIDEO_META);
    }
    gst_buffer_pool_config_set_allocator(config, priv->allocator, &priv->allocParams);
    // Equal minimum and maximum fix the number of buffers: once max are out, the task's acquire
    // waits for one to come back instead of allocating more.
    gst_buffer_pool_config_set_params(config, caps, size, max, max);
    // set_config takes ownership of config whether it succeeds or not, so the failure path
    // releases only the pool.
    if (!gst_buffer_pool_set_config(GST_BUFFER_POOL_CAST(pool), config)) {
        g_critical("%s: assertion '%s' failed", G_STRFUNC,
            "gst_buffer_pool_set_config(GST_BUFFER_POOL_CAST(pool), config)");
        gst_object_unref(pool);
        return nullptr;
    }
    return GST_BUFFER_POOL_CAST(pool);
}

// Settles which pool the task draws from: downstream's if it qualifies, otherwise a new one. The
// query gets no pool back, so the base source keeps none and buffers leave the pool only through
// the task.
static gboolean gst_shmem_src_decide_allocation(GstBaseSrc *basesrc, GstQuery *query)
{
    g_return_val_if_fail(basesrc != nullptr && query != nullptr, FALSE);
    GstMemSrc *memsrc = GST_MEM_SRC(basesrc);
    g_return_val_if_fail(memsrc != nullptr, FALSE);
    GstShmemSrc *shmemsrc = GST_SHMEM_SRC(basesrc);
    GstShmemSrcPrivate *priv = shmemsrc->priv;

    GST_OBJECT_LOCK(memsrc);
    guint min_buf = memsrc->buffer_num;
    guint buffer_size = memsrc->buffer_size;
    GST_OBJECT_UNLOCK(memsrc);
    guint max_buf = min_buf;
    GST_DEBUG_OBJECT(shmemsrc, "buffer_num: %u", min_buf);
    GstBufferPool *pool = nullptr;
    if (gst_query_get_n_allocation_pools(query) > 0) {
        guint size = 0;
        // The parsed pool comes with a reference, which ends up in priv->pool or is dropped below.
        // The counts replace the element's own even if the pool is then rejected, and they size
        // the pool made in its place.
        gst_query_parse_nth_allocation_pool(query, 0, &pool, &size, &min_buf, &max_buf);
        if (pool != nullptr) {
            gst_query_set_nth_allocation_pool(query, 0, nullptr, 0, 0, 0);
            // Downstream's pool is only good when it speaks the buffer-type meta.
            if (!gst_query_find_allocation_meta(query, GST_BUFFER_TYPE_META_API_TYPE, nullptr)) {
                gst_object_unref(pool);
                pool = nullptr;
            }
        }
    }
    // Downstream's unlimited maximum arrives as 0. A proposal of min 4, max 0 becomes 4 here; min
    // 0, max 0 passes this test and gets the default 8 below.
    if (max_buf < min_buf) {
        GST_WARNING_OBJECT(shmemsrc, "Change max_buf %u to min_buf %u", max_buf, min_buf);
        max_buf = min_buf;
    }
    if (max_buf == 0) {
        GST_INFO_OBJECT(shmemsrc, "Change max_buf 0 to default %u", kDefaultBufferNum);
        max_buf = kDefaultBufferNum;
    }
    GstCaps *caps = nullptr;
    gst_query_parse_allocation(query, &caps, nullptr);
    gboolean videoMeta = gst_query_find_allocation_meta(query, GST_VIDEO_META_API_TYPE, nullptr);
    if (videoMeta && caps != nullptr) {
        GstVideoInfo info;
        gst_video_info_init(&info);
        if (gst_video_info_from_caps(&info, caps)) {
            // Raw video takes its size from the caps instead of the configured buffer_size: NV12
            // at 1920x1080 needs 1920 * 1080 * 3 / 2 = 3110400 bytes. Caps that do not parse as
            // video keep the configured size.
            buffer_size = static_cast<guint>(GST_VIDEO_INFO_SIZE(&info));
            GST_INFO_OBJECT(shmemsrc, "raw video size changed");
        }
    }
    if (pool == nullptr) {
        pool = gst_shmem_src_make_pool(shmemsrc, caps, buffer_size, max_buf, videoMeta);
        if (pool == nullptr) {
            return FALSE;
        }
    }
    // Active before the loop can see it: an acquire from a pool not yet
    // active fails as flushing and would pause the loop for good.
    if (!gst_buffer_pool_set_active(pool, TRUE)) {
        GST_ERROR_OBJECT(shmemsrc, "Failed to activate the pool");
        gst_object_unref(pool);
        return FALSE;
    }
    g_mutex_lock(&priv->pool_lock);
    GstBufferPool *old = priv->pool;
    // The swap has to come before the old pool is deactivated. The loop tells a replacement from a
    // stop by comparing its pool with this field, and would pause if the old pool were still here
    // when its acquire failed.
    priv->pool = pool;
    g_cond_signal(&priv->pool_cond);
    g_mutex_unlock(&priv->pool_lock);
    // Deactivated outside the pool mutex: the loop never holds it while acquiring.
    if (old != nullptr) {
        (void)gst_buffer_pool_set_active(old, FALSE);
        gst_object_unref(old);
    }
    return TRUE;
}

// Flushing ends a blocked acquire without freeing the pool's memory, unlike deactivation. The pool
// is used outside the lock under its own reference, so a renegotiation meanwhile cannot free it.
static void gst_shmem_src_set_pool_flushing(GstShmemSrc *shmemsrc, gboolean flushing)
{
    GstShmemSrcPrivate *priv = shmemsrc->priv;
    g_mutex_lock(&priv->pool_lock);
    GstBufferPool *pool = priv->pool != nullptr ? GST_BUFFER_POOL_CAST(gst_object_ref(priv->pool)) : nullptr;
    g_mutex_unlock(&priv->pool_lock);
    if (pool != nullptr) {
        gst_buffer_pool_set_flushing(pool, flushing);
        gst_object_unref(pool);
    }
}

// The task is started before the parent goes to PLAYING and stopped after the parent has left
// PAUSED, when the base source has already shut down its streaming thread.
static GstStateChangeReturn gst_shmem_src_change_state(GstElement *element, GstStateChange transition)
{
    GstShmemSrc *shmemsrc = GST_SHMEM_SRC(element);
    g_return_val_if_fail(shmemsrc != nullptr && shmemsrc->priv != nullptr, GST_STATE_CHANGE_FAILURE);
    GstShmemSrcPrivate *priv = shmemsrc->priv;
    if (transition == GST_STATE_CHANGE_PAUSED_TO_PLAYING) {
        GST_INFO_OBJECT(shmemsrc, "Start task");
        g_mutex_lock(&priv->pool_lock);
        GstBufferPool *pool = priv->pool != nullptr ? GST_BUFFER_POOL_CAST(gst_object_ref(priv->pool)) : nullptr;
        // Has to be TRUE before the task starts, or the first run would see a stop request and
        // pause again.
        priv->task_start = TRUE;
        g_mutex_unlock(&priv->pool_lock);
        if (pool != nullptr) {
            (void)gst_buffer_pool_set_active(pool, TRUE);
            gst_object_unref(pool);
        }
        (void)gst_task_start(priv->task);
    }
    GstStateChangeReturn ret = GST_ELEMENT_CLASS(parent_class)->change_state(element, transition);
    // Reached whatever the parent returned, so a failed downward change still stops the task.
    switch (transition) {
        case GST_STATE_CHANGE_PAUSED_TO_READY: {
            GST_INFO_OBJECT(shmemsrc, "Stop task");
            g_mutex_lock(&priv->pool_lock);
            priv->task_start = FALSE;
            GstBufferPool *pool = priv->pool != nullptr ? GST_BUFFER_POOL_CAST(gst_object_ref(priv->pool)) : nullptr;
            // The signal ends a wait for a pull or a pool, and the deactivation below ends a
            // blocked acquire. Both are needed before shmem_lock is taken, since the task keeps
            // that lock while it waits in either place.
            g_cond_signal(&priv->pool_cond);
            g_mutex_unlock(&priv->pool_lock);
            if (pool != nullptr) {
                (void)gst_buffer_pool_set_active(pool, FALSE);
                gst_object_unref(pool);
            }
            g_rec_mutex_lock(&priv->shmem_lock);
            GST_INFO_OBJECT(shmemsrc, "got shmemlock");
            g_rec_mutex_unlock(&priv->shmem_lock);
            (void)gst_task_stop(priv->task);
            (void)gst_task_join(priv->task);
            // Emptied only after the join, because a last run may have filled the slot on its way
            // out. A restart then begins with a fresh announcement.
            g_mutex_lock(&priv->pool_lock);
            if (priv->available_buffer != nullptr) {
                gst_buffer_unref(priv->available_buffer);
                priv->available_buffer = nullptr;
            }
            g_mutex_unlock(&priv->pool_lock);
            // A flush or an end of stream does not outlive the stop: the base
            // source starts afresh, and so do these.
            g_mutex_lock(&priv->queue_lock);
            priv->flushing = FALSE;
            priv->eos = FALSE;
            g_mutex_unlock(&priv->queue_lock);
            priv->need_restart = FALSE;
            GST_INFO_OBJECT(shmemsrc, "Stop task Ok");
            break;
        }
        // The pool is not flushed here, so a run blocked in acquire may still deliver one buffer
        // before the pause takes hold. That buffer stays in the slot for a later pull.
        case GST_STATE_CHANGE_PLAYING_TO_PAUSED:
            GST_INFO_OBJECT(shmemsrc, "Pause task");
            g_mutex_lock(&priv->pool_lock);
            priv->task_start = FALSE;
            g_cond_signal(&priv->pool_cond);
            g_mutex_unlock(&priv->pool_lock);
            (void)gst_task_pause(priv->task);
            break;
        default:
            break;
    }
    return ret;
}

// Empties the slot and wakes the task. The signal is sent even if the slot was already empty,
// which costs at most one extra check of the wait condition.
static void gst_shmem_src_drop_waiting_buffer(GstShmemSrcPrivate *priv)
{
    g_mutex_lock(&priv->pool_lock);
    if (priv->available_buffer != nullptr) {
        gst_buffer_unref(priv->available_buffer);
        priv->available_buffer = nullptr;
    }
    g_cond_signal(&priv->pool_cond);
    g_mutex_unlock(&priv->pool_lock);
}

// Owns the event: it is either released here or passed on to the parent. End of stream is kept
// from the parent, which would otherwise end the stream itself without waiting for the queued
// buffers.
static gboolean gst_shmem_src_send_event(GstElement *element, GstEvent *event)
{
    GstShmemSrc *shmemsrc = GST_SHMEM_SRC(element);
    g_return_val_if_fail(event != nullptr, FALSE);
    g_return_val_if_fail(shmemsrc != nullptr && shmemsrc->priv != nullptr, FALSE);
    GstShmemSrcPrivate *priv = shmemsrc->priv;
    GST_DEBUG_OBJECT(shmemsrc, "New event %s", GST_EVENT_TYPE_NAME(event));
    switch (GST_EVENT_TYPE(event)) {
        case GST_EVENT_EOS:
            gst_shmem_src_set_pool_flushing(shmemsrc, TRUE);
            g_mutex_lock(&priv->pool_lock);
            priv->task_start = FALSE;
            g_cond_signal(&priv->pool_cond);
            g_mutex_unlock(&priv->pool_lock);
            (void)gst_task_pause(priv->task);
            g_rec_mutex_lock(&priv->shmem_lock);
            GST_INFO_OBJECT(shmemsrc, "got shmemlock");
            // Flushing is lifted only with the stream lock held, when the loop has left. Lifted
            // earlier, an acquire that had not started yet would miss it and block again.
            gst_shmem_src_set_pool_flushing(shmemsrc, FALSE);
            g_rec_mutex_unlock(&priv->shmem_lock);
            g_mutex_lock(&priv->queue_lock);
            // Set after the task has stopped announcing buffers. A sleeping create wakes, and
            // reports the end once the queue has run empty.
            priv->eos = TRUE;
            g_cond_signal(&priv->queue_cond);
            g_mutex_unlock(&priv->queue_lock);
            gst_event_unref(event);
            return TRUE;
        case GST_EVENT_FLUSH_START: {
            g_mutex_lock(&priv->queue_lock);
            // A flush cancels an earlier end of stream, so buffers pushed after the flush are sent
            // again.
            priv->eos = FALSE;
            priv->flushing = TRUE;
            g_cond_signal(&priv->queue_cond);
            g_mutex_unlock(&priv->queue_lock);
            // An announced buffer nobody pulled would keep the loop (and its
            // stream lock, which flush stop takes) waiting: the flush drops it.
            gst_shmem_src_drop_waiting_buffer(priv);
            GstState state = GST_STATE_NULL;
            // A timeout of 0 only reads the current state. Waiting here for a pending state change
            // could hold up the very flush that lets it finish.
            GstStateChangeReturn ret = gst_element_get_state(element, &state, nullptr, 0);
            if (ret == GST_STATE_CHANGE_FAILURE) {
                g_critical("%s: assertion '%s' failed", G_STRFUNC, "ret != GST_STATE_CHANGE_FAILURE");
                break;
            }
            if (state == GST_STATE_PLAYING) {
                priv->need_restart = TRUE;
            }
            gst_shmem_src_set_pool_flushing(shmemsrc, TRUE);
            break;
        }
        case GST_EVENT_FLUSH_STOP: {
            g_mutex_lock(&priv->queue_lock);
            gboolean flush_started = priv->flushing;
            priv->flushing = FALSE;
            // What was pushed before the flush ended belongs to the old position and is dropped,
            // even when no flush start came.
            gst_shmem_src_drop_queue(priv);
            g_mutex_unlock(&priv->queue_lock);
            if (!flush_started) {
                // Without a flush start nothing unblocked the streaming thread,
                // and the base source's flush stop would wait for it forever.
                GST_INFO_OBJECT(shmemsrc, "No flush start");
                gst_event_unref(event);
                return TRUE;
            }
            // The loop holds the stream lock while it waits for a pull or for
            // a free block: release both waits before taking the lock, since
            // a reactivation may have cleared the flush start's pool flushing.
            gst_shmem_src_drop_waiting_buffer(priv);
            gst_shmem_src_set_pool_flushing(shmemsrc, TRUE);
            // A loop still waiting for its first pool leaves its wait too; a
            // task that was running runs again below.
            gboolean was_started = gst_task_get_state(priv->task) == GST_TASK_STARTED;
            g_mutex_lock(&priv->pool_lock);
            priv->task_start = FALSE;
            g_cond_signal(&priv->pool_cond);
            g_mutex_unlock(&priv->pool_lock);
            g_rec_mutex_lock(&priv->shmem_lock);
            GST_INFO_OBJECT(shmemsrc, "got shmemlock");
            gst_shmem_src_set_pool_flushing(shmemsrc, FALSE);
            g_rec_mutex_unlock(&priv->shmem_lock);
            g_mutex_lock(&priv->pool_lock);
            // Undoes the stop request made above before the task can run again, so that its first
            // run does not pause at once.
            priv->task_start = TRUE;
            g_mutex_unlock(&priv->pool_lock);
            // Either reason is enough. After an end of stream the task is already paused, so
            // was_started is FALSE, and need_restart alone brings it back for an element that was
            // PLAYING.
            if (priv->need_restart || was_started) {
                (void)gst_task_start(priv->task);
                priv->need_restart = FALSE;
            }
            // The base source's flush stop takes the streaming thread's lock:
            // a create waiting for input (a state change since the flush start
            // restarted it) returns first; unlock stop clears this again.
            g_mutex_lock(&priv->queue_lock);
            priv->unlock = TRUE;
            g_cond_signal(&priv->queue_cond);
            g_mutex_unlock(&priv->queue_lock);
            break;
        }
        default:
            break;
    }
    return GST_ELEMENT_CLASS(parent_class)->send_event(element, event);
}
