// "surfacememsink": delivers every rendered buffer as a surface buffer of
// an output surface. A buffer already in surface memory goes to the
// application as it is; one in system memory is first copied into a
// surface buffer of its size. The application gets the buffer borrowed;
// gst_mem_sink_app_render on a buffer it kept flushes it to the surface.
#include "gst_surface_mem_sink.h"

#include <gst/video/video.h>

#include <algorithm>
#include <cstring>

#include "gst_mem_sink.h"
#include "gst_producer_surface_pool.h"
#include "gst_surface_allocator.h"
#include "surface_pool_allocator.h"
#include "surface.h"

// class_init registers this category. It runs before the first instance exists, so log calls made
// on a sink find the category ready.
GST_DEBUG_CATEGORY_STATIC(gst_surface_mem_sink_debug_category);
#define GST_CAT_DEFAULT gst_surface_mem_sink_debug_category

// The previous copy stays in lastCopy until the next one has been made, so a change of frame holds
// two of these buffers at once. The rest are for buffers the application has kept or the consumer
// has not released.
static constexpr int32_t kCopyQueueSize = 8;

struct _GstSurfaceMemSink {
  // Must stay the first member: GObject uses one pointer for both the parent and this struct.
  GstMemSink parent;
  // Held while surface, allocator and pool are set up together, and while stop and the stream
  // render exchange lastCopy.
  GMutex lock;
  MIVO::sptr<MIVO::Surface> surface;
  GstSurfaceAllocator* allocator;  // copies of system-memory frames
  GstProducerSurfacePool* pool;    // for an upstream that fills surface buffers itself
  GstBuffer* lastCopy;             // the copy handed out last, kept until the next
  gint rotation;
  guint cacheBuffersNum;
  gboolean performanceMode;
};

struct _GstSurfaceMemSinkClass {
  GstMemSinkClass parent_class;
};

enum {
  // GObject reserves property id 0, so the real ids start at 1.
  PROP_0,
  PROP_SURFACE,
  PROP_VIDEO_ROTATION,
  PROP_CACHE_BUFFERS_NUM,
  PROP_PERFORMANCE_MODE,
  PROP_SURFACE_POOL,
};

G_DEFINE_TYPE(GstSurfaceMemSink, gst_surface_mem_sink, GST_TYPE_MEM_SINK);

static void gst_surface_mem_sink_finalize(GObject* object);
static void gst_surface_mem_sink_set_property(GObject* object, guint id, const GValue* value, GParamSpec* spec);
static void gst_surface_mem_sink_get_property(GObject* object, guint id, GValue* value, GParamSpec* spec);
static gboolean gst_surface_mem_sink_stop(GstBaseSink* basesink);
static GstFlowReturn gst_surface_mem_sink_do_stream_render(GstMemSink* memsink, GstBuffer** buffer);
static GstFlowReturn gst_surface_mem_sink_do_app_render(GstMemSink* memsink, GstBuffer* buffer, gboolean is_preroll);

static void gst_surface_mem_sink_class_init(GstSurfaceMemSinkClass* klass)
{
  GObjectClass* gobject_class = G_OBJECT_CLASS(klass);
  GstElementClass* element_class = GST_ELEMENT_CLASS(klass);
  GstMemSinkClass* mem_sink_class = GST_MEM_SINK_CLASS(klass);
  gobject_class->finalize = gst_surface_mem_sink_finalize;
  gobject_class->set_property = gst_surface_mem_sink_set_property;
  gobject_class->get_property = gst_surface_mem_sink_get_property;
  GST_BASE_SINK_CLASS(klass)->stop = gst_surface_mem_sink_stop;
  // G_PARAM_STATIC_STRINGS makes GObject keep the name and description pointers without copying
  // them, so they must be literals that live as long as the process.
  const GParamFlags rw = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  const GParamFlags ro = static_cast<GParamFlags>(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS);
  g_object_class_install_property(gobject_class, PROP_SURFACE,
      g_param_spec_pointer("surface", "Surface", "The output surface", rw));
  // GObject checks the range before set_property runs, so 300 is refused with a warning and the
  // old rotation stays.
  g_object_class_install_property(gobject_class, PROP_VIDEO_ROTATION,
      g_param_spec_int("video-rotation", "Video rotation", "Rotation in degrees", 0, 270, 0, rw));
  g_object_class_install_property(gobject_class, PROP_CACHE_BUFFERS_NUM,
      g_param_spec_uint("cache-buffers-num", "Cached buffers", "Buffers kept cached", 0, G_MAXUINT, 0, rw));
  g_object_class_install_property(gobject_class, PROP_PERFORMANCE_MODE,
      g_param_spec_boolean("performance-mode", "Performance mode", "Performance mode", FALSE, rw));
  g_object_class_install_property(gobject_class, PROP_SURFACE_POOL,
      g_param_spec_pointer("surface-pool", "Surface pool", "Producer-surface pool on the surface", ro));
  gst_element_class_set_static_metadata(element_class, "Surface memory sink", "Sink/Video",
      "Delivers frames as surface buffers of an output surface", "mivo");
  // gst_surface_mem_sink_copy treats whatever is not NV12 as four-byte RGBA, so a format added
  // here needs its own branch there.
  GstCaps* caps = gst_caps_from_string("video/x-raw, format=(string){ RGBA, NV12 }");
  // GstBaseSink builds its pad from the class template named "sink", so this name must not change.
  gst_element_class_add_pad_template(element_class, gst_pad_template_new("sink", GST_PAD_SINK, GST_PAD_ALWAYS, caps));
  gst_caps_unref(caps);
  mem_sink_class->do_stream_render = gst_surface_mem_sink_do_stream_render;
  mem_sink_class->do_app_render = gst_surface_mem_sink_do_app_render;
  GST_DEBUG_CATEGORY_INIT(gst_surface_mem_sink_debug_category, "surfacememsink", 0, "surface memory sink");
}

