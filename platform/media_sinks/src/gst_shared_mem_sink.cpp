// "sharedmemsink": delivers every rendered buffer in a shared-memory block.
// Upstream is offered a pool of blocks so that it writes into them itself;
// a buffer that arrives in other memory is copied once into a block of the
// sink's own pool. The application's new-sample callback takes over one
// reference; dropping it returns the block to its pool.
#include "gst_shared_mem_sink.h"

#include <gst/video/video.h>

#include <memory>

#include "avsharedmemory.h"
#include "gst_mem_sink.h"
#include "gst_shmem_allocator.h"
#include "gst_shmem_pool.h"

GST_DEBUG_CATEGORY_STATIC(gst_shared_mem_sink_debug_category);
#define GST_CAT_DEFAULT gst_shared_mem_sink_debug_category

namespace {
constexpr guint kPrefixAlign = 4;
// Blocks of the copy pool; the application holds at most this many copies.
constexpr guint kCopyBlocks = 10;
}  // namespace

struct _GstSharedMemSink {
  GstMemSink parent;
  GMutex lock;
  guint memSize;
  guint memPrefixSize;
  GstBufferPool* proposedPool;  // offered upstream, configured by it
  GstBufferPool* copyPool;      // blocks for buffers in other memory
  guint copyPoolSize;
  GstBuffer* pendingCopy;       // the copy of the render in progress
  guint64 copiedBuffers;
  gboolean flushing;
};

struct _GstSharedMemSinkClass {
  GstMemSinkClass parent_class;
};

enum {
  PROP_0,
  PROP_MEM_SIZE,
  PROP_MEM_PREFIX_SIZE,
  PROP_COPIED_BUFFERS,
};

G_DEFINE_TYPE(GstSharedMemSink, gst_shared_mem_sink, GST_TYPE_MEM_SINK);

static void gst_shared_mem_sink_finalize(GObject* object);
static void gst_shared_mem_sink_set_property(GObject* object, guint id, const GValue* value, GParamSpec* spec);
static void gst_shared_mem_sink_get_property(GObject* object, guint id, GValue* value, GParamSpec* spec);
static gboolean gst_shared_mem_sink_stop(GstBaseSink* basesink);
static GstFlowReturn gst_shared_mem_sink_render(GstBaseSink* basesink, GstBuffer* buffer);
static gboolean gst_shared_mem_sink_unlock(GstBaseSink* basesink);
static gboolean gst_shared_mem_sink_unlock_stop(GstBaseSink* basesink);
static gboolean gst_shared_mem_sink_do_propose_allocation(GstMemSink* memsink, GstQuery* query);
static GstFlowReturn gst_shared_mem_sink_do_stream_render(GstMemSink* memsink, GstBuffer** buffer);

static void gst_shared_mem_sink_class_init(GstSharedMemSinkClass* klass)
{
  GObjectClass* gobject_class = G_OBJECT_CLASS(klass);
  GstElementClass* element_class = GST_ELEMENT_CLASS(klass);
  GstMemSinkClass* mem_sink_class = GST_MEM_SINK_CLASS(klass);
  gobject_class->finalize = gst_shared_mem_sink_finalize;
  gobject_class->set_property = gst_shared_mem_sink_set_property;
  gobject_class->get_property = gst_shared_mem_sink_get_property;
  GST_BASE_SINK_CLASS(klass)->stop = gst_shared_mem_sink_stop;
  GST_BASE_SINK_CLASS(klass)->render = gst_shared_mem_sink_render;
  GST_BASE_SINK_CLASS(klass)->unlock = gst_shared_mem_sink_unlock;
  GST_BASE_SINK_CLASS(klass)->unlock_stop = gst_shared_mem_sink_unlock_stop;
  const GParamFlags rw = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  const GParamFlags ro = static_cast<GParamFlags>(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS);
  g_object_class_install_property(gobject_class, PROP_MEM_SIZE,
      g_param_spec_uint("mem-size", "Memory size", "Bytes of data per block (0: the buffer's own size)", 0,
                        G_MAXINT32, 0, rw));
  g_object_class_install_property(gobject_class, PROP_MEM_PREFIX_SIZE,
      g_param_spec_uint("mem-prefix-size", "Memory prefix size", "Bytes kept free in front of the data", 0,
                        G_MAXINT32, 0, rw));
  g_object_class_install_property(gobject_class, PROP_COPIED_BUFFERS,
      g_param_spec_uint64("copied-buffers", "Copied buffers", "Buffers that had to be copied into a block", 0,
                          G_MAXUINT64, 0, ro));
  gst_element_class_set_static_metadata(element_class, "Shared memory sink", "Sink",
      "Delivers buffers in shared-memory blocks", "mivo");
  mem_sink_class->do_propose_allocation = gst_shared_mem_sink_do_propose_allocation;
  mem_sink_class->do_stream_render = gst_shared_mem_sink_do_stream_render;
  mem_sink_class->sample_ref_to_app = TRUE;
  GST_DEBUG_CATEGORY_INIT(gst_shared_mem_sink_debug_category, "sharedmemsink", 0, "shared memory sink");
}

