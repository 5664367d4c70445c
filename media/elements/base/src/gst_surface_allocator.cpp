/*
 * Hands out the buffers of a display surface as GStreamer memories and counts where those buffers
 * are. A buffer moves from the cache count to the request count when requested, then back by a
 * cancel or on to the flush count by a flush, and returns to the cache when the surface reports
 * its release. The counters are guarded by the allocator's lock; a request sleeps on the condition
 * variable while the cache count shows nothing free. Release callbacks come through a shared
 * wrapper that can be cut loose, so a late one cannot reach a dead allocator.
 */
#include "gst_surface_allocator.h"

#include <new>
#include <optional>

#include "media_dfx.h"
#include "sync_fence.h"
#include "vutrace/vutrace_meter.h"
#include "watchdog.h"

using MIVO::GSError;
using MIVO::sptr;
using MIVO::SurfaceBuffer;
using MIVO::Media::MediaTrace;
using MIVO::Media::PlayerGavrik;

namespace {
constexpr uint32_t WATCHDOG_SECONDS = 10;
constexpr int32_t STRIDE_ALIGNMENT = 8;
constexpr int32_t COLOR_GAMUT = 4;
// The largest int32_t, almost 25 days in milliseconds, so a request with this timeout in effect
// waits until the surface has a buffer.
constexpr int32_t LONG_TIMEOUT_MS = 2147483647;
constexpr uint32_t FENCE_WAIT_MS = 100;

// Keeps the low 24 bits, which fill the six hex digits of the log format: 0x7f12ab34cd56 is logged
// as 34CD56. Two objects can share such a label.
inline gulong Ident(const void *object)
{
    return static_cast<gulong>(reinterpret_cast<uintptr_t>(object) & 0xFFFFFF);
}

// A surface result counts as success within -999 to 999.
inline bool SurfaceOk(GSError ret)
{
    return MIVO::GSErrorIsOk(ret);
}

// Whether media trace marks are written now. Each mark looks the tag up
// again; a surface call looks it up once for its span and its counters.
inline bool Traced()
{
    return IsTagEnabled(MediaTrace::kMediaTraceTag);
}

// A named span that costs nothing while tracing is off.
class TraceSpan {
 public:
    TraceSpan(bool traced, const char *name)
    {
        if (traced) {
            span_.emplace(name);
        }
    }

 private:
    // Stays empty when tracing is off, so no MediaTrace is built or destroyed. When filled, the
    // span ends with the enclosing scope, which is why callers give the surface call a block of
    // its own.
    std::optional<MediaTrace> span_;
};

inline void PublishCounter(bool traced, const char *name, int32_t value)
{
    if (traced) {
        MediaTrace::CounterTrace(name, value);
    }
}

// Brackets a call that may block on the surface.
class SurfaceWatchdog {
 public:
    // With armed false no timer is set and the id is 0, which the destructor takes as nothing to
    // cancel. A call that may rightly block for long has to pass false, or the timer would run out
    // during a normal wait.
    explicit SurfaceWatchdog(const char *name, bool armed = true)
        : id_(armed ? PlayerGavrik::GetInstance().SetTimerByLog(name, WATCHDOG_SECONDS) : 0) {}
    ~SurfaceWatchdog()
    {
        if (id_ != 0) {
            PlayerGavrik::GetInstance().CancelTimer(id_);
        }
    }
    SurfaceWatchdog(const SurfaceWatchdog &) = delete;
    SurfaceWatchdog &operator=(const SurfaceWatchdog &) = delete;

 private:
    int32_t id_;
};

MIVO::ScalingMode ScalingModeOf(VideoScaleType scaleType)
{
    switch (scaleType) {
        case VIDEO_SCALE_TYPE_FIT:
            return MIVO::SCALING_MODE_SCALE_TO_WINDOW;
        case VIDEO_SCALE_TYPE_FIT_CROP:
            return MIVO::SCALING_MODE_SCALE_CROP;
        default:
            return MIVO::SCALING_MODE_SCALE_TO_WINDOW;
    }
}
}  // namespace

