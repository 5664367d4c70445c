/*
 * Presents a range of an existing shared memory block as GstMemory without copying it. Memory
 * comes from gst_shmemory_wrap, which records the block, the range and a callback; the class's
 * alloc slot hands out nothing. The range lives in the wrapper's own offset and length, apart from
 * the GstMemory header offset, which starts at 0. When a wrapped memory is freed, it lets go of
 * the block and then reports its range through the callback. Shares hold a reference to the root
 * memory, so that report waits until they are gone.
 */
#include "gst_shmem_wrap_allocator.h"

#include <cstring>
#include <new>

namespace {
inline gulong Ident(const void *object)
{
    return static_cast<gulong>(reinterpret_cast<uintptr_t>(object) & 0xFFFFFF);
}

// The range's start: the data-source block's own mapping, whatever its
// write offset is now.
uint8_t *StoredBase(const std::shared_ptr<MIVO::Media::AVSharedMemory> &block)
{
    // The cast gives null for any other kind of block, and the plain base is used then. The block
    // itself must not be null, which callers check first.
    auto *dataSrc = dynamic_cast<MIVO::Media::AVDataSrcMemory *>(block.get());
    return dataSrc != nullptr ? dataSrc->GetInnerBase() : block->GetBase();
}
}  // namespace

#define gst_shmemory_wrap_allocator_parent_class parent_class
G_DEFINE_TYPE(GstShMemoryWrapAllocator, gst_shmemory_wrap_allocator, GST_TYPE_ALLOCATOR)

static GstMemory *gst_shmemory_wrap_allocator_alloc(GstAllocator *allocator, gsize size, GstAllocationParams *params)
{
    (void)allocator;
    (void)size;
    (void)params;
    // Memory of this type needs a block and a range, which this signature cannot carry, so
    // gst_allocator_alloc on this allocator yields null.
    return nullptr;
}

// Runs when the last reference to a wrapped memory or to a share is dropped.
static void gst_shmemory_wrap_allocator_free(GstAllocator *allocator, GstMemory *memory)
{
    g_return_if_fail(memory != nullptr && allocator != nullptr);
    g_return_if_fail(gst_is_shmemory_wrap_memory(memory));
    GstShMemoryWrapMemory *shWrapMem = reinterpret_cast<GstShMemoryWrapMemory *>(memory);
    GST_DEBUG("free memory for size: %" G_GSIZE_FORMAT ", shWrapMem->offset %d, addr: 0x%06lX", memory->maxsize,
        shWrapMem->offset, Ident(shWrapMem->shmemory != nullptr ? StoredBase(shWrapMem->shmemory) : nullptr));
    // The ring may reuse the range once told: let go of the block first.
    shWrapMem->shmemory = nullptr;
    // Shares are created without a callback, so the range is reported once, by the root memory,
    // and not again for each share.
    if (shWrapMem->freeMemory) {
        shWrapMem->freeMemory(static_cast<uint32_t>(shWrapMem->offset), static_cast<uint32_t>(shWrapMem->length),
            static_cast<uint32_t>(shWrapMem->subscript));
    }
    delete shWrapMem;
}

// Adds the wrapper's own offset, and gst_memory_map then adds the header offset. For a range
// wrapped at 4096 the header offset is 0, so the data starts at base + 4096.
static gpointer gst_shmemory_wrap_allocator_mem_map(GstMemory *mem, gsize maxsize, GstMapFlags flags)
{
    (void)flags;
    g_return_val_if_fail(mem != nullptr, nullptr);
    g_return_val_if_fail(gst_is_shmemory_wrap_memory(mem), nullptr);
    GstShMemoryWrapMemory *shWrapMem = reinterpret_cast<GstShMemoryWrapMemory *>(mem);
    g_return_val_if_fail(shWrapMem->shmemory != nullptr, nullptr);
    uint8_t *base = StoredBase(shWrapMem->shmemory);
    GST_INFO("mem_map, maxsize: %" G_GSIZE_FORMAT ", size: %" G_GSIZE_FORMAT ", addr: 0x%06lX", maxsize, mem->size,
        Ident(base));
    return base != nullptr ? base + shWrapMem->offset : nullptr;
}

static void gst_shmemory_wrap_allocator_mem_unmap(GstMemory *mem)
{
    (void)mem;
}

