#include <gst/audio/audio.h>

#include "media_errors.h"
#include "media_log.h"
#include "processor_base.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("ProcessorAdecImpl");
constexpr uint32_t BUFFER_SIZE = 100000;
}  // namespace

namespace MIVO {
namespace Media {

std::shared_ptr<ProcessorConfig> ProcessorAdecImpl::GetInputPortConfig()
{
  MEDIA_CHECK_AND_RETURN_RET(InRange(), nullptr);
  guint64 mask = 0;
  if (!ChannelMask(mask)) {
    return nullptr;
  }
  GstCaps* caps = nullptr;
  switch (codecName_) {
    case CODEC_MIME_TYPE_AUDIO_MPEG:
      caps = gst_caps_new_simple("audio/mpeg", "rate", G_TYPE_INT, sampleRate_, "channels", G_TYPE_INT, channels_,
                                 "channel-mask", GST_TYPE_BITMASK, mask, "mpegversion", G_TYPE_INT, 1, "layer",
                                 G_TYPE_INT, 3, nullptr);
      break;
    case CODEC_MIME_TYPE_AUDIO_AAC:
      caps = gst_caps_new_simple("audio/mpeg", "rate", G_TYPE_INT, sampleRate_, "channels", G_TYPE_INT, channels_,
                                 "mpegversion", G_TYPE_INT, 4, "stream-format", G_TYPE_STRING, "adts",
                                 "base-profile", G_TYPE_STRING, "lc", nullptr);
      break;
    case CODEC_MIME_TYPE_AUDIO_VORBIS:
      caps = gst_caps_new_simple("audio/x-vorbis", "rate", G_TYPE_INT, sampleRate_, "channels", G_TYPE_INT,
                                 channels_, nullptr);
      break;
    case CODEC_MIME_TYPE_AUDIO_FLAC:
      caps = gst_caps_new_simple("audio/x-flac", "rate", G_TYPE_INT, sampleRate_, "channels", G_TYPE_INT, channels_,
                                 "framed", G_TYPE_BOOLEAN, TRUE, nullptr);
      break;
    case CODEC_MIME_TYPE_AUDIO_OPUS:
      caps = gst_caps_new_simple("audio/x-opus", "rate", G_TYPE_INT, sampleRate_, "channels", G_TYPE_INT, channels_,
                                 nullptr);
      break;
    default:
      break;
  }
  if (caps == nullptr) {
    MEDIA_LOGE("Unsupported format");
    return nullptr;
  }
  auto config = std::make_shared<ProcessorConfig>(caps);
  config->needCodecData_ = codecName_ == CODEC_MIME_TYPE_AUDIO_VORBIS;
  config->needParser_ = codecName_ == CODEC_MIME_TYPE_AUDIO_FLAC;
  config->bufferSize_ = BUFFER_SIZE;
  return config;
}

std::shared_ptr<ProcessorConfig> ProcessorAdecImpl::GetOutputPortConfig()
{
  MEDIA_CHECK_AND_RETURN_RET(InRange(), nullptr);
  GstCaps* caps = gst_caps_new_simple("audio/x-raw", "rate", G_TYPE_INT, sampleRate_, "channels", G_TYPE_INT,
                                      channels_, "format", G_TYPE_STRING, gstRawFormat_.c_str(), "layout",
                                      G_TYPE_STRING, "interleaved", nullptr);
  if (caps == nullptr) {
    MEDIA_LOGE("No memory");
    return nullptr;
  }
  auto config = std::make_shared<ProcessorConfig>(caps);
  config->bufferSize_ = BUFFER_SIZE;
  return config;
}

}  // namespace Media
}  // namespace MIVO