GST_DEBUG_CATEGORY_STATIC(gst_surface_allocator_debug_category);
#define GST_CAT_DEFAULT gst_surface_allocator_debug_category

#define gst_surface_allocator_parent_class parent_class
G_DEFINE_TYPE_WITH_CODE(GstSurfaceAllocator, gst_surface_allocator, GST_TYPE_ALLOCATOR,
    GST_DEBUG_CATEGORY_INIT(gst_surface_allocator_debug_category, "prosurallocator", 0, "surface allocator"))

// REQUIRES: allocator->lock held.
static void gst_surface_allocator_log_counters(GstSurfaceAllocator *allocator, uint32_t sequence)
{
    GST_DEBUG_OBJECT(allocator, "buffer %u requestBuffer %d flushBuffer %d cacheBuffer %d totalBuffer %d", sequence,
        allocator->requestBufferNum, allocator->flushBufferNum, allocator->cacheBufferNum,
        allocator->totalBufferNum);
}

// Moves one buffer from the flush count to the cache count, then wakes a request that waits for a
// free buffer. The wrapper's mutex is held for the whole call, so Detach cannot return while the
// allocator is still in use here. The order is the wrapper's mutex first and allocator->lock
// second; code holding allocator->lock must therefore not call Detach.
GSError AllocatorWrap::OnBufferReleased(sptr<SurfaceBuffer> &buffer)
{
    (void)buffer;
    std::lock_guard<std::mutex> wrapLock(mutex_);
    GstSurfaceAllocator *allocator = owner_;
    if (allocator == nullptr) {
        return MIVO::GSERROR_OK;
    }
    GST_DEBUG_OBJECT(allocator, "buffer released");
    const bool traced = Traced();
    int32_t flushNum;
    int32_t cacheNum;
    {
        std::lock_guard<std::mutex> lock(allocator->lock);
        allocator->flushBufferNum--;
        allocator->cacheBufferNum++;
        flushNum = allocator->flushBufferNum;
        cacheNum = allocator->cacheBufferNum;
        gst_surface_allocator_log_counters(allocator, 0);
    }
    // Woken after the unlock: the waiter would block on the lock at once.
    allocator->cond.notify_all();
    PublishCounter(traced, "flushBufferNum", flushNum);
    PublishCounter(traced, "cacheBufferNum", cacheNum);
    return MIVO::GSERROR_OK;
}

// Once this returns, the wrapper no longer touches the allocator: a callback in progress has been
// waited for on the mutex, and a later one finds owner_ null. The wrapper itself lives on while a
// registered callback holds its shared pointer.
void AllocatorWrap::Detach()
{
    std::lock_guard<std::mutex> wrapLock(mutex_);
    owner_ = nullptr;
}

// Binds the allocator to a surface and starts the counting anew. The new listener is registered
// last, so its first release meets fresh counters. A failed registration still returns TRUE; it is
// recorded in listenerOk, and requests then do without release callbacks. The queue size has to be
// set after this call, since the zeroed cache count lets no request through.
gboolean gst_surface_allocator_set_surface(GstSurfaceAllocator *allocator, sptr<MIVO::Surface> surface)
{
    if (allocator == nullptr) {
        GST_ERROR("allocator is nullptr");
        return FALSE;
    }
    if (surface == nullptr) {
        GST_ERROR("surface is nullptr");
        return FALSE;
    }
    // The old surface may still hold the old wrap: cut it off before
    // letting go, so a late release cannot reach these counters.
    if (allocator->listener != nullptr) {
        allocator->listener->Detach();
    }
    if (allocator->surface != nullptr && allocator->surface != surface) {
        (void)allocator->surface->UnRegisterReleaseListener();
    }
    allocator->surface = surface;
    allocator->listener = std::make_shared<AllocatorWrap>(allocator);
    allocator->isCleaned = FALSE;
    {
        std::lock_guard<std::mutex> lock(allocator->lock);
        allocator->requestBufferNum = 0;
        allocator->flushBufferNum = 0;
        allocator->cacheBufferNum = 0;
        allocator->totalBufferNum = 0;
    }
    std::shared_ptr<AllocatorWrap> wrap = allocator->listener;
    GSError ret;
    {
        SurfaceWatchdog watchdog("surface::RegisterReleaseListener");
        // The lambda holds its own shared pointer to the wrapper and no pointer to the allocator,
        // so a callback that the surface keeps beyond the allocator's life still calls into a
        // living object.
        ret = surface->RegisterReleaseListener(
            [wrap](sptr<SurfaceBuffer> &buffer) { return wrap->OnBufferReleased(buffer); });
    }
    if (!SurfaceOk(ret)) {
        // Without release callbacks the cache count does not rise when the display returns a
        // buffer, so waiting on it could last forever. The flag makes gst_surface_request_buffer
        // skip that wait and block inside the surface instead.
        allocator->listenerOk = FALSE;
        GST_ERROR_OBJECT(allocator, "Register Release Listener failed");
    } else {
        allocator->listenerOk = TRUE;
    }
    return TRUE;
}

