// A simulated microphone: a thread fills a small pool of buffers every
// 10 ms of the monotonic clock from a WAV file or a sine, and announces
// each. A buffer not given back in time makes the next one drop (overrun).
#include "audio_capturer_adapter.h"

#include <time.h>

#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "factories.h"
#include "hooks.h"
#include "log_adapter.h"
#include "settings.h"

namespace MIVO {
namespace Pexa {
namespace {

// Create checks the options, loads the source and builds the pool, and only then does the adapter
// start the thread that runs Push. A buffer's index moves from free_ to ready_ when Push has
// filled it, to lent_ when GetBufferDesc hands it out, and back to free_ on Enqueue, so it is in
// one queue at a time. Start and Stop only switch running_, which Push looks at between periods,
// while Release ends the loop for good. One mutex guards the queues and flags, and it is let go
// for the sleep and for the read callback.
constexpr const char* TAG = "WebAdapter";
constexpr size_t kBuffers = 4;
constexpr double kPi = 3.14159265358979323846;

int64_t Now()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Assembles a little-endian number byte by byte, so the host's byte order and alignment do not
// matter: the bytes 80 BB give 0xBB80, which is 48000. The caller must have checked that at +
// bytes lies within data.
uint32_t Le(const std::vector<uint8_t>& data, size_t at, int bytes)
{
    uint32_t value = 0;
    for (int index = 0; index < bytes; ++index) {
        value |= static_cast<uint32_t>(data[at + index]) << (8 * index);
    }
    return value;
}

// The samples of a 16-bit PCM WAV file with the given rate and channels;
// false for anything else.
bool ReadWav(const std::string& path, int32_t rate, int32_t channels, std::vector<uint8_t>& samples)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that could not be opened leaves data empty and is turned away here too, before memcmp
    // reads the 12 bytes of the RIFF header.
    if (data.size() < 12 || std::memcmp(data.data(), "RIFF", 4) != 0 || std::memcmp(data.data() + 8, "WAVE", 4) != 0) {
        return false;
    }
    bool format = false;
    for (size_t at = 12; at + 8 <= data.size();) {
        uint32_t size = Le(data, at + 4, 4);
        size_t body = at + 8;
        // The loop condition guarantees that body is at most data.size(), so the subtraction
        // cannot wrap. Comparing this way round also avoids an overflow that body + size could
        // have where size_t is 32 bits.
        if (size > data.size() - body) {
            return false;
        }
        if (std::memcmp(data.data() + at, "fmt ", 4) == 0) {
            format = size >= 16 && Le(data, body, 2) == 1 && static_cast<int32_t>(Le(data, body + 2, 2)) == channels &&
                     static_cast<int32_t>(Le(data, body + 4, 4)) == rate && Le(data, body + 14, 2) == 16;
            if (!format) {
                return false;
            }
        } else if (std::memcmp(data.data() + at, "data", 4) == 0 && format) {
            // Cuts a trailing partial frame. For stereo a frame is 4 bytes, so a chunk of 10 bytes
            // yields 8. Fill loops over these samples, and a leftover half frame would swap the
            // channels after each round.
            size_t frameBytes = static_cast<size_t>(channels) * 2;
            samples.assign(data.begin() + body, data.begin() + body + (size - size % frameBytes));
            return !samples.empty();
        }
        // RIFF chunks are padded to an even length and the padding is not counted in size: a chunk
        // of 5 bytes is followed by the next one 6 bytes after its body.
        at = body + size + (size & 1);
    }
    return false;
}

// The capturer's state and its pusher loop. The pusher thread shares it, so
// that a read callback which drops the last owner of the adapter (and so
// releases it from the pusher thread) leaves the loop something to finish on.
class Capturer {
public:
    // Succeeds once per object. A refusal for the options or the file leaves created_ unset, so
    // the caller may try again with others. With no capture file set, wav_ stays empty and Fill
    // makes the sine.
    int32_t Create(const AudioAdapterCapturerOptions& options)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (created_ || released_) {
            return AUDIO_ERROR;
        }
        if (options.encoding != ENCODING_PCM || options.format != SAMPLE_S16LE || options.channels < 1 ||
            options.channels > 8 || options.samplingRate < 8000 || options.samplingRate > 192000) {
            VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, TAG, "audio capturer: options not supported");
            return AUDIO_ERROR;
        }
        std::string file = Settings::Get("MIVO_WEB_AUDIO_CAPTURE_FILE");
        if (!file.empty() && !ReadWav(file, options.samplingRate, options.channels, wav_)) {
            VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, TAG, "audio capturer: the capture file is not the options' PCM");
            return AUDIO_ERROR;
        }
        options_ = options;
        // Each buffer holds 10 ms, rounded down to whole frames: 480 frames at 48000 Hz, 110 at
        // 11025 Hz. Push derives its period from this count, so the rounding does not make the
        // audio run fast or slow.
        frames_ = static_cast<uint32_t>(options.samplingRate / 100);
        frameBytes_ = static_cast<size_t>(options.channels) * 2;
        // The pool is not resized after this, which keeps the addresses handed out by
        // GetBufferDesc valid and lets Enqueue recognise a buffer by its address.
        pool_.assign(kBuffers, std::vector<uint8_t>(frames_ * frameBytes_));
        free_.clear();
        for (size_t index = 0; index < kBuffers; ++index) {
            free_.push_back(index);
        }
        created_ = true;
        return AUDIO_OK;
    }

    bool Start()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!created_ || released_) {
            return false;
        }
        if (!running_) {
            running_ = true;
            // The schedule restarts from the present, otherwise Push would rush through the
            // periods that passed while the capturer was stopped. A Start while already running
            // leaves the schedule alone.
            next_ = Now();
            wake_.notify_all();
        }
        return true;
    }

    // Does not wait for the pusher: a period in progress is discarded when its sleep ends. Buffers
    // already in ready_ can still be fetched afterwards.
    bool Stop()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!created_ || released_ || !running_) {
            return false;
        }
        running_ = false;
        return true;
    }

    // Whether the capturer is released; `ended` when this call ended it (its
    // pusher then leaves).
    bool Release(bool& ended)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ended = false;
        if (!created_ || released_) {
            return released_;
        }
        released_ = true;
        running_ = false;
        wake_.notify_all();
        ended = true;
        return true;
    }

    int32_t SetCapturerReadCallback(std::shared_ptr<AudioCapturerReadCallbackAdapter> callback)
    {
        if (callback == nullptr) {
            return AUDIO_ERROR;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        callback_ = std::move(callback);
        return AUDIO_OK;
    }

    // Hands out the oldest filled buffer without copying it. The memory stays with the pool, and
    // the caller must return it through Enqueue before Push can fill it again. Fails when nothing
    // is ready.
    int32_t GetBufferDesc(BufferDescAdapter& bufferDesc)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (ready_.empty()) {
            return AUDIO_ERROR;
        }
        Ready ready = ready_.front();
        ready_.pop_front();
        lent_.push_back(ready.index);
        handedTime_ = ready.time;
        bufferDesc.buffer = pool_[ready.index].data();
        bufferDesc.bufLength = pool_[ready.index].size();
        bufferDesc.dataLength = pool_[ready.index].size();
        return AUDIO_OK;
    }

    // Looks the buffer up by address among those lent out, so an unknown address, or the same
    // buffer given back twice, yields AUDIO_ERROR and cannot put an index into free_ a second
    // time.
    int32_t Enqueue(const BufferDescAdapter& bufferDesc)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto at = lent_.begin(); at != lent_.end(); ++at) {
            if (pool_[*at].data() == bufferDesc.buffer) {
                free_.push_back(*at);
                lent_.erase(at);
                return AUDIO_OK;
            }
        }
        return AUDIO_ERROR;
    }

    int32_t GetFrameCount(uint32_t& frameCount)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!created_) {
            return AUDIO_ERROR;
        }
        frameCount = frames_;
        return AUDIO_OK;
    }

    // The monotonic time in nanoseconds at which the first frame of the most recently handed out
    // buffer was captured, or 0 before the first one.
    int64_t GetAudioTime()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return handedTime_;
    }

    // The pusher thread's loop, until Release.
    void Push()
    {
        // Read without the lock, which works because Create sets both values before the thread is
        // started and does not change them later. At 11025 Hz the 110 frames last 9977324 ns, not
        // quite 10 ms.
        const int64_t period = static_cast<int64_t>(frames_) * 1000000000 / options_.samplingRate;
        std::unique_lock<std::mutex> lock(mutex_);
        while (!released_) {
            if (!running_) {
                wake_.wait(lock, [this] { return released_ || running_; });
                continue;
            }
            int64_t captured = next_;
            // The deadline advances from the previous deadline and not from the current time, so
            // late wakeups do not add up. After a delay the absolute sleep returns at once until
            // the loop has caught up.
            next_ += period;
            timespec until {static_cast<time_t>(next_ / 1000000000), static_cast<long>(next_ % 1000000000)};
            lock.unlock();
            // The buffer is whole once its last frame has been captured.
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
            lock.lock();
            // Stop or Release may have come during the sleep, when the lock was free, so the flags
            // are looked at again before a buffer is taken.
            if (!running_ || released_) {
                continue;
            }
            if (free_.empty()) {
                ++overruns_;
                // The source moves on as time does.
                scratch_.resize(pool_[0].size());
                Fill(scratch_);
                continue;
            }
            size_t index = free_.front();
            free_.pop_front();
            Fill(pool_[index]);
            ready_.push_back({index, captured});
            std::shared_ptr<AudioCapturerReadCallbackAdapter> callback = callback_;
            size_t length = pool_[index].size();
            // The callback runs unlocked because it may call GetBufferDesc or Enqueue, which take
            // the same non-recursive mutex. The local shared_ptr keeps it alive if another is set
            // meanwhile.
            lock.unlock();
            if (callback != nullptr) {
                callback->OnReadData(length);
            }
            lock.lock();
        }
    }

