/*
 * Produces surface-backed video buffers on a background task and hands them out through the
 * GstBufferPool interface. The request loop allocates one buffer per pass through a surface
 * allocator, then either passes it to a registered callback or appends it to a list that
 * acquire_buffer drains. Released buffers are freed rather than recycled, so fresh ones come from
 * the loop. One mutex and one condition tie the loop, the acquirers, stop and the property setters
 * together, with the started flag deciding whether production goes on. A surface and a
 * configuration carrying a surface allocator must be in place before the pool starts.
 */
#include "gst_producer_surface_pool.h"

#include <sys/prctl.h>

#include <map>
#include <new>
#include <optional>

#include "gst_buffer_type_meta.h"
#include "media_dfx.h"
#include "vutrace/vutrace_meter.h"

using MIVO::sptr;
using MIVO::SurfaceBuffer;

namespace {
constexpr guint DEFAULT_DYNAMIC_BUFFERS = 10;
constexpr gint64 STATISTICS_WINDOW_US = 1000000;
constexpr guint64 USAGE_HARDWARE_DECODER = 0x8600;
constexpr guint64 USAGE_SOFTWARE_DECODER = 0xB;
constexpr int32_t PIXEL_FORMAT_RGBA = 12;
constexpr int32_t PIXEL_FORMAT_NONE = 2147483647;

// Doubles as the list of accepted formats: set_config turns down caps whose format has no entry
// here, so a new format needs a row before it can be negotiated.
const std::map<GstVideoFormat, int32_t> FORMAT_MAPPING = {
    {GST_VIDEO_FORMAT_RGBA, 12},
    {GST_VIDEO_FORMAT_NV21, 25},
    {GST_VIDEO_FORMAT_NV12, 24},
    {GST_VIDEO_FORMAT_I420, 28},
};

// Shortens an address to its low 24 bits so that it fits the %06lX used in the logs: 0x7F12345678
// prints as 0x345678. Two objects can share a value, so it serves only for reading logs.
inline gulong Ident(const void *object)
{
    return static_cast<gulong>(reinterpret_cast<uintptr_t>(object) & 0xFFFFFF);
}
}  // namespace

enum {
    // GObject reserves property id 0, so the real ids start at 1.
    PROP_0,
    PROP_DYNAMIC_BUFFER_NUM,
    PROP_CACHE_BUFFERS_NUM,
    PROP_VIDEO_SCALE_TYPE,
    PROP_IS_HARDWARE_DECODER,
};

GST_DEBUG_CATEGORY_STATIC(gst_producer_surface_pool_debug_category);
// Sends the plain GST_* log macros below to this category, which class_init registers before an
// instance can log.
#define GST_CAT_DEFAULT gst_producer_surface_pool_debug_category

// G_DEFINE_TYPE declares a static pointer under the long name; this alias lets finalize reach the
// base class as parent_class.
#define gst_producer_surface_pool_parent_class parent_class
G_DEFINE_TYPE(GstProducerSurfacePool, gst_producer_surface_pool, GST_TYPE_BUFFER_POOL)

