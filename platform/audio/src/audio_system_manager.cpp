/*
 * Keeps one microphone mute flag for the whole process behind a setter that answers with a
 * configurable result code and counts its calls. The code is read from the environment once, when
 * GetInstance first builds the object, and can be replaced later. A non-zero code leaves the flag
 * as it was.
 */
#include "audio_system_manager.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace MIVO {
namespace AudioStandard {

AudioSystemManager::AudioSystemManager()
{
    const char* scripted = std::getenv("MIVO_AUDIO_MUTE_RESULT");
    if (scripted != nullptr && *scripted != '\0') {
        char* end = nullptr;
        errno = 0;
        long value = std::strtol(scripted, &end, 10);
        // Trailing text or an out-of-range number discards the whole setting: "-5" takes effect,
        // "-5x" does not.
        if (errno == 0 && *end == '\0' && value >= INT32_MIN && value <= INT32_MAX) {
            muteResult_ = static_cast<int32_t>(value);
        }
    }
}

AudioSystemManager* AudioSystemManager::GetInstance()
{
    static AudioSystemManager instance;
    return &instance;
}

int32_t AudioSystemManager::SetMicrophoneMute(bool isMute)
{
    muteCalls_.fetch_add(1);
    int32_t result = muteResult_.load();
    if (result == 0) {
        muted_ = isMute;
    }
    return result;
}

bool AudioSystemManager::IsMicrophoneMute() const
{
    return muted_.load();
}

void AudioSystemManager::SetMuteResultForTest(int32_t result)
{
    muteResult_ = result;
}

uint64_t AudioSystemManager::GetMuteCallCountForTest() const
{
    return muteCalls_.load();
}

}  // namespace AudioStandard
}  // namespace MIVO