// Copies part of the range into memory from the default allocator, leaving the copy independent of
// the block and of the callback. For a range at 4096 with length 512, offset 100 and size -1 copy
// 412 bytes starting at 4196.
static GstMemory *gst_shmemory_wrap_allocator_mem_copy(GstShMemoryWrapMemory *mem, gssize offset, gssize size)
{
    g_return_val_if_fail(mem != nullptr && mem->shmemory != nullptr, nullptr);
    // The offset is relative to the wrapped range, so one equal to the length is refused: no byte
    // is left to copy.
    g_return_val_if_fail(offset >= 0 && offset < mem->length, nullptr);
    GST_DEBUG("in gst_shmemory_wrap_allocator_mem_copy, offset is %li,size is %li", static_cast<long>(offset),
        static_cast<long>(size));
    gssize realOffset = static_cast<gssize>(mem->offset) + offset;
    g_return_val_if_fail(realOffset >= 0, nullptr);
    if (size == -1) {
        size = static_cast<gssize>(mem->length) - offset;
    }
    g_return_val_if_fail(size > 0, nullptr);
    // With length 512 and offset 100, a size of 412 just fits and 413 is refused.
    if (offset + size > mem->length) {
        GST_WARNING("copy of %li bytes at %li reaches past the %d bytes of the memory", static_cast<long>(size),
            static_cast<long>(offset), mem->length);
        return nullptr;
    }
    // Fetched before the destination is allocated, so a block without a mapping fails with nothing
    // to clean up.
    uint8_t *base = StoredBase(mem->shmemory);
    g_return_val_if_fail(base != nullptr, nullptr);

    GstMemory *copy = gst_allocator_alloc(nullptr, static_cast<gsize>(size), nullptr);
    g_return_val_if_fail(copy != nullptr, nullptr);
    GstMapInfo info = GST_MAP_INFO_INIT;
    if (!gst_memory_map(copy, &info, GST_MAP_WRITE)) {
        gst_allocator_free(nullptr, copy);
        return nullptr;
    }
    std::memcpy(info.data, base + realOffset, static_cast<size_t>(size));
    gst_memory_unmap(copy, &info);
    GST_DEBUG("realOffset is %li, size is %li, src addr: 0x%06lX", static_cast<long>(realOffset),
        static_cast<long>(size), Ident(base + realOffset));
    return copy;
}

// Makes a view into the same range without copying. Unlike the GstShMemAllocator version, which
// allows growth up to maxsize, it limits the view to mem's current size.
static GstMemory *gst_shmemory_wrap_allocator_mem_share(GstMemory *mem, gssize offset, gssize size)
{
    g_return_val_if_fail(mem != nullptr && reinterpret_cast<GstShMemoryWrapMemory *>(mem)->shmemory != nullptr,
        nullptr);
    g_return_val_if_fail(offset >= 0 && static_cast<gsize>(offset) < mem->size, nullptr);
    // A share reaching past the memory would let a later map read outside it.
    g_return_val_if_fail(size == -1 || (size >= 0 && static_cast<gsize>(size) <= mem->size - offset), nullptr);
    GST_DEBUG("begin gst_shmemory_wrap_allocator_mem_share, offset is %li,size is %li", static_cast<long>(offset),
        static_cast<long>(size));
    GstShMemoryWrapMemory *shmem = reinterpret_cast<GstShMemoryWrapMemory *>(mem);
    // The root is used as parent even for a share of a share. gst_memory_init takes a reference on
    // it, which keeps the root's callback from running while the share exists.
    GstMemory *parent = mem->parent != nullptr ? mem->parent : mem;
    if (size == -1) {
        size = static_cast<gssize>(mem->size) - offset;
    }
    GST_DEBUG("mem->maxsize is %" G_GSIZE_FORMAT, mem->maxsize);
    GstShMemoryWrapMemory *sub = new (std::nothrow) GstShMemoryWrapMemory();
    g_return_val_if_fail(sub != nullptr, nullptr);
    // The header keeps mem's own offset, and the requested offset goes into the wrapper field
    // below. Putting it in both places would shift the mapped address twice.
    gst_memory_init(GST_MEMORY_CAST(sub),
        static_cast<GstMemoryFlags>(GST_MINI_OBJECT_FLAGS(parent) | GST_MINI_OBJECT_FLAG_LOCK_READONLY),
        mem->allocator, parent, mem->maxsize, mem->align, mem->offset, static_cast<gsize>(size));
    sub->shmemory = shmem->shmemory;
    // Sharing at offset 100 from a range at 4096 gives 4196, counted from the start of the block.
    sub->offset = shmem->offset + static_cast<int32_t>(offset);
    sub->length = static_cast<int32_t>(size);
    // Has no effect on a share, since the value is only passed to a callback and a share has none.
    sub->subscript = 0;
    GST_DEBUG("gst_shmemory_wrap_allocator_mem_share, addr: 0x%06lX", Ident(StoredBase(sub->shmemory) + sub->offset));
    return GST_MEMORY_CAST(sub);
}