#define SURFACE_POOL_CHECK(expr, ...)                                    \
    do {                                                                 \
        if (!(expr)) {                                                   \
            g_critical("%s: assertion '%s' failed", G_STRFUNC, #expr);   \
            return __VA_ARGS__;                                          \
        }                                                                \
    } while (0)

static GstFlowReturn gst_producer_surface_pool_alloc_buffer(GstBufferPool *pool, GstBuffer **buffer,
    GstBufferPoolAcquireParams *params);

// Drops the pool's reference on each listed buffer and resets the head, so a second call finds an
// empty list and does nothing. freeBufCnt stays as it is, because a buffer is counted out only
// when acquire_buffer takes it from the list.
static void gst_producer_surface_pool_drop_preallocated(GstProducerSurfacePool *spool)
{
    g_list_free_full(spool->preAllocated, reinterpret_cast<GDestroyNotify>(gst_buffer_unref));
    spool->preAllocated = nullptr;
}

// REQUIRES: spool->lock held. GLib's condition makes a system call on every
// signal, waiter or not; the hot paths signal only when someone waits.
static void gst_producer_surface_pool_wait(GstProducerSurfacePool *spool)
{
    // The count changes under the same lock that g_cond_wait gives up atomically, so a thread that
    // is about to sleep is already visible to unlock_and_wake. A wakeup may be spurious or meant
    // for another waiter, so callers must test their condition again in a loop.
    spool->condWaiters++;
    g_cond_wait(&spool->cond, &spool->lock);
    spool->condWaiters--;
}

// REQUIRES: spool->lock held; this unlocks it. Waiters are woken
// after the unlock, so that they do not block on the lock at once.
static void gst_producer_surface_pool_unlock_and_wake(GstProducerSurfacePool *spool)
{
    // Read before the unlock, since condWaiters is guarded by the lock.
    gboolean waiting = spool->condWaiters > 0;
    g_mutex_unlock(&spool->lock);
    if (waiting) {
        // The request loop waiting for room and acquirers waiting for a buffer share this
        // condition. Waking a single thread could pick one that cannot proceed and leave the right
        // one asleep.
        g_cond_broadcast(&spool->cond);
    }
}

// Counts request passes and writes an event once more than STATISTICS_WINDOW_US has gone by since
// the first counted pass. The check runs only when a pass begins: if the first pass is at 0 and
// later ones at 900000 and 1200000, the third reports a count of 3. Runs with spool->lock held.
static void gst_producer_surface_pool_statistics(GstProducerSurfacePool *spool)
{
    if (spool->loopCount == 0) {
        spool->startTime = g_get_monotonic_time();
    }
    spool->loopCount++;
    spool->currentTime = g_get_monotonic_time();
    if (spool->currentTime - spool->startTime > STATISTICS_WINDOW_US) {
        MIVO::Media::MediaEvent event;
        if (event.CreateMsg("The gst_producer_surface_pool_request_loop function is called in a second: %d",
            spool->loopCount)) {
            event.EventWrite("PLAYER_STATISTICS", MIVO::VuviewDFX::VuSysEvent::STATISTIC, "PLAYER");
            // Zero makes the next pass take a new start time. If the message could not be created,
            // the count and the start time stay, and the next pass tries again.
            spool->loopCount = 0;
        }
    }
}

// One pass of the task, which GstTask repeats until it is paused or stopped. A pass waits for room
// in the cache, allocates without the pool lock, then delivers the buffer under the lock.
static void gst_producer_surface_pool_request_loop(gpointer data)
{
    GstProducerSurfacePool *spool = GST_PRODUCER_SURFACE_POOL(data);
    g_return_if_fail(spool != nullptr);
    GstBufferPool *pool = GST_BUFFER_POOL_CAST(spool);
    GST_DEBUG_OBJECT(pool, "Loop In");
    // The name holds for the task's whole run: one system call, not one a
    // buffer. Only this thread reads or sets the flag while the task runs.
    if (!spool->threadNamed) {
        prctl(PR_SET_NAME, "SurfacePool");
        spool->threadNamed = TRUE;
    }

    g_mutex_lock(&spool->lock);
    gst_producer_surface_pool_statistics(spool);
    // With a cacheNum of 2, the loop sleeps while two buffers are listed and goes on once
    // acquire_buffer takes one. The other two conditions let a stop or a switched-off cache end
    // the wait. With the cache off, this places no bound on the list.
    while (spool->cacheEnabled && spool->started && g_list_length(spool->preAllocated) >= spool->cacheNum) {
        gst_producer_surface_pool_wait(spool);
    }
    // Pausing keeps GstTask from calling this function again; the thread itself is joined later,
    // in stop.
    if (!spool->started) {
        g_mutex_unlock(&spool->lock);
        GST_WARNING_OBJECT(pool, "task is paused, exit");
        gst_task_pause(spool->task);
        return;
    }
    // alloc_buffer takes this lock itself and a GMutex is not recursive, so holding it across the
    // call would deadlock. It would also keep stop from clearing the started flag while an
    // allocation is blocked.
    g_mutex_unlock(&spool->lock);

    GstBuffer *buffer = nullptr;
    GstFlowReturn ret = gst_producer_surface_pool_alloc_buffer(pool, &buffer, nullptr);
    // A failed request is not retried: the run ends here, and acquire_buffer reports
    // GST_FLOW_ERROR from then on until the pool is started again.
    if (ret != GST_FLOW_OK) {
        GST_WARNING_OBJECT(pool, "alloc buffer failed, exit");
        gst_task_pause(spool->task);
        g_mutex_lock(&spool->lock);
        spool->started = FALSE;
        g_cond_signal(&spool->cond);
        g_mutex_unlock(&spool->lock);
        return;
    }

    g_mutex_lock(&spool->lock);
    // The pool may have stopped during the allocation, when the lock was free. Listing the buffer
    // now could put it there after stop has emptied the list, so it is dropped instead.
    if (!spool->started) {
        g_mutex_unlock(&spool->lock);
        gst_buffer_unref(buffer);
        return;
    }
    if (spool->newBuffer != nullptr) {
        // The callback runs with spool->lock held, so it must not call back into pool functions
        // that take the lock, such as acquire_buffer or set_callback. The buffer's reference goes
        // with the call: the loop neither unrefs nor lists it afterwards, even on an error. Only
        // GST_FLOW_ERROR ends the run; other results let the next pass go ahead.
        ret = spool->newBuffer(buffer, spool->userdata);
        if (ret == GST_FLOW_ERROR) {
            GST_WARNING_OBJECT(pool, "newBuffer failed");
            gst_task_pause(spool->task);
            spool->started = FALSE;
            g_cond_broadcast(&spool->cond);
        }
        g_mutex_unlock(&spool->lock);
        return;
    }
    // Appending here and taking from the head in acquire_buffer hands buffers out in the order
    // they were allocated.
    spool->preAllocated = g_list_append(spool->preAllocated, buffer);
    gst_producer_surface_pool_unlock_and_wake(spool);
}

static const gchar **gst_producer_surface_pool_get_options(GstBufferPool *pool)
{
    (void)pool;
    // Static because the caller receives the pointer itself and reads up to the closing nullptr
    // after this function has returned.
    static const gchar *options[] = {GST_BUFFER_POOL_OPTION_VIDEO_META, nullptr};
    return options;
}

// Checks the parameters, caps and format before it touches the pool, so a configuration rejected
// here leaves the earlier settings in place. The values are then stored together under the lock,
// where the request thread copies them for each allocation.
static gboolean gst_producer_surface_pool_set_config(GstBufferPool *pool, GstStructure *config)
{
    GstProducerSurfacePool *spool = GST_PRODUCER_SURFACE_POOL(pool);
    g_return_val_if_fail(spool != nullptr, FALSE);
    g_return_val_if_fail(config != nullptr, FALSE);
    GstCaps *caps = nullptr;
    guint size = 0;
    guint min_buffers = 0;
    guint max_buffers = 0;
    g_return_val_if_fail(gst_buffer_pool_config_get_params(config, &caps, &size, &min_buffers, &max_buffers), FALSE);
    // A maximum of 0, which GStreamer reads as no limit, passes only with a minimum of 0.
    g_return_val_if_fail(min_buffers <= max_buffers, FALSE);
    if (caps == nullptr) {
        GST_INFO_OBJECT(pool, "caps is nullptr");
        return FALSE;
    }
    GstVideoInfo videoInfo;
    GstVideoInfo *info = &videoInfo;
    g_return_val_if_fail(gst_video_info_from_caps(info, caps), FALSE);
    // Guarantees that the at() lookup below finds its key and cannot throw.
    g_return_val_if_fail(FORMAT_MAPPING.count(GST_VIDEO_INFO_FORMAT(info)) != 0, FALSE);

    guint64 usage = 0;
    // "usage" is an extra field that the pool's creator may add to the configuration. Without it,
    // just the decoder flags chosen in alloc_buffer apply.
    if (!gst_structure_get_uint64(config, "usage", &usage)) {
        GST_INFO_OBJECT(pool, "no usage available");
        usage = 0;
    }
    GST_INFO_OBJECT(pool, "get usage %" G_GUINT64_FORMAT " ", usage);

    g_mutex_lock(&spool->lock);
    spool->usage = usage;
    spool->format = FORMAT_MAPPING.at(GST_VIDEO_INFO_FORMAT(info));
    spool->info = *info;
    spool->minBuffers = min_buffers;
    spool->maxBuffers = max_buffers;
    GST_INFO_OBJECT(pool, "set config, width: %d, height: %d, format: %d, min_bufs: %u, max_bufs: %u",
        GST_VIDEO_INFO_WIDTH(info), GST_VIDEO_INFO_HEIGHT(info), spool->format, min_buffers, max_buffers);

    GstAllocator *allocator = nullptr;
    GstAllocationParams params;
    gst_allocation_params_init(&params);
    (void)gst_buffer_pool_config_get_allocator(config, &allocator, &params);
    if (allocator && GST_IS_SURFACE_ALLOCATOR(allocator)) {
        // The creator handed its own reference over with the configuration.
        if (spool->allocator != GST_SURFACE_ALLOCATOR(allocator)) {
            if (spool->allocator != nullptr) {
                gst_object_unref(spool->allocator);
            }
            spool->allocator = GST_SURFACE_ALLOCATOR(allocator);
        }
        spool->params = params;
        GST_INFO_OBJECT(pool, "update allocator and params");
    } else {
        g_critical("%s: assertion '%s' failed", G_STRFUNC, "allocator && GST_IS_SURFACE_ALLOCATOR(allocator)");
    }
    g_mutex_unlock(&spool->lock);
    return TRUE;
}

// Prepares the allocator, creates the task if there is none, and sets it running. It needs the
// surface from set_surface and the allocator from set_config, and fails if either is absent.
static gboolean gst_producer_surface_pool_start(GstBufferPool *pool)
{
    GstProducerSurfacePool *spool = GST_PRODUCER_SURFACE_POOL(pool);
    g_return_val_if_fail(spool != nullptr, FALSE);
    GST_DEBUG_OBJECT(pool, "pool start");
    g_mutex_lock(&spool->lock);
    if (spool->surface == nullptr || spool->allocator == nullptr) {
        g_mutex_unlock(&spool->lock);
        g_critical("%s: assertion '%s' failed", G_STRFUNC, "spool->surface != nullptr");
        return FALSE;
    }
    (void)gst_surface_allocator_set_surface(spool->allocator, spool->surface);
    gboolean ret = gst_surface_allocator_set_queue_size(spool->allocator, static_cast<int32_t>(spool->maxBuffers));
    if (ret != TRUE) {
        g_mutex_unlock(&spool->lock);
        g_critical("%s: assertion '%s' failed", G_STRFUNC, "ret == TRUE");
        return FALSE;
    }
    GST_INFO_OBJECT(pool, "Set pool minbuf %u maxbuf %u", spool->minBuffers, spool->maxBuffers);
    // No buffer is out yet, so the free count begins at the maximum. stop compares the two again
    // to see whether all came back.
    spool->freeBufCnt = static_cast<gint>(spool->maxBuffers);
    g_mutex_unlock(&spool->lock);

    if (spool->task == nullptr) {
        spool->task = gst_task_new(gst_producer_surface_pool_request_loop, spool, nullptr);
        if (spool->task == nullptr) {
            g_critical("%s: assertion '%s' failed", G_STRFUNC, "spool->task != nullptr");
            return FALSE;
        }
        gst_object_set_name(GST_OBJECT_CAST(spool->task), "surface_pool_req");
        // GstTask requires its lock to be set before it starts. The task holds taskLock while it
        // runs the loop, which lets stop wait on it.
        gst_task_set_lock(spool->task, &spool->taskLock);
    }

    g_mutex_lock(&spool->lock);
    // Set before the task starts and under the lock, so that the first pass cannot see FALSE and
    // pause at once.
    spool->started = TRUE;
    // A new run may get a different thread, which has to be named again.
    spool->threadNamed = FALSE;
    if (!gst_task_start(spool->task)) {
        spool->started = FALSE;
        g_mutex_unlock(&spool->lock);
        return FALSE;
    }
    g_mutex_unlock(&spool->lock);
    return TRUE;
}

// Releases the user data through onDestroy and forgets all three pointers, so calling it twice, as
// stop followed by finalize does, runs onDestroy once. After a stop, a client that wants the
// callback must register it again.
static void gst_producer_surface_pool_destroy_callback(GstProducerSurfacePool *spool)
{
    if (spool->onDestroy != nullptr) {
        spool->onDestroy(spool->userdata);
    }
    spool->onDestroy = nullptr;
    spool->newBuffer = nullptr;
    spool->userdata = nullptr;
}

// Ends production in a fixed order: clear started, wake the waiters, release a blocked allocation,
// stop the task, empty the list, join the thread, and only then release the callback's user data.
// Releasing that data before the join could leave the loop calling newBuffer with a dead pointer.
// It must not run on the request thread, which cannot join itself.
static gboolean gst_producer_surface_pool_stop(GstBufferPool *pool)
{
    GstProducerSurfacePool *spool = GST_PRODUCER_SURFACE_POOL(pool);
    g_return_val_if_fail(spool != nullptr, FALSE);
    GST_DEBUG_OBJECT(pool, "pool stop");
    g_mutex_lock(&spool->lock);
    spool->started = FALSE;
    g_cond_broadcast(&spool->cond);
    g_mutex_unlock(&spool->lock);
    // Releases a request blocked in the allocator; done without the pool
    // lock, which the request thread takes after its allocation.
    if (spool->allocator != nullptr) {
        gst_surface_allocator_clean_cache(spool->allocator);
    }

    if (spool->task != nullptr) {
        (void)gst_task_stop(spool->task);
    }
    g_mutex_lock(&spool->lock);
    // The list cannot grow again after this, because the loop checks started under the same lock
    // before it appends.
    gst_producer_surface_pool_drop_preallocated(spool);
    gint freeBufCnt = spool->freeBufCnt;
    guint maxBuffers = spool->maxBuffers;
    g_mutex_unlock(&spool->lock);

    if (spool->task != nullptr) {
        // Taking the lock waits until the task function has let go of it, so the last pass is over
        // before the join.
        g_rec_mutex_lock(&spool->taskLock);
        GST_INFO_OBJECT(pool, "surface pool req task lock got");
        g_rec_mutex_unlock(&spool->taskLock);
        (void)gst_task_join(spool->task);
        gst_object_unref(spool->task);
        spool->task = nullptr;
    }
    gst_producer_surface_pool_destroy_callback(spool);
    // With a maximum of 8 and a free count of 7, one acquired buffer has not been released, and
    // stop reports FALSE.
    return freeBufCnt == static_cast<gint>(maxBuffers) ? TRUE : FALSE;
}

// Builds a GstBuffer around one block of surface memory and attaches two metas: the video layout
// and the native handle with its fence. The settings are copied under the lock and the allocator
// is called outside it, so a property change takes effect with the next allocation.
static GstFlowReturn gst_producer_surface_pool_alloc_buffer(GstBufferPool *pool, GstBuffer **buffer,
    GstBufferPoolAcquireParams *params)
{
    g_return_val_if_fail(pool != nullptr && buffer != nullptr, GST_FLOW_ERROR);
    GstProducerSurfacePool *spool = GST_PRODUCER_SURFACE_POOL(pool);
    GST_DEBUG_OBJECT(pool, "alloc surface buffer");
    // Looked up once: a disabled span still asks for the tag twice.
    std::optional<MIVO::Media::MediaTrace> trace;
    if (IsTagEnabled(MIVO::Media::MediaTrace::kMediaTraceTag)) {
        trace.emplace("Gst::surface_pool_alloc_buffer");
    }
    gboolean dontWait = params == nullptr ? TRUE : ((params->flags & GST_BUFFER_POOL_ACQUIRE_FLAG_DONTWAIT) != 0);

    GstSurfaceAllocParam param;
    g_mutex_lock(&spool->lock);
    guint64 usage = spool->usage;
    // The decoder flags are added to the configured usage and do not replace it: a configured 0x1
    // gives 0x8601 for a hardware decoder and 0xB for a software one, whose mask already has that
    // bit.
    if (spool->isHardwareDec) {
        GST_INFO_OBJECT(pool, "Hardware Decoder enable QVBC");
        usage |= USAGE_HARDWARE_DECODER;
    } else {
        GST_INFO_OBJECT(pool, "Software Decoder no enable QVBC");
        usage |= USAGE_SOFTWARE_DECODER;
    }
    GST_DEBUG_OBJECT(pool, "do_alloc_memory_locked");
    param.width = GST_VIDEO_INFO_WIDTH(&spool->info);
    param.height = GST_VIDEO_INFO_HEIGHT(&spool->info);
    param.format = spool->format;
    param.reserved = 0;
    param.usage = usage;
    param.dontWait = dontWait;
    param.scaleType = spool->scaleType;
    GstVideoInfo info = spool->info;
    GstSurfaceAllocator *allocator = spool->allocator;
    g_mutex_unlock(&spool->lock);
    g_return_val_if_fail(allocator != nullptr, GST_FLOW_ERROR);

    GstSurfaceMemory *memory = gst_surface_allocator_alloc(allocator, param);
    if (memory == nullptr) {
        // Stop cleans the allocator's cache to release this request: no fault.
        g_mutex_lock(&spool->lock);
        gboolean stopping = !spool->started;
        g_mutex_unlock(&spool->lock);
        if (stopping) {
            GST_DEBUG_OBJECT(pool, "no surface buffer, the pool stops");
            return GST_FLOW_EOS;
        }
    }
    g_return_val_if_fail(memory != nullptr, GST_FLOW_EOS);

    GstBuffer *buf = gst_buffer_new();
    if (buf == nullptr) {
        gst_allocator_free(GST_ALLOCATOR_CAST(allocator), GST_MEMORY_CAST(memory));
        return GST_FLOW_ERROR;
    }
    // The buffer now owns the memory, so freeing the buffer also gives the surface memory back.
    gst_buffer_append_memory(buf, GST_MEMORY_CAST(memory));

    BufferHandle *handle = memory->buf->GetBufferHandle();
    // For RGBA the row length comes from the allocated buffer, which may pad its rows. At a width
    // of 1080, packed rows take 4320 bytes; if the handle reports 4352, a reader using 4320 would
    // drift by 32 bytes a row. Other formats, or a missing handle, get the default layout for the
    // format and size.
    if (memory->buf->GetFormat() == PIXEL_FORMAT_RGBA && handle != nullptr) {
        for (guint plane = 0; plane < GST_VIDEO_INFO_N_PLANES(&info); ++plane) {
            GST_VIDEO_INFO_PLANE_STRIDE(&info, plane) = handle->stride;
            GST_DEBUG_OBJECT(pool, "new stride %d", handle->stride);
        }
        gst_buffer_add_video_meta_full(buf, GST_VIDEO_FRAME_FLAG_NONE, GST_VIDEO_INFO_FORMAT(&info),
            GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info), GST_VIDEO_INFO_N_PLANES(&info), info.offset,
            info.stride);
    } else {
        gst_buffer_add_video_meta(buf, GST_VIDEO_FRAME_FLAG_NONE, GST_VIDEO_INFO_FORMAT(&info),
            GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info));
    }

    GstBufferHandleConfig config = {};
    // The meta carries the handle's address and not pixel data, hence the size of a pointer. The
    // handle belongs to the surface buffer inside the memory, so it must not be used after the
    // GstBuffer is gone.
    config.bufLen = sizeof(intptr_t);
    config.fenceFd = memory->fence;
    gst_buffer_add_buffer_handle_meta(buf, reinterpret_cast<intptr_t>(handle), &config);
    *buffer = buf;
    return GST_FLOW_OK;
}

