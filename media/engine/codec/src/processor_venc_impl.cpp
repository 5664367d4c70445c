#include "media_errors.h"
#include "media_log.h"
#include "processor_base.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("ProcessorVencImpl");
}

namespace MIVO {
namespace Media {

std::shared_ptr<ProcessorConfig> ProcessorVencImpl::GetInputPortConfig()
{
  MEDIA_CHECK_AND_RETURN_RET(InRange(), nullptr);
  GstCaps* caps = gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, width_, "height", G_TYPE_INT, height_,
                                      "format", G_TYPE_STRING, gstPixelFormat_.c_str(), "framerate",
                                      GST_TYPE_FRACTION, frameRate_, 1, nullptr);
  if (caps == nullptr) {
    MEDIA_LOGE("No memory");
    return nullptr;
  }
  auto config = std::make_shared<ProcessorConfig>(caps);
  config->bufferSize_ = FrameSize();
  return config;
}

std::shared_ptr<ProcessorConfig> ProcessorVencImpl::GetOutputPortConfig()
{
  MEDIA_CHECK_AND_RETURN_RET(InRange(), nullptr);
  GstCaps* caps = nullptr;
  if (codecName_ == CODEC_MIME_TYPE_VIDEO_AVC) {
    caps = gst_caps_new_simple("video/x-h264", "stream-format", G_TYPE_STRING, "byte-stream", nullptr);
  } else if (codecName_ == CODEC_MIME_TYPE_VIDEO_HEVC) {
    caps = gst_caps_new_simple("video/x-h265", "stream-format", G_TYPE_STRING, "byte-stream", nullptr);
  } else if (codecName_ == CODEC_MIME_TYPE_VIDEO_MPEG4) {
    caps = gst_caps_new_simple("video/mpeg", "mpegversion", G_TYPE_INT, 4, "systemstream", G_TYPE_BOOLEAN, FALSE,
                               nullptr);
  }
  if (caps == nullptr) {
    MEDIA_LOGE("Unsupported format");
    return nullptr;
  }
  auto config = std::make_shared<ProcessorConfig>(caps);
  config->bufferSize_ = FrameSize();
  return config;
}

}  // namespace Media
}  // namespace MIVO
