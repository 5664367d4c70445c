#include "gst_consumer_surface_pool.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "buffer_source_dump.h"
#include "codec_element_util.h"
#include "gst_buffer_type_meta.h"
#include "media_dfx.h"
#include "watchdog.h"

GST_DEBUG_CATEGORY_STATIC(gst_consumer_surface_pool_debug_category);
#define GST_CAT_DEFAULT gst_consumer_surface_pool_debug_category

namespace {
constexpr uint32_t kInputTimeoutMs = 3000;
constexpr uint64_t kPacingSlackNs = 3000000;
constexpr uint32_t kHandleRecordSize = 56;
constexpr int64_t kNsPerMs = 1000000;

enum {
    PROP_0,
    PROP_SUSPEND,
    PROP_REPEAT,
    PROP_MAX_FRAME_RATE,
    PROP_NOTIFY_EOS,
    PROP_PAUSE_DATA,
    PROP_SRC,
    PROP_INPUT_DETECTION,
};

// What the surface's listener reaches the pool through: finalize clears the
// pool under the lock, so a notification arriving after it does nothing.
struct ListenerLink {
    std::mutex mutex;
    GstConsumerSurfacePool *pool = nullptr;
};

class ConsumerListenerProxy : public MIVO::IBufferConsumerListener {
public:
    explicit ConsumerListenerProxy(std::shared_ptr<ListenerLink> link) : link_(std::move(link)) {}
    ~ConsumerListenerProxy() override = default;
    void OnBufferAvailable() override;

private:
    std::shared_ptr<ListenerLink> link_;
};

class PoolManager : public MIVO::Media::WatchDog {
public:
    explicit PoolManager(GstConsumerSurfacePool *pool) : WatchDog(kInputTimeoutMs), pool_(pool) {}
    ~PoolManager() override
    {
        DisableWatchDog();
    }
    void Alarm() override;

private:
    GstConsumerSurfacePool *pool_;
};
}  // namespace

struct _GstConsumerSurfacePoolPrivate {
    MIVO::sptr<MIVO::IConsumerSurface> consumer_surface;
    guint available_buf_count = 0;
    GMutex pool_lock;
    GCond buffer_available_con;
    gboolean flushing = FALSE;
    gboolean started = FALSE;
    gboolean suspend = FALSE;
    gboolean is_first_buffer = TRUE;
    guint repeat_interval = 0;
    guint32 max_frame_rate = 0;
    guint64 pre_timestamp = 0;
    GstBuffer *cache_buffer = nullptr;
    gboolean need_eos_buffer = FALSE;
    gboolean is_first_buffer_in_for_trace = TRUE;
    gboolean pause_data = FALSE;
    // Frames taken before their notification arrived; those notifications
    // are not counted.
    guint taken_unannounced = 0;
    FILE *dump_file = nullptr;
    // Read by the watchdog thread without the pool mutex.
    std::atomic<GstElement *> src{nullptr};
    std::shared_ptr<PoolManager> poolMgr;
    std::shared_ptr<ListenerLink> link = std::make_shared<ListenerLink>();
};

#define gst_consumer_surface_pool_parent_class parent_class
G_DEFINE_TYPE_WITH_CODE(GstConsumerSurfacePool, gst_consumer_surface_pool, GST_TYPE_VIDEO_BUFFER_POOL,
    G_ADD_PRIVATE(GstConsumerSurfacePool);
    GST_DEBUG_CATEGORY_INIT(gst_consumer_surface_pool_debug_category, "surfacepool", 0, "surface pool"))

static void gst_consumer_surface_pool_set_property(GObject *object, guint id, const GValue *value,
    GParamSpec *pspec);
static void gst_consumer_surface_pool_finalize(GObject *obj);
static const gchar **gst_consumer_surface_pool_get_options(GstBufferPool *pool);
static gboolean gst_consumer_surface_pool_set_config(GstBufferPool *pool, GstStructure *config);
static gboolean gst_consumer_surface_pool_start(GstBufferPool *pool);
static gboolean gst_consumer_surface_pool_stop(GstBufferPool *pool);
static GstFlowReturn gst_consumer_surface_pool_acquire_buffer(GstBufferPool *pool, GstBuffer **buffer,
    GstBufferPoolAcquireParams *params);