// Gives back a buffer that was requested and counted but cannot be used. It reverses the count
// made in gst_surface_request_buffer, so it belongs after that count and at most once per request.
// The caller must not hold allocator->lock, which is taken here.
static void gst_surface_allocator_cancel_buffer(GstSurfaceAllocator *allocator, sptr<SurfaceBuffer> &buffer,
    bool traced)
{
    {
        TraceSpan trace(traced, "Surface::CancelBuffer");
        SurfaceWatchdog watchdog("surface::CancelBuffer");
        (void)allocator->surface->CancelBuffer(buffer);
    }
    int32_t requestNum;
    int32_t cacheNum;
    {
        std::lock_guard<std::mutex> lock(allocator->lock);
        allocator->requestBufferNum--;
        allocator->cacheBufferNum++;
        requestNum = allocator->requestBufferNum;
        cacheNum = allocator->cacheBufferNum;
        gst_surface_allocator_log_counters(allocator, buffer->GetSeqNum());
    }
    allocator->cond.notify_all();
    PublishCounter(traced, "requestBufferNum", requestNum);
    PublishCounter(traced, "cacheBufferNum", cacheNum);
}

// Success needs a non-null address as well as a good result, because gst_surface_mem_map later
// returns that address without mapping again.
static gboolean gst_surface_map_buffer(GstSurfaceAllocator *allocator, sptr<SurfaceBuffer> &buffer, bool traced)
{
    (void)allocator;
    TraceSpan trace(traced, "Surface::Map");
    return SurfaceOk(buffer->Map()) && buffer->GetVirAddr() != nullptr ? TRUE : FALSE;
}

static gboolean gst_surface_scale_buffer(GstSurfaceAllocator *allocator, GstSurfaceAllocParam param,
    sptr<SurfaceBuffer> &buffer, bool traced)
{
    TraceSpan trace(traced, "Surface::SetScalingMode");
    SurfaceWatchdog watchdog("surface::SetScalingMode");
    return SurfaceOk(allocator->surface->SetScalingMode(buffer->GetSeqNum(), ScalingModeOf(param.scaleType)))
        ? TRUE : FALSE;
}

