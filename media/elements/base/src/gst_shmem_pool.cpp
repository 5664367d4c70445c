/*
 * Implements a GstBufferPool whose buffers carry shared memory blocks and a meta with the block's
 * fd. Before start can succeed, gst_shmem_pool_set_avshmempool must supply the block pool and
 * set_config a GstShMemAllocator; start then initialises the block pool and links the two. From
 * there the base class does the queueing and waiting, and alloc_buffer creates buffers on demand.
 * When the block pool signals a free block, a notifier passes one buffer through the base queue to
 * wake a waiting acquirer. The instance lock covers configuration, start and stop; the acquire,
 * allocate, release and free paths do not take it.
 */
#include "gst_shmem_pool.h"

#include <new>

#include "gst_buffer_type_meta.h"
#include "media_errors.h"

namespace {
constexpr guint DEFAULT_MAX_BUFFERS = 10;
// The allocator refuses a prefix that is not a multiple of this same value.
constexpr guint ALIGN_BYTES = 4;

inline gulong Ident(const void *object)
{
    return static_cast<gulong>(reinterpret_cast<uintptr_t>(object) & 0xFFFFFF);
}
}  // namespace

GST_DEBUG_CATEGORY_STATIC(gst_shmem_pool_debug_category);
#define GST_CAT_DEFAULT gst_shmem_pool_debug_category

#define gst_shmem_pool_parent_class parent_class
G_DEFINE_TYPE_WITH_CODE(GstShMemPool, gst_shmem_pool, GST_TYPE_BUFFER_POOL,
    GST_DEBUG_CATEGORY_INIT(gst_shmem_pool_debug_category, "shmempool", 0, "shmempool class"))

static GstFlowReturn gst_shmem_pool_acquire_buffer(GstBufferPool *pool, GstBuffer **buffer,
    GstBufferPoolAcquireParams *params);

static const gchar **gst_shmem_pool_get_options(GstBufferPool *pool)
{
    (void)pool;
    static const gchar *options[] = {GST_BUFFER_POOL_OPTION_VIDEO_META, nullptr};
    return options;
}

// Stores what start and alloc_buffer will need, then hands an adjusted configuration to the base
// class. A missing allocator, or one of another type, is refused.
static gboolean gst_shmem_pool_set_config(GstBufferPool *pool, GstStructure *config)
{
    GstShMemPool *spool = GST_SHMEM_POOL(pool);
    g_return_val_if_fail(spool != nullptr, FALSE);
    g_return_val_if_fail(config != nullptr, FALSE);

    GstCaps *caps = nullptr;
    guint size = 0;
    guint minBuffers = 0;
    guint maxBuffers = 0;
    g_return_val_if_fail(gst_buffer_pool_config_get_params(config, &caps, &size, &minBuffers, &maxBuffers), FALSE);
    // A maximum of 0 means "the default", which a positive minimum exceeds.
    g_return_val_if_fail(minBuffers <= maxBuffers, FALSE);

    g_mutex_lock(&spool->lock);
    spool->minBuffers = minBuffers;
    // With a configured maximum of 0 the block pool is capped at 10 blocks. The base class still
    // receives the 0, which it reads as no limit, so the cap is enforced by the block pool alone.
    spool->maxBuffers = maxBuffers == 0 ? DEFAULT_MAX_BUFFERS : maxBuffers;

    if (caps != nullptr && gst_caps_get_size(caps) > 0) {
        GstStructure *structure = gst_caps_get_structure(caps, 0);
        if (structure == nullptr) {
            g_critical("%s: assertion '%s' failed", G_STRFUNC, "structure != nullptr");
        } else if (gst_structure_has_name(structure, "video/x-raw")) {
            GstVideoInfo info;
            gboolean ret = gst_video_info_from_caps(&info, caps);
            if (!ret) {
                g_critical("%s: assertion '%s' failed", G_STRFUNC, "ret");
            } else {
                // The configured size may be too small for a full frame. I420 at 64x64 needs 6144
                // bytes, so 4096 is raised to 6144, while 8192 is kept.
                size = MAX(size, static_cast<guint>(GST_VIDEO_INFO_SIZE(&info)));
                spool->info = info;
                spool->isRawVideo = TRUE;
                GST_INFO_OBJECT(pool, "this is video raw scene");
            }
        }
    }
    spool->size = size;

    GstAllocator *allocator = nullptr;
    GstAllocationParams params;
    gst_allocation_params_init(&params);
    (void)gst_buffer_pool_config_get_allocator(config, &allocator, &params);
    if (!(allocator != nullptr && GST_IS_SHMEM_ALLOCATOR(allocator))) {
        g_mutex_unlock(&spool->lock);
        g_critical("%s: assertion '%s' failed", G_STRFUNC, "allocator != nullptr && GST_IS_SHMEM_ALLOCATOR(allocator)");
        return FALSE;
    }
    GST_INFO_OBJECT(pool, "set config, size: %u, min_bufs: %u, max_bufs: %u", size, minBuffers, spool->maxBuffers);
    // The configuration only lends its allocator, so the pool takes a reference of its own and
    // gives up the one held from an earlier configuration.
    if (spool->allocator != nullptr) {
        gst_object_unref(spool->allocator);
    }
    spool->allocator = GST_ALLOCATOR_CAST(gst_object_ref(allocator));
    spool->params = params;
    g_mutex_unlock(&spool->lock);

    // The block pool pre-allocates; the base must not.
    gst_buffer_pool_config_set_params(config, caps, size, 0, maxBuffers);
    return GST_BUFFER_POOL_CLASS(parent_class)->set_config(pool, config);
}

