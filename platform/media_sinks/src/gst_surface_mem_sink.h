/*
 * Declares the GType and checked cast of the surface memory sink; the structs stay opaque because
 * gst_surface_mem_sink.cpp holds their layout with its C++ members.
 */
#ifndef MIVO_PLATFORM_MEDIA_SINKS_GST_SURFACE_MEM_SINK_H
#define MIVO_PLATFORM_MEDIA_SINKS_GST_SURFACE_MEM_SINK_H

#include <gst/gst.h>

G_BEGIN_DECLS

#define GST_TYPE_SURFACE_MEM_SINK (gst_surface_mem_sink_get_type())
#define GST_SURFACE_MEM_SINK(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), GST_TYPE_SURFACE_MEM_SINK, GstSurfaceMemSink))

typedef struct _GstSurfaceMemSink GstSurfaceMemSink;
typedef struct _GstSurfaceMemSinkClass GstSurfaceMemSinkClass;

GType gst_surface_mem_sink_get_type(void);

G_END_DECLS

#endif
