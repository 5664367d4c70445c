// Screen capture: frames of the default display pushed to a callback, one
// acquired at a time. Frames come from the X server's root window when a
// display can be opened, else they are synthetic (README.md).
#ifndef MIVO_PEXA_SCREEN_CAPTURE_ADAPTER_H
#define MIVO_PEXA_SCREEN_CAPTURE_ADAPTER_H

#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "media_player_adapter.h"

namespace MIVO {
namespace Pexa {

enum class CaptureModeAdapter : int32_t { CAPTURE_HOME_SCREEN = 0, CAPTURE_SPECIFIED_SCREEN = 1,
                                          CAPTURE_SPECIFIED_WINDOW = 2 };
enum class DataTypeAdapter : int32_t { ORIGINAL_STREAM_DATA_TYPE = 0, ENCODED_STREAM_DATA_TYPE = 1,
                                       CAPTURE_FILE_DATA_TYPE = 2 };
enum class AudioCaptureSourceTypeAdapter : int32_t { SOURCE_DEFAULT = 0, MIC = 1, ALL_PLAYBACK = 2,
                                                     APP_PLAYBACK = 3 };
enum class VideoSourceTypeAdapter : int32_t { VIDEO_SOURCE_SURFACE_YUV = 0, VIDEO_SOURCE_SURFACE_ES = 1,
                                              VIDEO_SOURCE_SURFACE_RGBA = 2 };

struct AudioCaptureInfoAdapter {
    int32_t audioSampleRate = 0;
    int32_t audioChannels = 0;
    int32_t audioSource = 0;
};

struct AudioEncInfoAdapter {
    int32_t audioBitrate = 0;
    int32_t audioCodecformat = 0;
};

struct AudioInfoAdapter {
    AudioCaptureInfoAdapter micCapInfo;
    AudioCaptureInfoAdapter innerCapInfo;
    AudioEncInfoAdapter audioEncInfo;
};

struct VideoCaptureInfoAdapter {
    uint64_t displayId = 0;
    std::list<int32_t> taskIDs;
    int32_t videoFrameWidth = 0;
    int32_t videoFrameHeight = 0;
    int32_t videoSource = 0;
};

struct VideoEncInfoAdapter {
    int32_t videoCodec = 0;
    int32_t videoBitrate = 0;
    int32_t videoFrameRate = 0;  // 0: 30 frames per second
};

struct VideoInfoAdapter {
    VideoCaptureInfoAdapter videoCapInfo;
    VideoEncInfoAdapter videoEncInfo;
};

struct RecorderInfoAdapter {
    std::string url;
    int32_t fileFormat = 0;
};

struct ScreenCaptureConfigAdapter {
    int32_t captureMode = 0;
    int32_t dataType = 0;
    AudioInfoAdapter audioInfo;
    VideoInfoAdapter videoInfo;
    RecorderInfoAdapter recorderInfo;
};

// Called on the capture thread.
class ScreenCaptureCallbackAdapter {
public:
    virtual ~ScreenCaptureCallbackAdapter() = default;
    virtual void OnError(int32_t errorCode) = 0;
    virtual void OnAudioBufferAvailable(bool isReady, AudioCaptureSourceTypeAdapter type) = 0;
    // A new frame can be acquired.
    virtual void OnVideoBufferAvailable(bool isReady) = 0;
};

// Owned by the caller. Int32 results are 0 on success.
class ScreenCaptureAdapter {
public:
    virtual ~ScreenCaptureAdapter() = default;
    // Original RGBA frames of the home screen, width and height 1 to 8192.
    virtual int32_t Init(const ScreenCaptureConfigAdapter& config) = 0;
    virtual int32_t SetMicrophoneEnable(bool enable) = 0;
    virtual int32_t SetCaptureCallback(std::shared_ptr<ScreenCaptureCallbackAdapter> callback) = 0;
    // After Init and SetCaptureCallback.
    virtual int32_t StartCapture() = 0;
    // No callback runs once it returns (unless called from one).
    virtual int32_t StopCapture() = 0;
    // The newest frame (PIXEL_FMT_RGBA_8888, rows stride bytes apart), valid
    // until ReleaseVideoBuffer; null when none is new or one is acquired.
    virtual std::unique_ptr<SurfaceBufferAdapter> AcquireVideoBuffer() = 0;
    // -1 when none is acquired.
    virtual int32_t ReleaseVideoBuffer() = 0;
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_SCREEN_CAPTURE_ADAPTER_H
