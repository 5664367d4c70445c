// The control, attribute, scene and volume groups that IAudioRender and
// IAudioCapture share; each stream interface declares them after its own
// operations.
#ifndef MIVO_PLATFORM_ZOQA_DAUDIO_V1_0_IAUDIO_STREAM_H
#define MIVO_PLATFORM_ZOQA_DAUDIO_V1_0_IAUDIO_STREAM_H

#include "v1_0/audio_types.h"

// Expands, inside a class body, to pure virtual functions, so both stream interfaces get identical
// signatures without a common base class. That is why a shared implementation has to be a template
// over the interface, as SimStream is. The functions take the access level in force where the
// macro stands, so it belongs under public. A function added here makes each implementing class
// abstract until it defines that function. Each line but the last needs its closing backslash, and
// a // comment inside would swallow the lines after it, because lines are joined before comments
// are removed.
#define DAUDIO_STREAM_GROUP_OPERATIONS                                                                   \
    virtual int32_t CheckSceneCapability(const AudioSceneDescriptor& scene, bool& supported) = 0;         \
    virtual int32_t SelectScene(const AudioSceneDescriptor& scene) = 0;                                  \
    virtual int32_t SetMute(bool mute) = 0;                                                              \
    virtual int32_t GetMute(bool& mute) = 0;                                                             \
    virtual int32_t SetVolume(float volume) = 0;                                                         \
    virtual int32_t GetVolume(float& volume) = 0;                                                        \
    virtual int32_t GetGainThreshold(float& min, float& max) = 0;                                        \
    virtual int32_t GetGain(float& gain) = 0;                                                            \
    virtual int32_t SetGain(float gain) = 0;                                                             \
    virtual int32_t GetFrameSize(uint64_t& size) = 0;                                                    \
    virtual int32_t GetFrameCount(uint64_t& count) = 0;                                                  \
    virtual int32_t SetSampleAttributes(const AudioSampleAttributes& attrs) = 0;                         \
    virtual int32_t GetSampleAttributes(AudioSampleAttributes& attrs) = 0;                               \
    virtual int32_t GetCurrentChannelId(uint32_t& channelId) = 0;                                        \
    virtual int32_t SetExtraParams(const std::string& keyValueList) = 0;                                 \
    virtual int32_t GetExtraParams(std::string& keyValueList) = 0;                                       \
    virtual int32_t ReqMmapBuffer(int32_t reqSize, AudioMmapBufferDescriptor& desc) = 0;                 \
    virtual int32_t GetMmapPosition(uint64_t& frames, AudioTimeStamp& time) = 0;                         \
    virtual int32_t Start() = 0;                                                                         \
    virtual int32_t Stop() = 0;                                                                          \
    virtual int32_t Pause() = 0;                                                                         \
    virtual int32_t Resume() = 0;                                                                        \
    virtual int32_t Flush() = 0;                                                                         \
    virtual int32_t TurnStandbyMode() = 0;                                                               \
    virtual int32_t AudioDevDump(int32_t range, int32_t fd) = 0;

#endif