// Takes the oldest listed buffer, or sleeps until one arrives. Flushing and a stopped pool are
// tested again after every wakeup and come before the list, so neither state hands out a leftover
// buffer. With DONTWAIT, an empty list gives GST_FLOW_EOS at once.
static GstFlowReturn gst_producer_surface_pool_acquire_buffer(GstBufferPool *pool, GstBuffer **buffer,
    GstBufferPoolAcquireParams *params)
{
    g_return_val_if_fail(pool != nullptr && buffer != nullptr, GST_FLOW_ERROR);
    GstProducerSurfacePool *spool = GST_PRODUCER_SURFACE_POOL(pool);
    GST_DEBUG_OBJECT(pool, "acquire buffer");
    g_mutex_lock(&spool->lock);
    for (;;) {
        if (GST_BUFFER_POOL_IS_FLUSHING(pool)) {
            GST_INFO_OBJECT(pool, "pool is flushing");
            g_mutex_unlock(&spool->lock);
            return GST_FLOW_FLUSHING;
        }
        if (!spool->started) {
            GST_ERROR_OBJECT(pool, "surface pool is not started");
            g_mutex_unlock(&spool->lock);
            return GST_FLOW_ERROR;
        }
        if (spool->preAllocated != nullptr) {
            GList *first = spool->preAllocated;
            *buffer = GST_BUFFER_CAST(first->data);
            spool->preAllocated = g_list_delete_link(spool->preAllocated, first);
            if (*buffer == nullptr) {
                GST_ERROR_OBJECT(pool, "buffer is nullptr");
                g_mutex_unlock(&spool->lock);
                return GST_FLOW_ERROR;
            }
            GST_DEBUG_OBJECT(pool, "acquire buffer from preallocated buffers");
            // Counts the buffer as handed out; release_buffer adds it back. The wake that follows
            // tells the request loop there is room in the cache.
            spool->freeBufCnt--;
            gst_producer_surface_pool_unlock_and_wake(spool);
            return GST_FLOW_OK;
        }
        if (params != nullptr && (params->flags & GST_BUFFER_POOL_ACQUIRE_FLAG_DONTWAIT)) {
            GST_DEBUG_OBJECT(pool, "no more buffers");
            g_mutex_unlock(&spool->lock);
            return GST_FLOW_EOS;
        }
        gst_producer_surface_pool_wait(spool);
    }
}

