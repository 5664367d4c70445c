/*
 * Implements a buffer pool, layered on the consumer-surface pool, that decides what becomes of
 * each frame announced through the buffer_available hook and supplies saved frames through
 * find_buffer. Depending on cached_data, a frame is either given straight back to the surface or
 * copied into the queue held by poolMgr. The two hooks and the property setter share that flag and
 * the queue under pool_lock. Separately, update_video_meta describes frames whose rows are padded
 * and keeps the computed plane layout in the instance. The format tables serve that hook and,
 * through gst_video_capture_format, the capture source.
 */
#include "gst_video_capture_pool.h"

#include <gst/video/video.h>

#include <map>
#include <new>

#include "bounds_checked.h"
#include "gst_buffer_type_meta.h"

GST_DEBUG_CATEGORY_STATIC(gst_video_capture_pool_debug_category);
#define GST_CAT_DEFAULT gst_video_capture_pool_debug_category

namespace {
enum {
    PROP_0,
    PROP_CACHED_DATA,
};

struct CaptureFormat {
    guint planes;
    GstVideoFormat format;
    const char *text;
};

// The keys must match those of FORMAT_MAP, since gst_video_capture_format refuses a format found
// in just one of the tables. A format added here also needs a case in the switch of
// gst_video_capture_pool_update_video_meta, which otherwise leaves strides and offsets at their
// earlier values.
const std::map<int32_t, guint> FORMAT_PLANE_MAP = {
    {MIVO::GRAPHIC_PIXEL_FMT_RGBA_8888, 1},
    {MIVO::GRAPHIC_PIXEL_FMT_YCBCR_420_SP, 2},
    {MIVO::GRAPHIC_PIXEL_FMT_YCRCB_420_SP, 2},
    {MIVO::GRAPHIC_PIXEL_FMT_YCBCR_420_P, 3},
};

const std::map<int32_t, std::pair<GstVideoFormat, const char *>> FORMAT_MAP = {
    {MIVO::GRAPHIC_PIXEL_FMT_RGBA_8888, {GST_VIDEO_FORMAT_RGBA, "RGBA"}},
    {MIVO::GRAPHIC_PIXEL_FMT_YCBCR_420_SP, {GST_VIDEO_FORMAT_NV12, "NV12"}},
    {MIVO::GRAPHIC_PIXEL_FMT_YCRCB_420_SP, {GST_VIDEO_FORMAT_NV21, "NV21"}},
    {MIVO::GRAPHIC_PIXEL_FMT_YCBCR_420_P, {GST_VIDEO_FORMAT_I420, "I420"}},
};
}  // namespace

// Both lookups must succeed before an output is written, so on false the caller's variables keep
// what they held and have to be preset or ignored. GRAPHIC_PIXEL_FMT_YCRCB_420_SP, for example,
// gives 2 planes, GST_VIDEO_FORMAT_NV21 and "NV21". The text is a string literal and must not be
// freed.
bool gst_video_capture_format(int32_t pixelFormat, guint &planes, GstVideoFormat &format, const char *&text)
{
    auto plane = FORMAT_PLANE_MAP.find(pixelFormat);
    auto entry = FORMAT_MAP.find(pixelFormat);
    if (plane == FORMAT_PLANE_MAP.end() || entry == FORMAT_MAP.end()) {
        return false;
    }
    planes = plane->second;
    format = entry->second.first;
    text = entry->second.second;
    return true;
}

#define gst_video_capture_pool_parent_class parent_class
G_DEFINE_TYPE_WITH_CODE(GstVideoCapturePool, gst_video_capture_pool, GST_TYPE_CONSUMER_SURFACE_POOL,
    GST_DEBUG_CATEGORY_INIT(gst_video_capture_pool_debug_category, "videocapturepool", 0,
        "video capture pool base class"))

