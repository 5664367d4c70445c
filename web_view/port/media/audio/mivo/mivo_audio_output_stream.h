// Page audio into a platform audio renderer: a timer on the audio thread
// pulls PCM from the source, converts it to interleaved 16-bit and writes it.
// The renderer's interruptions suspend and resume the page's media session.
#ifndef MIVO_PEXA_PORT_MEDIA_AUDIO_MIVO_AUDIO_OUTPUT_STREAM_H
#define MIVO_PEXA_PORT_MEDIA_AUDIO_MIVO_AUDIO_OUTPUT_STREAM_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "audio_renderer_adapter.h"
#include "base/task.h"
#include "content/browser/media_session.h"
#include "media/base/audio_bus.h"

namespace media {

class MIVOAudioOutputStream;

class AudioRendererCallback : public MIVO::Pexa::AudioRendererCallbackAdapter {
public:
    // wall_seconds: the wall clock the resume interval is measured on.
    AudioRendererCallback(std::weak_ptr<content::MediaSession> session, std::shared_ptr<base::TaskRunner> ui_runner,
                          std::function<int64_t()> wall_seconds);
    ~AudioRendererCallback() override = default;
    void OnSuspend() override;
    void OnResume() override;
    void SetSuspendFlag(bool flag);
    bool GetSuspendFlag();

private:
    std::weak_ptr<content::MediaSession> session_;
    std::shared_ptr<base::TaskRunner> ui_runner_;
    std::function<int64_t()> wall_seconds_;
    std::atomic<int64_t> suspend_time_{0};
    std::atomic<bool> suspend_flag_{false};
};

class MIVOAudioOutputStream : public AudioOutputStream {
public:
    // Takes the stream back at Close (the audio manager's release); an
    // empty one deletes the stream.
    using ReleaseStream = std::function<void(MIVOAudioOutputStream*)>;
    using RendererMaker = std::function<std::unique_ptr<MIVO::Pexa::AudioRendererAdapter>()>;

    // Made on the audio thread; the media session is looked up on the UI
    // thread (ui_runner) before this returns.
    MIVOAudioOutputStream(const AudioParameters& params, bool communication, std::shared_ptr<base::TaskRunner> ui_runner,
                          ReleaseStream release = nullptr);
    ~MIVOAudioOutputStream() override;

    bool Open() override { return InitRender(); }
    bool InitRender();
    void Start(AudioSourceCallback* callback) override;
    void Stop() override;
    void SetVolume(double volume) override;
    void GetVolume(double* volume) override;
    void Close() override;
    void Flush() {}

    // UI thread, through the session's active set.
    void SetInterruptMode(bool exclusive);
    void Refresh();

    // Frames the timeline skips when the pump wakes at now_us instead of
    // next_us (half a buffer of slack).
    static int64_t LateFrames(int64_t now_us, int64_t next_us, int64_t half_us, int sample_rate);

    // Seams for tests: where renderers come from (empty: the adapter
    // helper) and the monotonic and wall clocks.
    static void SetRendererMakerForTesting(RendererMaker maker);
    void SetClocksForTesting(std::function<int64_t()> monotonic_us, std::function<int64_t()> wall_seconds);

    int64_t frames_written() const { return frames_written_; }
    bool interrupt_mode() const { return interrupt_mode_; }
    AudioRendererCallback* renderer_callback() { return renderer_callback_.get(); }

    struct Entry;

private:
    void PumpSamples();
    void ErrorPath();
    bool WriteBuffer(uint8_t* data, size_t bytes);
    void PostPrepare();
    void PostErase();

    AudioParameters params_;
    std::unique_ptr<AudioBus> bus_;
    AudioSourceCallback* source_ = nullptr;
    int64_t start_time_us_ = 0;
    int64_t frames_written_ = 0;
    base::OneShotTimer timer_;
    std::vector<uint8_t> buffers_[2];
    int buffer_index_ = 0;
    int bytes_per_frame_ = 0;
    size_t bytes_per_buffer_ = 0;
    std::unique_ptr<MIVO::Pexa::AudioRendererAdapter> renderer_;
    std::weak_ptr<content::MediaSession> session_;
    std::shared_ptr<AudioRendererCallback> renderer_callback_;
    std::atomic<bool> refreshing_{false};
    bool communication_;
    std::atomic<bool> interrupt_mode_{false};
    bool renderer_started_ = false;  // started by Start and not stopped since
    std::shared_ptr<base::TaskRunner> ui_runner_;
    std::shared_ptr<base::TaskRunner> audio_runner_;
    ReleaseStream release_;
    std::shared_ptr<Entry> entry_;
    std::function<int64_t()> monotonic_us_;
    std::function<int64_t()> wall_seconds_;
};

// The stream's place in its session's active set: the UI thread reaches the
// stream only through it, under its lock, and finds it null once the
// stream is gone.
struct MIVOAudioOutputStream::Entry : content::MediaSessionStream {
    std::mutex lock;
    MIVOAudioOutputStream* stream = nullptr;
    std::shared_ptr<base::TaskRunner> audio_runner;
};

}  // namespace media

#endif
