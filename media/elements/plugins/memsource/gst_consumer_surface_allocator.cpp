/*
 * Turns buffers queued on a consumer surface into GstMemory and gives them back when that memory
 * is freed. The surface has to be set before the first allocation; alloc then acquires a buffer,
 * waits for its fence, reads the producer's extra data and stores it all in the memory object.
 * Mapping hands out the surface buffer's own address, while copying produces independent system
 * memory. Alloc and free both go through the one surface held in the private data, so acquire and
 * release must stay paired on it.
 */
#include "gst_consumer_surface_allocator.h"

#include <new>

#include "bounds_checked.h"
#include "codec_element_util.h"

GST_DEBUG_CATEGORY_STATIC(gst_consumer_surface_allocator_debug_category);
#define GST_CAT_DEFAULT gst_consumer_surface_allocator_debug_category

namespace {
constexpr uint32_t kFenceWaitMs = 3000;
}

// Holds a C++ smart pointer inside memory that GObject allocates as raw bytes, so init constructs
// it and finalize destroys it by hand.
struct _GstConsumerSurfaceAllocatorPrivate {
    MIVO::sptr<MIVO::IConsumerSurface> csurface;
};

#define gst_consumer_surface_allocator_parent_class parent_class
G_DEFINE_TYPE_WITH_CODE(GstConsumerSurfaceAllocator, gst_consumer_surface_allocator, GST_TYPE_ALLOCATOR,
    G_ADD_PRIVATE(GstConsumerSurfaceAllocator);
    GST_DEBUG_CATEGORY_INIT(gst_consumer_surface_allocator_debug_category, "surfaceallocator", 0,
        "surface allocator"))

static GstMemory *gst_consumer_surface_allocator_alloc(GstAllocator *allocator, gsize size,
    GstAllocationParams *params);
static void gst_consumer_surface_allocator_free(GstAllocator *allocator, GstMemory *mem);
static gpointer gst_consumer_surface_allocator_mem_map(GstMemory *mem, gsize maxsize, GstMapFlags flags);
static void gst_consumer_surface_allocator_mem_unmap(GstMemory *mem);
static GstMemory *gst_consumer_surface_allocator_mem_copy(GstMemory *mem, gssize offset, gssize size);
static void gst_consumer_surface_allocator_finalize(GObject *object);

gboolean gst_is_consumer_surface_memory(GstMemory *mem)
{
    // The allocator is tested first because gst_memory_is_type reads the type name through it.
    return mem != nullptr && mem->allocator != nullptr &&
        gst_memory_is_type(mem, GST_CONSUMER_SURFACE_MEMORY_TYPE) ? TRUE : FALSE;
}

static void gst_consumer_surface_allocator_class_init(GstConsumerSurfaceAllocatorClass *klass)
{
    GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
    gobject_class->finalize = gst_consumer_surface_allocator_finalize;
    GstAllocatorClass *allocator_class = GST_ALLOCATOR_CLASS(klass);
    allocator_class->alloc = gst_consumer_surface_allocator_alloc;
    allocator_class->free = gst_consumer_surface_allocator_free;
}

static void gst_consumer_surface_allocator_init(GstConsumerSurfaceAllocator *sallocator)
{
    auto priv = static_cast<GstConsumerSurfaceAllocatorPrivate *>(
        gst_consumer_surface_allocator_get_instance_private(sallocator));
    // Placement new runs the constructor in the storage GObject already provides; assigning to
    // csurface without it would act on an unconstructed smart pointer.
    new (priv) GstConsumerSurfaceAllocatorPrivate();
    sallocator->priv = priv;
    GST_DEBUG("init allocator 0x%06lX", gst_codec_instance_id(sallocator));
    GstAllocator *allocator = GST_ALLOCATOR_CAST(sallocator);
    // gst_is_consumer_surface_memory compares against this name, and free and map refuse memory
    // that does not carry it.
    allocator->mem_type = GST_CONSUMER_SURFACE_MEMORY_TYPE;
    allocator->mem_map = gst_consumer_surface_allocator_mem_map;
    allocator->mem_unmap = gst_consumer_surface_allocator_mem_unmap;
    allocator->mem_copy = gst_consumer_surface_allocator_mem_copy;
}