GstMemory *gst_shmemory_wrap(GstAllocator *allocator, std::shared_ptr<MIVO::Media::AVSharedMemory> shmem,
    int32_t offset, int32_t length, int32_t subscript, FreeMemory callback)
{
    // A null return from any of these checks means the callback will not be called, so the caller
    // still has to give the range back itself.
    g_return_val_if_fail(allocator != nullptr, nullptr);
    g_return_val_if_fail(shmem != nullptr, nullptr);
    // Every field is set below; gst_memory_init fills the header.
    GstShMemoryWrapMemory *memory = new (std::nothrow) GstShMemoryWrapMemory;
    g_return_val_if_fail(memory != nullptr, nullptr);
    // NO_SHARE makes GStreamer copy this memory where it would otherwise share it between buffers,
    // so the range is not held longer by such sharing.
    gst_memory_init(GST_MEMORY_CAST(memory), GST_MEMORY_FLAG_NO_SHARE, allocator, nullptr,
        static_cast<gsize>(length), 0, 0, static_cast<gsize>(length));
    memory->shmemory = std::move(shmem);
    memory->offset = offset;
    memory->length = length;
    memory->subscript = subscript;
    // From here on the memory is responsible for reporting the range, and free does so with the
    // same offset, length and subscript.
    memory->freeMemory = std::move(callback);
    GST_DEBUG("wrap memory for size: %" G_GSIZE_FORMAT ", addr: 0x%06lX", static_cast<gsize>(length),
        Ident(StoredBase(memory->shmemory) + offset));
    return GST_MEMORY_CAST(memory);
}

// The floating reference is sunk, so the caller owns the allocator and must unref it. Each memory
// also holds a reference through its header, so the allocator outlives them.
GstAllocator *gst_shmemory_wrap_allocator_new(void)
{
    GstAllocator *alloc = GST_ALLOCATOR_CAST(
        g_object_new(GST_TYPE_SHMEMORY_WRAP_ALLOCATOR, "name", "ShmemoryWrapAllocator", nullptr));
    gst_object_ref_sink(alloc);
    return alloc;
}

// Sets the hooks that gst_memory_map, gst_memory_copy and gst_memory_share call. The span hook is
// not replaced, so the base class's version stays in use.
static void gst_shmemory_wrap_allocator_init(GstShMemoryWrapAllocator *allocator)
{
    GstAllocator *bAllocator = GST_ALLOCATOR_CAST(allocator);
    g_return_if_fail(bAllocator != nullptr);
    GST_DEBUG_OBJECT(allocator, "init allocator 0x%06lX", Ident(allocator));
    bAllocator->mem_type = GST_SHMEMORY_WRAP_MEMORY_TYPE;
    bAllocator->mem_map = gst_shmemory_wrap_allocator_mem_map;
    bAllocator->mem_unmap = gst_shmemory_wrap_allocator_mem_unmap;
    bAllocator->mem_copy = reinterpret_cast<GstMemoryCopyFunction>(gst_shmemory_wrap_allocator_mem_copy);
    bAllocator->mem_share = gst_shmemory_wrap_allocator_mem_share;
}

// This allocator keeps no state of its own to release; the block and callback belong to each
// memory. Chaining up is still required for the base class to clean up.
static void gst_shmemory_wrap_allocator_finalize(GObject *obj)
{
    GstShMemoryWrapAllocator *allocator = GST_SHMEMORY_WRAP_ALLOCATOR(obj);
    g_return_if_fail(allocator != nullptr);
    GST_DEBUG_OBJECT(allocator, "finalize allocator 0x%06lX", Ident(allocator));
    G_OBJECT_CLASS(parent_class)->finalize(obj);
}

// Both slots are needed: alloc to refuse direct allocation, and free to delete the C++ objects
// that gst_shmemory_wrap and the share hook create with new.
static void gst_shmemory_wrap_allocator_class_init(GstShMemoryWrapAllocatorClass *klass)
{
    GObjectClass *gobjectClass = G_OBJECT_CLASS(klass);
    g_return_if_fail(gobjectClass != nullptr);
    gobjectClass->finalize = gst_shmemory_wrap_allocator_finalize;
    GstAllocatorClass *allocatorClass = GST_ALLOCATOR_CLASS(klass);
    g_return_if_fail(allocatorClass != nullptr);
    allocatorClass->alloc = gst_shmemory_wrap_allocator_alloc;
    allocatorClass->free = gst_shmemory_wrap_allocator_free;
}
