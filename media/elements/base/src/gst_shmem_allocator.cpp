/*
 * Backs GStreamer memory with blocks taken from an AVSharedMemoryPool. Each GstShMemMemory holds a
 * shared_ptr to its block, so the block stays referenced until the last memory viewing it, root or
 * share, is freed. Views of one block differ only in the offset and size in their GstMemory
 * header; mapping returns the block's base and gst_memory_map adds the header offset. A pool must
 * be installed with gst_shmem_allocator_set_pool before the first allocation, and one must still
 * be set when memory is freed.
 */
#include "gst_shmem_allocator.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace {
// Must be a power of two for the mask test on the prefix: prefix & 3 is zero only for multiples of
// 4.
constexpr gsize ALIGN_BYTES = 4;

// Keeps the low 24 bits for log lines, so 0x7F12345678 prints as 0x345678. Two live objects can
// share a value.
inline gulong Ident(const void *object)
{
    return static_cast<gulong>(reinterpret_cast<uintptr_t>(object) & 0xFFFFFF);
}
}  // namespace

GST_DEBUG_CATEGORY_STATIC(gst_shmem_allocator_debug_category);
#define GST_CAT_DEFAULT gst_shmem_allocator_debug_category

// G_DEFINE_TYPE declares the parent class pointer under the long name; this macro turns it into
// parent_class, which finalize uses to chain up.
#define gst_shmem_allocator_parent_class parent_class
G_DEFINE_TYPE_WITH_CODE(GstShMemAllocator, gst_shmem_allocator, GST_TYPE_ALLOCATOR,
    GST_DEBUG_CATEGORY_INIT(gst_shmem_allocator_debug_category, "shmemalloc", 0, "shmemalloc class"))

GstMemory *gst_shmem_allocator_alloc(GstAllocator *allocator, gsize size, GstAllocationParams *params)
{
    g_return_val_if_fail(allocator != nullptr && params != nullptr, nullptr);
    GstShMemAllocator *sAlloctor = GST_SHMEM_ALLOCATOR(allocator);
    g_return_val_if_fail(sAlloctor != nullptr && sAlloctor->avShmemPool != nullptr, nullptr);
    g_return_val_if_fail((params->prefix & (ALIGN_BYTES - 1)) == 0, nullptr);
    // Tested before the addition, so prefix plus size cannot wrap round and pass the INT32_MAX
    // limit as a small number.
    g_return_val_if_fail((UINT64_MAX - params->prefix) >= size, nullptr);
    uint64_t allocSize = static_cast<uint64_t>(params->prefix) + size;
    g_return_val_if_fail(allocSize < INT32_MAX, nullptr);

    std::shared_ptr<MIVO::Media::AVSharedMemory> block =
        sAlloctor->avShmemPool->AcquireMemory(static_cast<int32_t>(allocSize), true);
    // A null block is an ordinary outcome, so it is only logged. GstShMemPool turns the null
    // returned here into GST_FLOW_EOS.
    if (block == nullptr) {
        GST_LOG_OBJECT(allocator, "no memory");
        return nullptr;
    }
    GstShMemMemory *memory = new (std::nothrow) GstShMemMemory();
    g_return_val_if_fail(memory != nullptr, nullptr);
    // The header spans the whole block but exposes only the part after the prefix: prefix 8 and
    // size 1000 give maxsize 1008, offset 8 and size 1000.
    gst_memory_init(GST_MEMORY_CAST(memory), static_cast<GstMemoryFlags>(0),
        allocator, nullptr, allocSize, 0, params->prefix, size);
    memory->mem = std::move(block);
    GST_LOG_OBJECT(allocator, "alloc memory from %s for size: %" G_GUINT64_FORMAT ", gstmemory: 0x%06lX",
        sAlloctor->avShmemPool->GetName().c_str(), allocSize, Ident(memory));
    return GST_MEMORY_CAST(memory);
}

// Drops this memory's hold on the block, which other shares may still keep alive. The object came
// from new, so it takes delete to run the shared_ptr destructor.
void gst_shmem_allocator_free(GstAllocator *allocator, GstMemory *memory)
{
    g_return_if_fail(memory != nullptr && allocator != nullptr);
    g_return_if_fail(gst_is_shmem_memory(memory));
    GstShMemAllocator *sAlloctor = GST_SHMEM_ALLOCATOR(allocator);
    g_return_if_fail(sAlloctor->avShmemPool != nullptr);
    GstShMemMemory *avSharedMem = reinterpret_cast<GstShMemMemory *>(memory);
    GST_LOG_OBJECT(allocator, "free memory to %s for size: %" G_GSIZE_FORMAT ", gstmemory: 0x%06lX, recount: %ld",
        sAlloctor->avShmemPool->GetName().c_str(), memory->size, Ident(memory),
        static_cast<long>(avSharedMem->mem.use_count()));
    avSharedMem->mem = nullptr;
    delete avSharedMem;
}