static void gst_video_capture_pool_set_property(GObject *object, guint id, const GValue *value, GParamSpec *pspec);
static void gst_video_capture_pool_finalize(GObject *object);
static GstFlowReturn gst_video_capture_pool_buffer_available(GstConsumerSurfacePool *surfacepool,
    bool *releasebuffer);
static GstFlowReturn gst_video_capture_pool_find_buffer(GstBufferPool *bufferpool, GstBuffer **buffer, bool *found);
static void gst_video_capture_pool_update_video_meta(GstConsumerSurfacePool *surfacepool,
    GstConsumerSurfaceMemory *mem, GstBuffer *buffer);

static void gst_video_capture_pool_class_init(GstVideoCapturePoolClass *klass)
{
    GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
    gobject_class->set_property = gst_video_capture_pool_set_property;
    gobject_class->finalize = gst_video_capture_pool_finalize;
    // Write-only: a request for TRUE cannot be read back, and it has no effect while frames are
    // still queued.
    g_object_class_install_property(gobject_class, PROP_CACHED_DATA,
        g_param_spec_boolean("cached-data", "es pause", "es pause", FALSE,
            static_cast<GParamFlags>(G_PARAM_WRITABLE | G_PARAM_STATIC_STRINGS)));
}

static void gst_video_capture_pool_init(GstVideoCapturePool *pool)
{
    g_mutex_init(&pool->pool_lock);
    // GObject supplies zero-filled memory and runs no C++ constructors, so the shared_ptr is built
    // in place here and destroyed by hand in finalize. It starts empty.
    new (&pool->poolMgr) std::shared_ptr<MIVO::Media::VideoPoolManager>();
    pool->cached_data = FALSE;
    pool->n_planes = 0;
    // A stride of 0 never equals a padded frame's positive stride, so the first such frame makes
    // update_video_meta compute the layout.
    for (guint i = 0; i < GST_VIDEO_MAX_PLANES; i++) {
        pool->stride[i] = 0;
        pool->offset[i] = 0;
    }
    GstConsumerSurfacePool *surfacepool = GST_CONSUMER_SURFACE_POOL(pool);
    surfacepool->buffer_available = gst_video_capture_pool_buffer_available;
    surfacepool->find_buffer = gst_video_capture_pool_find_buffer;
    surfacepool->update_video_meta = gst_video_capture_pool_update_video_meta;
}

static void gst_video_capture_pool_finalize(GObject *object)
{
    GstVideoCapturePool *pool = GST_VIDEO_CAPTURE_POOL(object);
    // GObject frees the instance memory after this function returns, so the members below can
    // still be used once the base has finished.
    G_OBJECT_CLASS(parent_class)->finalize(object);
    // After the base: its finalize stops the notifications that use the queue.
    pool->poolMgr.~shared_ptr();
    g_mutex_clear(&pool->pool_lock);
}

GstBufferPool *gst_video_capture_pool_new()
{
    // A GstObject starts with a floating reference. Sinking it here means that a later holder who
    // sinks the pool adds a reference of its own instead of taking over the caller's.
    GstBufferPool *pool =
        GST_BUFFER_POOL_CAST(g_object_new(GST_TYPE_VIDEO_CAPTURE_POOL, "name", "video_capture_pool", nullptr));
    (void)gst_object_ref_sink(pool);
    return pool;
}

static void gst_video_capture_pool_set_property(GObject *object, guint id, const GValue *value, GParamSpec *pspec)
{
    GstVideoCapturePool *pool = GST_VIDEO_CAPTURE_POOL(object);
    g_return_if_fail(pool != nullptr && value != nullptr);
    if (id != PROP_CACHED_DATA) {
        G_OBJECT_CLASS(parent_class)->set_property(object, id, value, pspec);
        return;
    }
    g_mutex_lock(&pool->pool_lock);
    if (g_value_get_boolean(value)) {
        // Created on the first request and kept until finalize, so the hooks must test poolMgr for
        // null on a pool that has never cached.
        if (pool->poolMgr == nullptr) {
            pool->poolMgr = std::make_shared<MIVO::Media::VideoPoolManager>();
        }
        // Frames still queued from an earlier pause keep caching off.
        if (pool->poolMgr->IsBufferQueEmpty()) {
            pool->cached_data = TRUE;
        }
    } else {
        // This affects new arrivals only: frames already queued stay there, and find_buffer goes
        // on handing them out.
        pool->cached_data = FALSE;
        if (pool->poolMgr != nullptr) {
            GST_DEBUG_OBJECT(pool, "Received %d frames of data during pause.",
                static_cast<int>(pool->poolMgr->GetBufferQueSize()));
        }
    }
    g_mutex_unlock(&pool->pool_lock);
}