static void gst_consumer_surface_allocator_finalize(GObject *object)
{
    auto sallocator = GST_CONSUMER_SURFACE_ALLOCATOR(object);
    if (sallocator->priv != nullptr) {
        // Drops the reference to the surface. The destructor is called without delete because
        // GObject frees the storage together with the instance.
        sallocator->priv->~GstConsumerSurfaceAllocatorPrivate();
        sallocator->priv = nullptr;
    }
    GST_DEBUG("finalize allocator 0x%06lX", gst_codec_instance_id(sallocator));
    G_OBJECT_CLASS(parent_class)->finalize(object);
}

GstAllocator *gst_consumer_surface_allocator_new()
{
    GstAllocator *alloc = GST_ALLOCATOR_CAST(g_object_new(GST_TYPE_CONSUMER_SURFACE_ALLOCATOR,
        "name", "ConsumerSurface::Allocator", nullptr));
    (void)gst_object_ref_sink(alloc);
    return alloc;
}

void gst_consumer_surface_allocator_set_surface(GstAllocator *allocator,
    MIVO::sptr<MIVO::IConsumerSurface> &consumerSurface)
{
    GstConsumerSurfaceAllocator *sallocator =
        GST_IS_CONSUMER_SURFACE_ALLOCATOR(allocator) ? GST_CONSUMER_SURFACE_ALLOCATOR(allocator) : nullptr;
    g_return_if_fail(sallocator != nullptr && sallocator->priv != nullptr);
    // Free releases buffers to whichever surface is set at that moment, so replace it when no
    // memory acquired from the previous one is still in use.
    sallocator->priv->csurface = consumerSurface;
}

