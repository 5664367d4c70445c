// Stream manager of the audio client.
#ifndef MIVO_PLATFORM_AUDIO_STREAM_MANAGER_H
#define MIVO_PLATFORM_AUDIO_STREAM_MANAGER_H

#include "audio_info.h"

namespace MIVO {
namespace AudioStandard {

class AudioStreamManager {
public:
    static AudioStreamManager* GetInstance();
    // true while a renderer of this process is running (the stand-in knows
    // no other process and one kind of stream).
    bool IsStreamActive(AudioVolumeType volumeType) const;

private:
    AudioStreamManager() = default;
};

}  // namespace AudioStandard
}  // namespace MIVO

#endif  // MIVO_PLATFORM_AUDIO_STREAM_MANAGER_H