static void gst_surface_mem_sink_init(GstSurfaceMemSink* sink)
{
  g_mutex_init(&sink->lock);
  // GObject hands out raw zeroed memory and runs no C++ constructors, so the smart pointer is
  // constructed in place; finalize runs its destructor by hand in return.
  new (&sink->surface) MIVO::sptr<MIVO::Surface>();
  sink->allocator = nullptr;
  sink->pool = nullptr;
  sink->lastCopy = nullptr;
  sink->rotation = 0;
  sink->cacheBuffersNum = 0;
  sink->performanceMode = FALSE;
}

static void gst_surface_mem_sink_finalize(GObject* object)
{
  GstSurfaceMemSink* sink = GST_SURFACE_MEM_SINK(object);
  // Goes first, because the copy holds memory that came from the allocator released below. It also
  // covers a sink that is dropped without a stop; a null lastCopy is fine here.
  gst_buffer_replace(&sink->lastCopy, nullptr);
  if (sink->pool != nullptr) {
    gst_object_unref(sink->pool);
  }
  if (sink->allocator != nullptr) {
    gst_object_unref(sink->allocator);
  }
  sink->surface.~sptr<MIVO::Surface>();
  g_mutex_clear(&sink->lock);
  G_OBJECT_CLASS(gst_surface_mem_sink_parent_class)->finalize(object);
}

// A surface can be set once in the life of the sink. Refusing a second one keeps allocator, pool
// and surface bound to each other while buffers from them are still out. Null is refused as well,
// so it cannot be used to detach the surface.
static void gst_surface_mem_sink_set_surface(GstSurfaceMemSink* sink, MIVO::Surface* surface)
{
  g_mutex_lock(&sink->lock);
  if (sink->surface != nullptr || surface == nullptr) {
    g_mutex_unlock(&sink->lock);
    GST_WARNING_OBJECT(sink, "surface already set or null, refused");
    return;
  }
  sink->surface = surface;
  sink->allocator = gst_surface_allocator_new();
  (void)gst_surface_allocator_set_surface(sink->allocator, sink->surface);
  // Copies wait for a free buffer of a queue this deep.
  (void)gst_surface_allocator_set_queue_size(sink->allocator, kCopyQueueSize);
  sink->pool = gst_producer_surface_pool_new();
  (void)gst_producer_surface_pool_set_surface(sink->pool, sink->surface);
  gst_platform_sinks_attach_surface_allocator(sink->pool);
  g_mutex_unlock(&sink->lock);
}

static void gst_surface_mem_sink_set_property(GObject* object, guint id, const GValue* value, GParamSpec* spec)
{
  GstSurfaceMemSink* sink = GST_SURFACE_MEM_SINK(object);
  switch (id) {
    case PROP_SURFACE:
      gst_surface_mem_sink_set_surface(sink, static_cast<MIVO::Surface*>(g_value_get_pointer(value)));
      break;
    case PROP_VIDEO_ROTATION:
      sink->rotation = g_value_get_int(value);
      break;
    case PROP_CACHE_BUFFERS_NUM:
      sink->cacheBuffersNum = g_value_get_uint(value);
      break;
    case PROP_PERFORMANCE_MODE:
      sink->performanceMode = g_value_get_boolean(value);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
      break;
  }
}