static void gst_shared_mem_sink_init(GstSharedMemSink* sink)
{
  g_mutex_init(&sink->lock);
  sink->memSize = 0;
  sink->memPrefixSize = 0;
  sink->proposedPool = nullptr;
  sink->copyPool = nullptr;
  sink->copyPoolSize = 0;
  sink->pendingCopy = nullptr;
  sink->copiedBuffers = 0;
  sink->flushing = FALSE;
}

static void gst_shared_mem_sink_drop_pools(GstSharedMemSink* sink)
{
  g_mutex_lock(&sink->lock);
  GstBufferPool* proposed = sink->proposedPool;
  GstBufferPool* copy = sink->copyPool;
  sink->proposedPool = nullptr;
  sink->copyPool = nullptr;
  sink->copyPoolSize = 0;
  g_mutex_unlock(&sink->lock);
  if (proposed != nullptr) {
    gst_object_unref(proposed);
  }
  if (copy != nullptr) {
    (void)gst_buffer_pool_set_active(copy, FALSE);
    gst_object_unref(copy);
  }
}

static void gst_shared_mem_sink_finalize(GObject* object)
{
  GstSharedMemSink* sink = GST_SHARED_MEM_SINK(object);
  gst_shared_mem_sink_drop_pools(sink);
  g_mutex_clear(&sink->lock);
  G_OBJECT_CLASS(gst_shared_mem_sink_parent_class)->finalize(object);
}

static void gst_shared_mem_sink_set_property(GObject* object, guint id, const GValue* value, GParamSpec* spec)
{
  GstSharedMemSink* sink = GST_SHARED_MEM_SINK(object);
  g_mutex_lock(&sink->lock);
  switch (id) {
    case PROP_MEM_SIZE:
      sink->memSize = g_value_get_uint(value);
      break;
    case PROP_MEM_PREFIX_SIZE:
      // The allocator takes prefixes in whole words only.
      sink->memPrefixSize = (g_value_get_uint(value) + kPrefixAlign - 1) & ~(kPrefixAlign - 1);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
      break;
  }
  g_mutex_unlock(&sink->lock);
}

static void gst_shared_mem_sink_get_property(GObject* object, guint id, GValue* value, GParamSpec* spec)
{
  GstSharedMemSink* sink = GST_SHARED_MEM_SINK(object);
  g_mutex_lock(&sink->lock);
  switch (id) {
    case PROP_MEM_SIZE:
      g_value_set_uint(value, sink->memSize);
      break;
    case PROP_MEM_PREFIX_SIZE:
      g_value_set_uint(value, sink->memPrefixSize);
      break;
    case PROP_COPIED_BUFFERS:
      g_value_set_uint64(value, sink->copiedBuffers);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
      break;
  }
  g_mutex_unlock(&sink->lock);
}

static gboolean gst_shared_mem_sink_stop(GstBaseSink* basesink)
{
  gst_shared_mem_sink_drop_pools(GST_SHARED_MEM_SINK(basesink));
  GstBaseSinkClass* parent = GST_BASE_SINK_CLASS(gst_shared_mem_sink_parent_class);
  return parent->stop != nullptr ? parent->stop(basesink) : TRUE;
}

// Coded video parses as video info too, of size 0: only raw frames count.
static gboolean gst_shared_mem_sink_raw_video_info(GstCaps* caps, GstVideoInfo* info)
{
  return caps != nullptr && gst_video_info_from_caps(info, caps) &&
         GST_VIDEO_INFO_FORMAT(info) != GST_VIDEO_FORMAT_ENCODED;
}

// A render waiting for a free copy block gives up on a flush or a state change.
static gboolean gst_shared_mem_sink_set_flushing(GstSharedMemSink* sink, gboolean flushing)
{
  g_mutex_lock(&sink->lock);
  sink->flushing = flushing;
  if (sink->copyPool != nullptr) {
    gst_buffer_pool_set_flushing(sink->copyPool, flushing);
  }
  g_mutex_unlock(&sink->lock);
  return TRUE;
}

