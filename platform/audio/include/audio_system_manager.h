// Audio system manager: the process-wide client of the audio service. This
// stand-in keeps the microphone state in the process; a refusal of the
// mute can be scripted for tests.
#ifndef MIVO_PLATFORM_AUDIO_SYSTEM_MANAGER_H
#define MIVO_PLATFORM_AUDIO_SYSTEM_MANAGER_H

#include <atomic>
#include <cstdint>

namespace MIVO {
namespace AudioStandard {

class AudioSystemManager {
public:
    static AudioSystemManager* GetInstance();

    // 0 and the new state, or the scripted refusal with the state kept.
    int32_t SetMicrophoneMute(bool isMute);
    bool IsMicrophoneMute() const;

    // Test hooks: the answer of the next SetMicrophoneMute calls (0 takes
    // the call; MIVO_AUDIO_MUTE_RESULT in the environment sets the first
    // value) and how many calls were made.
    void SetMuteResultForTest(int32_t result);
    uint64_t GetMuteCallCountForTest() const;

private:
    AudioSystemManager();
    std::atomic<bool> muted_{false};
    std::atomic<int32_t> muteResult_{0};
    std::atomic<uint64_t> muteCalls_{0};
};

}  // namespace AudioStandard
}  // namespace MIVO

#endif  // MIVO_PLATFORM_AUDIO_SYSTEM_MANAGER_H
