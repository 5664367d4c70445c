// A page's microphone stream: each Start builds a fresh capturer source.
// Volume and gain control are stored answers; neither reaches the platform.
#ifndef MIVO_PEXA_PORT_MEDIA_AUDIO_MIVO_AUDIO_INPUT_STREAM_H
#define MIVO_PEXA_PORT_MEDIA_AUDIO_MIVO_AUDIO_INPUT_STREAM_H

#include <functional>
#include <memory>
#include <string>

#include "base/task.h"
#include "port/media/audio/mivo/mivo_audio_capturer_source.h"

namespace media {

class MIVOAudioInputStream : public AudioInputStream {
public:
    // Takes the stream back at Close (the audio manager's release); an
    // empty one deletes the stream.
    using ReleaseStream = std::function<void(MIVOAudioInputStream*)>;

    MIVOAudioInputStream(const AudioParameters& params, std::shared_ptr<base::TaskRunner> manager_runner,
                         ReleaseStream release = nullptr);
    ~MIVOAudioInputStream() override;

    OpenOutcome Open() override;
    void Start(AudioInputCallback* callback) override;
    void Stop() override;
    void Close() override;
    double GetMaxVolume() { return 1.0; }
    void SetVolume(double volume) { volume_ = volume; }
    double GetVolume() { return volume_; }
    bool SetAutomaticGainControl(bool enabled)
    {
        agc_ = enabled;
        return true;
    }
    bool GetAutomaticGainControl() { return agc_; }
    bool IsMuted() { return volume_ == 0; }
    void SetOutputDeviceForAec(const std::string&) {}

private:
    class CaptureCallbackWrapper;

    AudioParameters params_;
    std::shared_ptr<base::TaskRunner> manager_runner_;
    ReleaseStream release_;
    std::shared_ptr<MIVOAudioCapturerSource> source_;
    std::unique_ptr<CaptureCallbackWrapper> wrapper_;
    double volume_ = 1.0;
    bool agc_ = false;
};

}  // namespace media

#endif
