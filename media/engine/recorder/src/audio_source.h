// "AudioSource": wraps the audio capture element.
#ifndef MIVO_MEDIA_RECORDER_AUDIO_SOURCE_H
#define MIVO_MEDIA_RECORDER_AUDIO_SOURCE_H

#include "recorder_element.h"

namespace MIVO {
namespace Media {

class AudioSource : public RecorderElement {
 public:
  using RecorderElement::RecorderElement;
  ~AudioSource() override = default;
  int32_t Init() override;
  int32_t Configure(const RecorderParam& recParam) override;
  int32_t CheckConfigReady() override;
  int32_t Prepare() override;
  int32_t Stop() override;
  void Dump() override;

 private:
  int32_t ConfigAudioSampleRate(const RecorderParam& recParam);
  int32_t ConfigAudioChannels(const RecorderParam& recParam);
  int32_t ConfigAudioBitRate(const RecorderParam& recParam);
  int32_t ConfigAppInfo(const RecorderParam& recParam);
  int32_t sampleRate_ = 0;
  int32_t channels_ = 0;
  int32_t bitRate_ = 0;
};

}  // namespace Media
}  // namespace MIVO

#endif