// Runs when the block pool signals that a block is free. An acquirer may be asleep in the base
// class, which knows nothing of blocks and wakes only when a buffer is released. So a buffer is
// built around the free block and released at once.
static void gst_shmem_pool_memory_available(GstShMemPool *spool)
{
    g_return_if_fail(spool != nullptr);
    GstBufferPool *pool = GST_BUFFER_POOL_CAST(spool);
    GST_DEBUG_OBJECT(pool, "pool memory available, currBuffers: %d", spool->curBuffers.load());
    // DONTWAIT keeps the notifying thread from going to sleep in the very wait it is meant to end.
    GstBufferPoolAcquireParams params = {GST_FORMAT_DEFAULT, 0, 0, GST_BUFFER_POOL_ACQUIRE_FLAG_DONTWAIT, {}};
    GstBuffer *buffer = nullptr;
    // Calls the vfunc rather than gst_buffer_pool_acquire_buffer, so the buffer is not counted as
    // outstanding. The release below goes straight to the parent vfunc and skips the same count,
    // which keeps the two in balance.
    GstFlowReturn ret = gst_shmem_pool_acquire_buffer(pool, &buffer, &params);
    GST_DEBUG_OBJECT(pool, "memory available, fake acquire ret: %s", gst_flow_get_name(ret));
    if (ret == GST_FLOW_OK && buffer != nullptr) {
        GST_LOG_OBJECT(pool, "release buffer 0x%06lX to pool 0x%06lX %s", Ident(buffer), Ident(pool),
            spool->name != nullptr ? spool->name : "");
        // Queues the buffer and wakes an acquirer waiting in the base class.
        GST_BUFFER_POOL_CLASS(parent_class)->release_buffer(pool, buffer);
        return;
    }
    g_critical("%s: assertion '%s' failed", G_STRFUNC, "ret == GST_FLOW_OK");
}