static gboolean gst_shared_mem_sink_unlock(GstBaseSink* basesink)
{
  return gst_shared_mem_sink_set_flushing(GST_SHARED_MEM_SINK(basesink), TRUE);
}

static gboolean gst_shared_mem_sink_unlock_stop(GstBaseSink* basesink)
{
  return gst_shared_mem_sink_set_flushing(GST_SHARED_MEM_SINK(basesink), FALSE);
}

// A new pool of blocks of `size` data bytes behind the sink's prefix, configured
// (not active); null when the pool refuses the configuration.
static GstBufferPool* gst_shared_mem_sink_new_pool(GstSharedMemSink* sink, GstCaps* caps, guint size, guint maxBuffers)
{
  GstShMemPool* pool = gst_shmem_pool_new();
  auto blocks = std::make_shared<MIVO::Media::AVSharedMemoryPool>(GST_OBJECT_NAME(sink));
  (void)gst_shmem_pool_set_avshmempool(pool, blocks);
  GstShMemAllocator* allocator = gst_shmem_allocator_new();
  GstAllocationParams params;
  gst_allocation_params_init(&params);
  params.prefix = sink->memPrefixSize;
  GstStructure* config = gst_buffer_pool_get_config(GST_BUFFER_POOL(pool));
  gst_buffer_pool_config_set_params(config, caps, size, 0, maxBuffers);
  gst_buffer_pool_config_set_allocator(config, GST_ALLOCATOR(allocator), &params);
  gst_buffer_pool_config_add_option(config, GST_BUFFER_POOL_OPTION_VIDEO_META);
  gst_object_unref(allocator);
  if (!gst_buffer_pool_set_config(GST_BUFFER_POOL(pool), config)) {
    gst_object_unref(pool);
    return nullptr;
  }
  return GST_BUFFER_POOL(pool);
}

static gboolean gst_shared_mem_sink_do_propose_allocation(GstMemSink* memsink, GstQuery* query)
{
  GstSharedMemSink* sink = GST_SHARED_MEM_SINK(memsink);
  GstCaps* caps = nullptr;
  gboolean needPool = FALSE;
  gst_query_parse_allocation(query, &caps, &needPool);
  // No video meta is announced: the application reads frames in the caps'
  // own layout, so upstream must not lay them out with padding of its own.
  if (!needPool || caps == nullptr) {
    return TRUE;
  }
  // Only raw video is written through a pool; coders of other streams take
  // memory straight from the query's allocator, which serves no blocks
  // before its pool starts: they allocate their own, and the sink copies.
  GstVideoInfo info;
  if (!gst_shared_mem_sink_raw_video_info(caps, &info)) {
    return TRUE;
  }
  guint size = MAX(sink->memSize, static_cast<guint>(GST_VIDEO_INFO_SIZE(&info)));
  guint maxBuffers = MAX(memsink->max_pool_capacity, 1u);
  GstBufferPool* pool = gst_shared_mem_sink_new_pool(sink, caps, size, maxBuffers);
  if (pool == nullptr) {
    GST_WARNING_OBJECT(sink, "shared-memory pool refused its configuration");
    return TRUE;
  }
  gst_query_add_allocation_pool(query, pool, size, 0, maxBuffers);
  // Upstream writes the pool's configuration back with the query's first
  // allocator: it must be the pool's own.
  GstStructure* config = gst_buffer_pool_get_config(pool);
  GstAllocator* allocator = nullptr;
  GstAllocationParams params;
  if (gst_buffer_pool_config_get_allocator(config, &allocator, &params) && allocator != nullptr) {
    gst_query_add_allocation_param(query, allocator, &params);
  }
  gst_structure_free(config);
  g_mutex_lock(&sink->lock);
  GstBufferPool* old = sink->proposedPool;
  sink->proposedPool = pool;
  g_mutex_unlock(&sink->lock);
  if (old != nullptr) {
    gst_object_unref(old);
  }
  return TRUE;
}

