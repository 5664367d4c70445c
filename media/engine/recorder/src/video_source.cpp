/*
 * Sets up the capture element at the head of a video recording and describes its output to the
 * next element. Init creates that element and fixes the stream type, so it has to succeed before
 * the other methods, which use the element unchecked. Configure then takes one parameter at a
 * time, storing values and setting element properties. Prepare combines the stored size, stream
 * type and encoder format into caps, so all three must be in place by then. GetParameter reads the
 * surface back from the element.
 */
#include "video_source.h"

#include <unordered_map>
#include <vector>

#include "avcodec_ability_singleton.h"
#include "avcodeclist_engine_gst_impl.h"
#include "format.h"
#include "media_errors.h"
#include "media_log.h"
#include "surface.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("VideoSource");
// Source kind to the capture element's "stream-type".
const std::unordered_map<int32_t, int32_t> kStreamTypes = {{0, 2}, {1, 1}, {2, 3}};
// The two stream types SetCaps treats by name, reached from kinds 1 and 2. Kind 0 maps to stream
// type 2, which has no constant because it falls to the last branch there.
constexpr int32_t kStreamTypeH264 = 1;
constexpr int32_t kStreamTypeRgba = 3;
// Pixel formats of the capability file.
constexpr int32_t kPixFmtYuvi420 = 1;
constexpr int32_t kPixFmtNv12 = 2;
constexpr int32_t kPixFmtNv21 = 3;
}  // namespace

