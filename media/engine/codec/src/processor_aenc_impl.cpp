#include <gst/audio/audio.h>

#include "media_errors.h"
#include "media_log.h"
#include "processor_base.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("ProcessorAencImpl");
constexpr uint32_t BUFFER_SIZE = 50000;
constexpr int32_t AAC_LC_OBJECT_TYPE = 2;
}  // namespace

namespace MIVO {
namespace Media {

std::shared_ptr<ProcessorConfig> ProcessorAencImpl::GetInputPortConfig()
{
  MEDIA_CHECK_AND_RETURN_RET(InRange(), nullptr);
  guint64 mask = 0;
  if (!ChannelMask(mask)) {
    return nullptr;
  }
  GstCaps* caps = gst_caps_new_simple("audio/x-raw", "rate", G_TYPE_INT, sampleRate_, "channels", G_TYPE_INT,
                                      channels_, "format", G_TYPE_STRING, gstRawFormat_.c_str(), "channel-mask",
                                      GST_TYPE_BITMASK, mask, "layout", G_TYPE_STRING, "interleaved", nullptr);
  MEDIA_CHECK_AND_RETURN_RET(caps != nullptr, nullptr);
  auto config = std::make_shared<ProcessorConfig>(caps);
  config->bufferSize_ = BUFFER_SIZE;
  return config;
}

std::shared_ptr<ProcessorConfig> ProcessorAencImpl::GetOutputPortConfig()
{
  MEDIA_CHECK_AND_RETURN_RET(InRange(), nullptr);
  GstCaps* caps = nullptr;
  if (codecName_ == CODEC_MIME_TYPE_AUDIO_AAC) {
    caps = gst_caps_new_simple("audio/mpeg", "rate", G_TYPE_INT, sampleRate_, "channels", G_TYPE_INT, channels_,
                               "mpegversion", G_TYPE_INT, 4, "stream-format", G_TYPE_STRING, "raw", "base-profile",
                               G_TYPE_STRING, "lc", nullptr);
  } else if (codecName_ == CODEC_MIME_TYPE_AUDIO_OPUS) {
    caps = gst_caps_new_simple("audio/x-opus", "rate", G_TYPE_INT, sampleRate_, "channels", G_TYPE_INT, channels_,
                               nullptr);
  }
  if (caps == nullptr) {
    MEDIA_LOGE("Unsupported format");
    return nullptr;
  }
  auto config = std::make_shared<ProcessorConfig>(caps);
  config->bufferSize_ = BUFFER_SIZE;
  if (codecName_ == CODEC_MIME_TYPE_AUDIO_AAC) {
    config->needAdtsHeader_ = true;
    config->aacStreamFormat_ = 1;
    config->audioObjectType_ = AAC_LC_OBJECT_TYPE;
    config->sampleRateIndex_ = AacSampleRateIndex(sampleRate_);
    config->channelConfig_ = channels_;
  }
  return config;
}

}  // namespace Media
}  // namespace MIVO
