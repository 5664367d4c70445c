// "videodisplaysink": shows video buffers on a producer surface. Frames in
// system memory are copied into a surface buffer; frames already in a
// surface buffer (from a hardware decoder using "surface-pool") are flushed.
#include "gst_video_display_sink.h"

#include <gst/video/video.h>

#include <cstring>

#include "gst_mem_sink.h"
#include "gst_producer_surface_pool.h"
#include "gst_surface_allocator.h"
#include "surface_pool_allocator.h"
#include "surface.h"

GST_DEBUG_CATEGORY_STATIC(gst_video_display_sink_debug_category);
#define GST_CAT_DEFAULT gst_video_display_sink_debug_category

struct _GstVideoDisplaySink {
  GstMemSink parent;
  // Held to set or snapshot surface and pool and to update the frame count, but not while a frame
  // is copied or flushed.
  GMutex lock;
  MIVO::sptr<MIVO::Surface> surface;
  GstProducerSurfacePool* pool;  // over `surface`, made with it
  GstElement* audioSink;         // no reference: the playback owns both
  guint videoScaleType;
  guint cacheBuffersNum;
  gboolean enableKpiAvsyncLog;
  gboolean performanceMode;
  gboolean isHardwareDecoder;
  guint64 framesShown;
};

struct _GstVideoDisplaySinkClass {
  GstMemSinkClass parent_class;
};

// The last two ids are read-only and so have no case in set_property; a new id needs a case in
// each switch that its flags allow.
enum {
  PROP_0,
  PROP_SURFACE,
  PROP_VIDEO_SCALE_TYPE,
  PROP_AUDIO_SINK,
  PROP_ENABLE_KPI_AVSYNC_LOG,
  PROP_PERFORMANCE_MODE,
  PROP_IS_HARDWARE_DECODER,
  PROP_CACHE_BUFFERS_NUM,
  PROP_SURFACE_POOL,
  PROP_FRAMES_SHOWN,
};

// Expects functions named gst_video_display_sink_init and gst_video_display_sink_class_init, and
// defines the parent class pointer that finalize uses to chain up.
G_DEFINE_TYPE(GstVideoDisplaySink, gst_video_display_sink, GST_TYPE_MEM_SINK);

static void gst_video_display_sink_finalize(GObject* object);
static void gst_video_display_sink_set_property(GObject* object, guint id, const GValue* value, GParamSpec* spec);
static void gst_video_display_sink_get_property(GObject* object, guint id, GValue* value, GParamSpec* spec);
static GstFlowReturn gst_video_display_sink_do_app_render(GstMemSink* memsink, GstBuffer* buffer,
                                                          gboolean is_preroll);