// Gets one buffer that is counted, mapped, past its fence wait and set to the scaling mode. On
// false nothing stays counted as requested: a failure before the count leaves the counters alone,
// and one after it goes through the cancel function. The surface is called without
// allocator->lock, because the release callback needs that lock to report a free buffer.
static bool gst_surface_request_buffer(GstSurfaceAllocator *allocator, const GstSurfaceAllocParam &param,
    sptr<SurfaceBuffer> &buffer, bool traced)
{
    {
        std::unique_lock<std::mutex> lock(allocator->lock);
        // cacheBufferNum goes below 0 when the queue shrinks under the
        // buffers already requested: wait then as well.
        allocator->cond.wait(lock, [allocator] {
            return allocator->cacheBufferNum > 0 || allocator->isCleaned || !allocator->listenerOk;
        });
        if (allocator->isCleaned) {
            return false;
        }
    }
    // With a working listener the wait above has already seen a free buffer, so a caller that does
    // not want to wait gets timeout 0. Without one nothing was waited for, and the request has to
    // block in the surface even if param.dontWait is set.
    bool dontWait = param.dontWait && allocator->listenerOk;
    MIVO::BufferRequestConfig config;
    config.width = param.width;
    config.height = param.height;
    config.strideAlignment = STRIDE_ALIGNMENT;
    config.format = param.format;
    config.usage = param.usage;
    config.timeout = dontWait ? 0 : LONG_TIMEOUT_MS;
    config.colorGamut = COLOR_GAMUT;
    config.transform = 0;
    int32_t fence = -1;

    TraceSpan trace(traced, "Surface::RequestBuffer");
    GSError ret;
    {
        SurfaceWatchdog watchdog("surface::RequestBuffer", dontWait);
        ret = allocator->surface->RequestBuffer(buffer, fence, config);
    }
    if (!SurfaceOk(ret) || buffer == nullptr) {
        GST_ERROR_OBJECT(allocator, "there is no more surface buffer");
        if (fence >= 0) {
            MIVO::SyncFence dropped(fence);
        }
        buffer = nullptr;
        return false;
    }
    int32_t requestNum;
    int32_t cacheNum;
    {
        std::lock_guard<std::mutex> lock(allocator->lock);
        // One buffer goes from cache to request: with a queue of 8 and nothing out, request 0 and
        // cache 8 become 1 and 7. The sum of request, flush and cache stays equal to the total.
        allocator->requestBufferNum++;
        allocator->cacheBufferNum--;
        requestNum = allocator->requestBufferNum;
        cacheNum = allocator->cacheBufferNum;
        gst_surface_allocator_log_counters(allocator, buffer->GetSeqNum());
    }
    PublishCounter(traced, "requestBufferNum", requestNum);
    PublishCounter(traced, "cacheBufferNum", cacheNum);

    if (!gst_surface_map_buffer(allocator, buffer, traced)) {
        GST_ERROR_OBJECT(allocator, "surface buffer Map failed");
        gst_surface_allocator_cancel_buffer(allocator, buffer, traced);
        g_critical("%s: assertion '%s' failed", G_STRFUNC, "gst_surface_map_buffer(allocator, buffer)");
        if (fence >= 0) {
            MIVO::SyncFence dropped(fence);
        }
        return false;
    }
    {
        // The result of the wait is ignored: after 100 ms the buffer is handed out even if its
        // fence has not signalled.
        MIVO::SyncFence acquireFence(fence);  // owns and closes the descriptor
        (void)acquireFence.Wait(FENCE_WAIT_MS);
    }
    if (!gst_surface_scale_buffer(allocator, param, buffer, traced)) {
        GST_ERROR_OBJECT(allocator, "surface buffer set scaling mode failed");
        gst_surface_allocator_cancel_buffer(allocator, buffer, traced);
        g_critical("%s: assertion '%s' failed", G_STRFUNC, "gst_surface_scale_buffer(allocator, param, buffer)");
        return false;
    }
    return true;
}

GstSurfaceMemory *gst_surface_allocator_alloc(GstSurfaceAllocator *allocator, GstSurfaceAllocParam param)
{
    g_return_val_if_fail(allocator != nullptr && allocator->surface != nullptr, nullptr);
    sptr<SurfaceBuffer> buffer;
    const bool traced = Traced();
    if (!gst_surface_request_buffer(allocator, param, buffer, traced)) {
        GST_ERROR_OBJECT(allocator, "0x%06lX failed to request surface buffer", Ident(allocator));
        return nullptr;
    }
    GstSurfaceMemory *memory = new (std::nothrow) GstSurfaceMemory();
    if (memory == nullptr) {
        GST_ERROR_OBJECT(allocator, "alloc GstSurfaceMemory slice failed");
        gst_surface_allocator_cancel_buffer(allocator, buffer, traced);
        GST_ERROR_OBJECT(allocator, "0x%06lX failed to request surface buffer", Ident(allocator));
        return nullptr;
    }
    // gst_memory_init takes a reference to the allocator, so the allocator is not finalized while
    // one of its memories is alive.
    gst_memory_init(GST_MEMORY_CAST(memory), static_cast<GstMemoryFlags>(0), GST_ALLOCATOR_CAST(allocator), nullptr,
        buffer->GetSize(), 0, 0, buffer->GetSize());
    memory->buf = buffer;
    memory->fence = -1;
    // Zero makes the free function cancel the buffer back to the surface. Code that queues the
    // buffer for display has to set a non-zero value, or the free would cancel a buffer that has
    // already left and count it a second time.
    memory->need_render = 0;
    GST_DEBUG_OBJECT(allocator, "alloc surface buffer for width: %d, height: %d, format: %d, size: %u", param.width,
        param.height, param.format, buffer->GetSize());
    return memory;
}