// Prepares the block pool, gives it to the allocator and only then starts the base class. The lock
// is held throughout, so each early return has to unlock first.
static gboolean gst_shmem_pool_start(GstBufferPool *pool)
{
    g_return_val_if_fail(pool != nullptr, FALSE);
    GstShMemPool *spool = GST_SHMEM_POOL(pool);
    GST_DEBUG_OBJECT(pool, "pool start");
    g_mutex_lock(&spool->lock);
    if (spool->avshmempool == nullptr) {
        g_mutex_unlock(&spool->lock);
        g_critical("%s: assertion '%s' failed", G_STRFUNC, "spool->avshmempool != nullptr");
        return FALSE;
    }
    // The same block pool is used again when the buffer pool is restarted, so it is reset before
    // each Init.
    spool->avshmempool->Reset();
    MIVO::Media::AVSharedMemoryPool::InitializeOption option;
    option.preAllocMemCnt = spool->minBuffers;
    // Blocks must hold the prefix as well as the data. Size 1000 with prefix 8 gives 1008, the
    // same total the allocator later asks for.
    option.memSize = static_cast<int32_t>(spool->size + ((spool->params.prefix + ALIGN_BYTES - 1) & ~(ALIGN_BYTES - 1)));
    option.maxMemCnt = spool->maxBuffers;
    option.memFlags = MIVO::Media::AVSharedMemory::FLAGS_READ_WRITE;
    option.enableFixedSize = true;
    // The notifier is stored in the block pool, which this object owns. Capturing a strong
    // reference would form a cycle and neither would be freed, so it shares a heap-allocated weak
    // reference instead.
    std::shared_ptr<GWeakRef> self = spool->self;
    option.notifier = [self](MIVO::Media::AVSharedMemory *) {
        // Null means the buffer pool is already being destroyed. Otherwise this is a strong
        // reference that keeps it alive during the call and must be dropped afterwards.
        gpointer object = g_weak_ref_get(self.get());
        if (object == nullptr) {
            return;
        }
        gst_shmem_pool_memory_available(GST_SHMEM_POOL(object));
        gst_object_unref(object);
    };
    int32_t ret = spool->avshmempool->Init(option);
    if (ret != MIVO::Media::MSERR_OK) {
        g_mutex_unlock(&spool->lock);
        g_critical("%s: assertion '%s' failed", G_STRFUNC, "ret == MIVO::Media::MSERR_OK");
        return FALSE;
    }
    // Waiting is left to the base class, which can also be woken by a flush or by a released
    // buffer.
    spool->avshmempool->SetNonBlocking(true);
    // The allocator returns null until it has a pool, so this has to precede the first
    // alloc_buffer call.
    gst_shmem_allocator_set_pool(GST_SHMEM_ALLOCATOR(spool->allocator), spool->avshmempool);
    gboolean rc = GST_BUFFER_POOL_CLASS(parent_class)->start(pool);
    if (!rc) {
        g_mutex_unlock(&spool->lock);
        g_critical("%s: assertion '%s' failed", G_STRFUNC, "rc");
        return FALSE;
    }
    // From here until stop, gst_shmem_pool_set_avshmempool refuses to run.
    spool->started = TRUE;
    g_mutex_unlock(&spool->lock);
    return TRUE;
}

// Succeeds only if the base class stops and no buffer is left. With three buffers, all queued, the
// parent frees each through free_buffer, the count drops from 3 to 0 and the result is TRUE; one
// still in use makes it FALSE.
static gboolean gst_shmem_pool_stop(GstBufferPool *pool)
{
    g_return_val_if_fail(pool != nullptr, FALSE);
    GstShMemPool *spool = GST_SHMEM_POOL(pool);
    // The parent's finalize can deactivate the pool and so arrive here after the lock and the
    // block pool have been torn down. Only the parent may be called then.
    if (spool->finalizing) {
        return GST_BUFFER_POOL_CLASS(parent_class)->stop(pool);
    }
    GST_DEBUG_OBJECT(pool, "pool stop");
    g_mutex_lock(&spool->lock);
    spool->started = FALSE;
    if (spool->avshmempool != nullptr) {
        spool->avshmempool->Reset();
    }
    gboolean ret = GST_BUFFER_POOL_CLASS(parent_class)->stop(pool);
    GST_DEBUG_OBJECT(pool, "parent class stop ret: %d", ret);
    ret = ret && spool->curBuffers.load() == 0;
    GST_DEBUG_OBJECT(pool, "stop pool, curBuffers: %d, maxBuffers: %u", spool->curBuffers.load(), spool->maxBuffers);
    g_mutex_unlock(&spool->lock);
    return ret;
}