static void gst_producer_surface_pool_release_buffer(GstBufferPool *pool, GstBuffer *buffer)
{
    g_return_if_fail(pool != nullptr && buffer != nullptr);
    GstProducerSurfacePool *spool = GST_PRODUCER_SURFACE_POOL(pool);
    GST_DEBUG_OBJECT(pool, "release buffer 0x%06lX", Ident(buffer));
    if (!gst_buffer_is_all_memory_writable(buffer)) {
        GST_WARNING_OBJECT(pool, "buffer is not writable, 0x%06lX", Ident(buffer));
    }
    // Nothing is kept for reuse: dropping the reference lets the memory return to the allocator,
    // and the free count rises only after that.
    gst_buffer_unref(buffer);
    g_mutex_lock(&spool->lock);
    spool->freeBufCnt++;
    g_mutex_unlock(&spool->lock);
}

static void gst_producer_surface_pool_free_buffer(GstBufferPool *pool, GstBuffer *buffer)
{
    g_return_if_fail(pool != nullptr && buffer != nullptr);
    gst_buffer_unref(buffer);
}

static void gst_producer_surface_pool_flush_start(GstBufferPool *pool)
{
    GstProducerSurfacePool *spool = GST_PRODUCER_SURFACE_POOL(pool);
    g_return_if_fail(spool != nullptr);
    g_mutex_lock(&spool->lock);
    // The base class sets its flushing flag before calling this. Broadcasting under the lock means
    // an acquirer either sees the flag in its check or is already waiting and gets woken.
    g_cond_broadcast(&spool->cond);
    g_mutex_unlock(&spool->lock);
}