// Drops one waiting frame by acquiring it and returning it to the surface without reading its
// contents. releasebuffer becomes true only once a frame was acquired; on failure it keeps the
// value set by the caller.
static void gst_video_capture_pool_release_buffer(GstVideoCapturePool *pool, bool *releasebuffer)
{
    GstConsumerSurfacePool *surfacepool = GST_CONSUMER_SURFACE_POOL(pool);
    MIVO::sptr<MIVO::SurfaceBuffer> buffer;
    int32_t fencefd = -1;
    if (surfacepool->get_surface_buffer(surfacepool, buffer, fencefd) != GST_FLOW_OK || buffer == nullptr) {
        GST_WARNING_OBJECT(pool, "video capture pool release buffer failed");
        return;
    }
    *releasebuffer = true;
    surfacepool->release_surface_buffer(surfacepool, buffer, fencefd);
}

// Copies the next surface frame into a plain buffer marked as pause data.
static GstBuffer *gst_video_capture_pool_get_buffer(GstVideoCapturePool *pool, bool *releasebuffer)
{
    GstConsumerSurfacePool *surfacepool = GST_CONSUMER_SURFACE_POOL(pool);
    MIVO::sptr<MIVO::SurfaceBuffer> surfaceBuffer;
    int32_t fencefd = -1;
    // Leaving here keeps releasebuffer as the caller set it. Past this point the acquired frame
    // has to reach the release at the end, so later failures set copy to null and fall through
    // instead of returning.
    if (surfacepool->get_surface_buffer(surfacepool, surfaceBuffer, fencefd) != GST_FLOW_OK ||
        surfaceBuffer == nullptr) {
        return nullptr;
    }
    *releasebuffer = true;
    GstBuffer *copy = nullptr;
    int64_t timestamp = 0;
    int32_t dataSize = 0;
    int32_t endOfStream = 0;
    const MIVO::sptr<MIVO::BufferExtraData> &extra = surfaceBuffer->GetExtraData();
    if (extra != nullptr) {
        (void)extra->ExtraGet("timeStamp", timestamp);
        (void)extra->ExtraGet("dataSize", dataSize);
        (void)extra->ExtraGet("endOfStream", endOfStream);
    }
    // The claimed size is checked against the real buffer before the copy: 4096 bytes claimed in a
    // buffer of 8192 are copied, while a claim of 9000 leaves copy null. Testing for a positive
    // value first keeps the unsigned cast from turning a negative size into a huge one.
    if (extra != nullptr && dataSize > 0 && surfaceBuffer->GetSize() >= static_cast<uint32_t>(dataSize) &&
        surfaceBuffer->GetVirAddr() != nullptr) {
        copy = gst_buffer_new_allocate(nullptr, static_cast<gsize>(dataSize), nullptr);
    }
    if (copy != nullptr) {
        GstMapInfo info = GST_MAP_INFO_INIT;
        if (!gst_buffer_map(copy, &info, GST_MAP_WRITE)) {
            gst_buffer_unref(copy);
            copy = nullptr;
        } else if (memcpy_s(info.data, info.size, surfaceBuffer->GetVirAddr(), static_cast<size_t>(dataSize)) != 0) {
            gst_buffer_unmap(copy, &info);
            gst_buffer_unref(copy);
            copy = nullptr;
        } else {
            // The source's fill step reads this meta: it checks length against the buffer size,
            // and bit 0 of bufferFlag ends the stream. After a resume, isPauseData makes it
            // replace the frame's own time with one just after the previous frame.
            GstBufferTypeMeta *meta =
                reinterpret_cast<GstBufferTypeMeta *>(gst_buffer_add_meta(copy, GST_BUFFER_TYPE_META_INFO, nullptr));
            if (meta != nullptr) {
                meta->type = BUFFER_TYPE_HANDLE;
                meta->bufLen = static_cast<uint32_t>(dataSize);
                meta->length = static_cast<uint32_t>(dataSize);
                meta->bufferFlag = endOfStream != 0 ? 1 : 0;
                meta->pixelFormat = surfaceBuffer->GetFormat();
                meta->width = surfaceBuffer->GetWidth();
                meta->height = surfaceBuffer->GetHeight();
                meta->isPauseData = 1;
            }
            // A negative timestamp survives the cast to the unsigned clock type and back, so the
            // source can still recognise and reject it.
            GST_BUFFER_PTS(copy) = static_cast<GstClockTime>(timestamp);
            GST_DEBUG_OBJECT(pool, "BufferQue video capture buffer size is: %lu, pts: %lu",
                static_cast<unsigned long>(gst_buffer_get_size(copy)), static_cast<unsigned long>(timestamp));
            gst_buffer_unmap(copy, &info);
        }
    }
    surfacepool->release_surface_buffer(surfacepool, surfaceBuffer, fencefd);
    return copy;
}