static void gst_consumer_surface_pool_release_buffer(GstBufferPool *pool, GstBuffer *buffer);
static void gst_consumer_surface_pool_reset_buffer(GstBufferPool *pool, GstBuffer *buffer);
static void gst_consumer_surface_pool_flush_start(GstBufferPool *pool);
static void gst_consumer_surface_pool_flush_stop(GstBufferPool *pool);
static void gst_consumer_surface_pool_buffer_available(GstConsumerSurfacePool *surfacepool);

namespace {
void ConsumerListenerProxy::OnBufferAvailable()
{
    std::lock_guard<std::mutex> lock(link_->mutex);
    if (link_->pool != nullptr) {
        gst_consumer_surface_pool_buffer_available(link_->pool);
    }
}

void PoolManager::Alarm()
{
    GST_DEBUG("Input stream timeout.");
    GstElement *src = pool_->priv->src.load();
    if (src != nullptr) {
        GST_ELEMENT_ERROR(src, RESOURCE, NOT_FOUND,
            ("Input stream timeout, please confirm whether the input is normal."),
            ("Input stream timeout, please confirm whether the input is normal."));
    }
}
}  // namespace

static GstFlowReturn gst_consumer_surface_pool_get_surface_buffer(GstConsumerSurfacePool *surfacepool,
    MIVO::sptr<MIVO::SurfaceBuffer> &buffer, int32_t &fencefd)
{
    g_return_val_if_fail(surfacepool != nullptr && surfacepool->priv->consumer_surface != nullptr, GST_FLOW_ERROR);
    int64_t timestamp = 0;
    MIVO::Rect damage = {0, 0, 0, 0};
    fencefd = -1;
    if (!MIVO::GSErrorIsOk(surfacepool->priv->consumer_surface->AcquireBuffer(buffer, fencefd, timestamp, damage))) {
        return GST_FLOW_ERROR;
    }
    return GST_FLOW_OK;
}

static void gst_consumer_surface_pool_release_surface_buffer(GstConsumerSurfacePool *surfacepool,
    MIVO::sptr<MIVO::SurfaceBuffer> &buffer, int32_t fencefd)
{
    g_return_if_fail(surfacepool != nullptr && surfacepool->priv->consumer_surface != nullptr);
    (void)surfacepool->priv->consumer_surface->ReleaseBuffer(buffer, fencefd);
}

static void gst_consumer_surface_pool_class_init(GstConsumerSurfacePoolClass *klass)
{
    GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
    GstBufferPoolClass *pool_class = GST_BUFFER_POOL_CLASS(klass);
    gobject_class->set_property = gst_consumer_surface_pool_set_property;
    gobject_class->finalize = gst_consumer_surface_pool_finalize;
    const GParamFlags flags = static_cast<GParamFlags>(G_PARAM_WRITABLE | G_PARAM_STATIC_STRINGS);
    g_object_class_install_property(gobject_class, PROP_SUSPEND,
        g_param_spec_boolean("suspend", "Suspend surface", "Suspend surface", FALSE, flags));
    g_object_class_install_property(gobject_class, PROP_REPEAT,
        g_param_spec_uint("repeat", "Repeat frame", "Repeat previous frame after given milliseconds",
            0, G_MAXUINT32, 0, flags));
    g_object_class_install_property(gobject_class, PROP_MAX_FRAME_RATE,
        g_param_spec_uint("max-framerate", "Max frame rate", "Max frame rate", 0, G_MAXUINT32, 0, flags));
    g_object_class_install_property(gobject_class, PROP_NOTIFY_EOS,
        g_param_spec_boolean("notify-eos", "notify eos", "Need notify eos", FALSE, flags));
    g_object_class_install_property(gobject_class, PROP_PAUSE_DATA,
        g_param_spec_boolean("pause-data", "pause data", "pause data", FALSE, flags));
    g_object_class_install_property(gobject_class, PROP_SRC,
        g_param_spec_pointer("src", "Src plugin-in", "Src plugin-in", flags));
    g_object_class_install_property(gobject_class, PROP_INPUT_DETECTION,
        g_param_spec_boolean("input-detection", "input-detection", "input-detection", FALSE, flags));
    pool_class->get_options = gst_consumer_surface_pool_get_options;
    pool_class->set_config = gst_consumer_surface_pool_set_config;
    pool_class->start = gst_consumer_surface_pool_start;
    pool_class->stop = gst_consumer_surface_pool_stop;
    pool_class->acquire_buffer = gst_consumer_surface_pool_acquire_buffer;
    pool_class->release_buffer = gst_consumer_surface_pool_release_buffer;
    pool_class->reset_buffer = gst_consumer_surface_pool_reset_buffer;
    pool_class->flush_start = gst_consumer_surface_pool_flush_start;
    pool_class->flush_stop = gst_consumer_surface_pool_flush_stop;
}