static void gst_producer_surface_pool_set_property(GObject *object, guint propId, const GValue *value,
    GParamSpec *pspec)
{
    g_return_if_fail(object != nullptr && value != nullptr && pspec != nullptr);
    GstProducerSurfacePool *spool = GST_PRODUCER_SURFACE_POOL(object);
    switch (propId) {
        case PROP_DYNAMIC_BUFFER_NUM: {
            g_return_if_fail(spool->surface != nullptr);
            guint dynamicBuffers = g_value_get_uint(value);
            g_return_if_fail(dynamicBuffers != 0);
            g_mutex_lock(&spool->lock);
            // Buffers already handed out must fit within the new maximum. With a maximum of 10 and
            // 4 free, 6 are out: a new maximum of 8 passes (4 + 8 >= 10) and leaves 2 free, while
            // 5 is refused (4 + 5 < 10). The sum is done in 64 bits so that a large request cannot
            // wrap.
            if (!(static_cast<gint64>(spool->freeBufCnt) + dynamicBuffers >= spool->maxBuffers)) {
                g_mutex_unlock(&spool->lock);
                g_critical("%s: assertion '%s' failed", G_STRFUNC,
                    "spool->freeBufCnt + dynamicBuffers >= spool->maxBuffers");
                return;
            }
            spool->freeBufCnt = spool->freeBufCnt + static_cast<gint>(dynamicBuffers) -
                static_cast<gint>(spool->maxBuffers);
            spool->maxBuffers = dynamicBuffers;
            if (spool->allocator == nullptr ||
                !gst_surface_allocator_set_queue_size(spool->allocator, static_cast<int32_t>(spool->maxBuffers))) {
                g_mutex_unlock(&spool->lock);
                g_critical("%s: assertion '%s' failed", G_STRFUNC,
                    "gst_surface_allocator_set_queue_size(spool->allocator, spool->maxBuffers)");
                return;
            }
            GST_DEBUG_OBJECT(spool, "set max buffer count: %u", spool->maxBuffers);
            g_mutex_unlock(&spool->lock);
            break;
        }
        case PROP_CACHE_BUFFERS_NUM: {
            guint cacheNum = g_value_get_uint(value);
            GST_DEBUG_OBJECT(spool, "set cache_num to: %u", cacheNum);
            g_mutex_lock(&spool->lock);
            // Zero switches the cache limit off and keeps the last cacheNum. The broadcast makes a
            // sleeping request loop test the new limit, so a rise from 2 to 4 takes effect at
            // once. A lower limit drops nothing; the list shrinks as buffers are acquired.
            spool->cacheEnabled = cacheNum != 0;
            if (cacheNum != 0) {
                spool->cacheNum = cacheNum;
            }
            g_cond_broadcast(&spool->cond);
            g_mutex_unlock(&spool->lock);
            break;
        }
        case PROP_VIDEO_SCALE_TYPE:
            g_mutex_lock(&spool->lock);
            spool->scaleType = static_cast<VideoScaleType>(g_value_get_uint(value));
            g_mutex_unlock(&spool->lock);
            break;
        case PROP_IS_HARDWARE_DECODER:
            g_mutex_lock(&spool->lock);
            spool->isHardwareDec = g_value_get_boolean(value);
            GST_INFO_OBJECT(spool, "spool->isHardwareDec is %d", spool->isHardwareDec);
            g_mutex_unlock(&spool->lock);
            break;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, propId, pspec);
            break;
    }
}

