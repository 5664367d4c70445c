#include "port/media/audio/mivo/mivo_audio_input_stream.h"

#include "base/logging.h"

namespace media {

class MIVOAudioInputStream::CaptureCallbackWrapper : public AudioCapturerSource::CaptureCallback {
public:
    explicit CaptureCallbackWrapper(AudioInputCallback* callback) : callback_(callback) {}
    void OnCaptureStarted() override {}
    void Capture(const AudioBus* bus, int64_t capture_time_us, double volume, bool) override
    {
        if (callback_) callback_->OnData(bus, capture_time_us, volume);
    }
    void OnCaptureError(AudioCapturerSource::ErrorCode, const std::string&) override
    {
        if (callback_) callback_->OnError();
    }
    void OnCaptureMuted(bool) override {}

private:
    AudioInputCallback* callback_;
};

MIVOAudioInputStream::MIVOAudioInputStream(const AudioParameters& params, std::shared_ptr<base::TaskRunner> manager_runner,
                                           ReleaseStream release)
    : params_(params), manager_runner_(std::move(manager_runner)), release_(std::move(release))
{
}

MIVOAudioInputStream::~MIVOAudioInputStream() = default;

AudioInputStream::OpenOutcome MIVOAudioInputStream::Open()
{
    LOG(INFO) << "MIVOAudioInputStream::Open";
    return OpenOutcome::kSuccess;
}

void MIVOAudioInputStream::Start(AudioInputCallback* callback)
{
    LOG(INFO) << "MIVOAudioInputStream::Start";
    if (source_) source_->Stop();
    source_ = std::make_shared<MIVOAudioCapturerSource>(manager_runner_);
    // The new wrapper is in place before the old one goes: the old source
    // no longer delivers (stopped above).
    std::unique_ptr<CaptureCallbackWrapper> wrapper = std::make_unique<CaptureCallbackWrapper>(callback);
    source_->Initialize(params_, wrapper.get());
    wrapper_.swap(wrapper);
    source_->Start();
}

void MIVOAudioInputStream::Stop()
{
    LOG(INFO) << "MIVOAudioInputStream::Stop";
    if (!source_) return;
    source_->Stop();
    source_.reset();
}

void MIVOAudioInputStream::Close()
{
    LOG(INFO) << "MIVOAudioInputStream::Close";
    Stop();
    if (release_) {
        release_(this);
    } else {
        delete this;
    }
}

}  // namespace media
