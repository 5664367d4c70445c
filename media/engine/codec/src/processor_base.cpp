#include "processor_base.h"

#include <gst/audio/audio.h>

#include "media_errors.h"
#include "media_log.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("ProcessorBase");
constexpr int32_t MAX_CHANNELS = 6;
constexpr int32_t MAX_WIDTH = 8000;
constexpr int32_t MAX_HEIGHT = 5000;
constexpr uint32_t BUFFER_ALIGNMENT = 16;
}  // namespace

namespace MIVO {
namespace Media {

int32_t ProcessorBase::Init(InnerCodecMimeType codecName, bool isSoftWare)
{
  codecName_ = codecName;
  useSoftWare_ = isSoftWare;
  return MSERR_OK;
}

int32_t ProcessorBase::DoProcess(const Format& format)
{
  MEDIA_CHECK_AND_RETURN_RET(ProcessMandatory(format) == MSERR_OK, MSERR_INVALID_VAL);
  MEDIA_CHECK_AND_RETURN_RET(ProcessOptional(format) == MSERR_OK, MSERR_INVALID_VAL);
  return MSERR_OK;
}

int32_t ProcessorAudioBase::ProcessMandatory(const Format& format)
{
  MEDIA_CHECK_AND_RETURN_RET(format.GetIntValue("channel_count", channels_), MSERR_INVALID_VAL);
  MEDIA_CHECK_AND_RETURN_RET(format.GetIntValue("sample_rate", sampleRate_), MSERR_INVALID_VAL);
  MEDIA_CHECK_AND_RETURN_RET(format.GetIntValue("audio_sample_format", audioSampleFormat_), MSERR_INVALID_VAL);
  MEDIA_LOGD("channels:%{public}d, sampleRate:%{public}d, pcm:%{public}d", channels_, sampleRate_,
             audioSampleFormat_);
  gstRawFormat_ = RawAudioFormatToGst(static_cast<AudioStandard::AudioSampleFormat>(audioSampleFormat_));
  return MSERR_OK;
}

int32_t ProcessorAudioBase::ProcessOptional(const Format& format)
{
  (void)format;
  return MSERR_OK;
}

bool ProcessorAudioBase::InRange() const
{
  MEDIA_CHECK_AND_RETURN_RET(channels_ >= 1 && channels_ <= MAX_CHANNELS, false);
  MEDIA_CHECK_AND_RETURN_RET(sampleRate_ >= 1, false);
  return true;
}

bool ProcessorAudioBase::ChannelMask(guint64& mask) const
{
  static const GstAudioChannelPosition POSITIONS[MAX_CHANNELS][MAX_CHANNELS] = {
      {GST_AUDIO_CHANNEL_POSITION_MONO},
      {GST_AUDIO_CHANNEL_POSITION_FRONT_LEFT, GST_AUDIO_CHANNEL_POSITION_FRONT_RIGHT},
      {GST_AUDIO_CHANNEL_POSITION_FRONT_CENTER, GST_AUDIO_CHANNEL_POSITION_FRONT_LEFT,
       GST_AUDIO_CHANNEL_POSITION_FRONT_RIGHT},
      {GST_AUDIO_CHANNEL_POSITION_FRONT_CENTER, GST_AUDIO_CHANNEL_POSITION_FRONT_LEFT,
       GST_AUDIO_CHANNEL_POSITION_FRONT_RIGHT, GST_AUDIO_CHANNEL_POSITION_REAR_CENTER},
      {GST_AUDIO_CHANNEL_POSITION_FRONT_CENTER, GST_AUDIO_CHANNEL_POSITION_FRONT_LEFT,
       GST_AUDIO_CHANNEL_POSITION_FRONT_RIGHT, GST_AUDIO_CHANNEL_POSITION_REAR_LEFT,
       GST_AUDIO_CHANNEL_POSITION_REAR_RIGHT},
      {GST_AUDIO_CHANNEL_POSITION_FRONT_CENTER, GST_AUDIO_CHANNEL_POSITION_FRONT_LEFT,
       GST_AUDIO_CHANNEL_POSITION_FRONT_RIGHT, GST_AUDIO_CHANNEL_POSITION_REAR_LEFT,
       GST_AUDIO_CHANNEL_POSITION_REAR_RIGHT, GST_AUDIO_CHANNEL_POSITION_LFE1},
  };
  if (channels_ < 1 || channels_ > MAX_CHANNELS ||
      !gst_audio_channel_positions_to_mask(POSITIONS[channels_ - 1], channels_, FALSE, &mask)) {
    MEDIA_LOGE("Invalid channel positions");
    return false;
  }
  return true;
}

int32_t AacSampleRateIndex(int32_t sampleRate)
{
  static const int32_t RATES[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                  22050, 16000, 12000, 11025, 8000,  7350};
  constexpr int32_t BELOW_ALL = 13;
  for (int32_t index = 0; index < static_cast<int32_t>(sizeof(RATES) / sizeof(RATES[0])); index++) {
    if (RATES[index] <= sampleRate) {
      return index;
    }
  }
  return BELOW_ALL;
}

int32_t ProcessorVideoBase::ProcessMandatory(const Format& format)
{
  MEDIA_CHECK_AND_RETURN_RET(format.GetIntValue("width", width_), MSERR_INVALID_VAL);
  MEDIA_CHECK_AND_RETURN_RET(format.GetIntValue("height", height_), MSERR_INVALID_VAL);
  MEDIA_CHECK_AND_RETURN_RET(format.GetIntValue("pixel_format", pixelFormat_), MSERR_INVALID_VAL);
  MEDIA_CHECK_AND_RETURN_RET(format.GetIntValue("frame_rate", frameRate_), MSERR_INVALID_VAL);
  MEDIA_LOGD("width:%{public}d, height:%{public}d, pixel:%{public}d, frameRate:%{public}d", width_, height_,
             pixelFormat_, frameRate_);
  gstPixelFormat_ = PixelFormatToGst(static_cast<VideoPixelFormat>(pixelFormat_));
  return MSERR_OK;
}

bool ProcessorVideoBase::InRange() const
{
  MEDIA_CHECK_AND_RETURN_RET(width_ > 0 && width_ < MAX_WIDTH, false);
  MEDIA_CHECK_AND_RETURN_RET(height_ > 0 && height_ < MAX_HEIGHT, false);
  return true;
}

uint32_t ProcessorVideoBase::FrameSize() const
{
  return PixelBufferSize(static_cast<VideoPixelFormat>(pixelFormat_), static_cast<uint32_t>(width_),
                         static_cast<uint32_t>(height_), BUFFER_ALIGNMENT);
}

}  // namespace Media
}  // namespace MIVO