private:
    struct Ready {
        size_t index;
        int64_t time;
    };

    // Continues where the previous call stopped, so consecutive buffers join without a click. The
    // file starts over at its end. The sine is 440 Hz at half of full scale: at 48000 Hz frame 1
    // is 943, stored as AF 03 in every channel.
    void Fill(std::vector<uint8_t>& buffer)
    {
        if (!wav_.empty()) {
            for (size_t at = 0; at < buffer.size(); ++at) {
                buffer[at] = wav_[wavAt_];
                wavAt_ = (wavAt_ + 1) % wav_.size();
            }
            return;
        }
        for (uint32_t frame = 0; frame < frames_; ++frame, ++sinePhase_) {
            double value = std::sin(2 * kPi * 440.0 * static_cast<double>(sinePhase_) / options_.samplingRate);
            auto sample = static_cast<int16_t>(std::lround(value * 16384));
            for (int32_t channel = 0; channel < options_.channels; ++channel) {
                size_t at = (frame * static_cast<size_t>(options_.channels) + channel) * 2;
                buffer[at] = static_cast<uint8_t>(sample & 0xff);
                buffer[at + 1] = static_cast<uint8_t>((sample >> 8) & 0xff);
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    AudioAdapterCapturerOptions options_;
    uint32_t frames_ = 0;
    size_t frameBytes_ = 0;
    std::vector<uint8_t> wav_;
    size_t wavAt_ = 0;
    uint64_t sinePhase_ = 0;
    std::vector<std::vector<uint8_t>> pool_;
    std::vector<uint8_t> scratch_;
    std::deque<size_t> free_;
    std::deque<Ready> ready_;
    std::deque<size_t> lent_;
    int64_t next_ = 0;
    int64_t handedTime_ = 0;
    uint64_t overruns_ = 0;
    bool created_ = false;
    bool running_ = false;
    bool released_ = false;
    std::shared_ptr<AudioCapturerReadCallbackAdapter> callback_;
};

// Owns the thread, while the state lives in the shared Capturer. The methods forward to it, and
// only Create and Release also deal with the thread.
class AudioCapturerAdapterImpl : public AudioCapturerAdapter {
public:
    ~AudioCapturerAdapterImpl() override { Release(); }

    int32_t Create(const AudioAdapterCapturerOptions& options, std::string) override
    {
        int32_t result = capturer_->Create(options);
        if (result == AUDIO_OK) {
            // The lambda holds its own reference to the Capturer and not to the adapter, so Push
            // can run to its end after the adapter is gone.
            pusher_ = std::thread([capturer = capturer_] { capturer->Push(); });
        }
        return result;
    }

    bool Start() override { return capturer_->Start(); }
    bool Stop() override { return capturer_->Stop(); }

    bool Release() override
    {
        bool ended = false;
        bool released = capturer_->Release(ended);
        if (ended) {
            // A thread cannot join itself, so a release from within the read callback detaches
            // instead. Only the call that ended the capturer gets here, which keeps a repeated
            // Release, such as the destructor's, from joining twice.
            if (pusher_.get_id() == std::this_thread::get_id()) {
                pusher_.detach();
            } else {
                pusher_.join();
            }
        }
        return released;
    }

    int32_t SetCapturerReadCallback(std::shared_ptr<AudioCapturerReadCallbackAdapter> callback) override
    {
        return capturer_->SetCapturerReadCallback(std::move(callback));
    }
    int32_t GetBufferDesc(BufferDescAdapter& bufferDesc) override { return capturer_->GetBufferDesc(bufferDesc); }
    int32_t Enqueue(const BufferDescAdapter& bufferDesc) override { return capturer_->Enqueue(bufferDesc); }
    int32_t GetFrameCount(uint32_t& frameCount) override { return capturer_->GetFrameCount(frameCount); }
    int64_t GetAudioTime() override { return capturer_->GetAudioTime(); }

private:
    std::shared_ptr<Capturer> capturer_ = std::make_shared<Capturer>();
    std::thread pusher_;
};

}  // namespace

std::unique_ptr<AudioCapturerAdapter> MakeAudioCapturerAdapter()
{
    return std::make_unique<AudioCapturerAdapterImpl>();
}

}  // namespace Pexa
}  // namespace MIVO