static void gst_video_display_sink_class_init(GstVideoDisplaySinkClass* klass)
{
  GObjectClass* gobject_class = G_OBJECT_CLASS(klass);
  GstElementClass* element_class = GST_ELEMENT_CLASS(klass);
  GstMemSinkClass* mem_sink_class = GST_MEM_SINK_CLASS(klass);
  gobject_class->finalize = gst_video_display_sink_finalize;
  gobject_class->set_property = gst_video_display_sink_set_property;
  gobject_class->get_property = gst_video_display_sink_get_property;
  const GParamFlags rw = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  // GObject itself rejects writes to properties with these flags, before set_property is reached.
  const GParamFlags ro = static_cast<GParamFlags>(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS);
  g_object_class_install_property(gobject_class, PROP_SURFACE,
      g_param_spec_pointer("surface", "Surface", "The producer surface frames are shown on", rw));
  g_object_class_install_property(gobject_class, PROP_VIDEO_SCALE_TYPE,
      g_param_spec_uint("video-scale-type", "Video scale type", "Scale mode of the surface", 0, G_MAXUINT, 0, rw));
  // A pointer property carries neither a type check nor a reference, so whoever sets it must pass
  // a GstElement and keep it alive for as long as it may be read back.
  g_object_class_install_property(gobject_class, PROP_AUDIO_SINK,
      g_param_spec_pointer("audio-sink", "Audio sink", "The audio sink of the same playback", rw));
  g_object_class_install_property(gobject_class, PROP_ENABLE_KPI_AVSYNC_LOG,
      g_param_spec_boolean("enable-kpi-avsync-log", "A/V sync log", "Log audio-video sync figures", FALSE, rw));
  g_object_class_install_property(gobject_class, PROP_PERFORMANCE_MODE,
      g_param_spec_boolean("performance-mode", "Performance mode", "Performance mode", FALSE, rw));
  g_object_class_install_property(gobject_class, PROP_IS_HARDWARE_DECODER,
      g_param_spec_boolean("is-hardware-decoder", "Hardware decoder", "Frames come from a hardware decoder", FALSE,
                           rw));
  g_object_class_install_property(gobject_class, PROP_CACHE_BUFFERS_NUM,
      g_param_spec_uint("cache-buffers-num", "Cached buffers", "Buffers the pool keeps cached", 0, G_MAXUINT, 0, rw));
  g_object_class_install_property(gobject_class, PROP_SURFACE_POOL,
      g_param_spec_pointer("surface-pool", "Surface pool", "Producer-surface pool on the surface", ro));
  g_object_class_install_property(gobject_class, PROP_FRAMES_SHOWN,
      g_param_spec_uint64("frames-shown", "Frames shown", "Frames flushed to the surface", 0, G_MAXUINT64, 0, ro));
  gst_element_class_set_static_metadata(element_class, "Video display sink", "Sink/Video",
      "Shows video frames on a producer surface", "mivo");
  // Negotiation lets through just the two formats for which the copy picks a surface pixel format.
  GstCaps* caps = gst_caps_from_string("video/x-raw, format=(string){ RGBA, NV12 }");
  gst_element_class_add_pad_template(element_class,
      gst_pad_template_new("sink", GST_PAD_SINK, GST_PAD_ALWAYS, caps));
  // The pad template keeps its own reference to the caps, so this one is given back.
  gst_caps_unref(caps);
  // do_stream_render stays as inherited: a system-memory frame is copied here when it is shown,
  // not before delivery as in surfacememsink.
  mem_sink_class->do_app_render = gst_video_display_sink_do_app_render;
  GST_DEBUG_CATEGORY_INIT(gst_video_display_sink_debug_category, "videodisplaysink", 0, "video display sink");
}

static void gst_video_display_sink_init(GstVideoDisplaySink* sink)
{
  g_mutex_init(&sink->lock);
  // Without this, the later assignment in set_surface would work on an object that was never
  // constructed.
  new (&sink->surface) MIVO::sptr<MIVO::Surface>();
  sink->pool = nullptr;
  sink->audioSink = nullptr;
  sink->videoScaleType = 0;
  sink->cacheBuffersNum = 0;
  sink->enableKpiAvsyncLog = FALSE;
  sink->performanceMode = FALSE;
  sink->isHardwareDecoder = FALSE;
  sink->framesShown = 0;
}

// Runs once the last reference is gone, so no lock is taken. The pool works on the surface and is
// therefore released before the sink lets go of that surface.
static void gst_video_display_sink_finalize(GObject* object)
{
  GstVideoDisplaySink* sink = GST_VIDEO_DISPLAY_SINK(object);
  if (sink->pool != nullptr) {
    gst_object_unref(sink->pool);
    sink->pool = nullptr;
  }
  // Pairs with the placement new in init. GObject frees the instance without running C++
  // destructors, so the surface would otherwise stay held.
  sink->surface.~sptr<MIVO::Surface>();
  g_mutex_clear(&sink->lock);
  G_OBJECT_CLASS(gst_video_display_sink_parent_class)->finalize(object);
}

// The first non-null surface stays for the life of the sink. A null given before that changes
// nothing and a later set still works; once a surface is there, null is refused like any other
// value.
static void gst_video_display_sink_set_surface(GstVideoDisplaySink* sink, MIVO::Surface* surface)
{
  g_mutex_lock(&sink->lock);
  if (sink->surface != nullptr) {
    g_mutex_unlock(&sink->lock);
    GST_WARNING_OBJECT(sink, "surface already set, refused");
    return;
  }
  // Surface and pool are stored under one hold of the lock, so the render cannot pick up a surface
  // whose pool is still being made.
  sink->surface = surface;
  if (surface != nullptr) {
    sink->pool = gst_producer_surface_pool_new();
    // A null pool is tolerated: the render then flushes straight to the surface.
    if (sink->pool != nullptr) {
      (void)gst_producer_surface_pool_set_surface(sink->pool, sink->surface);
      gst_platform_sinks_attach_surface_allocator(sink->pool);
    }
  }
  g_mutex_unlock(&sink->lock);
}

