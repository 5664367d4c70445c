#include "audio_source.h"

#include "media_errors.h"
#include "media_log.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("AudioSource");
}

namespace MIVO {
namespace Media {

int32_t AudioSource::Init()
{
  gstElem_ = MakeElement("audiocapturesrc", name_);
  if (gstElem_ == nullptr) {
    MEDIA_LOGE("Create audiosource gst element failed! sourceId: %{public}d", desc_.handle);
    return MSERR_INVALID_OPERATION;
  }
  g_object_set(gstElem_, "source-type", desc_.type, nullptr);
  return MSERR_OK;
}

int32_t AudioSource::Configure(const RecorderParam& recParam)
{
  switch (recParam.type) {
    case AUDIO_SAMPLERATE:
      return ConfigAudioSampleRate(recParam);
    case AUDIO_CHANNELS:
      return ConfigAudioChannels(recParam);
    case AUDIO_BITRATE:
      return ConfigAudioBitRate(recParam);
    case APP_INFO:
      return ConfigAppInfo(recParam);
    default:
      return MSERR_OK;
  }
}

int32_t AudioSource::ConfigAudioSampleRate(const RecorderParam& recParam)
{
  const auto& param = static_cast<const AudioSampleRateParam&>(recParam);
  if (param.sampleRate < 1) {
    MEDIA_LOGE("The required audio sample rate %{public}d invalid.", param.sampleRate);
    return MSERR_INVALID_VAL;
  }
  MEDIA_LOGI("Set audio sample rate: %{public}d", param.sampleRate);
  g_object_set(gstElem_, "sample-rate", param.sampleRate, nullptr);
  configuredParams_.insert(AUDIO_SAMPLERATE);
  sampleRate_ = param.sampleRate;
  return MSERR_OK;
}

int32_t AudioSource::ConfigAudioChannels(const RecorderParam& recParam)
{
  const auto& param = static_cast<const AudioChannelsParam&>(recParam);
  if (param.channels < 1) {
    MEDIA_LOGE("The required audio channels %{public}d is invalid", param.channels);
    return MSERR_INVALID_VAL;
  }
  MEDIA_LOGI("Set audio channels: %{public}d", param.channels);
  g_object_set(gstElem_, "channels", param.channels, nullptr);
  configuredParams_.insert(AUDIO_CHANNELS);
  channels_ = param.channels;
  return MSERR_OK;
}

int32_t AudioSource::ConfigAudioBitRate(const RecorderParam& recParam)
{
  const auto& param = static_cast<const AudioBitRateParam&>(recParam);
  if (param.bitRate < 1) {
    MEDIA_LOGE("The required audio bitrate %{public}d is invalid", param.bitRate);
    return MSERR_INVALID_VAL;
  }
  MEDIA_LOGI("Set audio bitrate: %{public}d", param.bitRate);
  g_object_set(gstElem_, "bitrate", param.bitRate, nullptr);
  configuredParams_.insert(AUDIO_BITRATE);
  bitRate_ = param.bitRate;
  return MSERR_OK;
}

int32_t AudioSource::ConfigAppInfo(const RecorderParam& recParam)
{
  const auto& param = static_cast<const AppInfo&>(recParam);
  g_object_set(gstElem_, "token-id", param.appTokenId, nullptr);
  g_object_set(gstElem_, "full-token-id", param.appFullTokenId, nullptr);
  g_object_set(gstElem_, "app-uid", param.appUid, nullptr);
  g_object_set(gstElem_, "app-pid", param.appPid, nullptr);
  MEDIA_LOGI("Set app info done");
  configuredParams_.insert(APP_INFO);
  return MSERR_OK;
}

int32_t AudioSource::CheckConfigReady()
{
  if (!CheckAllParamsConfigured({AUDIO_SAMPLERATE, AUDIO_CHANNELS, APP_INFO})) {
    MEDIA_LOGE("audiosource required parameter not configured completely, failed !");
    return MSERR_INVALID_OPERATION;
  }
  gboolean supported = FALSE;
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(gstElem_), "supported-audio-params") != nullptr) {
    g_object_get(gstElem_, "supported-audio-params", &supported, nullptr);
  }
  if (!supported) {
    MEDIA_LOGE("unsupport audio params");
    return MSERR_UNSUPPORTED_AUDIO_PARAMS;
  }
  return MSERR_OK;
}

int32_t AudioSource::Prepare()
{
  MEDIA_LOGD("audio source prepare enter");
  g_object_set(gstElem_, "bypass-audio-service", FALSE, nullptr);
  return MSERR_OK;
}

int32_t AudioSource::Stop()
{
  MEDIA_LOGD("audio source stop enter");
  g_object_set(gstElem_, "bypass-audio-service", TRUE, nullptr);
  return MSERR_OK;
}

void AudioSource::Dump()
{
  MEDIA_LOGI("Audio [sourceId = 0x%{public}x]: sample rate = %{public}d, channels = %{public}d, bitRate = %{public}d",
             desc_.handle, sampleRate_, channels_, bitRate_);
}

REGISTER_RECORDER_ELEMENT(AudioSource);

}  // namespace Media
}  // namespace MIVO