// There are three ways through. With caching off the frame is dropped; with caching on and room in
// the queue it is copied and queued; with the queue full it is not acquired at all and
// releasebuffer stays false. Failures show in the log, not in the return value, which is
// GST_FLOW_OK once the arguments pass.
static GstFlowReturn gst_video_capture_pool_buffer_available(GstConsumerSurfacePool *surfacepool,
    bool *releasebuffer)
{
    g_return_val_if_fail(surfacepool != nullptr && releasebuffer != nullptr, GST_FLOW_ERROR);
    GstVideoCapturePool *pool = GST_VIDEO_CAPTURE_POOL(surfacepool);
    g_mutex_lock(&pool->pool_lock);
    *releasebuffer = false;
    if (!pool->cached_data) {
        gst_video_capture_pool_release_buffer(pool, releasebuffer);
    } else if (pool->poolMgr != nullptr && !pool->poolMgr->IsBufferQueFull()) {
        GstBuffer *copy = gst_video_capture_pool_get_buffer(pool, releasebuffer);
        if (copy != nullptr) {
            (void)pool->poolMgr->PushBuffer(copy);
            *releasebuffer = false;  // counted: it leaves through find_buffer
        } else {
            // If the frame was acquired but not copied, releasebuffer is still true here, because
            // the frame has already gone back to the surface.
            GST_WARNING_OBJECT(pool, "video capture pool get buffer failed");
        }
    }
    g_mutex_unlock(&pool->pool_lock);
    return GST_FLOW_OK;
}

// Queued frames are handed out whether or not caching is still on, so those saved in a pause can
// be fetched after it. An empty queue leaves *buffer untouched and is no error: callers must look
// at *found, not at the return value.
static GstFlowReturn gst_video_capture_pool_find_buffer(GstBufferPool *bufferpool, GstBuffer **buffer, bool *found)
{
    g_return_val_if_fail(bufferpool != nullptr && buffer != nullptr && found != nullptr, GST_FLOW_ERROR);
    GstVideoCapturePool *pool = GST_VIDEO_CAPTURE_POOL(bufferpool);
    g_mutex_lock(&pool->pool_lock);
    *found = false;
    if (pool->poolMgr != nullptr && !pool->poolMgr->IsBufferQueEmpty()) {
        *buffer = pool->poolMgr->PopBuffer();
        *found = *buffer != nullptr;
    }
    g_mutex_unlock(&pool->pool_lock);
    return GST_FLOW_OK;
}

