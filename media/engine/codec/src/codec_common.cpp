#include "codec_common.h"

#include <map>

#include "media_errors.h"
#include "media_log.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("CodecCommon");
}

namespace MIVO {
namespace Media {
namespace {
const std::map<std::string, InnerCodecMimeType> CODEC_MIME_TO_TYPE = {
    {"video/h263", CODEC_MIME_TYPE_VIDEO_H263},     {"video/avc", CODEC_MIME_TYPE_VIDEO_AVC},
    {"video/mpeg2", CODEC_MIME_TYPE_VIDEO_MPEG2},   {"video/hevc", CODEC_MIME_TYPE_VIDEO_HEVC},
    {"video/mp4v-es", CODEC_MIME_TYPE_VIDEO_MPEG4}, {"audio/mpeg", CODEC_MIME_TYPE_AUDIO_MPEG},
    {"audio/mp4a-latm", CODEC_MIME_TYPE_AUDIO_AAC}, {"audio/vorbis", CODEC_MIME_TYPE_AUDIO_VORBIS},
    {"audio/flac", CODEC_MIME_TYPE_AUDIO_FLAC},     {"audio/opus", CODEC_MIME_TYPE_AUDIO_OPUS},
};

// SURFACE_FORMAT is written as NV21; hardware plug-ins get their own first
// format in its place before this table is read.
const std::map<int32_t, std::string> PIXEL_TO_STRING = {
    {YUVI420, "I420"}, {NV12, "NV12"}, {NV21, "NV21"}, {SURFACE_FORMAT, "NV21"}, {RGBA, "RGBA"},
};

const std::map<int32_t, std::string> PCM_TO_STRING = {
    {AudioStandard::SAMPLE_U8, "U8"},
    {AudioStandard::SAMPLE_S16LE, "S16LE"},
    {AudioStandard::SAMPLE_S24LE, "S24LE"},
    {AudioStandard::SAMPLE_S32LE, "S32LE"},
};

const std::map<int32_t, std::string> MPEG4_PROFILE_TO_STRING = {
    {0, "advanced-coding-efficiency"}, {1, "advanced-core"}, {2, "advanced-real-time"},
    {3, "advanced-scalable-texture"},  {4, "advanced-simple"}, {5, "basic-animated-texture"},
    {6, "core"},                       {7, "core-scalable"},   {8, "hybrid"},
    {9, "main"},                       {10, "n-bit"},          {11, "scalable"},
    {12, "simple"},                    {13, "simple-fba"},     {14, "simple-face"},
    {15, "simple-scalable"},
};

const std::map<int32_t, std::string> AVC_PROFILE_TO_STRING = {
    {0, "baseline"}, {1, "constrained-baseline"}, {2, "constrained-high"},
    {3, "extended"}, {4, "high"},                 {5, "high-10"},
    {6, "high-4:2:2"}, {7, "high-4:4:4"},         {8, "main"},
};

const std::map<int32_t, std::string> HEVC_PROFILE_TO_STRING = {
    {0, "main"}, {1, "main-10"}, {2, "main-still-picture"},
};

std::string Lookup(const std::map<int32_t, std::string>& table, int32_t value, const char* tableName)
{
  auto it = table.find(value);
  if (it == table.end()) {
    MEDIA_LOGE("%{public}s, check failed! %{public}d is not in %{public}s", "table.count(value) != 0", value,
               tableName);
    return "Invalid";
  }
  return it->second;
}
}  // namespace

std::string PixelFormatToGst(VideoPixelFormat pixel)
{
  return Lookup(PIXEL_TO_STRING, pixel, "PIXEL_TO_STRING");
}

std::string MPEG4ProfileToGst(MPEG4Profile profile)
{
  return Lookup(MPEG4_PROFILE_TO_STRING, profile, "MPEG4_PROFILE_TO_STRING");
}

std::string AVCProfileToGst(AVCProfile profile)
{
  return Lookup(AVC_PROFILE_TO_STRING, profile, "AVC_PROFILE_TO_STRING");
}

std::string HEVCProfileToGst(HEVCProfile profile)
{
  return Lookup(HEVC_PROFILE_TO_STRING, profile, "HEVC_PROFILE_TO_STRING");
}

std::string RawAudioFormatToGst(AudioStandard::AudioSampleFormat format)
{
  return Lookup(PCM_TO_STRING, format, "PCM_TO_STRING");
}

int32_t MapCodecMime(const std::string& mime, InnerCodecMimeType& name)
{
  auto it = CODEC_MIME_TO_TYPE.find(mime);
  if (it == CODEC_MIME_TO_TYPE.end()) {
    return MSERR_INVALID_VAL;
  }
  name = it->second;
  return MSERR_OK;
}

int32_t CapsToFormat(GstCaps* caps, Format& format)
{
  GstStructure* structure = caps != nullptr && gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0) : nullptr;
  MEDIA_CHECK_AND_RETURN_RET(structure != nullptr, MSERR_UNKNOWN);
  gint value = 0;
  if (g_str_has_prefix(gst_structure_get_name(structure), "video/")) {
    (void)gst_structure_get_int(structure, "width", &value);
    (void)format.PutIntValue("width", value);
    (void)gst_structure_get_int(structure, "height", &value);
    (void)format.PutIntValue("height", value);
  } else {
    (void)gst_structure_get_int(structure, "rate", &value);
    (void)format.PutIntValue("sample_rate", value);
    (void)gst_structure_get_int(structure, "channels", &value);
    (void)format.PutIntValue("channel_count", value);
  }
  return MSERR_OK;
}

uint32_t PixelBufferSize(VideoPixelFormat pixel, uint32_t width, uint32_t height, uint32_t alignment)
{
  MEDIA_CHECK_AND_RETURN_RET(width != 0 && height != 0 && alignment != 0, 0);
  uint32_t area = width * height;
  uint32_t size = 0;
  switch (pixel) {
    case YUVI420:
    case NV12:
    case NV21:
    case SURFACE_FORMAT:
      size = (area * 3) / 2;
      break;
    case RGBA:
      size = area * 4;
      break;
    default:
      return 0;
  }
  if (size == 0) {
    return 0;
  }
  return (size + alignment - 1) & (0 - alignment);
}

}  // namespace Media
}  // namespace MIVO