namespace MIVO {
namespace Media {

// The kind is looked up before the element is made, so an unsupported one leaves gstElem_ unset.
// Kind 0 gives stream type 2; kind 5 is not in the map and yields MSERR_INVALID_VAL.
int32_t VideoSource::Init()
{
  auto it = kStreamTypes.find(desc_.type);
  if (it == kStreamTypes.end()) {
    MEDIA_LOGE("unsupported video source type: %{public}d", desc_.type);
    return MSERR_INVALID_VAL;
  }
  gstElem_ = MakeElement("videocapturesrc", name_);
  if (gstElem_ == nullptr) {
    MEDIA_LOGE("Create videosource gst element failed! sourceId: %{public}d", desc_.handle);
    return MSERR_INVALID_OPERATION;
  }
  streamType_ = it->second;
  g_object_set(gstElem_, "stream-type", streamType_, nullptr);
  return MSERR_OK;
}

// Passes the parameter through every helper in turn. A helper answers MSERR_OK to a type that is
// not its own, so at most one step acts, and a type unknown to all of them is accepted without
// effect.
int32_t VideoSource::Configure(const RecorderParam& recParam)
{
  int32_t ret = ConfigureVideoRectangle(recParam);
  MEDIA_CHECK_AND_RETURN_RET(ret == MSERR_OK, ret);
  ret = ConfigureVideoFrameRate(recParam);
  MEDIA_CHECK_AND_RETURN_RET(ret == MSERR_OK, ret);
  ret = ConfigureCaptureRate(recParam);
  MEDIA_CHECK_AND_RETURN_RET(ret == MSERR_OK, ret);
  // The format is stored unchecked and read only when Prepare builds the caps. Without this
  // parameter the header's default, H264, applies.
  if (recParam.type == VIDEO_ENCODE_FORMAT) {
    encoderFormat_ = static_cast<const VideoEncodeFormatParam&>(recParam).encFmt;
  }
  ret = ConfigureSurface(recParam);
  MEDIA_CHECK_AND_RETURN_RET(ret == MSERR_OK, ret);
  return MSERR_OK;
}

// Refuses a bad size before touching any state, so 0 * 480 leaves an earlier valid size in force.
// The check also keeps a negative value from wrapping to a huge number in the guint casts.
int32_t VideoSource::ConfigureVideoRectangle(const RecorderParam& recParam)
{
  if (recParam.type != VIDEO_SIZE) {
    return MSERR_OK;
  }
  const auto& param = static_cast<const VideoSizeParam&>(recParam);
  if (param.width < 1 || param.height < 1) {
    MEDIA_LOGE("invalid width or height: %{public}d * %{public}d", param.width, param.height);
    return MSERR_INVALID_VAL;
  }
  MEDIA_LOGI("configure video source width height: %{public}d * %{public}d", param.width, param.height);
  g_object_set(gstElem_, "surface-width", static_cast<guint>(param.width), "surface-height",
               static_cast<guint>(param.height), nullptr);
  // This entry is what CheckConfigReady looks for; the two members below feed the caps.
  configuredParams_.insert(VIDEO_SIZE);
  width_ = param.width;
  height_ = param.height;
  return MSERR_OK;
}

// The rate must be at least 1. It goes directly to the element's property, and the stored copy
// serves Dump.
int32_t VideoSource::ConfigureVideoFrameRate(const RecorderParam& recParam)
{
  if (recParam.type != VIDEO_FRAMERATE) {
    return MSERR_OK;
  }
  const auto& param = static_cast<const VideoFrameRateParam&>(recParam);
  if (param.frameRate < 1) {
    MEDIA_LOGE("Invalid video frameRate: %{public}d", param.frameRate);
    return MSERR_INVALID_VAL;
  }
  configuredParams_.insert(VIDEO_FRAMERATE);
  g_object_set(gstElem_, "frame-rate", static_cast<guint>(param.frameRate), nullptr);
  frameRate_ = param.frameRate;
  return MSERR_OK;
}

// Unlike the frame rate, 0.0 is accepted here, while -0.5 is refused. Every comparison with NaN is
// false, so the negated >= catches it where a plain < 0 would let it through.
int32_t VideoSource::ConfigureCaptureRate(const RecorderParam& recParam)
{
  if (recParam.type != VIDEO_CAPTURE_RATE) {
    return MSERR_OK;
  }
  const auto& param = static_cast<const CaptureRateParam&>(recParam);
  // A NaN is no rate either.
  if (!(param.capRate >= 0)) {
    MEDIA_LOGE("Invalid video capture rate: %{public}lf", param.capRate);
    return MSERR_INVALID_VAL;
  }
  MEDIA_LOGD("Set capturerate success: %{public}lf", param.capRate);
  configuredParams_.insert(VIDEO_CAPTURE_RATE);
  capRate_ = param.capRate;
  return MSERR_OK;
}

// A null surface and one that is not a consumer surface both end as a null consumer, and so give
// the same error.
int32_t VideoSource::ConfigureSurface(const RecorderParam& recParam)
{
  if (recParam.type != SURFACE) {
    return MSERR_OK;
  }
  MEDIA_LOGI("Configure Input Surface for VideoSource");
  const auto& param = static_cast<const SurfaceParam&>(recParam);
  // The capture element reads the pointer as a consumer surface.
  auto consumer = param.surface == nullptr ? nullptr : dynamic_cast<IConsumerSurface*>(param.surface.GetRefPtr());
  if (consumer == nullptr) {
    MEDIA_LOGE("Input surface is null");
    return MSERR_INVALID_VAL;
  }
  g_object_set(gstElem_, "surface", static_cast<gpointer>(consumer), nullptr);
  return MSERR_OK;
}

// Only the size is required: without it the caps would carry 0 for width and height. Frame rate,
// capture rate, encoder format and surface don't count towards readiness.
int32_t VideoSource::CheckConfigReady()
{
  if (!CheckAllParamsConfigured({VIDEO_SIZE})) {
    MEDIA_LOGE("videosource required parameter not configured completely, failed !");
    return MSERR_INVALID_OPERATION;
  }
  return MSERR_OK;
}

// Building the caps here rather than in Configure lets size and encoder format arrive in any
// order.
int32_t VideoSource::Prepare()
{
  MEDIA_LOGD("videp source prepare enter");
  SetCaps();
  return MSERR_OK;
}

void VideoSource::SetCaps()
{
  // The caps keep 25/1: "frame-rate" carries the configured rate.
  GstCaps* caps = nullptr;
  if (streamType_ == kStreamTypeRgba) {
    caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "RGBA", "width", G_TYPE_INT, width_, "height",
                               G_TYPE_INT, height_, "framerate", GST_TYPE_FRACTION, 25, 1, nullptr);
  } else if (streamType_ == kStreamTypeH264) {
    // This stream is already encoded, so the caps name no pixel format; they announce one NAL unit
    // per buffer, with start codes.
    caps = gst_caps_new_simple("video/x-h264", "width", G_TYPE_INT, width_, "height", G_TYPE_INT, height_,
                               "framerate", GST_TYPE_FRACTION, 25, 1, "alignment", G_TYPE_STRING, "nal",
                               "stream-format", G_TYPE_STRING, "byte-stream", nullptr);
  } else {
    std::string format = GetEncorderInputFormat();
    MEDIA_LOGD("Set input format: %{public}s", format.c_str());
    caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, format.c_str(), "width", G_TYPE_INT, width_,
                               "height", G_TYPE_INT, height_, "framerate", GST_TYPE_FRACTION, 25, 1, nullptr);
  }
  MEDIA_CHECK_AND_RETURN(caps != nullptr);
  g_object_set(gstElem_, "caps", caps, nullptr);
  // g_object_set does not take over the caller's reference, so it is released here.
  gst_caps_unref(caps);
}