static void gst_surface_mem_sink_get_property(GObject* object, guint id, GValue* value, GParamSpec* spec)
{
  GstSurfaceMemSink* sink = GST_SURFACE_MEM_SINK(object);
  switch (id) {
    case PROP_SURFACE:
      // The bare address is lent without a reference, here and for the pool. A caller that
      // outlives the sink must take its own.
      g_value_set_pointer(value, sink->surface.GetRefPtr());
      break;
    case PROP_VIDEO_ROTATION:
      g_value_set_int(value, sink->rotation);
      break;
    case PROP_CACHE_BUFFERS_NUM:
      g_value_set_uint(value, sink->cacheBuffersNum);
      break;
    case PROP_PERFORMANCE_MODE:
      g_value_set_boolean(value, sink->performanceMode);
      break;
    case PROP_SURFACE_POOL:
      // Null until a surface has been accepted, so "surface" has to be set before this is read.
      g_value_set_pointer(value, sink->pool);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
      break;
  }
}

static gboolean gst_surface_mem_sink_stop(GstBaseSink* basesink)
{
  GstSurfaceMemSink* sink = GST_SURFACE_MEM_SINK(basesink);
  g_mutex_lock(&sink->lock);
  // Taken out under the lock but released after it: dropping the last reference frees surface
  // memory, and that work stays outside the lock.
  GstBuffer* last = sink->lastCopy;
  sink->lastCopy = nullptr;
  g_mutex_unlock(&sink->lock);
  if (last != nullptr) {
    gst_buffer_unref(last);
  }
  GstBaseSinkClass* parent = GST_BASE_SINK_CLASS(gst_surface_mem_sink_parent_class);
  // A parent class may leave stop unset, which counts as success.
  return parent->stop != nullptr ? parent->stop(basesink) : TRUE;
}

// A copy of a system-memory frame in a surface buffer, or null.
static GstBuffer* gst_surface_mem_sink_copy(GstSurfaceMemSink* sink, GstBuffer* buffer)
{
  // Returns a reference of our own, or null when no caps have been negotiated yet. The video info
  // is filled by value, so the caps can be dropped before it is used.
  GstCaps* caps = gst_pad_get_current_caps(GST_BASE_SINK_PAD(sink));
  GstVideoInfo info;
  gboolean parsed = caps != nullptr && gst_video_info_from_caps(&info, caps);
  if (caps != nullptr) {
    gst_caps_unref(caps);
  }
  // The info holds usable values only if parsing succeeded, and the allocator is null until a
  // surface is set. The stream render turns the null result into a posted error.
  if (!parsed || sink->allocator == nullptr) {
    return nullptr;
  }
  GstSurfaceAllocParam param = {};
  param.width = GST_VIDEO_INFO_WIDTH(&info);
  param.height = GST_VIDEO_INFO_HEIGHT(&info);
  param.format = GST_VIDEO_INFO_FORMAT(&info) == GST_VIDEO_FORMAT_NV12 ? MIVO::GRAPHIC_PIXEL_FMT_YCBCR_420_SP
                                                                       : MIVO::GRAPHIC_PIXEL_FMT_RGBA_8888;
  // The allocation may wait for a free buffer, so a slow consumer holds back the streaming thread
  // instead of costing a frame.
  param.dontWait = FALSE;
  GstSurfaceMemory* memory = gst_surface_allocator_alloc(sink->allocator, param);
  if (memory == nullptr) {
    return nullptr;
  }
  GstVideoFrame frame;
  if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) {
    // No GstBuffer owns the memory yet, so it has to be released by hand on this path.
    gst_memory_unref(GST_MEMORY_CAST(memory));
    return nullptr;
  }
  auto* dst = static_cast<uint8_t*>(memory->buf->GetVirAddr());
  size_t stride = static_cast<size_t>(memory->buf->GetStride());
  size_t offset = 0;
  for (guint plane = 0; plane < GST_VIDEO_FRAME_N_PLANES(&frame); plane++) {
    const auto* src = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, plane));
    // Both NV12 planes have one byte per pixel of width in a row: at 1920 pixels the chroma row is
    // 960 U and V pairs, again 1920 bytes. An RGBA row of that width is 7680 bytes.
    size_t rowBytes = GST_VIDEO_INFO_FORMAT(&info) == GST_VIDEO_FORMAT_NV12
                          ? static_cast<size_t>(GST_VIDEO_INFO_WIDTH(&info))
                          : static_cast<size_t>(GST_VIDEO_INFO_WIDTH(&info)) * 4;
    // The offset runs on across planes, so chroma starts right after the last luma row. For
    // 1920x1080 NV12 with a stride of 1920, 1080 luma rows bring it to 2073600 and 540 chroma rows
    // to 3110400. The size test ends the copy before a row whose full stride would not fit.
    for (gint row = 0; row < GST_VIDEO_FRAME_COMP_HEIGHT(&frame, plane) && offset + stride <= memory->buf->GetSize();
         row++) {
      // Source and destination strides are independent. An RGBA row of 100 pixels is 400 bytes;
      // with a surface stride of 512, 400 bytes are copied and the offset moves on by 512.
      std::memcpy(dst + offset, src + static_cast<size_t>(row) * GST_VIDEO_FRAME_PLANE_STRIDE(&frame, plane),
                  std::min(rowBytes, stride));
      offset += stride;
    }
  }
  gst_video_frame_unmap(&frame);
  GstBuffer* copy = gst_buffer_new();
  // The buffer takes over the memory reference, so releasing the copy releases the memory too. The
  // call after this one brings over timing alone, not pixels; the app render needs the PTS for its
  // flush.
  gst_buffer_append_memory(copy, GST_MEMORY_CAST(memory));
  (void)gst_buffer_copy_into(copy, buffer, GST_BUFFER_COPY_TIMESTAMPS, 0, static_cast<gsize>(-1));
  return copy;
}