// The requested size is ignored: the memory gets the size of the acquired surface buffer. params
// must still be non-null, although nothing is read from it. A failed acquire returns null, so
// callers have to expect that.
static GstMemory *gst_consumer_surface_allocator_alloc(GstAllocator *allocator, gsize size,
    GstAllocationParams *params)
{
    (void)size;
    g_return_val_if_fail(params != nullptr, nullptr);
    g_return_val_if_fail(allocator != nullptr, nullptr);
    GstConsumerSurfaceAllocator *sallocator =
        GST_IS_CONSUMER_SURFACE_ALLOCATOR(allocator) ? GST_CONSUMER_SURFACE_ALLOCATOR(allocator) : nullptr;
    g_return_val_if_fail(sallocator != nullptr && sallocator->priv != nullptr, nullptr);
    g_return_val_if_fail(sallocator->priv->csurface != nullptr, nullptr);

    MIVO::sptr<MIVO::SurfaceBuffer> surface_buffer;
    MIVO::sptr<MIVO::SyncFence> fence = MIVO::SyncFence::INVALID_FENCE;
    int64_t timestamp = 0;
    MIVO::Rect damage = {0, 0, 0, 0};
    if (!MIVO::GSErrorIsOk(sallocator->priv->csurface->AcquireBuffer(surface_buffer, fence, timestamp, damage))) {
        GST_WARNING_OBJECT(allocator, "Acquire surface buffer failed");
        return nullptr;
    }
    // The wait lets the producer finish writing before the memory is handed out. Its result is not
    // checked, so after a timeout the allocation carries on.
    if (fence != nullptr && fence != MIVO::SyncFence::INVALID_FENCE) {
        // A fence that never signals costs at most this wait.
        (void)fence->Wait(kFenceWaitMs);
    } else {
        GST_WARNING_OBJECT(allocator, "Acquire surface buffer sync fence is null, no need wait, allocat:0x%06lX",
            gst_codec_instance_id(allocator));
    }
    g_return_val_if_fail(surface_buffer != nullptr, nullptr);

    int32_t is_eos_frame = 0;
    int32_t data_size = 0;
    const MIVO::sptr<MIVO::BufferExtraData> &extra = surface_buffer->GetExtraData();
    // Without extra data the timestamp from AcquireBuffer stands and the other two values stay 0.
    if (extra != nullptr) {
        (void)extra->ExtraGet("timeStamp", timestamp);
        (void)extra->ExtraGet("endOfStream", is_eos_frame);
        (void)extra->ExtraGet("dataSize", data_size);
    }
    int32_t pixel_format = surface_buffer->GetFormat();
    gsize realsize = surface_buffer->GetSize();
    // From the acquire onwards this function holds the buffer. No memory object exists yet to
    // release it later, so it goes back to the queue here, with -1 for no fence.
    if (realsize == 0) {
        g_critical("%s: assertion '%s' failed", G_STRFUNC, "realsize > 0");
        (void)sallocator->priv->csurface->ReleaseBuffer(surface_buffer, -1);
        return nullptr;
    }

    // The nothrow form turns a failed allocation into a null check, since an exception must not
    // travel through GStreamer's C callers.
    auto mem = new (std::nothrow) GstConsumerSurfaceMemory();
    if (mem == nullptr) {
        (void)sallocator->priv->csurface->ReleaseBuffer(surface_buffer, -1);
        return nullptr;
    }
    // The whole buffer is visible from offset 0. NO_SHARE makes GStreamer copy instead of creating
    // sub-memories, which this allocator gives no function for. The memory also takes a reference
    // on the allocator, which keeps the allocator alive until free has run.
    gst_memory_init(GST_MEMORY_CAST(mem), GST_MEMORY_FLAG_NO_SHARE, allocator, nullptr, realsize, 0, 0, realsize);
    // This reference keeps the surface buffer alive, and the raw buffer_handle taken next relies
    // on it.
    mem->surface_buffer = surface_buffer;
    mem->buffer_handle = surface_buffer->GetBufferHandle();
    mem->fencefd = -1;
    mem->timestamp = timestamp;
    mem->damage[0] = damage.x;
    mem->damage[1] = damage.y;
    mem->damage[2] = damage.w;
    mem->damage[3] = damage.h;
    mem->is_eos_frame = is_eos_frame;
    mem->data_size = data_size;
    mem->pixel_format = pixel_format;
    mem->width = surface_buffer->GetWidth();
    mem->height = surface_buffer->GetHeight();
    GST_INFO_OBJECT(allocator, "acquire surface buffer");
    return GST_MEMORY_CAST(mem);
}

static void gst_consumer_surface_allocator_free(GstAllocator *allocator, GstMemory *mem)
{
    g_return_if_fail(gst_is_consumer_surface_memory(mem));
    GstConsumerSurfaceAllocator *sallocator =
        GST_IS_CONSUMER_SURFACE_ALLOCATOR(allocator) ? GST_CONSUMER_SURFACE_ALLOCATOR(allocator) : nullptr;
    g_return_if_fail(sallocator != nullptr);
    g_return_if_fail(sallocator->priv != nullptr && sallocator->priv->csurface != nullptr);
    auto surfacemem = reinterpret_cast<GstConsumerSurfaceMemory *>(mem);
    // Gives the buffer back to the queue with the fence stored in the memory, so any release fence
    // has to be written to fencefd before the last unref.
    if (surfacemem->surface_buffer != nullptr) {
        (void)sallocator->priv->csurface->ReleaseBuffer(surfacemem->surface_buffer, surfacemem->fencefd);
        GST_INFO_OBJECT(allocator, "release surface buffer");
    }
    surfacemem->surface_buffer = nullptr;
    // Matches the new in alloc; delete also runs the destructor of the smart pointer member, which
    // a plain free would skip.
    delete surfacemem;
}

