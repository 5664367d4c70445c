// Buffer metadata naming the storage behind a media buffer: a virtual
// address, a shared-memory descriptor or a surface buffer handle.
#ifndef MIVO_GST_BUFFER_TYPE_META_H
#define MIVO_GST_BUFFER_TYPE_META_H

#include <gst/gst.h>
#include <stdint.h>

#define GST_ELEMENT_BASE_API __attribute__((visibility("default")))

G_BEGIN_DECLS

typedef enum {
  BUFFER_TYPE_VIR = 0,
  BUFFER_TYPE_FD = 1,
  BUFFER_TYPE_HANDLE = 2,
} GstBufferType;

typedef struct {
  GstMeta meta;
  GstBufferType type;
  intptr_t buf;        // address, descriptor or BufferHandle address by type
  uint32_t bufLen;     // bytes of the reference in buf (4 descriptor, 8 handle)
  uint32_t offset;
  uint32_t length;
  uint32_t totalSize;
  int32_t fenceFd;     // -1: no fence
  uint32_t memFlag;    // 1 read-write, 2 read-only, 0 not set
  uint32_t bufferFlag; // 1 end of stream, 2 sync frame, 8 codec data; 4 passed on
  int32_t pixelFormat;
  int32_t width;
  int32_t height;
  uint32_t isPauseData; // set by capture pools on frames repeated while paused
} GstBufferTypeMeta;

typedef struct {
  uint32_t bufLen;
  uint32_t offset;
  uint32_t length;
  uint32_t totalSize;
  uint32_t memFlag;
  uint32_t bufferFlag;
} GstBufferFdConfig;

typedef struct {
  uint32_t bufLen;
  int32_t fenceFd;
  uint32_t bufferFlag;
  uint32_t length;
  int32_t pixelFormat;
  int32_t width;
  int32_t height;
} GstBufferHandleConfig;

GST_ELEMENT_BASE_API GType gst_buffer_type_meta_api_get_type(void);
GST_ELEMENT_BASE_API const GstMetaInfo *gst_buffer_type_meta_get_info(void);
#define GST_BUFFER_TYPE_META_API_TYPE (gst_buffer_type_meta_api_get_type())
#define GST_BUFFER_TYPE_META_INFO (gst_buffer_type_meta_get_info())

// The buffer's first buffer-type metadata, or null. The metadata belongs to
// the buffer; its writer may change the fields.
GST_ELEMENT_BASE_API GstBufferTypeMeta *gst_buffer_get_buffer_type_meta(GstBuffer *buffer);
GST_ELEMENT_BASE_API GstBufferTypeMeta *gst_buffer_add_buffer_vir_meta(GstBuffer *buffer, intptr_t buf,
                                                                       uint32_t bufferFlag);
GST_ELEMENT_BASE_API GstBufferTypeMeta *gst_buffer_add_buffer_fd_meta(GstBuffer *buffer, intptr_t buf,
                                                                      const GstBufferFdConfig *config);
GST_ELEMENT_BASE_API GstBufferTypeMeta *gst_buffer_add_buffer_handle_meta(GstBuffer *buffer, intptr_t buf,
                                                                          const GstBufferHandleConfig *config);

G_END_DECLS

#endif