static void gst_consumer_surface_pool_init(GstConsumerSurfacePool *pool)
{
    auto priv = static_cast<GstConsumerSurfacePoolPrivate *>(gst_consumer_surface_pool_get_instance_private(pool));
    new (priv) GstConsumerSurfacePoolPrivate();
    pool->priv = priv;
    pool->buffer_available = nullptr;
    pool->find_buffer = nullptr;
    pool->get_surface_buffer = gst_consumer_surface_pool_get_surface_buffer;
    pool->release_surface_buffer = gst_consumer_surface_pool_release_surface_buffer;
    pool->update_video_meta = nullptr;
    g_mutex_init(&priv->pool_lock);
    g_cond_init(&priv->buffer_available_con);
    if (gst_buffer_source_dump_enabled(GST_CAT_DEFAULT)) {
        std::string path = gst_media_dump_dir() + "surface_in" + std::to_string(gst_codec_instance_id(pool)) +
            ".es_yuv";
        priv->dump_file = fopen(path.c_str(), "ab+");
        if (priv->dump_file == nullptr) {
            GST_ERROR_OBJECT(pool, "open file failed");
        }
    }
}

static void gst_consumer_surface_pool_finalize(GObject *obj)
{
    GstConsumerSurfacePool *surfacepool = GST_CONSUMER_SURFACE_POOL(obj);
    GstConsumerSurfacePoolPrivate *priv = surfacepool->priv;
    priv->poolMgr = nullptr;
    {
        // A notification still in flight finishes first; later ones find no pool.
        std::lock_guard<std::mutex> lock(priv->link->mutex);
        priv->link->pool = nullptr;
    }
    if (priv->consumer_surface != nullptr) {
        if (!MIVO::GSErrorIsOk(priv->consumer_surface->UnregisterConsumerListener())) {
            GST_WARNING_OBJECT(surfacepool, "deregister consumer listener fail");
        }
    }
    priv->consumer_surface = nullptr;
    if (priv->cache_buffer != nullptr) {
        gst_buffer_unref(priv->cache_buffer);
        priv->cache_buffer = nullptr;
    }
    g_mutex_clear(&priv->pool_lock);
    g_cond_clear(&priv->buffer_available_con);
    if (priv->dump_file != nullptr) {
        (void)fclose(priv->dump_file);
        priv->dump_file = nullptr;
    }
    priv->~GstConsumerSurfacePoolPrivate();
    surfacepool->priv = nullptr;
    G_OBJECT_CLASS(parent_class)->finalize(obj);
}

GstBufferPool *gst_consumer_surface_pool_new()
{
    GstBufferPool *pool =
        GST_BUFFER_POOL_CAST(g_object_new(GST_TYPE_CONSUMER_SURFACE_POOL, "name", "consumer_surfacepool", nullptr));
    (void)gst_object_ref_sink(pool);
    return pool;
}

void gst_consumer_surface_pool_set_surface(GstBufferPool *pool, MIVO::sptr<MIVO::IConsumerSurface> &consumerSurface)
{
    GstConsumerSurfacePool *surfacepool = GST_IS_CONSUMER_SURFACE_POOL(pool) ? GST_CONSUMER_SURFACE_POOL(pool) : nullptr;
    g_return_if_fail(surfacepool != nullptr && surfacepool->priv != nullptr);
    g_return_if_fail(consumerSurface != nullptr && surfacepool->priv->consumer_surface == nullptr);
    surfacepool->priv->consumer_surface = consumerSurface;
    {
        std::lock_guard<std::mutex> lock(surfacepool->priv->link->mutex);
        surfacepool->priv->link->pool = surfacepool;
    }
    MIVO::sptr<MIVO::IBufferConsumerListener> listenerProxy =
        new (std::nothrow) ConsumerListenerProxy(surfacepool->priv->link);
    g_return_if_fail(listenerProxy != nullptr);
    if (!MIVO::GSErrorIsOk(consumerSurface->RegisterConsumerListener(listenerProxy))) {
        GST_WARNING_OBJECT(surfacepool, "register consumer listener fail");
    }
}