static GstFlowReturn gst_shmem_pool_alloc_buffer(GstBufferPool *pool, GstBuffer **buffer,
    GstBufferPoolAcquireParams *params)
{
    (void)params;
    g_return_val_if_fail(pool != nullptr && buffer != nullptr, GST_FLOW_ERROR);
    GstShMemPool *spool = GST_SHMEM_POOL(pool);
    GstMemory *memory = gst_allocator_alloc(spool->allocator, spool->size, &spool->params);
    // EOS is how the base class learns that nothing can be allocated now: it then waits for a
    // released buffer, or returns EOS to the caller if DONTWAIT was given. GST_FLOW_ERROR would
    // end the acquire at once.
    g_return_val_if_fail(memory != nullptr, GST_FLOW_EOS);

    GstBuffer *buf = gst_buffer_new();
    if (buf == nullptr) {
        GST_ERROR_OBJECT(pool, "alloc gst buffer failed");
        // The buffer does not own the memory yet, so it is freed directly. Once it has been
        // appended, unreferencing the buffer is enough.
        gst_allocator_free(spool->allocator, memory);
        return GST_FLOW_ERROR;
    }
    gst_buffer_append_memory(buf, memory);

    // Gives raw video buffers the format, width and height parsed in set_config.
    if (spool->isRawVideo) {
        gst_buffer_add_video_meta(buf, GST_VIDEO_FRAME_FLAG_NONE, GST_VIDEO_INFO_FORMAT(&spool->info),
            GST_VIDEO_INFO_WIDTH(&spool->info), GST_VIDEO_INFO_HEIGHT(&spool->info));
    }

    GstShMemMemory *mem = reinterpret_cast<GstShMemMemory *>(memory);
    if (mem == nullptr || mem->mem == nullptr) {
        g_critical("%s: assertion '%s' failed", G_STRFUNC, "mem != nullptr");
        gst_buffer_unref(buf);
        return GST_FLOW_ERROR;
    }
    GstBufferFdConfig config;
    config.bufLen = sizeof(int32_t);
    config.offset = 0;
    // Both lengths describe the whole block from offset 0, so they include any prefix in front of
    // the buffer's data.
    config.length = static_cast<uint32_t>(mem->mem->GetSize());
    config.totalSize = static_cast<uint32_t>(mem->mem->GetSize());
    // Only a mapped block flagged read-only gets 2. Blocks flagged FLAGS_READ_WRITE, as start
    // requests them, get 1.
    config.memFlag = (mem->mem->GetFlags() == MIVO::Media::AVSharedMemory::FLAGS_READ_ONLY &&
                      mem->mem->GetBase() != nullptr) ? 2 : 1;
    config.bufferFlag = 0;
    gst_buffer_add_buffer_fd_meta(buf, mem->mem->GetFd(), &config);

    // Counted only once nothing more can fail, because the error paths above drop the buffer
    // without going through free_buffer.
    spool->curBuffers.fetch_add(1);
    *buffer = buf;
    GST_LOG_OBJECT(pool, "alloc buffer ok, 0x%06lX from pool %s", Ident(buf), spool->name);
    return GST_FLOW_OK;
}

// Adds log lines around the base call, which takes a queued buffer if there is one and otherwise
// calls alloc_buffer.
static GstFlowReturn gst_shmem_pool_acquire_buffer(GstBufferPool *pool, GstBuffer **buffer,
    GstBufferPoolAcquireParams *params)
{
    g_return_val_if_fail(pool != nullptr && buffer != nullptr, GST_FLOW_ERROR);
    // The class's own vfunc: the instance is a GstShMemPool.
    GstShMemPool *spool = reinterpret_cast<GstShMemPool *>(pool);
    GST_LOG_OBJECT(pool, "acquire buffer from pool 0x%06lX %s before", Ident(pool), spool->name);
    GstFlowReturn ret = GST_BUFFER_POOL_CLASS(parent_class)->acquire_buffer(pool, buffer, params);
    GST_LOG_OBJECT(pool, "acquire buffer from pool 0x%06lX %s after", Ident(pool), spool->name);
    return ret;
}

// The base class queues the buffer for reuse with its block still attached, or discards it through
// free_buffer if its memory was changed.
static void gst_shmem_pool_release_buffer(GstBufferPool *pool, GstBuffer *buffer)
{
    GstShMemPool *spool = reinterpret_cast<GstShMemPool *>(pool);
    g_return_if_fail(spool != nullptr);
    g_return_if_fail(buffer != nullptr);
    GST_LOG_OBJECT(pool, "release buffer 0x%06lX to pool 0x%06lX %s", Ident(buffer), Ident(pool), spool->name);
    GST_BUFFER_POOL_CLASS(parent_class)->release_buffer(pool, buffer);
}

// Counterpart of alloc_buffer: each buffer counted there is subtracted here, and stop relies on
// that balance.
static void gst_shmem_pool_free_buffer(GstBufferPool *pool, GstBuffer *buffer)
{
    g_return_if_fail(pool != nullptr);
    g_return_if_fail(buffer != nullptr);
    GstShMemPool *spool = GST_SHMEM_POOL(pool);
    gst_buffer_unref(buffer);
    spool->curBuffers.fetch_sub(1);
    // The buffer may be gone by now; its pointer is used only as a number for the log.
    GST_LOG_OBJECT(pool, "free buffer ok, 0x%06lX, from pool %s", Ident(buffer), spool->name);
}