static void gst_video_display_sink_set_property(GObject* object, guint id, const GValue* value, GParamSpec* spec)
{
  GstVideoDisplaySink* sink = GST_VIDEO_DISPLAY_SINK(object);
  switch (id) {
    case PROP_SURFACE:
      // Goes through a helper because it also builds the pool and can be refused; the other
      // properties are plain stores.
      gst_video_display_sink_set_surface(sink, static_cast<MIVO::Surface*>(g_value_get_pointer(value)));
      break;
    case PROP_VIDEO_SCALE_TYPE:
      sink->videoScaleType = g_value_get_uint(value);
      break;
    case PROP_AUDIO_SINK:
      sink->audioSink = static_cast<GstElement*>(g_value_get_pointer(value));
      break;
    case PROP_ENABLE_KPI_AVSYNC_LOG:
      sink->enableKpiAvsyncLog = g_value_get_boolean(value);
      break;
    case PROP_PERFORMANCE_MODE:
      sink->performanceMode = g_value_get_boolean(value);
      break;
    case PROP_IS_HARDWARE_DECODER:
      sink->isHardwareDecoder = g_value_get_boolean(value);
      break;
    case PROP_CACHE_BUFFERS_NUM:
      sink->cacheBuffersNum = g_value_get_uint(value);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
      break;
  }
}

static void gst_video_display_sink_get_property(GObject* object, guint id, GValue* value, GParamSpec* spec)
{
  GstVideoDisplaySink* sink = GST_VIDEO_DISPLAY_SINK(object);
  switch (id) {
    case PROP_SURFACE:
      g_value_set_pointer(value, sink->surface.GetRefPtr());
      break;
    case PROP_VIDEO_SCALE_TYPE:
      g_value_set_uint(value, sink->videoScaleType);
      break;
    case PROP_AUDIO_SINK:
      g_value_set_pointer(value, sink->audioSink);
      break;
    case PROP_ENABLE_KPI_AVSYNC_LOG:
      g_value_set_boolean(value, sink->enableKpiAvsyncLog);
      break;
    case PROP_PERFORMANCE_MODE:
      g_value_set_boolean(value, sink->performanceMode);
      break;
    case PROP_IS_HARDWARE_DECODER:
      g_value_set_boolean(value, sink->isHardwareDecoder);
      break;
    case PROP_CACHE_BUFFERS_NUM:
      g_value_set_uint(value, sink->cacheBuffersNum);
      break;
    case PROP_SURFACE_POOL:
      // Null until a surface has been set, so a decoder that is to use the pool must be given it
      // after that. The pointer comes without a reference.
      g_value_set_pointer(value, sink->pool);
      break;
    case PROP_FRAMES_SHOWN:
      // The streaming thread writes this 64-bit count, so it is read under the same lock; a 32-bit
      // machine could otherwise see half an update.
      g_mutex_lock(&sink->lock);
      g_value_set_uint64(value, sink->framesShown);
      g_mutex_unlock(&sink->lock);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
      break;
  }
}

