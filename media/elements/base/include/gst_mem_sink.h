// GstMemSink: abstract base sink that hands prerolled and rendered buffers to
// the application through callbacks instead of presenting them; the
// application then lets the subclass present or release each buffer with
// gst_mem_sink_app_render or gst_mem_sink_app_preroll_render.
#ifndef MIVO_GST_MEM_SINK_H
#define MIVO_GST_MEM_SINK_H

#include <gst/base/gstbasesink.h>
#include <gst/gst.h>

#include "gst_buffer_type_meta.h"

G_BEGIN_DECLS

#define GST_TYPE_MEM_SINK (gst_mem_sink_get_type())
#define GST_MEM_SINK(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), GST_TYPE_MEM_SINK, GstMemSink))
#define GST_MEM_SINK_CLASS(klass) (G_TYPE_CHECK_CLASS_CAST((klass), GST_TYPE_MEM_SINK, GstMemSinkClass))
#define GST_IS_MEM_SINK(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), GST_TYPE_MEM_SINK))
#define GST_IS_MEM_SINK_CLASS(klass) (G_TYPE_CHECK_CLASS_TYPE((klass), GST_TYPE_MEM_SINK))
#define GST_MEM_SINK_GET_CLASS(obj) (G_TYPE_INSTANCE_GET_CLASS((obj), GST_TYPE_MEM_SINK, GstMemSinkClass))

typedef struct _GstMemSink GstMemSink;
typedef struct _GstMemSinkClass GstMemSinkClass;
typedef struct _GstMemSinkPrivate GstMemSinkPrivate;

// The application's callbacks; any may be null. They run on the streaming
// thread without the sink's locks held.
typedef struct {
  // The sink received end-of-stream.
  void (*eos)(GstMemSink *memsink, gpointer user_data);
  // A buffer was prerolled; the buffer is borrowed for the call.
  GstFlowReturn (*new_preroll)(GstMemSink *memsink, GstBuffer *buffer, gpointer user_data);
  // A buffer is due, after the subclass's stream render; its result is the
  // render result. The buffer is borrowed for the call.
  GstFlowReturn (*new_sample)(GstMemSink *memsink, GstBuffer *buffer, gpointer user_data);
} GstMemSinkCallbacks;

struct _GstMemSink {
  GstBaseSink basesink;
  guint max_pool_capacity;  // starts at 5
  guint wait_time;          // starts at 5000
  GstMemSinkPrivate *priv;
};

struct _GstMemSinkClass {
  GstBaseSinkClass basesink_class;
  // Left to the subclasses; the base never calls them.
  gpointer reserved_slot_1;
  gpointer reserved_slot_2;
  gboolean (*do_propose_allocation)(GstMemSink *memsink, GstQuery *query);
  // May replace *buffer (taking over the reference) before the application
  // receives it.
  GstFlowReturn (*do_stream_render)(GstMemSink *memsink, GstBuffer **buffer);
  GstFlowReturn (*do_app_render)(GstMemSink *memsink, GstBuffer *buffer, gboolean is_preroll);
  // Set by a subclass whose new_sample callback takes over one reference to
  // the buffer instead of borrowing it; without a callback the base drops it.
  gboolean sample_ref_to_app;
};

GST_ELEMENT_BASE_API GType gst_mem_sink_get_type(void);

// Copies the callbacks and keeps user_data. User data installed earlier with
// a destroy notify is released first, through that notify, outside the lock.
GST_ELEMENT_BASE_API void gst_mem_sink_set_callback(GstMemSink *mem_sink, GstMemSinkCallbacks *callbacks,
                                                    gpointer user_data, GDestroyNotify notify);

// Lets the subclass present (or release) a buffer the application received
// through new_sample (is_preroll FALSE) or new_preroll (TRUE). The buffer is
// borrowed. GST_FLOW_FLUSHING while the sink is not started; GST_FLOW_OK
// when the subclass has no do_app_render.
GST_ELEMENT_BASE_API GstFlowReturn gst_mem_sink_app_render(GstMemSink *mem_sink, GstBuffer *buffer);
GST_ELEMENT_BASE_API GstFlowReturn gst_mem_sink_app_preroll_render(GstMemSink *memsink, GstBuffer *buffer);

G_END_DECLS

#endif
