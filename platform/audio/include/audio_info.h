// Records and values of the audio framework that renderers, capturers and
// their users exchange. Numbers are the platform's; only those named here
// exist in the stand-in.
#ifndef MIVO_PLATFORM_AUDIO_INFO_H
#define MIVO_PLATFORM_AUDIO_INFO_H

#include <cstdint>
#include <ctime>
#include <set>
#include <string>

namespace MIVO {
namespace AudioStandard {

constexpr int32_t SUCCESS = 0;
constexpr int32_t ERROR = -1;
constexpr int32_t ERR_INVALID_PARAM = -2;
constexpr int32_t ERR_ILLEGAL_STATE = -3;

enum AudioStreamType : int32_t {
    STREAM_DEFAULT = -1,
    STREAM_VOICE_CALL = 0,
    STREAM_MUSIC = 1,
    STREAM_RING = 2,
    STREAM_MEDIA = 3,
};
using AudioVolumeType = AudioStreamType;

enum AudioSamplingRate : int32_t {
    SAMPLE_RATE_8000 = 8000,
    SAMPLE_RATE_11025 = 11025,
    SAMPLE_RATE_12000 = 12000,
    SAMPLE_RATE_16000 = 16000,
    SAMPLE_RATE_22050 = 22050,
    SAMPLE_RATE_24000 = 24000,
    SAMPLE_RATE_32000 = 32000,
    SAMPLE_RATE_44100 = 44100,
    SAMPLE_RATE_48000 = 48000,
    SAMPLE_RATE_64000 = 64000,
    SAMPLE_RATE_96000 = 96000,
};

enum AudioEncodingType : int32_t { ENCODING_INVALID = -1, ENCODING_PCM = 0 };

// Only signed 16-bit little-endian samples are produced or consumed.
enum AudioSampleFormat : uint8_t { SAMPLE_U8 = 0, SAMPLE_S16LE = 1, SAMPLE_S24LE = 2, SAMPLE_S32LE = 3 };

enum AudioChannel : uint8_t { MONO = 1, STEREO = 2 };

enum AudioChannelLayout : uint64_t { CH_LAYOUT_UNKNOWN = 0 };

enum ContentType : int32_t { CONTENT_TYPE_UNKNOWN = 0, CONTENT_TYPE_MUSIC = 2 };

enum StreamUsage : int32_t { STREAM_USAGE_UNKNOWN = 0, STREAM_USAGE_MEDIA = 1 };

enum SourceType : int32_t {
    SOURCE_TYPE_INVALID = -1,
    SOURCE_TYPE_MIC = 0,
    SOURCE_TYPE_VOICE_RECOGNITION = 1,
    SOURCE_TYPE_PLAYBACK_CAPTURE = 2,
    SOURCE_TYPE_VOICE_CALL = 4,
};

// Who asked for a state change: the client itself, or the audio system.
enum StateChangeCmdType : int32_t { CMD_FROM_CLIENT = 0, CMD_FROM_SYSTEM = 1 };

enum RendererState : int32_t {
    RENDERER_INVALID = -1,
    RENDERER_NEW = 0,
    RENDERER_PREPARED = 1,
    RENDERER_RUNNING = 2,
    RENDERER_STOPPED = 3,
    RENDERER_RELEASED = 4,
    RENDERER_PAUSED = 5,
};

enum CapturerState : int32_t {
    CAPTURER_INVALID = -1,
    CAPTURER_NEW = 0,
    CAPTURER_PREPARED = 1,
    CAPTURER_RUNNING = 2,
    CAPTURER_STOPPED = 3,
    CAPTURER_RELEASED = 4,
};

enum AudioEffectMode : int32_t { EFFECT_NONE = 0, EFFECT_DEFAULT = 1 };

enum InterruptMode : int32_t { SHARE_MODE = 0, INDEPENDENT_MODE = 1 };

struct InterruptEvent {
    uint32_t eventType = 0;
    uint32_t forceType = 0;
    uint32_t hintType = 0;
};

struct Timestamp {
    enum Timestampbase : int32_t { MONOTONIC = 0, BOOTTIME = 1 };
    uint32_t framePosition = 0;
    struct timespec time = {0, 0};
};

// Identity of the application a stream is opened for.
struct AppInfo {
    int32_t appUid = 0;
    uint32_t appTokenId = 0;
    int32_t appPid = 0;
    uint64_t appFullTokenId = 0;
};

struct AudioStreamInfo {
    AudioSamplingRate samplingRate = SAMPLE_RATE_8000;
    AudioEncodingType encoding = ENCODING_PCM;
    AudioSampleFormat format = SAMPLE_S16LE;
    AudioChannel channels = MONO;
    AudioChannelLayout channelLayout = CH_LAYOUT_UNKNOWN;
};

struct AudioRendererInfo {
    ContentType contentType = CONTENT_TYPE_UNKNOWN;
    StreamUsage streamUsage = STREAM_USAGE_UNKNOWN;
    int32_t rendererFlags = 0;
};

struct AudioRendererOptions {
    AudioStreamInfo streamInfo;
    AudioRendererInfo rendererInfo;
};

struct AudioRendererParams {
    AudioSampleFormat sampleFormat = SAMPLE_S16LE;
    AudioSamplingRate sampleRate = SAMPLE_RATE_8000;
    AudioChannel channelCount = MONO;
    AudioEncodingType encodingType = ENCODING_PCM;
    AudioChannelLayout channelLayout = CH_LAYOUT_UNKNOWN;
};

struct AudioCapturerParams {
    AudioSampleFormat audioSampleFormat = SAMPLE_S16LE;
    AudioSamplingRate samplingRate = SAMPLE_RATE_8000;
    AudioChannel audioChannel = MONO;
    AudioEncodingType audioEncoding = ENCODING_PCM;
};

struct AudioCapturerInfo {
    SourceType sourceType = SOURCE_TYPE_INVALID;
    int32_t capturerFlags = 0;
};

struct AudioCapturerOptions {
    AudioStreamInfo streamInfo;
    AudioCapturerInfo capturerInfo;
};

// Formats a device supports: sets kept in ascending order.
struct DeviceStreamInfo {
    int32_t encoding = ENCODING_PCM;
    int32_t format = SAMPLE_S16LE;
    std::set<int32_t> samplingRate;
    std::set<int32_t> channels;
};

// One output or input device.
struct DeviceInfo {
    int32_t deviceType = 0;
    int32_t deviceRole = 0;
    int32_t deviceId = 0;
    int32_t channelMasks = 0;
    int32_t channelIndexMasks = 0;
    std::string deviceName;
    std::string macAddress;
    DeviceStreamInfo audioStreamInfo;
    std::string networkId;
    std::string displayName;
    int32_t interruptGroupId = 0;
    int32_t volumeGroupId = 0;
    bool isLowLatencyDevice = false;
};

}  // namespace AudioStandard
}  // namespace MIVO

#endif  // MIVO_PLATFORM_AUDIO_INFO_H
