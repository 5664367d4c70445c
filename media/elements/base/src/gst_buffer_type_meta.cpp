#include "gst_buffer_type_meta.h"

extern "C" {

GType gst_buffer_type_meta_api_get_type(void)
{
    static gsize type = 0;
    static const gchar *tags[] = {GST_META_TAG_MEMORY_STR, nullptr};
    if (g_once_init_enter(&type)) {
        GType api = gst_meta_api_type_register("GstBufferTypeMetaAPI", tags);
        g_once_init_leave(&type, api);
    }
    return static_cast<GType>(type);
}

static gboolean gst_buffer_type_meta_init(GstMeta *meta, gpointer params, GstBuffer *buffer)
{
    (void)params;
    (void)buffer;
    g_return_val_if_fail(meta != NULL, FALSE);
    GstBufferTypeMeta *typeMeta = reinterpret_cast<GstBufferTypeMeta *>(meta);
    typeMeta->type = BUFFER_TYPE_VIR;
    typeMeta->buf = 0;
    typeMeta->bufLen = 0;
    typeMeta->offset = 0;
    typeMeta->length = 0;
    typeMeta->totalSize = 0;
    typeMeta->fenceFd = -1;
    typeMeta->memFlag = 0;
    typeMeta->bufferFlag = 0;
    typeMeta->pixelFormat = 0;
    typeMeta->width = 0;
    typeMeta->height = 0;
    typeMeta->isPauseData = 0;
    return TRUE;
}

static gboolean gst_buffer_type_meta_transform(GstBuffer *dest, GstMeta *meta, GstBuffer *buffer, GQuark type,
                                               gpointer data)
{
    g_return_val_if_fail(dest != NULL, FALSE);
    g_return_val_if_fail(meta != NULL, FALSE);
    g_return_val_if_fail(data != NULL, FALSE);
    g_return_val_if_fail(buffer != NULL, FALSE);
    if (!GST_META_TRANSFORM_IS_COPY(type)) {
        return FALSE;
    }
    GstMetaTransformCopy *copy = static_cast<GstMetaTransformCopy *>(data);
    if (copy->region) {
        // A part of the buffer is not the storage the metadata describes.
        return TRUE;
    }
    GstBufferTypeMeta *src = reinterpret_cast<GstBufferTypeMeta *>(meta);
    GstBufferTypeMeta *dst = reinterpret_cast<GstBufferTypeMeta *>(
        gst_buffer_add_meta(dest, gst_buffer_type_meta_get_info(), nullptr));
    if (dst == nullptr) {
        return FALSE;
    }
    dst->type = src->type;
    dst->buf = src->buf;
    dst->bufLen = src->bufLen;
    dst->offset = src->offset;
    dst->length = src->length;
    dst->totalSize = src->totalSize;
    dst->fenceFd = src->fenceFd;
    dst->memFlag = src->memFlag;
    dst->bufferFlag = src->bufferFlag;
    dst->pixelFormat = src->pixelFormat;
    dst->width = src->width;
    dst->height = src->height;
    dst->isPauseData = src->isPauseData;
    return TRUE;
}

const GstMetaInfo *gst_buffer_type_meta_get_info(void)
{
    static const GstMetaInfo *info = nullptr;
    if (g_once_init_enter(&info)) {
        const GstMetaInfo *registered = gst_meta_register(gst_buffer_type_meta_api_get_type(), "GstBufferTypeMeta",
            sizeof(GstBufferTypeMeta), gst_buffer_type_meta_init, nullptr, gst_buffer_type_meta_transform);
        g_once_init_leave(&info, registered);
    }
    return info;
}

GstBufferTypeMeta *gst_buffer_get_buffer_type_meta(GstBuffer *buffer)
{
    g_return_val_if_fail(buffer != NULL, nullptr);
    gpointer state = nullptr;
    GType api = gst_buffer_type_meta_api_get_type();
    GstMeta *meta;
    while ((meta = gst_buffer_iterate_meta(buffer, &state)) != nullptr) {
        if (meta->info->api == api) {
            return reinterpret_cast<GstBufferTypeMeta *>(meta);
        }
    }
    return nullptr;
}

static GstBufferTypeMeta *gst_buffer_type_meta_add(GstBuffer *buffer)
{
    return reinterpret_cast<GstBufferTypeMeta *>(gst_buffer_add_meta(buffer, gst_buffer_type_meta_get_info(), nullptr));
}

GstBufferTypeMeta *gst_buffer_add_buffer_vir_meta(GstBuffer *buffer, intptr_t buf, uint32_t bufferFlag)
{
    g_return_val_if_fail(buffer != NULL, nullptr);
    GstBufferTypeMeta *buffer_meta = gst_buffer_type_meta_add(buffer);
    g_return_val_if_fail(buffer_meta != NULL, nullptr);
    buffer_meta->type = BUFFER_TYPE_VIR;
    buffer_meta->buf = buf;
    buffer_meta->bufferFlag = bufferFlag;
    return buffer_meta;
}

GstBufferTypeMeta *gst_buffer_add_buffer_fd_meta(GstBuffer *buffer, intptr_t buf, const GstBufferFdConfig *config)
{
    g_return_val_if_fail(buffer != NULL, nullptr);
    g_return_val_if_fail(config != NULL, nullptr);
    GstBufferTypeMeta *buffer_meta = gst_buffer_type_meta_add(buffer);
    g_return_val_if_fail(buffer_meta != NULL, nullptr);
    buffer_meta->type = BUFFER_TYPE_FD;
    buffer_meta->buf = buf;
    buffer_meta->bufLen = config->bufLen;
    buffer_meta->offset = config->offset;
    buffer_meta->length = config->length;
    buffer_meta->totalSize = config->totalSize;
    buffer_meta->memFlag = config->memFlag;
    buffer_meta->bufferFlag = config->bufferFlag;
    return buffer_meta;
}

GstBufferTypeMeta *gst_buffer_add_buffer_handle_meta(GstBuffer *buffer, intptr_t buf,
                                                     const GstBufferHandleConfig *config)
{
    g_return_val_if_fail(buffer != NULL, nullptr);
    g_return_val_if_fail(config != NULL, nullptr);
    GstBufferTypeMeta *buffer_meta = gst_buffer_type_meta_add(buffer);
    g_return_val_if_fail(buffer_meta != NULL, nullptr);
    buffer_meta->type = BUFFER_TYPE_HANDLE;
    buffer_meta->buf = buf;
    buffer_meta->bufLen = config->bufLen;
    buffer_meta->fenceFd = config->fenceFd;
    buffer_meta->bufferFlag = config->bufferFlag;
    buffer_meta->length = config->length;
    buffer_meta->pixelFormat = config->pixelFormat;
    buffer_meta->width = config->width;
    buffer_meta->height = config->height;
    return buffer_meta;
}

}  // extern "C"