// Returns the base without the header offset, because gst_memory_map adds it afterwards. Adding it
// here would count the prefix twice.
static gpointer gst_shmem_allocator_mem_map(GstMemory *mem, gsize maxsize, GstMapFlags flags)
{
    (void)maxsize;
    (void)flags;
    g_return_val_if_fail(mem != nullptr, nullptr);
    g_return_val_if_fail(gst_is_shmem_memory(mem), nullptr);
    GstShMemMemory *avSharedMem = reinterpret_cast<GstShMemMemory *>(mem);
    g_return_val_if_fail(avSharedMem->mem != nullptr, nullptr);
    return avSharedMem->mem->GetBase();
}

static void gst_shmem_allocator_mem_unmap(GstMemory *mem)
{
    (void)mem;
}

// Makes a second view of the same block without copying. The offset counts from the start of mem's
// visible data, and a size of -1 means the rest of it: with mem at offset 8 and size 100, offset
// 20 yields a view at offset 28 with 80 bytes.
static GstMemory *gst_shmem_allocator_mem_share(GstMemory *mem, gssize offset, gssize size)
{
    g_return_val_if_fail(mem != nullptr, nullptr);
    g_return_val_if_fail(offset >= 0 && static_cast<gsize>(offset) < mem->size, nullptr);
    GstShMemMemory *shmem = reinterpret_cast<GstShMemMemory *>(mem);
    g_return_val_if_fail(shmem->mem != nullptr, nullptr);
    // A share reaching past the block would let a later map read outside it.
    // Up to maxsize is inside: a pool growing a shrunk buffer back while a
    // parser still holds its memory asks for that.
    g_return_val_if_fail(size == -1 || (size >= 0 && static_cast<gsize>(size) <= mem->maxsize - mem->offset -
        static_cast<gsize>(offset)), nullptr);

    // Shares hang off the root memory, so a share of a share does not build a chain of parents.
    GstMemory *parent = mem->parent != nullptr ? mem->parent : mem;
    if (size == -1) {
        size = static_cast<gssize>(mem->size) - offset;
    }
    GstShMemMemory *sub = new (std::nothrow) GstShMemMemory();
    g_return_val_if_fail(sub != nullptr, nullptr);
    // The read-only lock flag makes a later write mapping of the share fail.
    gst_memory_init(GST_MEMORY_CAST(sub),
        static_cast<GstMemoryFlags>(GST_MINI_OBJECT_FLAGS(parent) | GST_MINI_OBJECT_FLAG_LOCK_READONLY),
        mem->allocator, parent, mem->maxsize, mem->align, mem->offset + offset, size);
    sub->mem = shmem->mem;
    GST_LOG("share memory 0x%06lX for size: %li, offset: %li, addr: 0x%06lX, refcount: %ld", Ident(mem),
        static_cast<long>(size), static_cast<long>(offset), Ident(sub->mem->GetBase()),
        static_cast<long>(sub->mem.use_count()));
    return GST_MEMORY_CAST(sub);
}

// Copies part of a view into memory from the default allocator, so the result no longer depends on
// the block or its pool. For a view at offset 8 with size 100, offset 20 and size -1 read block
// bytes 28 to 107.
static GstMemory *gst_shmem_allocator_mem_copy(GstShMemMemory *mem, gssize offset, gssize size)
{
    g_return_val_if_fail(mem != nullptr && mem->mem != nullptr, nullptr);
    g_return_val_if_fail(mem->mem->GetBase() != nullptr, nullptr);
    gssize offsetReal = static_cast<gssize>(mem->parent.offset) + offset;
    if (offsetReal > INT32_MAX) {
        GST_ERROR("invalid offset.");
        return nullptr;
    }
    g_return_val_if_fail(offsetReal >= 0, nullptr);
    if (size == -1) {
        size = static_cast<gssize>(mem->parent.size) - offset;
        if (size >= static_cast<gssize>(2147483648LL)) {
            GST_ERROR("invalid size.");
            return nullptr;
        }
    }
    g_return_val_if_fail(size > 0, nullptr);
    if (size >= INT32_MAX || offsetReal + size >= INT32_MAX) {
        GST_ERROR("invalid limit.");
        return nullptr;
    }
    // Compared with the size of the block, not of the view, since offsetReal already counts from
    // the block's base.
    gsize realLimit = static_cast<gsize>(offsetReal + size);
    g_return_val_if_fail(realLimit <= static_cast<gsize>(mem->mem->GetSize()), nullptr);

    GstMemory *copyMem = gst_allocator_alloc(nullptr, static_cast<gsize>(size), nullptr);
    g_return_val_if_fail(copyMem != nullptr, nullptr);
    GstMapInfo info = GST_MAP_INFO_INIT;
    if (!gst_memory_map(copyMem, &info, GST_MAP_WRITE)) {
        gst_allocator_free(nullptr, copyMem);
        GST_ERROR("map failed.");
        return nullptr;
    }
    std::memcpy(info.data, mem->mem->GetBase() + offsetReal, static_cast<size_t>(size));
    gst_memory_unmap(copyMem, &info);
    GST_LOG("copy memory: 0x%06lX for size: %li, offset: %li, gstmemory: 0x%06lX", Ident(mem),
        static_cast<long>(size), static_cast<long>(offset), Ident(copyMem));
    return copyMem;
}

