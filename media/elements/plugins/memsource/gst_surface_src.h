// GstSurfaceSrc ("surfacesrc"): the codec engine's surface input. Owns a
// consumer surface (or uses the one set through "surface") and its producer
// surface, reads frames through a GstConsumerSurfacePool without copying and
// turns the pool's end-of-stream buffer into end of stream.
#ifndef MIVO_GST_SURFACE_SRC_H
#define MIVO_GST_SURFACE_SRC_H

#include <cstdio>

#include "gst_mem_src.h"
#include "surface.h"

#define GST_TYPE_SURFACE_SRC (gst_surface_src_get_type())
#define GST_SURFACE_SRC(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), GST_TYPE_SURFACE_SRC, GstSurfaceSrc))
#define GST_SURFACE_SRC_CLASS(klass) (G_TYPE_CHECK_CLASS_CAST((klass), GST_TYPE_SURFACE_SRC, GstSurfaceSrcClass))
#define GST_IS_SURFACE_SRC(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), GST_TYPE_SURFACE_SRC))

struct GstSurfaceSrc {
    GstMemSrc memsrc;
    MIVO::sptr<MIVO::IConsumerSurface> consumerSurface;
    MIVO::sptr<MIVO::Surface> producerSurface;
    GstBufferPool *pool;  // owned
    guint stride;
    gboolean need_flush;  // an allocation was decided: flush events go on
    gboolean flushing;    // a flush start went on, its stop is due
    gboolean dump_enabled;
    FILE *dump_file;
};

struct GstSurfaceSrcClass {
    GstMemSrcClass parent_class;
};

GType gst_surface_src_get_type(void);

#endif