static void gst_consumer_surface_pool_set_input_detection(GstConsumerSurfacePool *surfacepool, gboolean enable)
{
    GstConsumerSurfacePoolPrivate *priv = surfacepool->priv;
    GST_DEBUG_OBJECT(surfacepool, "set_input_detection enable = %d.", enable);
    if (enable) {
        if (priv->poolMgr == nullptr) {
            priv->poolMgr = std::make_shared<PoolManager>(surfacepool);
        }
        priv->poolMgr->EnableWatchDog();
    } else if (priv->poolMgr != nullptr) {
        priv->poolMgr->DisableWatchDog();
    }
}

static void gst_consumer_surface_pool_set_property(GObject *object, guint id, const GValue *value,
    GParamSpec *pspec)
{
    GstConsumerSurfacePool *surfacepool = GST_CONSUMER_SURFACE_POOL(object);
    g_return_if_fail(surfacepool != nullptr && value != nullptr && surfacepool->priv != nullptr);
    GstConsumerSurfacePoolPrivate *priv = surfacepool->priv;
    g_mutex_lock(&priv->pool_lock);
    switch (id) {
        case PROP_SUSPEND:
            priv->suspend = g_value_get_boolean(value);
            break;
        case PROP_REPEAT:
            priv->repeat_interval = g_value_get_uint(value);
            if (priv->repeat_interval == 0 && priv->cache_buffer != nullptr) {
                gst_buffer_unref(priv->cache_buffer);
                priv->cache_buffer = nullptr;
            }
            break;
        case PROP_MAX_FRAME_RATE:
            priv->max_frame_rate = g_value_get_uint(value);
            break;
        case PROP_NOTIFY_EOS:
            priv->need_eos_buffer = g_value_get_boolean(value);
            g_cond_signal(&priv->buffer_available_con);
            break;
        case PROP_PAUSE_DATA:
            priv->pause_data = g_value_get_boolean(value);
            g_cond_signal(&priv->buffer_available_con);
            break;
        case PROP_SRC:
            priv->src.store(static_cast<GstElement *>(g_value_get_pointer(value)));
            break;
        case PROP_INPUT_DETECTION:
            gst_consumer_surface_pool_set_input_detection(surfacepool, g_value_get_boolean(value));
            break;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
            break;
    }
    g_mutex_unlock(&priv->pool_lock);
}

static const gchar **gst_consumer_surface_pool_get_options(GstBufferPool *pool)
{
    (void)pool;
    static const gchar *options[] = {GST_BUFFER_POOL_OPTION_VIDEO_META, nullptr};
    return options;
}

static gboolean gst_consumer_surface_pool_set_config(GstBufferPool *pool, GstStructure *config)
{
    g_return_val_if_fail(pool != nullptr && config != nullptr, FALSE);
    GstAllocator *allocator = nullptr;
    (void)gst_buffer_pool_config_get_allocator(config, &allocator, nullptr);
    if (allocator == nullptr || !GST_IS_CONSUMER_SURFACE_ALLOCATOR(allocator)) {
        GST_WARNING_OBJECT(pool, "no valid allocator in pool");
        return FALSE;
    }
    return GST_BUFFER_POOL_CLASS(parent_class)->set_config(pool, config);
}

static gboolean gst_consumer_surface_pool_start(GstBufferPool *pool)
{
    GstConsumerSurfacePool *surfacepool = GST_CONSUMER_SURFACE_POOL(pool);
    g_return_val_if_fail(surfacepool != nullptr && surfacepool->priv != nullptr, FALSE);
    g_mutex_lock(&surfacepool->priv->pool_lock);
    surfacepool->priv->started = TRUE;
    g_mutex_unlock(&surfacepool->priv->pool_lock);
    return TRUE;
}

static gboolean gst_consumer_surface_pool_stop(GstBufferPool *pool)
{
    GstConsumerSurfacePool *surfacepool = GST_CONSUMER_SURFACE_POOL(pool);
    g_return_val_if_fail(surfacepool != nullptr && surfacepool->priv != nullptr, FALSE);
    std::shared_ptr<PoolManager> watchdog;
    g_mutex_lock(&surfacepool->priv->pool_lock);
    watchdog = std::move(surfacepool->priv->poolMgr);
    surfacepool->priv->poolMgr = nullptr;
    surfacepool->priv->started = FALSE;
    g_cond_signal(&surfacepool->priv->buffer_available_con);
    g_mutex_unlock(&surfacepool->priv->pool_lock);
    watchdog = nullptr;  // waits for an alarm in progress, outside the pool mutex
    return TRUE;
}

