// Microphone audio from the platform capturer: each platform buffer is read
// on the capturer's thread under the source's lock and handed on as a bus.
#ifndef MIVO_PEXA_PORT_MEDIA_AUDIO_MIVO_AUDIO_CAPTURER_SOURCE_H
#define MIVO_PEXA_PORT_MEDIA_AUDIO_MIVO_AUDIO_CAPTURER_SOURCE_H

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "audio_capturer_adapter.h"
#include "base/task.h"
#include "media/base/audio_capturer_source.h"

namespace media {

class MIVOAudioCapturerSource : public AudioCapturerSource, public std::enable_shared_from_this<MIVOAudioCapturerSource> {
public:
    using CapturerMaker = std::function<std::unique_ptr<MIVO::Pexa::AudioCapturerAdapter>()>;

    explicit MIVOAudioCapturerSource(std::shared_ptr<base::TaskRunner> task_runner);
    ~MIVOAudioCapturerSource() override;

    void Initialize(const AudioParameters& params, CaptureCallback* callback) override;
    void Start() override;
    void Stop() override;
    void SetVolume(double) override {}
    void SetAutomaticGainControl(bool) override {}
    void SetOutputDeviceForAec(const std::string&) override {}

    // Platform thread, once per buffer.
    void OnReadData();

    // Where capturers come from; empty: the adapter helper. For tests.
    static void SetCapturerMakerForTesting(CapturerMaker maker);

private:
    void ReportError(const std::string& message);

    std::unique_ptr<MIVO::Pexa::AudioCapturerAdapter> capturer_;
    uint32_t frame_count_ = 0;
    std::shared_ptr<base::TaskRunner> task_runner_;
    std::shared_ptr<base::TaskRunner> report_runner_;
    AudioParameters params_;
    std::mutex lock_;
    CaptureCallback* callback_ = nullptr;
    std::shared_ptr<MIVO::Pexa::AudioCapturerReadCallbackAdapter> read_callback_;
};

}  // namespace media

#endif