// Ends a memory made by gst_surface_allocator_alloc. A buffer that was not rendered is cancelled
// and moves from request back to cache; a rendered one is just dropped, as it returns to the cache
// through the release callback. If the cancel fails, the counters keep their values.
static void gst_surface_allocator_free(GstAllocator *baseAllocator, GstMemory *baseMemory)
{
    GstSurfaceAllocator *allocator = reinterpret_cast<GstSurfaceAllocator *>(baseAllocator);
    GstSurfaceMemory *memory = reinterpret_cast<GstSurfaceMemory *>(baseMemory);
    g_return_if_fail(memory != nullptr && allocator != nullptr && allocator->surface != nullptr);
    if (memory->buf != nullptr) {
        GST_DEBUG_OBJECT(allocator,
            "free surface buffer %u for width: %d, height: %d, format: %d, size: %u, need_render: %d, fence: %d",
            memory->buf->GetSeqNum(), memory->buf->GetWidth(), memory->buf->GetHeight(), memory->buf->GetFormat(),
            memory->buf->GetSize(), memory->need_render, memory->fence);
    }
    if (memory->need_render == 0 && memory->buf != nullptr) {
        const bool traced = Traced();
        GSError ret;
        {
            TraceSpan trace(traced, "Surface::CancelBuffer");
            SurfaceWatchdog watchdog("surface::CancelBuffer");
            ret = allocator->surface->CancelBuffer(memory->buf);
        }
        if (SurfaceOk(ret)) {
            int32_t requestNum;
            int32_t cacheNum;
            {
                std::lock_guard<std::mutex> lock(allocator->lock);
                allocator->requestBufferNum--;
                allocator->cacheBufferNum++;
                requestNum = allocator->requestBufferNum;
                cacheNum = allocator->cacheBufferNum;
                gst_surface_allocator_log_counters(allocator, memory->buf->GetSeqNum());
            }
            allocator->cond.notify_all();
            PublishCounter(traced, "requestBufferNum", requestNum);
            PublishCounter(traced, "cacheBufferNum", cacheNum);
        } else {
            GST_DEBUG_OBJECT(allocator, "cancel buffer to surface failed, %d", static_cast<int>(ret));
        }
    }
    memory->buf = nullptr;
    delete memory;
}

// Queues a filled buffer for display and moves it from request to flush; the cache count rises
// later, in OnBufferReleased, so no waiter is notified here. After a failed flush the counters are
// unchanged and the buffer still counts as requested.
gboolean gst_surface_allocator_flush_buffer(GstSurfaceAllocator *allocator, sptr<SurfaceBuffer> &buffer,
    int32_t fence, MIVO::BufferFlushConfig &config)
{
    g_return_val_if_fail(allocator != nullptr && buffer != nullptr, FALSE);
    const bool traced = Traced();
    if (allocator->surface != nullptr) {
        GST_DEBUG_OBJECT(allocator, "FlushBuffer");
        GSError ret;
        {
            TraceSpan trace(traced, "Surface::FlushBuffer");
            SurfaceWatchdog watchdog("surface::FlushBuffer");
            ret = allocator->surface->FlushBuffer(buffer, fence, config);
        }
        if (!SurfaceOk(ret)) {
            GST_ERROR_OBJECT(allocator, "flush buffer %d to surface failed, %d", buffer->GetSeqNum(),
                static_cast<int>(ret));
            return FALSE;
        }
    }
    int32_t requestNum;
    int32_t flushNum;
    {
        std::lock_guard<std::mutex> lock(allocator->lock);
        allocator->requestBufferNum--;
        allocator->flushBufferNum++;
        requestNum = allocator->requestBufferNum;
        flushNum = allocator->flushBufferNum;
        gst_surface_allocator_log_counters(allocator, buffer->GetSeqNum());
    }
    PublishCounter(traced, "requestBufferNum", requestNum);
    PublishCounter(traced, "flushBufferNum", flushNum);
    return TRUE;
}