// The copy pool, made or remade for blocks of at least `size` bytes, active.
static GstBufferPool* gst_shared_mem_sink_copy_pool(GstSharedMemSink* sink, guint size)
{
  if (sink->copyPool != nullptr && sink->copyPoolSize >= size) {
    return sink->copyPool;
  }
  GstBufferPool* old = sink->copyPool;
  sink->copyPool = nullptr;
  if (old != nullptr) {
    (void)gst_buffer_pool_set_active(old, FALSE);
    gst_object_unref(old);
  }
  GstCaps* caps = gst_pad_get_current_caps(GST_BASE_SINK_PAD(sink));
  GstBufferPool* pool = gst_shared_mem_sink_new_pool(sink, caps, size, kCopyBlocks);
  if (caps != nullptr) {
    gst_caps_unref(caps);
  }
  if (pool == nullptr || !gst_buffer_pool_set_active(pool, TRUE)) {
    if (pool != nullptr) {
      gst_object_unref(pool);
    }
    return nullptr;
  }
  if (sink->flushing) {
    gst_buffer_pool_set_flushing(pool, TRUE);
  }
  sink->copyPool = pool;
  sink->copyPoolSize = size;
  return pool;
}

// A copy of `buffer` in a block of the copy pool into *copy; flushing while
// waiting for a block, an error when there can be none.
static GstFlowReturn gst_shared_mem_sink_copy(GstSharedMemSink* sink, GstBuffer* buffer, GstBuffer** out)
{
  gsize size = gst_buffer_get_size(buffer);
  if (size >= static_cast<gsize>(G_MAXINT32) - sink->memPrefixSize) {
    return GST_FLOW_ERROR;
  }
  g_mutex_lock(&sink->lock);
  GstBufferPool* pool = gst_shared_mem_sink_copy_pool(sink, MAX(sink->memSize, static_cast<guint>(size)));
  if (pool != nullptr) {
    gst_object_ref(pool);
  }
  g_mutex_unlock(&sink->lock);
  if (pool == nullptr) {
    return GST_FLOW_ERROR;
  }
  GstBuffer* copy = nullptr;
  // Blocks come back when the application releases them; wait like an
  // upstream writer would.
  GstFlowReturn ret = gst_buffer_pool_acquire_buffer(pool, &copy, nullptr);
  gst_object_unref(pool);
  if (ret != GST_FLOW_OK || copy == nullptr) {
    return ret == GST_FLOW_FLUSHING ? ret : GST_FLOW_ERROR;
  }
  // A block back from the pool may come with its whole extent in view; the
  // data starts behind the prefix.
  GstMemory* block = gst_buffer_peek_memory(copy, 0);
  if (block->offset != sink->memPrefixSize && block->maxsize >= sink->memPrefixSize + size) {
    gst_buffer_resize(copy, static_cast<gssize>(sink->memPrefixSize) - static_cast<gssize>(block->offset),
                      static_cast<gssize>(size));
  }
  GstMapInfo map;
  if (!gst_buffer_map(copy, &map, GST_MAP_WRITE)) {
    gst_buffer_unref(copy);
    return GST_FLOW_ERROR;
  }
  gsize filled = gst_buffer_extract(buffer, 0, map.data, MIN(map.size, size));
  gst_buffer_unmap(copy, &map);
  gst_buffer_set_size(copy, static_cast<gssize>(filled));

  (void)gst_buffer_copy_into(copy, buffer, static_cast<GstBufferCopyFlags>(GST_BUFFER_COPY_FLAGS | GST_BUFFER_COPY_TIMESTAMPS),
                             0, static_cast<gsize>(-1));
  GstVideoMeta* meta = gst_buffer_get_video_meta(buffer);
  GstVideoMeta* own = gst_buffer_get_video_meta(copy);
  GstCaps* caps = own == nullptr && meta == nullptr ? gst_pad_get_current_caps(GST_BASE_SINK_PAD(sink)) : nullptr;
  GstVideoInfo info;
  if (meta != nullptr && own == nullptr) {
    (void)gst_buffer_add_video_meta_full(copy, meta->flags, meta->format, meta->width, meta->height, meta->n_planes,
                                         meta->offset, meta->stride);
  } else if (caps != nullptr && gst_shared_mem_sink_raw_video_info(caps, &info)) {
    // A raw frame in the caps' own layout: the meta tells the application so.
    (void)gst_buffer_add_video_meta_full(copy, GST_VIDEO_FRAME_FLAG_NONE, GST_VIDEO_INFO_FORMAT(&info),
                                         GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info),
                                         GST_VIDEO_INFO_N_PLANES(&info), info.offset, info.stride);
  }
  if (caps != nullptr) {
    gst_caps_unref(caps);
  }
  *out = copy;
  return GST_FLOW_OK;
}

