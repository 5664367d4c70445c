#include "media/base/video_frame_convert.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include "base/logging.h"

namespace media {

std::shared_ptr<VideoFrame> ConvertAndScaleFrame(const VideoFrame& source, int width, int height)
{
    AVPixelFormat from = AV_PIX_FMT_NONE;
    if (source.format() == PIXEL_FORMAT_NV12) from = AV_PIX_FMT_NV12;
    if (source.format() == PIXEL_FORMAT_I420) from = AV_PIX_FMT_YUV420P;
    if (from == AV_PIX_FMT_NONE || source.HasTextures() || !source.data(0)) {
        LOG(ERROR) << "ConvertAndScaleFrame: format " << source.format() << " not converted";
        return nullptr;
    }
    std::shared_ptr<VideoFrame> out = VideoFrame::CreateFrameForOverwrite(PIXEL_FORMAT_I420, width, height,
                                                                                 source.timestamp());
    if (!out) return nullptr;
    out->metadata() = source.metadata();
    // Making a scaler costs more than a 1080p conversion: each thread keeps
    // its last one and remakes it only when the sizes or format change.
    struct CachedScaler {
        SwsContext* context = nullptr;
        ~CachedScaler() { sws_freeContext(context); }
    };
    thread_local CachedScaler cached;
    cached.context = sws_getCachedContext(cached.context, source.width(), source.height(), from, width, height,
                                          AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    SwsContext* context = cached.context;
    if (!context) {
        LOG(ERROR) << "ConvertAndScaleFrame: no scaler for " << source.width() << "x" << source.height();
        return nullptr;
    }
    const uint8_t* src_planes[4] = {source.data(0), source.data(1), source.data(2), nullptr};
    int src_strides[4] = {source.stride(0), source.stride(1), source.stride(2), 0};
    uint8_t* dst_planes[4] = {out->data(0), out->data(1), out->data(2), nullptr};
    int dst_strides[4] = {out->stride(0), out->stride(1), out->stride(2), 0};
    int rows = sws_scale(context, src_planes, src_strides, 0, source.height(), dst_planes, dst_strides);
    if (rows != height) {
        LOG(ERROR) << "ConvertAndScaleFrame: scaled " << rows << " rows of " << height;
        return nullptr;
    }
    return out;
}

}  // namespace media