// Without a video meta, GStreamer elements derive plane positions from the caps with default
// strides and would misread padded rows. This adds a meta, or corrects an existing one, from the
// graphics buffer's stride.
static void gst_video_capture_pool_update_video_meta(GstConsumerSurfacePool *surfacepool,
    GstConsumerSurfaceMemory *mem, GstBuffer *buffer)
{
    g_return_if_fail(surfacepool != nullptr && mem != nullptr && buffer != nullptr);
    g_return_if_fail(mem->is_eos_frame == 0);
    g_return_if_fail(mem->buffer_handle != nullptr);
    auto planes = FORMAT_PLANE_MAP.find(mem->pixel_format);
    g_return_if_fail(planes != FORMAT_PLANE_MAP.end());
    GstVideoCapturePool *pool = GST_VIDEO_CAPTURE_POOL(surfacepool);
    gint stride = mem->buffer_handle->stride;
    // A row as long as the width has no padding and needs no meta: 1920 pixels of NV12 with stride
    // 1920 stop here, while 1080 pixels with stride 1088 go on. A packed RGBA row of 1280 pixels
    // has stride 5120, so it goes on too.
    if (stride <= 0 || stride == mem->width) {
        return;
    }
    if (stride != pool->stride[0]) {
        guint32 ustride = static_cast<guint32>(stride);
        guint32 height = static_cast<guint32>(mem->height);
        switch (mem->pixel_format) {
            case MIVO::GRAPHIC_PIXEL_FMT_YCBCR_420_SP:
            case MIVO::GRAPHIC_PIXEL_FMT_YCRCB_420_SP:
                pool->stride[0] = stride;
                pool->stride[1] = stride;
                pool->offset[0] = 0;
                // The interleaved chroma plane follows all padded luma rows: with stride 1088 and
                // height 1920 it begins at 2,088,960.
                pool->offset[1] = ustride * height;
                break;
            case MIVO::GRAPHIC_PIXEL_FMT_RGBA_8888:
                pool->stride[0] = stride;
                pool->offset[0] = 0;
                break;
            case MIVO::GRAPHIC_PIXEL_FMT_YCBCR_420_P:
                pool->stride[0] = stride;
                pool->stride[1] = stride / 2;
                pool->stride[2] = stride / 2;
                pool->offset[0] = 0;
                // With stride 1088 and height 1080 the second plane begins at 1,175,040 and the
                // third 1088 * 540 bytes later, at 1,762,560. Rounding up keeps the last chroma
                // row of an odd height: 1081 rows count as 541.
                pool->offset[1] = ustride * height;
                // The full stride, as the graphics buffers are laid out.
                pool->offset[2] = pool->offset[1] + ustride * ((height + 1) / 2);
                break;
            default:
                break;
        }
        pool->n_planes = planes->second;
    }
    GstVideoMeta *videoMeta = gst_buffer_get_video_meta(buffer);
    if (videoMeta != nullptr) {
        videoMeta->n_planes = pool->n_planes;
        // Three entries cover the largest count in FORMAT_PLANE_MAP; for formats with fewer
        // planes, n_planes tells readers to ignore the rest.
        for (guint i = 0; i < 3; i++) {
            videoMeta->offset[i] = pool->offset[i];
            videoMeta->stride[i] = pool->stride[i];
        }
        return;
    }
    guint n;
    GstVideoFormat format;
    const char *text;
    // The locals above are uninitialised and may be read only after this succeeds. The new meta
    // takes its plane count from the stored layout, not from n.
    if (!gst_video_capture_format(mem->pixel_format, n, format, text)) {
        return;
    }
    (void)gst_buffer_add_video_meta_full(buffer, GST_VIDEO_FRAME_FLAG_NONE, format, mem->width, mem->height,
        pool->n_planes, pool->offset, pool->stride);
}
