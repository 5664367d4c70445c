// GstVdecBase: the abstract hardware video decoder element. Negotiation,
// input and output pools, the output loop, format changes, flushing,
// draining, protected input and dumps; the hardware sits behind IGstCodec.
#ifndef MIVO_GST_VDEC_BASE_H
#define MIVO_GST_VDEC_BASE_H

#include <gst/gst.h>
#include <gst/video/gstvideodecoder.h>
#include <gst/video/video.h>

#include <cstdio>
#include <list>
#include <memory>
#include <vector>

#include "avsharedmemory.h"
#include "gst_buffer_type_meta.h"
#include "gst_codec_interface.h"

#define GST_TYPE_VDEC_BASE (gst_vdec_base_get_type())
#define GST_VDEC_BASE(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), GST_TYPE_VDEC_BASE, GstVdecBase))
#define GST_VDEC_BASE_CLASS(klass) (G_TYPE_CHECK_CLASS_CAST((klass), GST_TYPE_VDEC_BASE, GstVdecBaseClass))
#define GST_VDEC_BASE_GET_CLASS(obj) (G_TYPE_INSTANCE_GET_CLASS((obj), GST_TYPE_VDEC_BASE, GstVdecBaseClass))
#define GST_IS_VDEC_BASE(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), GST_TYPE_VDEC_BASE))

struct GstVdecBasePort {
  guint32 frame_rate;  // 16.16 fixed point
  gint32 width;
  gint32 height;
  guint32 min_buffer_cnt;
  guint32 buffer_cnt;
  guint32 buffer_size;
  std::shared_ptr<MIVO::Media::AVSharedMemoryPool> av_shmem_pool;
  GstAllocator *allocator;
  GstAllocationParams allocParams;
  gint64 frame_cnt;
  gint64 first_frame_time;  // monotonic microseconds
  gint64 last_frame_time;
  gboolean enable_dump;
  FILE *dump_file;
  gboolean first_frame;
};

struct DisplayRect {
  gint32 x;
  gint32 y;
  gint32 width;
  gint32 height;
};

struct GstVdecBase {
  GstVideoDecoder parent;
  std::shared_ptr<MIVO::Media::IGstCodec> decoder;
  GMutex drain_lock;
  GCond drain_cond;
  gboolean draining;
  GMutex pts_lock;
  gboolean flushing;  // object lock
  gboolean prepared;
  gboolean idr_frame;
  GstVideoCodecState *input_state;
  GstVideoCodecState *output_state;
  std::vector<uint32_t> formats;  // GstVideoFormat values the codec offers
  GstVideoFormat format;
  GstCompressionFormat compress_format;
  GstVdecBasePort input;
  GstVdecBasePort output;
  gfloat frame_rate;
  gfloat seek_frame_rate;
  gint32 width;
  gint32 height;
  gint32 memtype;  // 0 surface, 1 shared memory, -1 not told (shared memory)
  guint64 usage;
  GstBufferPool *inpool;
  GstBufferPool *outpool;
  guint32 coding_outbuf_cnt;
  guint32 out_buffer_cnt;
  guint32 out_buffer_max_cnt;
  std::list<uint64_t> pts_list;  // ascending, unique
  guint64 last_pts;
  gboolean flushing_stoping;
  gboolean decoder_start;
  gint32 stride;
  gint32 stride_height;
  gint32 real_stride;
  gint32 real_stride_height;
  DisplayRect rect;
  gboolean pre_init_pool;
  gboolean performance_mode;
  gboolean player_scene;
  gboolean resolution_changed;
  GMutex format_change_lock;
  gboolean stop_format_change;
  GstCaps *sink_caps;
  gboolean input_need_copy;
  gboolean has_set_format;
  gboolean player_mode;
  gboolean metadata_mode;
  gboolean is_support_swap_width_height;
  gboolean codec_data_update;
  gboolean is_free_codec_buffers;
  gboolean is_eos_state;
  GstBuffer *codec_data;
  GstStructure *drm_info;
  gint32 drm_ashmem_infd;
  gint32 drm_ashmem_outfd;
  gint32 svp_mode;
};

// What a parser converts: the source mapping, the writable destination
// mapping, whether the source is codec configuration data, and the number
// of bytes written (set by the parser).
struct ParseMeta {
  const GstMapInfo &src_info;
  GstMapInfo &dst_info;
  bool is_codec_data;
  uint32_t &length;
};

struct GstVdecBaseClass {
  GstVideoDecoderClass parent_class;
  std::shared_ptr<MIVO::Media::IGstCodec> (*create_codec)(GstElementClass *kclass);
  // A new reference when *ready is set, else null.
  GstBuffer *(*handle_slice_buffer)(GstVdecBase *self, GstBuffer *buffer, bool &ready, bool flush);
  void (*flush_cache_slice_buffer)(GstVdecBase *self);
  gboolean (*input_need_copy)();
  gboolean (*support_swap_width_height)(GstElementClass *kclass);
  gboolean (*parser)(GstVdecBase *self, ParseMeta &meta);
  // TRUE drops the frame.
  gboolean (*bypass_frame)(GstVdecBase *self, GstVideoCodecFrame *frame);
};

extern "C" {
GST_ELEMENT_BASE_API GType gst_vdec_base_get_type(void);
// Decrypts a writable buffer in place through the "media-decrypt" signal.
// 0 when it ran through (also when nothing was decrypted), -6 for no
// element, a buffer that is not writable or cannot be mapped.
GST_ELEMENT_BASE_API gint gst_vdec_base_drm_cenc_decrypt(GstElement *elem, GstBuffer *buffer);
}

#endif