// Appends a handed-out buffer to the input dump, bounded by its own size.
static void gst_consumer_surface_pool_dump_gstbuffer(GstConsumerSurfacePool *surfacepool, GstBuffer *buffer)
{
    FILE *file = surfacepool->priv->dump_file;
    if (file == nullptr) {
        return;
    }
    GstBufferTypeMeta *meta = gst_buffer_get_buffer_type_meta(buffer);
    g_return_if_fail(meta != nullptr);
    GstMapInfo info = GST_MAP_INFO_INIT;
    if (!gst_buffer_map(buffer, &info, GST_MAP_READ)) {
        return;
    }
    size_t size = gst_buffer_source_dump_size(meta->length, meta->width, meta->height, info.size);
    gst_buffer_source_dump_write(file, info.data, size);
    gst_buffer_unmap(buffer, &info);
}

// Appends a surface buffer released without being handed out.
static void gst_consumer_surface_pool_dump_surfacebuffer(GstConsumerSurfacePool *surfacepool,
    const MIVO::sptr<MIVO::SurfaceBuffer> &buffer)
{
    FILE *file = surfacepool->priv->dump_file;
    if (file == nullptr || buffer == nullptr) {
        return;
    }
    int32_t data_size = 0;
    if (buffer->GetExtraData() != nullptr) {
        (void)buffer->GetExtraData()->ExtraGet("dataSize", data_size);
    }
    size_t size = gst_buffer_source_dump_size(data_size, buffer->GetWidth(), buffer->GetHeight(), buffer->GetSize());
    gst_buffer_source_dump_write(file, buffer->GetVirAddr(), size);
}

static void gst_consumer_surface_pool_buffer_available(GstConsumerSurfacePool *surfacepool)
{
    GstConsumerSurfacePoolPrivate *priv = surfacepool->priv;
    g_mutex_lock(&priv->pool_lock);
    if (priv->poolMgr != nullptr) {
        priv->poolMgr->Notify();
    }
    if (priv->taken_unannounced > 0) {
        priv->taken_unannounced--;
        g_mutex_unlock(&priv->pool_lock);
        return;
    }
    // A frame announced after a flush started (or the pool stopped) would
    // stay in the surface queue, counted but never handed out or released:
    // it goes back at once, as the flush sent the ones announced before it.
    if (priv->flushing) {
        MIVO::sptr<MIVO::SurfaceBuffer> buffer;
        int32_t fencefd = -1;
        if (gst_consumer_surface_pool_get_surface_buffer(surfacepool, buffer, fencefd) == GST_FLOW_OK) {
            GST_DEBUG_OBJECT(surfacepool, "Flushing, release buffer announced late");
            gst_consumer_surface_pool_dump_surfacebuffer(surfacepool, buffer);
            gst_consumer_surface_pool_release_surface_buffer(surfacepool, buffer, fencefd);
        }
        g_mutex_unlock(&priv->pool_lock);
        return;
    }
    if (priv->suspend) {
        if (surfacepool->buffer_available != nullptr) {
            bool release = false;
            if (surfacepool->buffer_available(surfacepool, &release) != GST_FLOW_OK) {
                GST_WARNING_OBJECT(surfacepool, "Cache buffer failed.");
            }
            if (release) {
                GST_INFO_OBJECT(surfacepool, "release buffer. Available buffer count %u", priv->available_buf_count);
                g_mutex_unlock(&priv->pool_lock);
                return;
            }
        } else {
            MIVO::sptr<MIVO::SurfaceBuffer> buffer;
            int32_t fencefd = -1;
            if (gst_consumer_surface_pool_get_surface_buffer(surfacepool, buffer, fencefd) == GST_FLOW_OK) {
                GST_INFO_OBJECT(surfacepool, "Surface is suspended, release buffer. Available buffer count %u",
                    priv->available_buf_count);
                gst_consumer_surface_pool_dump_surfacebuffer(surfacepool, buffer);
                gst_consumer_surface_pool_release_surface_buffer(surfacepool, buffer, fencefd);
                g_mutex_unlock(&priv->pool_lock);
                return;
            }
        }
    }
    if (priv->available_buf_count == 0) {
        g_cond_signal(&priv->buffer_available_con);
    }
    if (priv->is_first_buffer_in_for_trace) {
        MIVO::Media::MediaTrace::TraceBegin("AVCodecServer::FirstFrame",
            static_cast<int32_t>(gst_codec_instance_id(priv->consumer_surface.GetRefPtr())));
        priv->is_first_buffer_in_for_trace = FALSE;
    }
    priv->available_buf_count++;
    GST_DEBUG_OBJECT(surfacepool, "Available buffer count %u", priv->available_buf_count);
    g_mutex_unlock(&priv->pool_lock);
}

