// GstVencBase: the abstract hardware video encoder element. Raw frames in
// (shared memory from its own pool, or surfaces), encoded buffers out of a
// source pad task; the hardware sits behind IGstCodec.
#ifndef MIVO_GST_VENC_BASE_H
#define MIVO_GST_VENC_BASE_H

#include <gst/gst.h>
#include <gst/video/gstvideoencoder.h>
#include <gst/video/video.h>

#include <memory>
#include <vector>

#include "avsharedmemory.h"
#include "gst_buffer_type_meta.h"
#include "gst_codec_interface.h"

#define GST_TYPE_VENC_BASE (gst_venc_base_get_type())
#define GST_VENC_BASE(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), GST_TYPE_VENC_BASE, GstVencBase))
#define GST_VENC_BASE_CLASS(klass) (G_TYPE_CHECK_CLASS_CAST((klass), GST_TYPE_VENC_BASE, GstVencBaseClass))
#define GST_VENC_BASE_GET_CLASS(obj) (G_TYPE_INSTANCE_GET_CLASS((obj), GST_TYPE_VENC_BASE, GstVencBaseClass))
#define GST_IS_VENC_BASE(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), GST_TYPE_VENC_BASE))

struct GstVencBasePort {
  guint32 frame_rate;
  guint32 width;
  guint32 height;
  guint32 min_buffer_cnt;
  guint32 buffer_cnt;
  guint32 buffer_size;
  std::shared_ptr<MIVO::Media::AVSharedMemoryPool> av_shmem_pool;
  GstAllocator *allocator;
  gint64 frame_cnt;
  gint64 first_frame_time;  // monotonic microseconds
  gint64 last_frame_time;
};

struct GstVencBase {
  GstVideoEncoder parent;
  std::shared_ptr<MIVO::Media::IGstCodec> encoder;
  GMutex drain_lock;
  GCond drain_cond;
  gboolean draining;
  GMutex lock;
  gboolean flushing;  // object lock
  gboolean prepared;
  GstVideoCodecState *input_state;
  GstVideoCodecState *output_state;
  std::vector<GstVideoFormat> formats;
  GstVideoFormat format;
  GstCompressionFormat compress_format;
  GstVencBasePort input;
  GstVencBasePort output;
  gint frame_rate;  // whole frames per second
  gint width;
  gint height;
  gint stride;
  gint nslice_height;
  gint memtype;  // 0: surface input
  guint64 usage;
  guint bitrate;
  GstBufferPool *inpool;
  GstBufferPool *outpool;
  guint coding_outbuf_cnt;
  gboolean first_in_frame;
  gboolean first_out_frame;
  GstClockTime last_pts;
  GstClockTime first_in_pts;
  guint i_frame_interval;
  gboolean flushing_stoping;
  gboolean encoder_start;
  gint bitrate_mode;
  gint codec_quality;
  gint i_frame_interval_new;  // milliseconds
  gint codec_profile;
  gint codec_level;
  GstBuffer *codec_config;  // parameter sets the codec gave apart, for the next key frame
};

struct GstVencBaseClass {
  GstVideoEncoderClass parent_class;
  std::shared_ptr<MIVO::Media::IGstCodec> (*create_codec)(GstElementClass *kclass);
  // New output caps for the stored picture size.
  GstCaps *(*get_caps)(GstVencBase *self, GstVideoCodecState *input_state);
};

extern "C" {
GST_ELEMENT_BASE_API GType gst_venc_base_get_type(void);
}

#endif
