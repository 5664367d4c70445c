// Audio formats and buffers: AudioParameters says what a stream carries,
// AudioBus holds planar float samples in [-1, 1].
#ifndef ENGINE_KIT_MEDIA_BASE_AUDIO_BUS_H
#define ENGINE_KIT_MEDIA_BASE_AUDIO_BUS_H

#include <cstdint>
#include <memory>
#include <vector>

namespace media {

class AudioParameters {
public:
    enum Format { AUDIO_FAKE, AUDIO_PCM_LINEAR, AUDIO_PCM_LOW_LATENCY };
    static constexpr int kMaxChannels = 32;
    static constexpr int kMaxSampleRate = 768000;
    static constexpr int kMaxFramesPerBuffer = 65536;

    AudioParameters() = default;
    AudioParameters(Format format, int channels, int sample_rate, int frames_per_buffer)
        : format_(format), channels_(channels), sample_rate_(sample_rate), frames_per_buffer_(frames_per_buffer) {}

    // Channels 1..32, rate 3000..768000, buffer 1..65536 frames.
    bool IsValid() const;
    Format format() const { return format_; }
    int channels() const { return channels_; }
    int sample_rate() const { return sample_rate_; }
    int frames_per_buffer() const { return frames_per_buffer_; }
    // Duration of one buffer in microseconds (0 when invalid).
    int64_t GetBufferDuration() const;

    // Processing the platform applies (echo canceller 0x01, noise
    // suppression 0x10, automatic gain control 0x20).
    int effects() const { return effects_; }
    void set_effects(int effects) { effects_ = effects; }

    // The frame that asked for the stream; the stream factory fills them
    // (-1: none, the stream then finds no media session).
    int32_t render_process_id() const { return render_process_id_; }
    int32_t render_frame_id() const { return render_frame_id_; }
    void set_render_ids(int32_t process_id, int32_t frame_id)
    {
        render_process_id_ = process_id;
        render_frame_id_ = frame_id;
    }

private:
    Format format_ = AUDIO_FAKE;
    int channels_ = 0;
    int sample_rate_ = 0;
    int frames_per_buffer_ = 0;
    int effects_ = 0;
    int32_t render_process_id_ = -1;
    int32_t render_frame_id_ = -1;
};

class AudioBus {
public:
    // Null (logged) for a channel count or frame count out of range.
    static std::unique_ptr<AudioBus> Create(int channels, int frames);
    static std::unique_ptr<AudioBus> Create(const AudioParameters& params);

    int channels() const { return static_cast<int>(data_.size()); }
    int frames() const { return frames_; }
    float* channel(int index) { return data_[index].data(); }
    const float* channel(int index) const { return data_[index].data(); }
    void Zero();
    bool AreFramesZero() const;
    // Interleaved signed 16-bit samples in and out; out clips to range.
    // frames beyond the bus are refused (false).
    bool FromInterleaved(const int16_t* source, int frames);
    bool ToInterleaved(int frames, int16_t* dest) const;

private:
    AudioBus(int channels, int frames) : data_(channels, std::vector<float>(frames)), frames_(frames) {}
    std::vector<std::vector<float>> data_;
    int frames_;
};

// An output stream the audio manager makes. Sources are pulled on the
// stream's own thread.
class AudioOutputStream {
public:
    class AudioSourceCallback {
    public:
        virtual ~AudioSourceCallback() = default;
        // Fills dest; returns the frames filled (the rest is silence).
        virtual int OnMoreData(int64_t delay_us, AudioBus* dest) = 0;
        virtual void OnError() = 0;
    };
    virtual ~AudioOutputStream() = default;
    virtual bool Open() = 0;
    virtual void Start(AudioSourceCallback* callback) = 0;
    virtual void Stop() = 0;
    virtual void SetVolume(double volume) = 0;  // 0..1
    virtual void GetVolume(double* volume) = 0;
    virtual void Close() = 0;
};

class AudioInputStream {
public:
    class AudioInputCallback {
    public:
        virtual ~AudioInputCallback() = default;
        virtual void OnData(const AudioBus* source, int64_t capture_time_us, double volume) = 0;
        virtual void OnError() = 0;
    };
    enum class OpenOutcome { kSuccess, kFailed, kFailedSystemPermissions };
    virtual ~AudioInputStream() = default;
    virtual OpenOutcome Open() = 0;
    virtual void Start(AudioInputCallback* callback) = 0;
    virtual void Stop() = 0;
    virtual void Close() = 0;
};

}  // namespace media

#endif