// Replacing *buffer changes what is delivered, but passes no reference on: the sink keeps its own
// in lastCopy. The copy of frame 1 therefore lives until the copy of frame 2 replaces it, or until
// stop, and an application that wants it longer must take a reference.
static GstFlowReturn gst_surface_mem_sink_do_stream_render(GstMemSink* memsink, GstBuffer** buffer)
{
  GstSurfaceMemSink* sink = GST_SURFACE_MEM_SINK(memsink);
  // The first memory alone decides which way the frame goes; peeking adds no reference.
  GstMemory* first = gst_buffer_n_memory(*buffer) > 0 ? gst_buffer_peek_memory(*buffer, 0) : nullptr;
  if (gst_is_surface_memory(first)) {
    return GST_FLOW_OK;
  }
  GstBuffer* copy = gst_surface_mem_sink_copy(sink, *buffer);
  if (copy == nullptr) {
    // GStreamer expects an error message on the bus before GST_FLOW_ERROR is returned, or the
    // application sees the stream end without a reason.
    GST_ELEMENT_ERROR(sink, RESOURCE, WRITE, ("no surface buffer for the frame"), (nullptr));
    return GST_FLOW_ERROR;
  }
  g_mutex_lock(&sink->lock);
  GstBuffer* old = sink->lastCopy;
  sink->lastCopy = copy;
  g_mutex_unlock(&sink->lock);
  if (old != nullptr) {
    gst_buffer_unref(old);
  }
  *buffer = copy;
  return GST_FLOW_OK;
}

static GstFlowReturn gst_surface_mem_sink_do_app_render(GstMemSink* memsink, GstBuffer* buffer, gboolean is_preroll)
{
  (void)is_preroll;
  GstSurfaceMemSink* sink = GST_SURFACE_MEM_SINK(memsink);
  GstMemory* first = gst_buffer_n_memory(buffer) > 0 ? gst_buffer_peek_memory(buffer, 0) : nullptr;
  if (!gst_is_surface_memory(first) || sink->allocator == nullptr) {
    GST_WARNING_OBJECT(sink, "not a surface buffer, nothing to show");
    return GST_FLOW_OK;
  }
  // Valid only after the gst_is_surface_memory test above; the cast relies on GstSurfaceMemory
  // starting with its GstMemory.
  auto* memory = reinterpret_cast<GstSurfaceMemory*>(first);
  MIVO::BufferFlushConfig flush;
  flush.damage = {0, 0, memory->buf->GetWidth(), memory->buf->GetHeight()};
  // A missing PTS is GST_CLOCK_TIME_NONE, all bits set, which would become -1 as a signed value,
  // so 0 is sent. A PTS of 40 ms goes out as 40000000.
  flush.timestamp = GST_BUFFER_PTS_IS_VALID(buffer) ? static_cast<int64_t>(GST_BUFFER_PTS(buffer)) : 0;
  // A flushed buffer belongs to the consumer: freeing the memory must not
  // cancel it.
  memory->need_render = TRUE;
  if (!gst_surface_allocator_flush_buffer(sink->allocator, memory->buf, memory->fence, flush)) {
    // The consumer did not take the buffer, so the mark is withdrawn and freeing the memory can
    // cancel it again. OK is still returned, and the stream goes on.
    memory->need_render = FALSE;
    GST_WARNING_OBJECT(sink, "flush refused");
  }
  return GST_FLOW_OK;
}