gboolean gst_surface_allocator_set_queue_size(GstSurfaceAllocator *allocator, int32_t size)
{
    g_return_val_if_fail(allocator != nullptr, FALSE);
    const bool traced = Traced();
    if (allocator->surface != nullptr) {
        GST_DEBUG_OBJECT(allocator, "set queue size %d", size);
        GSError ret;
        {
            TraceSpan trace(traced, "Surface::SetQueueSize");
            SurfaceWatchdog watchdog("surface::SetQueueSize");
            ret = allocator->surface->SetQueueSize(static_cast<uint32_t>(size));
        }
        if (!SurfaceOk(ret)) {
            GST_ERROR_OBJECT(allocator, "set queue size failed, %d", static_cast<int>(ret));
            return FALSE;
        }
    }
    int32_t cacheNum;
    int32_t totalNum;
    {
        std::lock_guard<std::mutex> lock(allocator->lock);
        // The cache count takes up the whole difference. With total 8, 3 requested, 1 flushed and
        // 4 cached, a size of 3 gives 4 + (3 - 8) = -1, and 3 + 1 - 1 is again the total of 3. A
        // request then waits until two buffers have come back.
        allocator->cacheBufferNum += size - allocator->totalBufferNum;
        allocator->totalBufferNum = size;
        cacheNum = allocator->cacheBufferNum;
        totalNum = allocator->totalBufferNum;
        gst_surface_allocator_log_counters(allocator, 0);
    }
    allocator->cond.notify_all();
    PublishCounter(traced, "cacheBufferNum", cacheNum);
    PublishCounter(traced, "totalBufferNum", totalNum);
    return TRUE;
}

// Empties the surface's cache and ends waiting requests: a sleeper in gst_surface_request_buffer
// wakes, sees isCleaned and gives up. The mark is set even if the surface reports a failure, so
// the waiter is let go in either case. gst_surface_allocator_set_surface clears it again.
void gst_surface_allocator_clean_cache(GstSurfaceAllocator *allocator)
{
    g_return_if_fail(allocator != nullptr);
    GST_INFO_OBJECT(allocator, "clean cache");
    const bool traced = Traced();
    if (allocator->surface != nullptr) {
        GSError ret;
        {
            TraceSpan trace(traced, "Surface::CleanCache");
            SurfaceWatchdog watchdog("surface::CleanCache");
            ret = allocator->surface->CleanCache();
        }
        if (!SurfaceOk(ret)) {
            GST_ERROR_OBJECT(allocator, "clean cache failed, %d", static_cast<int>(ret));
        }
    }
    std::lock_guard<std::mutex> lock(allocator->lock);
    allocator->isCleaned = TRUE;
    allocator->cond.notify_all();
}

static GstMemory *gst_surface_allocator_alloc_dummy(GstAllocator *allocator, gsize size, GstAllocationParams *params)
{
    (void)allocator;
    (void)size;
    (void)params;
    return nullptr;
}

// No mapping happens here: the buffer was mapped when it was requested and stays so, hence the
// unmap function has nothing to undo. A memory of another kind, or one without a buffer, yields
// null.
static gpointer gst_surface_mem_map(GstMemory *mem, gsize maxsize, GstMapFlags flags)
{
    (void)maxsize;
    (void)flags;
    g_return_val_if_fail(mem != nullptr, nullptr);
    g_return_val_if_fail(gst_is_surface_memory(mem), nullptr);
    GstSurfaceMemory *sf_mem = reinterpret_cast<GstSurfaceMemory *>(mem);
    g_return_val_if_fail(sf_mem->buf != nullptr, nullptr);
    return sf_mem->buf->GetVirAddr();
}