static void gst_consumer_surface_pool_add_buffer_info(GstConsumerSurfacePool *surfacepool,
    GstConsumerSurfaceMemory *mem, GstBuffer *buffer)
{
    GstBufferHandleConfig config = {kHandleRecordSize, mem->fencefd, mem->is_eos_frame != 0 ? 1u : 0u,
        static_cast<uint32_t>(mem->data_size), mem->pixel_format, mem->width, mem->height};
    (void)gst_buffer_add_buffer_handle_meta(buffer, reinterpret_cast<intptr_t>(mem->buffer_handle), &config);
    if (mem->timestamp < 0) {
        GST_WARNING_OBJECT(surfacepool, "Invalid timestamp: < 0");
        GST_BUFFER_PTS(buffer) = 0;
    } else {
        GST_BUFFER_PTS(buffer) = static_cast<GstClockTime>(mem->timestamp);
    }
}

// Whether pacing to the maximum frame rate drops a frame of timestamp `now`.
static gboolean drop_this_frame(GstConsumerSurfacePool *surfacepool, guint64 now, guint64 last, guint32 rate)
{
    guint32 interval = 1000000000u / rate;
    if (now <= last) {
        GST_WARNING_OBJECT(surfacepool, "Invalid timestamp: not increased");
        return TRUE;
    }
    if (last > G_MAXUINT64 - interval) {
        GST_WARNING_OBJECT(surfacepool, "Invalid timestamp: too big");
        return TRUE;
    }
    if (now < last + interval - kPacingSlackNs) {
        GST_INFO_OBJECT(surfacepool, "Drop this frame to make sure maximum frame rate");
        return TRUE;
    }
    return FALSE;
}

static void cache_frame_if_necessary(GstConsumerSurfacePool *surfacepool, GstConsumerSurfaceMemory *mem,
    GstBuffer *buffer)
{
    GstConsumerSurfacePoolPrivate *priv = surfacepool->priv;
    priv->pre_timestamp = static_cast<guint64>(mem->timestamp);
    if (priv->is_first_buffer) {
        priv->is_first_buffer = FALSE;
    } else if (priv->repeat_interval != 0) {
        if (priv->cache_buffer != nullptr) {
            gst_buffer_unref(priv->cache_buffer);
        }
        priv->cache_buffer = gst_buffer_ref(buffer);
    }
}

// A repeat of the cached frame: a new buffer over the same memory (never a
// second hand-out of the cached buffer itself, which the buffer pool would
// count as outstanding twice), its metadata copied, the time moved on.
static GstBuffer *gst_consumer_surface_pool_repeat(GstConsumerSurfacePool *surfacepool)
{
    GstConsumerSurfacePoolPrivate *priv = surfacepool->priv;
    GstBuffer *repeat = gst_buffer_new();
    (void)gst_buffer_copy_into(repeat, priv->cache_buffer, GST_BUFFER_COPY_METADATA, 0, -1);
    for (guint i = 0; i < gst_buffer_n_memory(priv->cache_buffer); i++) {
        gst_buffer_append_memory(repeat, gst_memory_ref(gst_buffer_peek_memory(priv->cache_buffer, i)));
    }
    priv->pre_timestamp += static_cast<guint64>(priv->repeat_interval) * kNsPerMs;
    GST_BUFFER_PTS(repeat) = priv->pre_timestamp;
    return repeat;
}

static GstBuffer *gst_consumer_surface_pool_eos_buffer()
{
    GstBuffer *buffer = gst_buffer_new();
    g_return_val_if_fail(buffer != nullptr, nullptr);
    GstBufferHandleConfig config = {0, -1, 1, 0, 0, 0, 0};
    (void)gst_buffer_add_buffer_handle_meta(buffer, 0, &config);
    return buffer;
}

// Waits for input, a repeat or the end. TRUE when it is time to repeat.
static gboolean gst_consumer_surface_pool_wait(GstConsumerSurfacePoolPrivate *priv)
{
    gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(priv->repeat_interval) * G_TIME_SPAN_MILLISECOND;
    while (priv->available_buf_count == 0 && !priv->flushing && priv->started && !priv->need_eos_buffer) {
        if (priv->repeat_interval == 0 || priv->cache_buffer == nullptr) {
            g_cond_wait(&priv->buffer_available_con, &priv->pool_lock);
            continue;
        }
        if (!g_cond_wait_until(&priv->buffer_available_con, &priv->pool_lock, deadline) &&
            priv->available_buf_count == 0 && !priv->flushing && priv->started && !priv->need_eos_buffer &&
            priv->cache_buffer != nullptr) {
            return TRUE;
        }
    }
    return FALSE;
}