GstProducerSurfacePool *gst_producer_surface_pool_new(void)
{
    GstProducerSurfacePool *pool = GST_PRODUCER_SURFACE_POOL(
        g_object_new(GST_TYPE_PRODUCER_SURFACE_POOL, "name", "SurfacePool", nullptr));
    // A new GstObject has a floating reference. Sinking it gives the caller a full one, to be
    // released with gst_object_unref.
    gst_object_ref_sink(pool);
    return pool;
}

// Binds the pool to its surface, once and before it starts. A second call fails even with the same
// surface, because the pointer is held until finalize.
gboolean gst_producer_surface_pool_set_surface(GstProducerSurfacePool *pool, sptr<MIVO::Surface> surface)
{
    g_return_val_if_fail(surface != nullptr, FALSE);
    g_return_val_if_fail(pool != nullptr, FALSE);
    g_mutex_lock(&pool->lock);
    if (!(pool->started == FALSE)) {
        g_mutex_unlock(&pool->lock);
        g_critical("%s: assertion '%s' failed", G_STRFUNC, "pool->started == FALSE");
        return FALSE;
    }
    if (!(pool->surface == nullptr)) {
        g_mutex_unlock(&pool->lock);
        g_critical("%s: assertion '%s' failed", G_STRFUNC, "pool->surface == nullptr");
        return FALSE;
    }
    pool->surface = surface;
    g_mutex_unlock(&pool->lock);
    return TRUE;
}

