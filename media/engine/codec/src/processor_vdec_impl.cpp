#include <algorithm>

#include "media_errors.h"
#include "media_log.h"
#include "processor_base.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("ProcessorVdecImpl");
constexpr int32_t MAX_INPUT_SIZE = 3150000;
}  // namespace

namespace MIVO {
namespace Media {

int32_t ProcessorVdecImpl::ProcessOptional(const Format& format)
{
  if (format.GetValueType("max_input_size") == FORMAT_TYPE_INT32) {
    (void)format.GetIntValue("max_input_size", maxInputSize_);
  }
  if (format.GetValueType("rotation_angle") == FORMAT_TYPE_INT32) {
    (void)format.GetIntValue("rotation_angle", videoRotation_);
    if (videoRotation_ != 0 && videoRotation_ != 90 && videoRotation_ != 180 && videoRotation_ != 270) {
      MEDIA_LOGE("The rotation angle can only be {0, 90, 180, 270}, current val is %{public}d", videoRotation_);
      return MSERR_UNSUPPORTED_VIDEO_PARAMS;
    }
  }
  return MSERR_OK;
}

std::shared_ptr<ProcessorConfig> ProcessorVdecImpl::GetInputPortConfig()
{
  MEDIA_CHECK_AND_RETURN_RET(InRange(), nullptr);
  GstCaps* caps = nullptr;
  switch (codecName_) {
    case CODEC_MIME_TYPE_VIDEO_H263:
      caps = gst_caps_new_simple("video/x-h263", "width", G_TYPE_INT, width_, "height", G_TYPE_INT, height_,
                                 "variant", G_TYPE_STRING, "itu", nullptr);
      break;
    case CODEC_MIME_TYPE_VIDEO_AVC:
      caps = gst_caps_new_simple("video/x-h264", "width", G_TYPE_INT, width_, "height", G_TYPE_INT, height_,
                                 "framerate", GST_TYPE_FRACTION, frameRate_, 1, "alignment", G_TYPE_STRING, "nal",
                                 "stream-format", G_TYPE_STRING, "byte-stream", "systemstream", G_TYPE_BOOLEAN,
                                 FALSE, nullptr);
      break;
    case CODEC_MIME_TYPE_VIDEO_MPEG2:
      caps = gst_caps_new_simple("video/mpeg", "width", G_TYPE_INT, width_, "height", G_TYPE_INT, height_,
                                 "mpegversion", G_TYPE_INT, 2, "systemstream", G_TYPE_BOOLEAN, FALSE, nullptr);
      break;
    case CODEC_MIME_TYPE_VIDEO_HEVC:
      caps = gst_caps_new_simple("video/x-h265", "width", G_TYPE_INT, width_, "height", G_TYPE_INT, height_,
                                 "alignment", G_TYPE_STRING, "nal", "stream-format", G_TYPE_STRING, "byte-stream",
                                 "systemstream", G_TYPE_BOOLEAN, FALSE, nullptr);
      break;
    case CODEC_MIME_TYPE_VIDEO_MPEG4:
      caps = gst_caps_new_simple("video/mpeg", "width", G_TYPE_INT, width_, "height", G_TYPE_INT, height_,
                                 "mpegversion", G_TYPE_INT, 4, "systemstream", G_TYPE_BOOLEAN, FALSE, nullptr);
      break;
    default:
      break;
  }
  if (caps == nullptr) {
    MEDIA_LOGE("Unsupported format");
    return nullptr;
  }
  auto config = std::make_shared<ProcessorConfig>(caps);
  config->needCodecData_ = codecName_ == CODEC_MIME_TYPE_VIDEO_AVC && useSoftWare_;
  // The client queues single NAL units; a software decoder threads across
  // frames only when a parser hands it whole access units.
  config->needParser_ = useSoftWare_ && (codecName_ == CODEC_MIME_TYPE_VIDEO_AVC ||
                                         codecName_ == CODEC_MIME_TYPE_VIDEO_HEVC);
  config->bufferSize_ = maxInputSize_ >= 1 ? static_cast<uint32_t>(std::min(maxInputSize_, MAX_INPUT_SIZE))
                                           : FrameSize();
  return config;
}

std::shared_ptr<ProcessorConfig> ProcessorVdecImpl::GetOutputPortConfig()
{
  MEDIA_CHECK_AND_RETURN_RET(InRange(), nullptr);
  GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, gstPixelFormat_.c_str(), nullptr);
  if (caps == nullptr) {
    MEDIA_LOGE("No memory");
    return nullptr;
  }
  auto config = std::make_shared<ProcessorConfig>(caps);
  config->videoRotation_ = videoRotation_;
  config->bufferSize_ = FrameSize();
  return config;
}

}  // namespace Media
}  // namespace MIVO