static void gst_surface_mem_unmap(GstMemory *mem)
{
    (void)mem;
}

// A part of a surface buffer cannot be handed to the display on its own.
static GstMemory *gst_surface_mem_share(GstMemory *mem, gssize offset, gssize size)
{
    GST_WARNING("surface memory 0x%06lX cannot be shared (offset %ld, size %ld)", Ident(mem),
        static_cast<long>(offset), static_cast<long>(size));
    return nullptr;
}

GstSurfaceAllocator *gst_surface_allocator_new(void)
{
    GstSurfaceAllocator *alloc =
        GST_SURFACE_ALLOCATOR(g_object_new(GST_TYPE_SURFACE_ALLOCATOR, "name", "SurfaceAllocator", nullptr));
    gst_object_ref_sink(alloc);
    return alloc;
}

// GObject hands over zero-filled memory and runs no C++ constructors, so the C++ members are built
// in place here and destroyed by hand in finalize. A new C++ member needs a line in both.
static void gst_surface_allocator_init(GstSurfaceAllocator *allocator)
{
    GstAllocator *base_allocator = GST_ALLOCATOR_CAST(allocator);
    g_return_if_fail(base_allocator != nullptr);
    new (&allocator->surface) sptr<MIVO::Surface>();
    new (&allocator->lock) std::mutex();
    new (&allocator->cond) std::condition_variable();
    new (&allocator->listener) std::shared_ptr<AllocatorWrap>();
    allocator->requestBufferNum = 0;
    allocator->flushBufferNum = 0;
    allocator->cacheBufferNum = 0;
    allocator->totalBufferNum = 0;
    allocator->isCleaned = FALSE;
    allocator->listenerOk = TRUE;
    GST_DEBUG_OBJECT(allocator, "init allocator 0x%06lX", Ident(allocator));
    base_allocator->mem_type = GST_SURFACE_MEMORY_TYPE;
    base_allocator->mem_map = gst_surface_mem_map;
    base_allocator->mem_unmap = gst_surface_mem_unmap;
    base_allocator->mem_share = gst_surface_mem_share;
    // Memories come only from gst_surface_allocator_alloc. The flag sends
    // GStreamer's copy (a sink's drained last sample, a deep copy) to
    // system memory instead of to this allocator's alloc, which has none.
    GST_OBJECT_FLAG_SET(allocator, GST_ALLOCATOR_FLAG_CUSTOM_ALLOC);
}

// Detaching comes first, so that a callback on another thread has finished before the lock and the
// condition variable it uses are destroyed. The listener is then unregistered while the surface
// pointer is still valid.
static void gst_surface_allocator_finalize(GObject *obj)
{
    GstSurfaceAllocator *allocator = GST_SURFACE_ALLOCATOR(obj);
    g_return_if_fail(allocator != nullptr);
    if (allocator->listener != nullptr) {
        allocator->listener->Detach();
    }
    if (allocator->surface != nullptr) {
        (void)allocator->surface->UnRegisterReleaseListener();
    }
    using SurfacePtr = sptr<MIVO::Surface>;
    allocator->surface.~SurfacePtr();
    using WrapPtr = std::shared_ptr<AllocatorWrap>;
    allocator->listener.~WrapPtr();
    allocator->cond.~condition_variable();
    allocator->lock.~mutex();
    GST_DEBUG_OBJECT(allocator, "finalize allocator 0x%06lX", Ident(allocator));
    G_OBJECT_CLASS(parent_class)->finalize(obj);
}

static void gst_surface_allocator_class_init(GstSurfaceAllocatorClass *klass)
{
    GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
    g_return_if_fail(gobject_class != nullptr);
    gobject_class->finalize = gst_surface_allocator_finalize;
    GstAllocatorClass *allocatorClass = GST_ALLOCATOR_CLASS(klass);
    g_return_if_fail(allocatorClass != nullptr);
    allocatorClass->alloc = gst_surface_allocator_alloc_dummy;
    allocatorClass->free = gst_surface_allocator_free;
}