static GstFlowReturn gst_consumer_surface_pool_acquire_buffer(GstBufferPool *pool, GstBuffer **buffer,
    GstBufferPoolAcquireParams *params)
{
    GstConsumerSurfacePool *surfacepool = GST_CONSUMER_SURFACE_POOL(pool);
    g_return_val_if_fail(surfacepool != nullptr && surfacepool->priv != nullptr, GST_FLOW_ERROR);
    GstBufferPoolClass *pclass = GST_BUFFER_POOL_GET_CLASS(pool);
    g_return_val_if_fail(pclass != nullptr && pclass->alloc_buffer != nullptr, GST_FLOW_NOT_SUPPORTED);
    g_return_val_if_fail(buffer != nullptr, GST_FLOW_ERROR);
    GstConsumerSurfacePoolPrivate *priv = surfacepool->priv;

    g_mutex_lock(&priv->pool_lock);
    for (;;) {
        gboolean repeat = gst_consumer_surface_pool_wait(priv);
        gboolean taken = FALSE;
        if (!repeat) {
            // A flush or a stop while paused ends the wait too.
            if (priv->pause_data && priv->started && !priv->flushing) {
                g_cond_wait(&priv->buffer_available_con, &priv->pool_lock);
                continue;
            }
            if (priv->flushing || !priv->started) {
                g_mutex_unlock(&priv->pool_lock);
                return GST_FLOW_FLUSHING;
            }
            if (priv->available_buf_count == 0 && priv->need_eos_buffer) {
                // A frame flushed just before the request may not be announced
                // yet (notifications come on the surface's thread): it goes
                // out before the end.
                if (pclass->alloc_buffer(pool, buffer, params) == GST_FLOW_OK &&
                    *buffer != nullptr) {
                    priv->taken_unannounced++;
                    taken = TRUE;
                }
            }
            if (!taken && priv->available_buf_count == 0 && priv->need_eos_buffer) {
                *buffer = gst_consumer_surface_pool_eos_buffer();
                priv->need_eos_buffer = FALSE;
                g_mutex_unlock(&priv->pool_lock);
                if (*buffer == nullptr) {
                    g_critical("%s: assertion '%s' failed", G_STRFUNC, "*buffer != nullptr");
                    return GST_FLOW_ERROR;
                }
                return GST_FLOW_OK;
            }
        } else {
            *buffer = gst_consumer_surface_pool_repeat(surfacepool);
            g_mutex_unlock(&priv->pool_lock);
            return GST_FLOW_OK;
        }

        if (!taken && surfacepool->find_buffer != nullptr) {
            bool found = false;
            if (surfacepool->find_buffer(pool, buffer, &found) != GST_FLOW_OK) {
                g_critical("%s: assertion '%s' failed", G_STRFUNC,
                    "surfacepool->find_buffer(pool, buffer, &found) == GST_FLOW_OK");
                g_mutex_unlock(&priv->pool_lock);
                return GST_FLOW_ERROR;
            }
            if (found) {
                gst_consumer_surface_pool_dump_gstbuffer(surfacepool, *buffer);
                if (priv->available_buf_count > 0) {
                    priv->available_buf_count--;
                }
                g_mutex_unlock(&priv->pool_lock);
                return GST_FLOW_OK;
            }
        }

        GstFlowReturn result = taken ? GST_FLOW_OK : pclass->alloc_buffer(pool, buffer, params);
        if (result != GST_FLOW_OK || *buffer == nullptr) {
            g_critical("%s: assertion '%s' failed", G_STRFUNC, "result == GST_FLOW_OK && *buffer != nullptr");
            g_mutex_unlock(&priv->pool_lock);
            return GST_FLOW_ERROR;
        }
        GstMemory *mem = gst_buffer_peek_memory(*buffer, 0);
        if (mem == nullptr) {
            g_critical("%s: assertion '%s' failed", G_STRFUNC, "mem != nullptr");
            gst_buffer_unref(*buffer);
            *buffer = nullptr;
            g_mutex_unlock(&priv->pool_lock);
            return GST_FLOW_ERROR;
        }
        GstConsumerSurfaceMemory *surfacemem = nullptr;
        if (gst_is_consumer_surface_memory(mem)) {
            surfacemem = reinterpret_cast<GstConsumerSurfaceMemory *>(mem);
            gst_consumer_surface_pool_add_buffer_info(surfacepool, surfacemem, *buffer);
            if (surfacepool->update_video_meta != nullptr) {
                surfacepool->update_video_meta(surfacepool, surfacemem, *buffer);
            }
        }
        gst_consumer_surface_pool_dump_gstbuffer(surfacepool, *buffer);
        if (priv->available_buf_count > 0) {
            priv->available_buf_count--;
        }
        if (surfacemem != nullptr && priv->max_frame_rate > 0 && !priv->is_first_buffer &&
            drop_this_frame(surfacepool, static_cast<guint64>(surfacemem->timestamp), priv->pre_timestamp,
                priv->max_frame_rate)) {
            // Back to the surface at once (the buffer belongs to no pool yet).
            gst_buffer_unref(*buffer);
            *buffer = nullptr;
            continue;
        }
        if (surfacemem != nullptr) {
            cache_frame_if_necessary(surfacepool, surfacemem, *buffer);
        }
        g_mutex_unlock(&priv->pool_lock);
        return GST_FLOW_OK;
    }
}

