#include "zoqa_codec_util.h"

#include <unordered_map>

#include "media_log.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("ZoqaCodecUtil");

const std::unordered_map<int32_t, OMX_VIDEO_CODINGTYPE> COMPRESSION_MAP = {
    {GST_AVC, OMX_VIDEO_CodingAVC},
    {GST_HEVC, OMX_VIDEO_CodingHEVC},
};

// I420 has no entry in either direction.
const std::unordered_map<int32_t, CodecPixelFormat> FORMAT_GST_TO_ZOQA = {
    {GST_VIDEO_FORMAT_NV12, CODEC_PIXEL_FMT_YCBCR_420_SP},
    {GST_VIDEO_FORMAT_NV21, CODEC_PIXEL_FMT_YCRCB_420_SP},
    {GST_VIDEO_FORMAT_RGBA, CODEC_PIXEL_FMT_RGBA_8888},
};

const std::unordered_map<int32_t, GstVideoFormat> FORMAT_ZOQA_TO_GST = {
    {CODEC_PIXEL_FMT_YCBCR_420_SP, GST_VIDEO_FORMAT_NV12},
    {CODEC_PIXEL_FMT_YCRCB_420_SP, GST_VIDEO_FORMAT_NV21},
    {CODEC_PIXEL_FMT_RGBA_8888, GST_VIDEO_FORMAT_RGBA},
};
}  // namespace

namespace MIVO {
namespace Media {

OMX_VIDEO_CODINGTYPE ZoqaCodecUtil::CompressionGstToZoqa(GstCompressionFormat format)
{
    auto it = COMPRESSION_MAP.find(format);
    return it == COMPRESSION_MAP.end() ? OMX_VIDEO_CodingUnused : it->second;
}

CodecPixelFormat ZoqaCodecUtil::FormatGstToZoqa(GstVideoFormat format)
{
    MEDIA_LOGD("GstFormat %{public}d", format);
    auto it = FORMAT_GST_TO_ZOQA.find(format);
    return it == FORMAT_GST_TO_ZOQA.end() ? CODEC_PIXEL_FMT_BUTT : it->second;
}

GstVideoFormat ZoqaCodecUtil::FormatZoqaToGst(CodecPixelFormat format)
{
    MEDIA_LOGI("PixelFormat %{public}d", format);
    auto it = FORMAT_ZOQA_TO_GST.find(format);
    return it == FORMAT_ZOQA_TO_GST.end() ? GST_VIDEO_FORMAT_UNKNOWN : it->second;
}

}  // namespace Media
}  // namespace MIVO
