#include "port/media/audio/mivo/mivo_audio_capturer_source.h"

#include "base/logging.h"
#include "mivo_adapter_helper.h"

namespace media {
namespace {

std::mutex g_maker_lock;
MIVOAudioCapturerSource::CapturerMaker g_capturer_maker;

std::unique_ptr<MIVO::Pexa::AudioCapturerAdapter> MakeCapturer()
{
    {
        std::lock_guard<std::mutex> hold(g_maker_lock);
        if (g_capturer_maker) return g_capturer_maker();
    }
    return MIVO::Pexa::MivoAdapterHelper::GetInstance()->CreateAudioCapturerAdapter();
}

class ReadCallback : public MIVO::Pexa::AudioCapturerReadCallbackAdapter {
public:
    explicit ReadCallback(std::weak_ptr<MIVOAudioCapturerSource> source) : source_(std::move(source)) {}
    void OnReadData(size_t) override
    {
        std::shared_ptr<MIVOAudioCapturerSource> source = source_.lock();
        if (source) source->OnReadData();
    }

private:
    std::weak_ptr<MIVOAudioCapturerSource> source_;
};

}  // namespace

void MIVOAudioCapturerSource::SetCapturerMakerForTesting(CapturerMaker maker)
{
    std::lock_guard<std::mutex> hold(g_maker_lock);
    g_capturer_maker = std::move(maker);
}

MIVOAudioCapturerSource::MIVOAudioCapturerSource(std::shared_ptr<base::TaskRunner> task_runner)
    : task_runner_(std::move(task_runner))
{
}

MIVOAudioCapturerSource::~MIVOAudioCapturerSource()
{
    LOG(INFO) << "MIVOAudioCapturerSource::~MIVOAudioCapturerSource";
    read_callback_.reset();
    capturer_.reset();
}

void MIVOAudioCapturerSource::Initialize(const AudioParameters& params, CaptureCallback* callback)
{
    LOG(INFO) << "MIVOAudioCapturerSource::Initialize";
    report_runner_ = base::GetCurrentTaskRunner();
    params_ = params;
    {
        std::lock_guard<std::mutex> hold(lock_);
        callback_ = callback;
    }
    if (params.format() != AudioParameters::AUDIO_PCM_LOW_LATENCY) {
        ReportError("Only AUDIO_PCM_LOW_LATENCY format is supported");
        return;
    }
    capturer_ = MakeCapturer();
    if (!capturer_) return;
    MIVO::Pexa::AudioAdapterCapturerOptions options;
    options.samplingRate = params.sample_rate();
    options.encoding = MIVO::Pexa::ENCODING_PCM;
    options.format = MIVO::Pexa::SAMPLE_S16LE;
    options.channels = params.channels();
    options.sourceType = 7;
    options.capturerFlags = 0;
    capturer_->Create(options, std::string());
    capturer_->GetFrameCount(frame_count_);
}

void MIVOAudioCapturerSource::Start()
{
    LOG(INFO) << "MIVOAudioCapturerSource::Start";
    // A refused Initialize made no capturer; nothing reaches the platform.
    if (params_.format() != AudioParameters::AUDIO_PCM_LOW_LATENCY) return;
    if (!capturer_) {
        LOG(ERROR) << "MIVOAudioCapturerSource::Start start failed";
        ReportError("Start MIVO audio capturer failed");
        return;
    }
    read_callback_ = std::make_shared<ReadCallback>(weak_from_this());
    capturer_->SetCapturerReadCallback(read_callback_);
    if (!capturer_->Start()) {
        LOG(ERROR) << "MIVOAudioCapturerSource::Start start failed";
        ReportError("Start MIVO audio capturer failed");
        return;
    }
    std::weak_ptr<MIVOAudioCapturerSource> weak = weak_from_this();
    if (report_runner_) {
        report_runner_->PostTask([weak] {
            std::shared_ptr<MIVOAudioCapturerSource> self = weak.lock();
            if (!self) return;
            std::lock_guard<std::mutex> hold(self->lock_);
            if (self->callback_) self->callback_->OnCaptureStarted();
        });
    }
}

void MIVOAudioCapturerSource::OnReadData()
{
    std::lock_guard<std::mutex> hold(lock_);
    if (!capturer_) return;
    MIVO::Pexa::BufferDescAdapter desc;
    if (capturer_->GetBufferDesc(desc) != 0) return;
    // One platform read must fit 20 ms.
    if (static_cast<uint32_t>(params_.sample_rate() / 50) < frame_count_) {
        LOG(ERROR) << "audioBus cannot handle input audio data more than 20ms. frameCount: " << frame_count_;
        capturer_->Enqueue(desc);
        return;
    }
    int64_t capture_time_us = capturer_->GetAudioTime() / 1000;
    std::unique_ptr<AudioBus> bus = AudioBus::Create(params_.channels(), static_cast<int>(frame_count_));
    size_t needed = static_cast<size_t>(frame_count_) * static_cast<size_t>(params_.channels()) * sizeof(int16_t);
    if (bus && desc.buffer && desc.bufLength >= needed) {
        bus->FromInterleaved(reinterpret_cast<const int16_t*>(desc.buffer), static_cast<int>(frame_count_));
        if (callback_) callback_->Capture(bus.get(), capture_time_us, 1.0, false);
    }
    capturer_->Enqueue(desc);
}

void MIVOAudioCapturerSource::Stop()
{
    LOG(INFO) << "MIVOAudioCapturerSource::Stop";
    {
        std::lock_guard<std::mutex> hold(lock_);
        callback_ = nullptr;
    }
    if (!capturer_) return;
    if (!capturer_->Stop()) {
        LOG(ERROR) << "MIVOAudioCapturerSource::Stop stop failed";
        ReportError("Stop MIVO audio capturer failed");
    }
}

void MIVOAudioCapturerSource::ReportError(const std::string& message)
{
    std::weak_ptr<MIVOAudioCapturerSource> weak = weak_from_this();
    auto report = [weak, message] {
        std::shared_ptr<MIVOAudioCapturerSource> self = weak.lock();
        if (!self) return;
        std::lock_guard<std::mutex> hold(self->lock_);
        if (self->callback_) self->callback_->OnCaptureError(ErrorCode::kUnknown, message);
    };
    if (report_runner_) report_runner_->PostTask(report);
}

}  // namespace media