// Buffers are never reused, and the default reset would strip the
// buffer-type meta that carries the release fence.
static void gst_consumer_surface_pool_reset_buffer(GstBufferPool *pool, GstBuffer *buffer)
{
    (void)pool;
    (void)buffer;
}

static void gst_consumer_surface_pool_release_buffer(GstBufferPool *pool, GstBuffer *buffer)
{
    (void)pool;
    g_return_if_fail(buffer != nullptr);
    if (gst_buffer_n_memory(buffer) > 0) {
        GstMemory *mem = gst_buffer_peek_memory(buffer, 0);
        GstBufferTypeMeta *meta = gst_buffer_get_buffer_type_meta(buffer);
        if (gst_is_consumer_surface_memory(mem) && meta != nullptr) {
            reinterpret_cast<GstConsumerSurfaceMemory *>(mem)->fencefd = meta->fenceFd;
        }
        GST_LOG_OBJECT(pool, "release buffer with fence %d", meta != nullptr ? meta->fenceFd : -1);
    }
    gst_buffer_unref(buffer);
}

static void gst_consumer_surface_pool_flush_start(GstBufferPool *pool)
{
    GstConsumerSurfacePool *surfacepool = GST_CONSUMER_SURFACE_POOL(pool);
    g_return_if_fail(surfacepool != nullptr && surfacepool->priv != nullptr);
    GstConsumerSurfacePoolPrivate *priv = surfacepool->priv;
    g_mutex_lock(&priv->pool_lock);
    if (priv->cache_buffer != nullptr) {
        gst_buffer_unref(priv->cache_buffer);
        priv->cache_buffer = nullptr;
    }
    while (priv->available_buf_count > 0) {
        MIVO::sptr<MIVO::SurfaceBuffer> buffer;
        int32_t fencefd = -1;
        if (gst_consumer_surface_pool_get_surface_buffer(surfacepool, buffer, fencefd) == GST_FLOW_OK) {
            gst_consumer_surface_pool_dump_surfacebuffer(surfacepool, buffer);
            gst_consumer_surface_pool_release_surface_buffer(surfacepool, buffer, fencefd);
        }
        priv->available_buf_count--;
        GST_DEBUG_OBJECT(surfacepool, "Release buffer on flush. Available buffer count %u", priv->available_buf_count);
    }
    priv->flushing = TRUE;
    g_cond_signal(&priv->buffer_available_con);
    g_mutex_unlock(&priv->pool_lock);
}

static void gst_consumer_surface_pool_flush_stop(GstBufferPool *pool)
{
    GstConsumerSurfacePool *surfacepool = GST_CONSUMER_SURFACE_POOL(pool);
    g_return_if_fail(surfacepool != nullptr && surfacepool->priv != nullptr);
    GstConsumerSurfacePoolPrivate *priv = surfacepool->priv;
    g_mutex_lock(&priv->pool_lock);
    priv->flushing = FALSE;
    priv->is_first_buffer = TRUE;
    priv->is_first_buffer_in_for_trace = TRUE;
    g_mutex_unlock(&priv->pool_lock);
}