// A system-memory frame: copied row by row into a surface buffer of the
// frame's size, RGBA (NV12 planes one after the other).
static GstFlowReturn gst_video_display_sink_copy_to_surface(GstVideoDisplaySink* sink, GstBuffer* buffer,
                                                            const MIVO::sptr<MIVO::Surface>& surface)
{
  // Size and format come from the caps negotiated on the pad. The reference returned here is
  // dropped as soon as the info has been filled in.
  GstCaps* caps = gst_pad_get_current_caps(GST_BASE_SINK_PAD(sink));
  GstVideoInfo info;
  gboolean parsed = caps != nullptr && gst_video_info_from_caps(&info, caps);
  if (caps != nullptr) {
    gst_caps_unref(caps);
  }
  if (!parsed) {
    // Without caps the bytes of the frame cannot be interpreted, so this ends the stream instead
    // of dropping the frame.
    GST_ELEMENT_ERROR(sink, STREAM, FORMAT, ("no video caps negotiated"), (nullptr));
    return GST_FLOW_NOT_NEGOTIATED;
  }
  // Mapped before a surface buffer is requested, so a frame that cannot be read leaves no surface
  // buffer to hand back.
  GstVideoFrame frame;
  if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) {
    GST_ELEMENT_ERROR(sink, RESOURCE, READ, ("cannot map the frame"), (nullptr));
    return GST_FLOW_ERROR;
  }
  MIVO::BufferRequestConfig request;
  request.width = GST_VIDEO_INFO_WIDTH(&info);
  request.height = GST_VIDEO_INFO_HEIGHT(&info);
  request.format = GST_VIDEO_INFO_FORMAT(&info) == GST_VIDEO_FORMAT_NV12 ? MIVO::GRAPHIC_PIXEL_FMT_YCBCR_420_SP
                                                                         : MIVO::GRAPHIC_PIXEL_FMT_RGBA_8888;
  // A consumer that holds every buffer must not stall the pipeline for
  // long: the frame is dropped instead.
  request.timeout = 1000;
  MIVO::sptr<MIVO::SurfaceBuffer> surfaceBuffer;
  int32_t fence = -1;
  if (surface->RequestBuffer(surfaceBuffer, fence, request) != MIVO::GSERROR_OK || surfaceBuffer == nullptr) {
    // The frame is already mapped, so this path has to unmap it as well. Returning OK makes this
    // the loss of one frame and not the end of the stream.
    gst_video_frame_unmap(&frame);
    GST_WARNING_OBJECT(sink, "no free surface buffer, frame dropped");
    return GST_FLOW_OK;
  }
  auto* dst = static_cast<uint8_t*>(surfaceBuffer->GetVirAddr());
  int32_t dstStride = surfaceBuffer->GetStride();
  // One offset serves all planes. For 1280x720 NV12 with a stride of 1280, luma ends at 921600,
  // where chroma begins, and the 360 chroma rows end at 1382400.
  size_t offset = 0;
  for (guint plane = 0; plane < GST_VIDEO_FRAME_N_PLANES(&frame); plane++) {
    const auto* src = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, plane));
    // Taken from the mapped frame, since upstream may pad its rows differently from the default
    // layout for the caps.
    gint srcStride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, plane);
    gint rows = GST_VIDEO_FRAME_COMP_HEIGHT(&frame, plane);
    // Pixels in a row times the bytes from one pixel to the next: 1280 RGBA pixels give 1280 * 4 =
    // 5120 bytes, and an NV12 luma row of that width gives 1280.
    gint rowBytes = GST_VIDEO_FRAME_COMP_WIDTH(&frame, plane) * GST_VIDEO_FRAME_COMP_PSTRIDE(&frame, plane);
    // Plane 1 interleaves U and V: at a width of 1280 a row has 640 pairs of two bytes, which is
    // the width in bytes again.
    if (GST_VIDEO_INFO_FORMAT(&info) == GST_VIDEO_FORMAT_NV12 && plane == 1) {
      rowBytes = GST_VIDEO_INFO_WIDTH(&info);
    }
    // Stops before the first row whose full stride would run past the surface buffer. With a size
    // of 1382400 and a stride of 1280, the last row starts at 1381120 and just fits.
    for (gint row = 0; row < rows && offset + static_cast<size_t>(dstStride) <= surfaceBuffer->GetSize(); row++) {
      // The shorter length wins, so a row never spills into the next one. A 5120-byte row in a
      // stride of 5376 leaves 256 bytes of padding untouched.
      std::memcpy(dst + offset, src + static_cast<size_t>(row) * srcStride,
                  static_cast<size_t>(std::min(rowBytes, dstStride)));
      offset += static_cast<size_t>(dstStride);
    }
  }
  gst_video_frame_unmap(&frame);
  MIVO::BufferFlushConfig flush;
  // The whole frame is new, so the damaged area covers all of it.
  flush.damage = {0, 0, request.width, request.height};
  // GST_CLOCK_TIME_NONE does not fit the signed timestamp, so a frame without a PTS is flushed
  // with 0.
  flush.timestamp = GST_BUFFER_PTS_IS_VALID(buffer) ? static_cast<int64_t>(GST_BUFFER_PTS(buffer)) : 0;
  if (surface->FlushBuffer(surfaceBuffer, -1, flush) != MIVO::GSERROR_OK) {
    GST_WARNING_OBJECT(sink, "flush refused");
  }
  return GST_FLOW_OK;
}