// The buffer-type flag for the application: codec data, sync frames of coded
// streams, nothing for raw data.
static uint32_t gst_shared_mem_sink_buffer_flag(GstSharedMemSink* sink, GstBuffer* buffer)
{
  if (GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_HEADER)) {
    return 8;
  }
  GstCaps* caps = gst_pad_get_current_caps(GST_BASE_SINK_PAD(sink));
  gboolean raw = TRUE;
  if (caps != nullptr && gst_caps_get_size(caps) > 0) {
    const gchar* name = gst_structure_get_name(gst_caps_get_structure(caps, 0));
    raw = g_str_has_suffix(name, "/x-raw");
  }
  if (caps != nullptr) {
    gst_caps_unref(caps);
  }
  return !raw && !GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT) ? 2 : 0;
}

// A raw frame in a block larger than the frame (an upstream that asked for
// padding it did not use) is cut to the frame, so the application sees the
// frame's own size. Only a packed layout is cut.
static void gst_shared_mem_sink_trim_frame(GstSharedMemSink* sink, GstBuffer* buffer)
{
  GstCaps* caps = gst_pad_get_current_caps(GST_BASE_SINK_PAD(sink));
  GstVideoInfo info;
  gboolean video = gst_shared_mem_sink_raw_video_info(caps, &info);
  if (caps != nullptr) {
    gst_caps_unref(caps);
  }
  if (!video || gst_buffer_get_size(buffer) <= GST_VIDEO_INFO_SIZE(&info) || !gst_buffer_is_writable(buffer)) {
    return;
  }
  GstVideoMeta* meta = gst_buffer_get_video_meta(buffer);
  if (meta != nullptr) {
    for (guint plane = 0; plane < GST_VIDEO_INFO_N_PLANES(&info); plane++) {
      if (meta->offset[plane] != GST_VIDEO_INFO_PLANE_OFFSET(&info, plane) ||
          meta->stride[plane] != GST_VIDEO_INFO_PLANE_STRIDE(&info, plane)) {
        return;
      }
    }
  }
  gst_buffer_set_size(buffer, static_cast<gssize>(GST_VIDEO_INFO_SIZE(&info)));
}

static GstFlowReturn gst_shared_mem_sink_do_stream_render(GstMemSink* memsink, GstBuffer** buffer)
{
  GstSharedMemSink* sink = GST_SHARED_MEM_SINK(memsink);
  GstBuffer* out = *buffer;
  GstMemory* first = gst_buffer_n_memory(out) > 0 ? gst_buffer_peek_memory(out, 0) : nullptr;
  if (!gst_is_shmem_memory(first) || gst_buffer_n_memory(out) != 1) {
    GstFlowReturn ret = gst_shared_mem_sink_copy(sink, *buffer, &out);
    if (ret == GST_FLOW_FLUSHING) {
      return ret;
    }
    if (ret != GST_FLOW_OK) {
      GST_ELEMENT_ERROR(sink, RESOURCE, NO_SPACE_LEFT, ("no shared-memory block for the buffer"), (nullptr));
      return GST_FLOW_ERROR;
    }
    g_mutex_lock(&sink->lock);
    sink->copiedBuffers++;
    g_mutex_unlock(&sink->lock);
    sink->pendingCopy = out;
    *buffer = out;
  }
  gst_shared_mem_sink_trim_frame(sink, out);
  GstBufferTypeMeta* meta = gst_buffer_get_buffer_type_meta(out);
  if (meta != nullptr) {
    GstMemory* memory = gst_buffer_peek_memory(out, 0);
    meta->offset = static_cast<uint32_t>(memory->offset);
    meta->length = static_cast<uint32_t>(memory->size);
    meta->bufferFlag = gst_shared_mem_sink_buffer_flag(sink, out);
  }
  return GST_FLOW_OK;
}

// The base render hands the application its own reference; the sink's
// reference to a copy ends with the render.
static GstFlowReturn gst_shared_mem_sink_render(GstBaseSink* basesink, GstBuffer* buffer)
{
  GstSharedMemSink* sink = GST_SHARED_MEM_SINK(basesink);
  GstFlowReturn ret = GST_BASE_SINK_CLASS(gst_shared_mem_sink_parent_class)->render(basesink, buffer);
  if (sink->pendingCopy != nullptr) {
    gst_buffer_unref(sink->pendingCopy);
    sink->pendingCopy = nullptr;
  }
  return ret;
}