// Selects how the loop delivers: with a callback, new buffers go to it and none join the list,
// while a null callback returns to the list. An earlier registration is released first, with its
// own user data. That onDestroy runs under the lock, so it must not call pool functions that take
// it.
gboolean gst_producer_surface_pool_set_callback(GstBufferPool *pool, ProSurfaceNewBuffer callback,
    gpointer userdata, ProSurfaceOnDestroy onDestroy)
{
    g_return_val_if_fail(pool != nullptr, FALSE);
    GstProducerSurfacePool *spool = GST_PRODUCER_SURFACE_POOL(pool);
    g_return_val_if_fail(spool != nullptr, FALSE);
    g_mutex_lock(&spool->lock);
    if (spool->onDestroy != nullptr) {
        spool->onDestroy(spool->userdata);
    }
    spool->newBuffer = callback;
    spool->userdata = userdata;
    spool->onDestroy = onDestroy;
    g_mutex_unlock(&spool->lock);
    return TRUE;
}

gboolean gst_producer_surface_pool_flush_buffer(GstBufferPool *pool, sptr<SurfaceBuffer> &buffer, int32_t fence,
    MIVO::BufferFlushConfig &config)
{
    g_return_val_if_fail(pool != nullptr, FALSE);
    GstProducerSurfacePool *spool = GST_PRODUCER_SURFACE_POOL(pool);
    g_return_val_if_fail(spool != nullptr && spool->allocator != nullptr, FALSE);
    return gst_surface_allocator_flush_buffer(spool->allocator, buffer, fence, config);
}

static void gst_producer_surface_pool_init(GstProducerSurfacePool *pool)
{
    g_return_if_fail(pool != nullptr);
    // GObject allocates the instance as raw memory and runs no C++ constructors, so the smart
    // pointer must be constructed in place before it is first assigned. finalize calls the
    // matching destructor by hand.
    new (&pool->surface) sptr<MIVO::Surface>();
    pool->started = FALSE;
    pool->allocator = nullptr;
    gst_allocation_params_init(&pool->params);
    pool->format = PIXEL_FORMAT_NONE;
    gst_video_info_init(&pool->info);
    pool->minBuffers = 0;
    pool->maxBuffers = 0;
    g_mutex_init(&pool->lock);
    g_cond_init(&pool->cond);
    pool->preAllocated = nullptr;
    pool->freeBufCnt = 0;
    pool->usage = 0;
    pool->task = nullptr;
    g_rec_mutex_init(&pool->taskLock);
    pool->startTime = 0;
    pool->currentTime = 0;
    pool->loopCount = 0;
    pool->cacheEnabled = FALSE;
    pool->cacheNum = 0;
    pool->scaleType = VIDEO_SCALE_TYPE_FIT_CROP;
    pool->isHardwareDec = FALSE;
    pool->newBuffer = nullptr;
    pool->userdata = nullptr;
    pool->onDestroy = nullptr;
    pool->condWaiters = 0;
    pool->threadNamed = FALSE;
}