static GstFlowReturn gst_video_display_sink_do_app_render(GstMemSink* memsink, GstBuffer* buffer,
                                                          gboolean is_preroll)
{
  GstVideoDisplaySink* sink = GST_VIDEO_DISPLAY_SINK(memsink);
  // A preroll frame is accepted but neither flushed nor counted.
  if (is_preroll) {
    return GST_FLOW_OK;
  }
  g_mutex_lock(&sink->lock);
  // Takes its own hold on surface and pool and then unlocks, because requesting a surface buffer
  // can wait. Under the lock, that wait would also block a reader of "frames-shown".
  MIVO::sptr<MIVO::Surface> surface = sink->surface;
  GstProducerSurfacePool* pool = sink->pool;
  if (pool != nullptr) {
    gst_object_ref(pool);
  }
  g_mutex_unlock(&sink->lock);
  GstFlowReturn ret = GST_FLOW_OK;
  if (surface == nullptr) {
    // With no surface there is nowhere to show any frame, so this is an error and not a dropped
    // frame.
    GST_ELEMENT_ERROR(sink, RESOURCE, SETTINGS, ("no surface set"), (nullptr));
    ret = GST_FLOW_ERROR;
  } else {
    // Peeking adds no reference; the memory is valid for as long as the buffer is. Only the first
    // memory is looked at.
    GstMemory* memory = gst_buffer_n_memory(buffer) > 0 ? gst_buffer_peek_memory(buffer, 0) : nullptr;
    if (gst_is_surface_memory(memory)) {
      // The cast is allowed only because of the gst_is_surface_memory test just made.
      auto* surfaceMemory = reinterpret_cast<GstSurfaceMemory*>(memory);
      MIVO::BufferFlushConfig flush;
      flush.damage = {0, 0, surfaceMemory->buf->GetWidth(), surfaceMemory->buf->GetHeight()};
      flush.timestamp = GST_BUFFER_PTS_IS_VALID(buffer) ? static_cast<int64_t>(GST_BUFFER_PTS(buffer)) : 0;
      // A flushed buffer belongs to the consumer: freeing the memory must
      // not cancel it.
      surfaceMemory->need_render = TRUE;
      // Goes through the pool if there is one; the direct flush serves a sink whose pool could not
      // be made. Both branches pass on the fence stored with the memory.
      gboolean flushed = pool != nullptr ? gst_producer_surface_pool_flush_buffer(GST_BUFFER_POOL(pool),
                                                                                  surfaceMemory->buf,
                                                                                  surfaceMemory->fence, flush)
                                         : surface->FlushBuffer(surfaceMemory->buf, surfaceMemory->fence, flush) ==
                                               MIVO::GSERROR_OK;
      if (!flushed) {
        // The consumer has not taken the buffer, so freeing the memory must be able to cancel it
        // again.
        surfaceMemory->need_render = FALSE;
        GST_WARNING_OBJECT(sink, "flush of a surface buffer refused");
      }
    } else {
      ret = gst_video_display_sink_copy_to_surface(sink, buffer, surface);
    }
  }
  // Gives back the reference taken under the lock. The branches above set ret instead of returning
  // early so that they all reach this.
  if (pool != nullptr) {
    gst_object_unref(pool);
  }
  if (ret == GST_FLOW_OK) {
    // The lock was released for the surface work, so it is taken again for the counter.
    g_mutex_lock(&sink->lock);
    sink->framesShown++;
    g_mutex_unlock(&sink->lock);
  }
  return ret;
}