// Accepts a block pool once, and only before start. A second call fails even after stop, since the
// stored pool is not cleared there.
gboolean gst_shmem_pool_set_avshmempool(GstShMemPool *pool,
    const std::shared_ptr<MIVO::Media::AVSharedMemoryPool> &avshmempool)
{
    g_return_val_if_fail(pool != nullptr && avshmempool != nullptr, FALSE);
    g_mutex_lock(&pool->lock);
    if (pool->started) {
        g_mutex_unlock(&pool->lock);
        g_critical("%s: assertion '%s' failed", G_STRFUNC, "!pool->started");
        return FALSE;
    }
    if (pool->avshmempool != nullptr) {
        g_mutex_unlock(&pool->lock);
        g_critical("%s: assertion '%s' failed", G_STRFUNC, "pool->avshmempool == nullptr");
        return FALSE;
    }
    pool->avshmempool = avshmempool;
    g_free(pool->name);
    pool->name = g_strdup(avshmempool->GetName().c_str());
    g_mutex_unlock(&pool->lock);
    return TRUE;
}

// The reference is still floating, as nothing here sinks it the way gst_shmem_allocator_new does.
GstShMemPool *gst_shmem_pool_new(void)
{
    return GST_SHMEM_POOL(g_object_new(GST_TYPE_SHMEM_POOL, "name", "ShMemPool", nullptr));
}

static void gst_shmem_pool_init(GstShMemPool *pool)
{
    g_return_if_fail(pool != nullptr);
    // C++ members are built in place because GObject runs no constructors. The two shared_ptr
    // members are destroyed by hand in finalize.
    new (&pool->curBuffers) std::atomic<gint>(0);
    new (&pool->avshmempool) std::shared_ptr<MIVO::Media::AVSharedMemoryPool>();
    // Lives on the heap, apart from the instance, because a notifier may still hold it after the
    // pool is gone. The last shared_ptr holder clears it and then frees it.
    GWeakRef *ref = g_new0(GWeakRef, 1);
    g_weak_ref_init(ref, pool);
    new (&pool->self) std::shared_ptr<GWeakRef>(ref, [](GWeakRef *weak) {
        g_weak_ref_clear(weak);
        g_free(weak);
    });
    pool->started = FALSE;
    pool->allocator = nullptr;
    gst_allocation_params_init(&pool->params);
    pool->size = 0;
    pool->minBuffers = 0;
    pool->maxBuffers = 0;
    g_mutex_init(&pool->lock);
    gst_video_info_init(&pool->info);
    pool->isRawVideo = FALSE;
    pool->finalizing = FALSE;
    // An empty string rather than null, so log calls can print the name before a block pool is
    // set.
    pool->name = g_strdup("");
    GST_DEBUG_OBJECT(pool, "init pool");
}

// GObject has already cleared weak references by this point, so a notifier that fires during the
// Reset below gets null and returns.
static void gst_shmem_pool_finalize(GObject *obj)
{
    g_return_if_fail(obj != nullptr);
    GstShMemPool *spool = GST_SHMEM_POOL(obj);
    if (spool->allocator != nullptr) {
        gst_object_unref(spool->allocator);
        spool->allocator = nullptr;
    }
    g_mutex_clear(&spool->lock);
    if (spool->avshmempool != nullptr) {
        spool->avshmempool->Reset();
    }
    using PoolPtr = std::shared_ptr<MIVO::Media::AVSharedMemoryPool>;
    spool->avshmempool.~PoolPtr();
    using SelfPtr = std::shared_ptr<GWeakRef>;
    spool->self.~SelfPtr();
    // Has to be set before chaining up, because stop reads it to avoid the cleared mutex.
    spool->finalizing = TRUE;
    g_free(spool->name);
    spool->name = nullptr;
    GST_DEBUG_OBJECT(spool, "finalize pool");
    G_OBJECT_CLASS(parent_class)->finalize(obj);
}

// Slots not set here, such as reset_buffer, keep the base class behaviour.
static void gst_shmem_pool_class_init(GstShMemPoolClass *klass)
{
    g_return_if_fail(klass != nullptr);
    GObjectClass *gobjectClass = G_OBJECT_CLASS(klass);
    GstBufferPoolClass *poolClass = GST_BUFFER_POOL_CLASS(klass);
    gobjectClass->finalize = gst_shmem_pool_finalize;
    poolClass->get_options = gst_shmem_pool_get_options;
    poolClass->set_config = gst_shmem_pool_set_config;
    poolClass->start = gst_shmem_pool_start;
    poolClass->stop = gst_shmem_pool_stop;
    poolClass->acquire_buffer = gst_shmem_pool_acquire_buffer;
    poolClass->alloc_buffer = gst_shmem_pool_alloc_buffer;
    poolClass->release_buffer = gst_shmem_pool_release_buffer;
    poolClass->free_buffer = gst_shmem_pool_free_buffer;
}
