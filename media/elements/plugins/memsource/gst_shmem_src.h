// GstShmemSrc ("shmemsrc"): the codec engine's shared-memory input. A task
// announces one empty shared-memory buffer at a time; the engine pulls it,
// fills it and pushes it back; create sends pushed buffers in order and ends
// the stream only after the last of them.
#ifndef MIVO_GST_SHMEM_SRC_H
#define MIVO_GST_SHMEM_SRC_H

#include "gst_mem_src.h"

#define GST_TYPE_SHMEM_SRC (gst_shmem_src_get_type())
#define GST_SHMEM_SRC(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), GST_TYPE_SHMEM_SRC, GstShmemSrc))
#define GST_IS_SHMEM_SRC(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), GST_TYPE_SHMEM_SRC))

typedef struct _GstShmemSrcPrivate GstShmemSrcPrivate;

struct GstShmemSrc {
    GstMemSrc memsrc;
    GstShmemSrcPrivate *priv;
};

struct GstShmemSrcClass {
    GstMemSrcClass parent_class;
};

GType gst_shmem_src_get_type(void);

#endif
