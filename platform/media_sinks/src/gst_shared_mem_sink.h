/*
 * Declares the GObject type, checked cast macro and opaque instance and class structs of the
 * shared memory sink, with C linkage for its type function.
 */
#ifndef MIVO_PLATFORM_MEDIA_SINKS_GST_SHARED_MEM_SINK_H
#define MIVO_PLATFORM_MEDIA_SINKS_GST_SHARED_MEM_SINK_H

#include <gst/gst.h>

G_BEGIN_DECLS

#define GST_TYPE_SHARED_MEM_SINK (gst_shared_mem_sink_get_type())
#define GST_SHARED_MEM_SINK(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), GST_TYPE_SHARED_MEM_SINK, GstSharedMemSink))

typedef struct _GstSharedMemSink GstSharedMemSink;
typedef struct _GstSharedMemSinkClass GstSharedMemSinkClass;

GType gst_shared_mem_sink_get_type(void);

G_END_DECLS

#endif
