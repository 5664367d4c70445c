#include "avcodeclist_engine_gst_impl.h"

#include <algorithm>

#include "avcodec_ability_singleton.h"
#include "media_log.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("AVCodecListEngineGstImpl");
// The single-precision 1e-4 the frame-rate bounds are compared with.
constexpr double FRAME_RATE_TOLERANCE = static_cast<double>(1e-4f);

bool IsAudio(int32_t codecType)
{
    return codecType == MIVO::Media::AVCODEC_TYPE_AUDIO_ENCODER || codecType == MIVO::Media::AVCODEC_TYPE_AUDIO_DECODER;
}

bool IsVideo(int32_t codecType)
{
    return codecType == MIVO::Media::AVCODEC_TYPE_VIDEO_ENCODER || codecType == MIVO::Media::AVCODEC_TYPE_VIDEO_DECODER;
}
}  // namespace

namespace MIVO {
namespace Media {

AVCodecListEngineGstImpl::AVCodecListEngineGstImpl()
{
    MEDIA_LOG_INSTANCE_CREATE();
}

AVCodecListEngineGstImpl::~AVCodecListEngineGstImpl()
{
    MEDIA_LOG_INSTANCE_DESTROY();
}

std::string AVCodecListEngineGstImpl::FindVideoDecoder(const Format& format)
{
    return FindTargetCodec(format, GetCodecCapabilityInfos(), AVCODEC_TYPE_VIDEO_DECODER);
}

std::string AVCodecListEngineGstImpl::FindVideoEncoder(const Format& format)
{
    return FindTargetCodec(format, GetCodecCapabilityInfos(), AVCODEC_TYPE_VIDEO_ENCODER);
}

std::string AVCodecListEngineGstImpl::FindAudioDecoder(const Format& format)
{
    return FindTargetCodec(format, GetCodecCapabilityInfos(), AVCODEC_TYPE_AUDIO_DECODER);
}

std::string AVCodecListEngineGstImpl::FindAudioEncoder(const Format& format)
{
    return FindTargetCodec(format, GetCodecCapabilityInfos(), AVCODEC_TYPE_AUDIO_ENCODER);
}

std::vector<CapabilityData> AVCodecListEngineGstImpl::GetCodecCapabilityInfos()
{
    return AVCodecAbilitySingleton::GetInstance().GetCapabilityDataArray();
}

std::string AVCodecListEngineGstImpl::FindTargetCodec(const Format& format,
                                                      const std::vector<CapabilityData>& capabilities,
                                                      AVCodecType type)
{
    for (const auto& data : capabilities) {
        if (data.codecType != type) {
            continue;
        }
        if (IsSupportMimeType(format, data) && IsSupportBitrate(format, data) && IsSupportSize(format, data) &&
            IsSupportPixelFormat(format, data) && IsSupportFrameRate(format, data) &&
            IsSupportSampleRate(format, data) && IsSupportChannel(format, data)) {
            return data.codecName;
        }
    }
    return "";
}

bool AVCodecListEngineGstImpl::IsSupportMimeType(const Format& format, const CapabilityData& data)
{
    std::string mime;
    if (!format.ContainKey("codec_mime") || !format.GetStringValue("codec_mime", mime)) {
        MEDIA_LOGD("Get MimeType from format failed");
        return false;
    }
    return mime == data.mimeType;
}

bool AVCodecListEngineGstImpl::IsSupportBitrate(const Format& format, const CapabilityData& data)
{
    int32_t bitrate = 0;
    if (!format.ContainKey("bitrate") || !format.GetIntValue("bitrate", bitrate)) {
        MEDIA_LOGD("The bitrate of the format are not specified");
        return true;
    }
    return data.bitrate.InRange(bitrate);
}

bool AVCodecListEngineGstImpl::IsSupportSize(const Format& format, const CapabilityData& data)
{
    int32_t width = 0;
    int32_t height = 0;
    if (!format.ContainKey("width") || !format.ContainKey("height") || !format.GetIntValue("width", width) ||
        !format.GetIntValue("height", height)) {
        MEDIA_LOGD("The width and height of the format are not specified");
        return true;
    }
    return data.width.InRange(width) && data.height.InRange(height);
}

bool AVCodecListEngineGstImpl::IsSupportPixelFormat(const Format& format, const CapabilityData& data)
{
    if (IsAudio(data.codecType)) {
        return true;
    }
    int32_t pixelFormat = 0;
    if (!format.ContainKey("pixel_format") || !format.GetIntValue("pixel_format", pixelFormat)) {
        MEDIA_LOGD("The pixel_format of the format are not specified");
        return true;
    }
    return std::find(data.format.begin(), data.format.end(), pixelFormat) != data.format.end();
}

bool AVCodecListEngineGstImpl::IsSupportFrameRate(const Format& format, const CapabilityData& data)
{
    if (!format.ContainKey("frame_rate")) {
        MEDIA_LOGD("The frame_rate of the format are not specified");
        return true;
    }
    switch (format.GetValueType("frame_rate")) {
        case FORMAT_TYPE_DOUBLE: {
            double rate = 0;
            (void)format.GetDoubleValue("frame_rate", rate);
            double lower = static_cast<double>(data.frameRate.min);
            double upper = static_cast<double>(data.frameRate.max);
            if (lower - rate >= FRAME_RATE_TOLERANCE || rate - upper >= FRAME_RATE_TOLERANCE) {
                return false;
            }
            return true;
        }
        case FORMAT_TYPE_INT32: {
            int32_t rate = 0;
            (void)format.GetIntValue("frame_rate", rate);
            return data.frameRate.InRange(rate);
        }
        default:
            return true;
    }
}

bool AVCodecListEngineGstImpl::IsSupportSampleRate(const Format& format, const CapabilityData& data)
{
    if (IsVideo(data.codecType)) {
        return true;
    }
    int32_t sampleRate = 0;
    if (!format.ContainKey("samplerate") || !format.GetIntValue("samplerate", sampleRate)) {
        MEDIA_LOGD("The samplerate of the format are not specified");
        return true;
    }
    return std::find(data.sampleRate.begin(), data.sampleRate.end(), sampleRate) != data.sampleRate.end();
}

bool AVCodecListEngineGstImpl::IsSupportChannel(const Format& format, const CapabilityData& data)
{
    if (IsVideo(data.codecType)) {
        return true;
    }
    int32_t channels = 0;
    if (!format.ContainKey("channel_count") || !format.GetIntValue("channel_count", channels)) {
        MEDIA_LOGD("The channel_count of the format are not specified");
        return true;
    }
    return data.channels.InRange(channels);
}

}  // namespace Media
}  // namespace MIVO
