/*
 * Validates audio formats and converts samples between interleaved 16-bit integers and planar
 * floats. Both Create overloads end in the same range check, so a bus has at least one channel and
 * one frame; the conversions then only need to check the caller's frame count against the bus.
 */
#include "media/base/audio_bus.h"

#include <algorithm>
#include <cmath>

#include "base/logging.h"

namespace media {

bool AudioParameters::IsValid() const
{
    return channels_ >= 1 && channels_ <= kMaxChannels && sample_rate_ >= 3000 && sample_rate_ <= kMaxSampleRate &&
           frames_per_buffer_ >= 1 && frames_per_buffer_ <= kMaxFramesPerBuffer;
}

int64_t AudioParameters::GetBufferDuration() const
{
    if (!IsValid()) return 0;
    // Widened before multiplying, as 65536 frames times 1000000 exceeds 32 bits. The division
    // truncates: 1024 frames at 48000 Hz give 21333.
    return static_cast<int64_t>(frames_per_buffer_) * 1000000 / sample_rate_;
}

std::unique_ptr<AudioBus> AudioBus::Create(int channels, int frames)
{
    if (channels < 1 || channels > AudioParameters::kMaxChannels || frames < 1 ||
        frames > AudioParameters::kMaxFramesPerBuffer) {
        LOG(ERROR) << "audio bus of " << channels << " channels and " << frames << " frames refused";
        return nullptr;
    }
    return std::unique_ptr<AudioBus>(new AudioBus(channels, frames));
}

std::unique_ptr<AudioBus> AudioBus::Create(const AudioParameters& params)
{
    if (!params.IsValid()) {
        LOG(ERROR) << "audio bus for invalid parameters refused";
        return nullptr;
    }
    return Create(params.channels(), params.frames_per_buffer());
}

void AudioBus::Zero()
{
    for (auto& c : data_) std::fill(c.begin(), c.end(), 0.0f);
}

bool AudioBus::AreFramesZero() const
{
    for (const auto& c : data_) {
        for (float s : c) {
            if (s != 0.0f) return false;
        }
    }
    return true;
}

bool AudioBus::FromInterleaved(const int16_t* source, int frames)
{
    if (frames < 0 || frames > frames_) return false;
    const int n = channels();
    for (int f = 0; f < frames; ++f) {
        for (int c = 0; c < n; ++c) {
            int16_t v = source[f * n + c];
            // Each sign has its own divisor, so -32768 becomes exactly -1.0 and 32767 exactly 1.0.
            data_[c][f] = v < 0 ? v / 32768.0f : v / 32767.0f;
        }
    }
    // Silences the rest of the bus, so a short fill leaves no samples from an earlier one; with
    // frames 0 the whole bus is cleared.
    for (int c = 0; c < n; ++c) std::fill(data_[c].begin() + frames, data_[c].end(), 0.0f);
    return true;
}

bool AudioBus::ToInterleaved(int frames, int16_t* dest) const
{
    if (frames < 0 || frames > frames_) return false;
    const int n = channels();
    for (int f = 0; f < frames; ++f) {
        for (int c = 0; c < n; ++c) {
            float v = data_[c][f];
            // Must come before the clamp, whose comparisons would turn NaN into 1.0, a full-scale
            // sample.
            if (std::isnan(v)) v = 0;
            v = std::max(-1.0f, std::min(1.0f, v));
            dest[f * n + c] = static_cast<int16_t>(v < 0 ? std::lround(v * 32768.0f) : std::lround(v * 32767.0f));
        }
    }
    return true;
}

}  // namespace media