static gpointer gst_consumer_surface_allocator_mem_map(GstMemory *mem, gsize maxsize, GstMapFlags flags)
{
    (void)maxsize;
    (void)flags;
    g_return_val_if_fail(gst_is_consumer_surface_memory(mem), nullptr);
    auto surfacemem = reinterpret_cast<GstConsumerSurfaceMemory *>(mem);
    g_return_val_if_fail(surfacemem->surface_buffer != nullptr, nullptr);
    // No copy is made, so the pointer is valid just as long as the memory holds its surface
    // buffer, and unmap has nothing to undo.
    return surfacemem->surface_buffer->GetVirAddr();
}

static void gst_consumer_surface_allocator_mem_unmap(GstMemory *mem)
{
    (void)mem;
}

// Copies part of the buffer into memory of the default allocator, so the result stays usable after
// the surface buffer has been released. offset counts from the start of this memory, and a size of
// -1 means everything from there to the end.
static GstMemory *gst_consumer_surface_allocator_mem_copy(GstMemory *mem, gssize offset, gssize size)
{
    auto surfacemem = reinterpret_cast<GstConsumerSurfaceMemory *>(mem);
    g_return_val_if_fail(mem != nullptr && surfacemem->surface_buffer != nullptr, nullptr);
    g_return_val_if_fail(surfacemem->surface_buffer->GetVirAddr() != nullptr, nullptr);
    // Added in 64 bits so that the range checks below see the true sum: offset 10 in a memory that
    // starts at 100 gives 110.
    gint64 realOffset = static_cast<gint64>(offset) + static_cast<gint64>(mem->offset);
    if (realOffset >= static_cast<gint64>(G_MAXINT32) + 1) {
        GST_ERROR("invalid offset");
        return nullptr;
    }
    g_return_val_if_fail(realOffset >= 0, nullptr);
    if (size == -1) {
        // mem->size already counts from mem->offset, so the plain offset is subtracted, not
        // realOffset. With size 1000 and offset 200 the rest is 800; with offset 1000 it is 0 and
        // the check below refuses it.
        gint64 rest = static_cast<gint64>(mem->size) - offset;
        if (rest > G_MAXINT32) {
            GST_ERROR("invalid size");
            return nullptr;
        }
        size = static_cast<gssize>(rest);
    }
    g_return_val_if_fail(size > 0, nullptr);
    // Keeps the end of the range below G_MAXINT32. For a size of 100, an offset of 2147483547 or
    // more is refused. The comparison subtracts instead of adding, so it cannot overflow.
    if (size <= G_MAXINT32 - 1 && realOffset >= static_cast<gint64>(G_MAXINT32) - size) {
        GST_ERROR("invalid limit");
        return nullptr;
    }
    gsize realLimit = static_cast<gsize>(realOffset) + static_cast<gsize>(size);
    // The limit is the surface buffer's real size and not mem->size, because that is what bounds
    // the read.
    g_return_val_if_fail(realLimit <= static_cast<gsize>(surfacemem->surface_buffer->GetSize()), nullptr);

    GstMemory *copy = gst_allocator_alloc(nullptr, static_cast<gsize>(size), nullptr);
    g_return_val_if_fail(copy != nullptr, nullptr);
    GstMapInfo info = GST_MAP_INFO_INIT;
    // From here on each failure has to drop the new memory, and once it is mapped, unmap it first.
    if (!gst_memory_map(copy, &info, GST_MAP_WRITE)) {
        GST_ERROR("map failed");
        gst_memory_unref(copy);
        return nullptr;
    }
    auto source = static_cast<const uint8_t *>(surfacemem->surface_buffer->GetVirAddr()) + realOffset;
    if (memcpy_s(info.data, info.size, source, static_cast<size_t>(size)) != 0) {
        GST_ERROR("memcpy failed");
        gst_memory_unmap(copy, &info);
        gst_memory_unref(copy);
        return nullptr;
    }
    // The write mapping ends before the copy is returned, so the caller can map it in any mode.
    gst_memory_unmap(copy, &info);
    GST_LOG("copy memory: 0x%06lX for size: %li, offset: %li, gstmemory: 0x%06lX", gst_codec_instance_id(mem),
        static_cast<long>(size), static_cast<long>(offset), gst_codec_instance_id(copy));
    return copy;
}