static void gst_producer_surface_pool_finalize(GObject *obj)
{
    g_return_if_fail(obj != nullptr);
    GstProducerSurfacePool *spool = GST_PRODUCER_SURFACE_POOL(obj);
    GstBufferPool *pool = GST_BUFFER_POOL_CAST(obj);
    gst_producer_surface_pool_drop_preallocated(spool);
    (void)gst_buffer_pool_set_active(pool, FALSE);
    gst_producer_surface_pool_destroy_callback(spool);
    using SurfacePtr = sptr<MIVO::Surface>;
    spool->surface.~SurfacePtr();
    if (spool->allocator != nullptr) {
        gst_object_unref(spool->allocator);
        spool->allocator = nullptr;
    }
    g_mutex_clear(&spool->lock);
    g_cond_clear(&spool->cond);
    if (spool->task != nullptr) {
        gst_object_unref(spool->task);
        spool->task = nullptr;
    }
    g_rec_mutex_clear(&spool->taskLock);
    GST_INFO("pool finalize in");
    // Chained last, since the base class frees what the instance still relies on above.
    G_OBJECT_CLASS(parent_class)->finalize(obj);
    GST_INFO("pool finalize out");
}

// Registers the write-only properties and replaces the base pool's handlers. Apart from finalize,
// the overrides do not chain up, so buffers wait in this pool's own list and not in the base
// class's queue.
static void gst_producer_surface_pool_class_init(GstProducerSurfacePoolClass *klass)
{
    g_return_if_fail(klass != nullptr);
    if (gst_producer_surface_pool_debug_category == nullptr) {
        GST_DEBUG_CATEGORY_INIT(gst_producer_surface_pool_debug_category, "surfacepool", 0,
            "gst surface pool for sink");
    }
    GObjectClass *gobjectClass = G_OBJECT_CLASS(klass);
    GstBufferPoolClass *poolClass = GST_BUFFER_POOL_CLASS(klass);
    gobjectClass->set_property = gst_producer_surface_pool_set_property;
    gobjectClass->finalize = gst_producer_surface_pool_finalize;

    // The default is only what the property advertises: without a construct flag GObject does not
    // apply it, and the maximum stays 0 until set_config or this property sets it. The range
    // admits 0, but the setter refuses it.
    g_object_class_install_property(gobjectClass, PROP_DYNAMIC_BUFFER_NUM,
        g_param_spec_uint("dynamic-buffer-num", "Dynamic Buffer Num", "Dynamic set buffer num when pool is active",
            0, G_MAXUINT, DEFAULT_DYNAMIC_BUFFERS, static_cast<GParamFlags>(G_PARAM_WRITABLE | G_PARAM_STATIC_STRINGS)));
    g_object_class_install_property(gobjectClass, PROP_CACHE_BUFFERS_NUM,
        g_param_spec_uint("cache-buffers-num", "Cached Buffer Num", "Set cached buffer nums for pool thread loop",
            0, G_MAXUINT, 0, static_cast<GParamFlags>(G_PARAM_WRITABLE | G_PARAM_STATIC_STRINGS)));
    g_object_class_install_property(gobjectClass, PROP_VIDEO_SCALE_TYPE,
        g_param_spec_uint("video-scale-type", "Video Scale Type", "Set video scale type for graphic",
            0, G_MAXUINT, 0, static_cast<GParamFlags>(G_PARAM_WRITABLE | G_PARAM_STATIC_STRINGS)));
    g_object_class_install_property(gobjectClass, PROP_IS_HARDWARE_DECODER,
        g_param_spec_boolean("is-hardware-decoder", "Is Hardware Decoder", "Set Decoder Type",
            FALSE, static_cast<GParamFlags>(G_PARAM_WRITABLE | G_PARAM_STATIC_STRINGS)));

    poolClass->get_options = gst_producer_surface_pool_get_options;
    poolClass->set_config = gst_producer_surface_pool_set_config;
    poolClass->start = gst_producer_surface_pool_start;
    poolClass->stop = gst_producer_surface_pool_stop;
    poolClass->acquire_buffer = gst_producer_surface_pool_acquire_buffer;
    poolClass->alloc_buffer = gst_producer_surface_pool_alloc_buffer;
    poolClass->release_buffer = gst_producer_surface_pool_release_buffer;
    poolClass->free_buffer = gst_producer_surface_pool_free_buffer;
    poolClass->flush_start = gst_producer_surface_pool_flush_start;
}
