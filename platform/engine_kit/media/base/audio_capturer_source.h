// A source of captured audio that a platform implements: it is initialised
// with the stream's parameters and pushes buses to its capture callback.
#ifndef ENGINE_KIT_MEDIA_BASE_AUDIO_CAPTURER_SOURCE_H
#define ENGINE_KIT_MEDIA_BASE_AUDIO_CAPTURER_SOURCE_H

#include <cstdint>
#include <string>

#include "media/base/audio_bus.h"

namespace media {

class AudioCapturerSource {
public:
    enum class ErrorCode : int32_t { kUnknown = 0 };

    class CaptureCallback {
    public:
        virtual ~CaptureCallback() = default;
        virtual void OnCaptureStarted() = 0;
        // capture_time_us: monotonic time of the bus's first frame.
        virtual void Capture(const AudioBus* bus, int64_t capture_time_us, double volume, bool key_pressed) = 0;
        virtual void OnCaptureError(ErrorCode code, const std::string& message) = 0;
        virtual void OnCaptureMuted(bool muted) = 0;
    };

    virtual ~AudioCapturerSource() = default;
    virtual void Initialize(const AudioParameters& params, CaptureCallback* callback) = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual void SetVolume(double volume) = 0;
    virtual void SetAutomaticGainControl(bool enable) = 0;
    virtual void SetOutputDeviceForAec(const std::string& output_device_id) = 0;
};

}  // namespace media

#endif
