// "AudioEncoder": AAC through "avenc_aac", checked against its capability
// record before the build.
#include <vector>

#include "avcodec_ability_singleton.h"
#include "media_errors.h"
#include "media_log.h"
#include "recorder_element.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("AudioEncoder");
}

namespace MIVO {
namespace Media {

class AudioEncoder : public RecorderElement {
 public:
  using RecorderElement::RecorderElement;
  ~AudioEncoder() override = default;

  int32_t Init() override
  {
    gstElem_ = MakeElement("avenc_aac", name_);
    if (gstElem_ == nullptr) {
      MEDIA_LOGE("Create audio encoder gst element failed! sourceId: %{public}d", desc_.handle);
      return MSERR_INVALID_OPERATION;
    }
    MEDIA_LOGI("use avenc_aac");
    return MSERR_OK;
  }

  int32_t Configure(const RecorderParam& recParam) override
  {
    switch (recParam.type) {
      case AUDIO_ENCODE_FORMAT: {
        int32_t fmt = static_cast<const AudioEncodeFormatParam&>(recParam).encFmt;
        if (fmt != AUDIO_DEFAULT && fmt != AAC_LC) {
          MEDIA_LOGE("Currently unsupported audio encode format: %{public}d", fmt);
          return MSERR_INVALID_VAL;
        }
        encodeFormat_ = AAC_LC;
        MEDIA_LOGI("Set audio encode format: %{public}d", encodeFormat_);
        configuredParams_.insert(AUDIO_ENCODE_FORMAT);
        break;
      }
      case AUDIO_BITRATE: {
        int32_t bitRate = static_cast<const AudioBitRateParam&>(recParam).bitRate;
        if (bitRate < 1) {
          MEDIA_LOGE("Audio encode bitrate is invalid: %{public}d", bitRate);
          return MSERR_INVALID_VAL;
        }
        g_object_set(gstElem_, "bitrate", bitRate, nullptr);
        MEDIA_LOGI("Set audio bitrate: %{public}d", bitRate);
        configuredParams_.insert(AUDIO_BITRATE);
        bitRate_ = bitRate;
        bitRateSet_ = true;
        break;
      }
      case AUDIO_SAMPLERATE:
        sampleRate_ = static_cast<const AudioSampleRateParam&>(recParam).sampleRate;
        sampleRateSet_ = true;
        break;
      case AUDIO_CHANNELS:
        channels_ = static_cast<const AudioChannelsParam&>(recParam).channels;
        channelsSet_ = true;
        break;
      default:
        break;
    }
    return MSERR_OK;
  }

  int32_t CheckConfigReady() override
  {
    MEDIA_CHECK_AND_RETURN_RET(CheckAllParamsConfigured({AUDIO_ENCODE_FORMAT}), MSERR_INVALID_OPERATION);
    std::vector<CapabilityData> records = AVCodecAbilitySingleton::GetInstance().GetCapabilityDataArray();
    for (const auto& record : records) {
      if (record.codecName != "avenc_aac") {
        continue;
      }
      if (bitRateSet_ && !CheckRangeValid(record.bitrate, bitRate_)) {
        MEDIA_LOGE("Audio can not support bitrate: %{public}d. Valid:[%{public}d - %{public}d].", bitRate_,
                   record.bitrate.min, record.bitrate.max);
        return MSERR_UNSUPPORTED_AUDIO_PARAMS;
      }
      if (channelsSet_ && !CheckRangeValid(record.channels, channels_)) {
        MEDIA_LOGE("Audio can not support channels: %{public}d. Valid:[%{public}d - %{public}d].", channels_,
                   record.channels.min, record.channels.max);
        return MSERR_UNSUPPORTED_AUDIO_PARAMS;
      }
      if (sampleRateSet_) {
        bool listed = false;
        for (int32_t rate : record.sampleRate) {
          listed = listed || rate == sampleRate_;
        }
        if (!listed) {
          MEDIA_LOGE("Audio can not support sampleRate: %{public}d.", sampleRate_);
          return MSERR_UNSUPPORTED_AUDIO_PARAMS;
        }
      }
      return MSERR_OK;
    }
    return MSERR_OK;
  }

  void Dump() override
  {
    MEDIA_LOGI("Audio [sourceId = 0x%{public}x]: encode format = %{public}d", desc_.handle, encodeFormat_);
  }

 protected:
  RecorderMsgProcResult DoProcessMessage(GstMessage& msg, RecorderMessage& rmsg) override
  {
    return ProcessEncoderWarning(msg, rmsg, MSERR_AUDIO_ENCODE_FAILED);
  }

 private:
  int32_t encodeFormat_ = AAC_LC;
  int32_t sampleRate_ = 0;
  int32_t channels_ = 0;
  int32_t bitRate_ = 0;
  bool channelsSet_ = false;
  bool sampleRateSet_ = false;
  bool bitRateSet_ = false;
};

REGISTER_RECORDER_ELEMENT(AudioEncoder);

}  // namespace Media
}  // namespace MIVO
