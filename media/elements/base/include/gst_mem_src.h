// GstMemSrc: abstract live base source through which the application feeds
// buffers: the subclass announces a free buffer (gst_mem_src_buffer_available),
// the application takes an empty one (gst_mem_src_pull_buffer), fills it and
// hands it back (gst_mem_src_push_buffer). Push mode only, time format, never
// seekable; the "caps" property is set on the source pad without negotiation.
#ifndef MIVO_GST_MEM_SRC_H
#define MIVO_GST_MEM_SRC_H

#include <gst/base/gstbasesrc.h>
#include <gst/gst.h>

#include "gst_buffer_type_meta.h"

G_BEGIN_DECLS

#define GST_TYPE_MEM_SRC (gst_mem_src_get_type())
#define GST_MEM_SRC(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), GST_TYPE_MEM_SRC, GstMemSrc))
#define GST_MEM_SRC_CLASS(klass) (G_TYPE_CHECK_CLASS_CAST((klass), GST_TYPE_MEM_SRC, GstMemSrcClass))
#define GST_IS_MEM_SRC(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), GST_TYPE_MEM_SRC))
#define GST_IS_MEM_SRC_CLASS(klass) (G_TYPE_CHECK_CLASS_TYPE((klass), GST_TYPE_MEM_SRC))
#define GST_MEM_SRC_GET_CLASS(obj) (G_TYPE_INSTANCE_GET_CLASS((obj), GST_TYPE_MEM_SRC, GstMemSrcClass))

typedef struct _GstMemSrc GstMemSrc;
typedef struct _GstMemSrcClass GstMemSrcClass;
typedef struct _GstMemSrcPrivate GstMemSrcPrivate;

// Told that the subclass has a free buffer for the application; runs on the
// subclass's thread without the source's locks held.
typedef GstFlowReturn (*BufferAvailable)(GstMemSrc *memsrc, gpointer user_data);

struct _GstMemSrc {
  GstBaseSrc basesrc;
  GstCaps *caps;      // owned; guarded by the object lock
  guint buffer_size;  // starts at 41920
  guint buffer_num;   // starts at 8
  GstMemSrcPrivate *priv;
};

struct _GstMemSrcClass {
  GstBaseSrcClass basesrc_class;
  // An empty buffer for the application (reference passes to the caller);
  // also the class handler of "pull-buffer".
  GstBuffer *(*pull_buffer)(GstMemSrc *memsrc);
  // Takes back a filled buffer (reference passes to the source); also the
  // class handler of "push-buffer".
  GstFlowReturn (*push_buffer)(GstMemSrc *memsrc, GstBuffer *buffer);
  // A subclass's pool factory; the base never calls it.
  GstBufferPool *(*create_pool)(GstMemSrc *memsrc);
};

GST_ELEMENT_BASE_API GType gst_mem_src_get_type(void);

// Installs the availability callback with its user data, replacing earlier
// ones. An earlier destroy notify is NOT called here (only at dispose); a
// caller replacing user data releases the old data itself.
GST_ELEMENT_BASE_API void gst_mem_src_set_callback(GstMemSrc *memsrc, BufferAvailable callback,
                                                   gpointer user_data, GDestroyNotify notify);

// Called by subclasses when a buffer is free: the installed callback's result;
// without one, the "buffer-available" handlers' result when "emit-signals" is
// TRUE; else GST_FLOW_OK.
GST_ELEMENT_BASE_API GstFlowReturn gst_mem_src_buffer_available(GstMemSrc *memsrc);
// The class's pull_buffer (the caller owns the buffer), null without one.
GST_ELEMENT_BASE_API GstBuffer *gst_mem_src_pull_buffer(GstMemSrc *memsrc);
// The class's push_buffer (takes the reference), GST_FLOW_ERROR without one.
GST_ELEMENT_BASE_API GstFlowReturn gst_mem_src_push_buffer(GstMemSrc *memsrc, GstBuffer *buffer);

G_END_DECLS

#endif