// Takes GstMemory as the allocator's slot does: a call through a pointer of
// another function type is undefined.
static gboolean gst_shmem_allocator_mem_is_span(GstMemory *memory1, GstMemory *memory2, gsize *offset)
{
    auto *mem1 = reinterpret_cast<GstShMemMemory *>(memory1);
    auto *mem2 = reinterpret_cast<GstShMemMemory *>(memory2);
    g_return_val_if_fail(mem1 != nullptr && mem1->mem != nullptr, FALSE);
    g_return_val_if_fail(mem2 != nullptr && mem2->mem != nullptr, FALSE);
    if (mem1->mem != mem2->mem) {
        return FALSE;
    }
    // Reports where mem1 starts within its root. It is written before the adjacency test, so it is
    // set even when the answer is FALSE; a mem1 without a parent leaves it unchanged.
    if (offset != nullptr && mem1->parent.parent != nullptr) {
        *offset = mem1->parent.offset - mem1->parent.parent->offset;
    }
    // A view at offset 8 with 40 bytes is followed directly by one at offset 48.
    return mem1->parent.offset + mem1->parent.size == mem2->parent.offset ? TRUE : FALSE;
}

// gst_shmem_pool_start calls this before the first buffer is allocated. Memories already handed
// out keep their own block references when the pool is replaced.
void gst_shmem_allocator_set_pool(GstShMemAllocator *allocator, std::shared_ptr<MIVO::Media::AVSharedMemoryPool> pool)
{
    g_return_if_fail(allocator != nullptr && pool != nullptr);
    allocator->avShmemPool = std::move(pool);
}

// Sinks the floating reference from g_object_new, so the caller owns a normal one and must unref
// it.
GstShMemAllocator *gst_shmem_allocator_new(void)
{
    GstShMemAllocator *alloc =
        GST_SHMEM_ALLOCATOR(g_object_new(GST_TYPE_SHMEM_ALLOCATOR, "name", "ShMemAllocator", nullptr));
    gst_object_ref_sink(alloc);
    return alloc;
}

static void gst_shmem_allocator_init(GstShMemAllocator *sAllocator)
{
    GstAllocator *allocator = GST_ALLOCATOR_CAST(sAllocator);
    g_return_if_fail(allocator != nullptr);
    // GObject supplies raw zeroed storage and runs no C++ constructors, so the shared_ptr is built
    // in place.
    new (&sAllocator->avShmemPool) std::shared_ptr<MIVO::Media::AVSharedMemoryPool>();
    GST_DEBUG_OBJECT(allocator, "init allocator 0x%06lX", Ident(allocator));
    allocator->mem_type = GST_SHMEM_MEMORY_TYPE;
    allocator->mem_map = gst_shmem_allocator_mem_map;
    allocator->mem_unmap = gst_shmem_allocator_mem_unmap;
    allocator->mem_copy = reinterpret_cast<GstMemoryCopyFunction>(gst_shmem_allocator_mem_copy);
    allocator->mem_share = gst_shmem_allocator_mem_share;
    allocator->mem_is_span = gst_shmem_allocator_mem_is_span;
}

static void gst_shmem_allocator_finalize(GObject *obj)
{
    GstShMemAllocator *allocator = GST_SHMEM_ALLOCATOR(obj);
    g_return_if_fail(allocator != nullptr);
    GST_DEBUG_OBJECT(allocator, "finalize allocator 0x%06lX", Ident(allocator));
    using PoolPtr = std::shared_ptr<MIVO::Media::AVSharedMemoryPool>;
    // Pairs with the placement new in init. Without this call the allocator's reference to the
    // pool would never be dropped.
    allocator->avShmemPool.~PoolPtr();
    G_OBJECT_CLASS(parent_class)->finalize(obj);
}

// gst_allocator_alloc and gst_allocator_free dispatch through these class slots, while mapping,
// copying and sharing use the per-instance hooks set in init.
static void gst_shmem_allocator_class_init(GstShMemAllocatorClass *klass)
{
    GObjectClass *gobjectClass = G_OBJECT_CLASS(klass);
    g_return_if_fail(gobjectClass != nullptr);
    gobjectClass->finalize = gst_shmem_allocator_finalize;
    GstAllocatorClass *allocatorClass = GST_ALLOCATOR_CLASS(klass);
    g_return_if_fail(allocatorClass != nullptr);
    allocatorClass->alloc = gst_shmem_allocator_alloc;
    allocatorClass->free = gst_shmem_allocator_free;
}