// Picks the raw pixel format from the capability record of the H264 encoder that the codec list
// selects. For a record listing 1 and 2 the answer is NV12, since the checks run in order of
// preference: NV21, NV12, I420.
std::string VideoSource::GetEncorderInputFormat()
{
  // Also the fallback when the encoder is not H264, no record bears the name, or the record lists
  // none of the three formats.
  std::string format = "NV21";
  MEDIA_CHECK_AND_RETURN_RET(encoderFormat_ == H264, format);
  AVCodecListEngineGstImpl codecList;
  Format query;
  (void)query.PutStringValue("codec_mime", "video/avc");
  std::string name = codecList.FindVideoEncoder(query);
  std::vector<CapabilityData> records = AVCodecAbilitySingleton::GetInstance().GetCapabilityDataArray();
  for (const auto& record : records) {
    if (record.codecName != name) {
      continue;
    }
    auto has = [&record](int32_t fmt) {
      for (int32_t f : record.format) {
        if (f == fmt) {
          return true;
        }
      }
      return false;
    };
    if (has(kPixFmtNv21)) {
      return format;
    }
    if (has(kPixFmtNv12)) {
      return "NV12";
    }
    if (has(kPixFmtYuvi420)) {
      // "YUVI420" is the capability file's name; caps know the format as I420.
      return "I420";
    }
    // The first record with the right name settles the answer; later ones are not looked at.
    return format;
  }
  return format;
}

int32_t VideoSource::GetParameter(RecorderParam& recParam)
{
  if (recParam.type != SURFACE) {
    return MSERR_OK;
  }
  // g_object_get merely logs a warning for a property that does not exist, so testing first gives
  // that case its own error code.
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(gstElem_), "surface") == nullptr) {
    MEDIA_LOGE("gstelem has no surface property!");
    return MSERR_INVALID_OPERATION;
  }
  gpointer surface = nullptr;
  g_object_get(gstElem_, "surface", &surface, nullptr);
  if (surface == nullptr) {
    MEDIA_LOGE("surface is nullptr, failed !");
    return MSERR_INVALID_VAL;
  }
  static_cast<SurfaceParam&>(recParam).surface = static_cast<Surface*>(surface);
  return MSERR_OK;
}

void VideoSource::Dump()
{
  MEDIA_LOGI("Video [sourceId = 0x%{public}x]: width = %{public}d, height = %{public}d frameRate = %{public}d",
             desc_.handle, width_, height_, frameRate_);
}

REGISTER_RECORDER_ELEMENT(VideoSource);

}  // namespace Media
}  // namespace MIVO
