// A simulated audio device: there is no sound card here, so a sink thread
// plays the renderer's bounded ring at the sample rate, against the
// monotonic clock, into a WAV file. Interrupts come from the test face.
#include "audio_renderer_adapter.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "audio_focus.h"
#include "factories.h"
#include "hooks.h"
#include "log_adapter.h"
#include "settings.h"

namespace MIVO {
namespace Pexa {
namespace {

// Write copies whole frames into a ring, and the Sink thread takes out as many as the elapsed time
// permits, scales them and appends them to the file. Create opens the file and starts the thread,
// Start lets playing begin, and Release ends the thread before it completes the WAV header.
// Interrupt and resume events are only queued by Inject; Sink changes the state for them and calls
// the callback without the lock. One mutex guards the ring, the state flags and the event queue,
// with wake_ rousing the sink and room_ the writers.
constexpr const char* TAG = "WebAdapter";
constexpr int64_t kTickNs = 5000000;   // the sink plays every 5 ms
constexpr int64_t kRingMs = 10;        // what a writer may be ahead

int64_t Now()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Writes the lowest byte first whatever the host's byte order, as WAV needs: 44100 is 0xAC44 and
// goes out as 44 AC with two bytes.
void PutLe(std::FILE* file, uint32_t value, int bytes)
{
    for (int at = 0; at < bytes; ++at) {
        std::fputc(static_cast<int>((value >> (8 * at)) & 0xff), file);
    }
}

// Numbers the output files across the renderers of this process. Together with the process id it
// keeps two renderers from opening the same path.
std::atomic<int> g_fileNumber {0};

class AudioRendererAdapterImpl : public AudioRendererAdapter {
public:
    ~AudioRendererAdapterImpl() override { Release(); }

    int32_t Create(const AudioAdapterRendererOptions& options, std::string) override
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // file_ doubles as the mark that Create has succeeded. It keeps its value after Release,
        // so a renderer cannot be created a second time.
        if (file_ != nullptr || released_) {
            return AUDIO_ERROR;
        }
        if (options.encoding != ENCODING_PCM || (options.format != SAMPLE_S16LE && options.format != SAMPLE_U8) ||
            options.channels < 1 || options.channels > 8 || options.samplingRate < 8000 ||
            options.samplingRate > 192000) {
            VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, TAG, "audio renderer: options not supported");
            return AUDIO_ERROR;
        }
        std::string dir = Settings::Get("MIVO_WEB_AUDIO_DIR", Settings::DevicePath("/data/audio_renderer"));
        path_ = dir + "/render_" + std::to_string(getpid()) + "_" + std::to_string(g_fileNumber++) + ".wav";
        file_ = std::fopen(path_.c_str(), "wb");
        if (file_ == nullptr) {
            VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, TAG, "audio renderer: output file cannot be made");
            return AUDIO_ERROR;
        }
        options_ = options;
        frameBytes_ = options.channels * (options.format == SAMPLE_S16LE ? 2 : 1);
        // The ring is a whole number of frames: at 48000 Hz in 16-bit stereo it has 480 frames of
        // 4 bytes, 1920 bytes. The lowest accepted rate still gives 80 frames, so the modulo by
        // ring_.size() has no zero divisor.
        ring_.assign(static_cast<size_t>(options.samplingRate) * kRingMs / 1000 * frameBytes_, 0);
        // Reserves the 44 bytes in front of the samples with a length of 0. Release writes the
        // header again once the real length is known.
        WriteHeader();
        Hooks::Record("audio_renderer.create " + path_ + " rate=" + std::to_string(options.samplingRate) +
                      " channels=" + std::to_string(options.channels) + " content=" +
                      std::to_string(options.contentType) + " usage=" + std::to_string(options.streamUsage));
        sink_ = std::thread([this] { Sink(); });
        lock.unlock();
        // Registered outside the lock: the arbiter and the test face call
        // Inject holding locks of their own.
        injector_ = Hooks::AddInjector("audio_renderer", [this](const std::string& event) { return Inject(event); });
        focus_ = AudioFocus::Register([this](const std::string& event) { return Inject(event); });
        return AUDIO_OK;
    }

    // Refused during an interruption, which ends with a resume event or with Stop.
    bool Start() override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (file_ == nullptr || released_ || interrupted_) {
                return false;
            }
            running_ = true;
            // Time spent stopped must not count as playing time, or the sink would play the first
            // data written in one burst.
            lastTick_ = Now();
            wake_.notify_all();
        }
        // The arbiter calls Inject while holding its table lock, so the order is table lock first,
        // then mutex_. Calling it with mutex_ held would reverse that order and could deadlock two
        // renderers.
        AudioFocus::Started(focus_, exclusive_);
        return true;
    }

    // Also accepted during an interruption, which it cancels: a resume that comes later finds
    // interrupted_ cleared and has no effect, and Start works again.
    bool Stop() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (file_ == nullptr || released_ || (!running_ && !interrupted_)) {
            return false;
        }
        // What was written and not yet played is dropped, as a device does.
        running_ = false;
        interrupted_ = false;
        fill_ = 0;
        head_ = 0;
        wake_.notify_all();
        room_.notify_all();
        return true;
    }

    bool Release() override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (file_ == nullptr || released_) {
                return released_;
            }
            released_ = true;
            running_ = false;
            wake_.notify_all();
            room_.notify_all();
        }
        // Unregister waits for the arbiter's table lock, so once it returns no focus event is
        // still inside Inject. It is called without mutex_, which such an event may be waiting
        // for.
        Hooks::RemoveInjector(injector_);
        AudioFocus::Unregister(focus_);
        // Joined without mutex_, since Sink needs it to see released_ and leave. Afterwards
        // nothing else writes to the file, and written_ is final for the header.
        sink_.join();
        std::lock_guard<std::mutex> lock(mutex_);
        WriteHeader();
        std::fclose(file_);
        return true;
    }

    // Blocks while the ring is full, then takes what fits and returns that number of bytes, which
    // can be less than offered; the caller has to submit the rest again. With 1440 of 1920 bytes
    // filled, a write of 1000 takes 480. Fails when not running or when the buffer holds less than
    // one frame.
    int32_t Write(uint8_t* buffer, size_t bufferSize) override
    {
        if (buffer == nullptr || bufferSize == 0) {
            return AUDIO_ERROR;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        // frameBytes_ is 0 until Create has run, and the maximum with 1 avoids a division by zero
        // before the running check is reached.
        size_t whole = bufferSize - bufferSize % static_cast<size_t>(std::max(frameBytes_, 1));
        if (!running_ || whole == 0) {
            return AUDIO_ERROR;
        }
        // Stop, Release and an interruption clear running_ and notify room_, so a writer waiting
        // here returns with an error instead of hanging.
        room_.wait(lock, [this] { return !running_ || fill_ < ring_.size(); });
        if (!running_) {
            return AUDIO_ERROR;
        }
        size_t take = std::min(whole, ring_.size() - fill_);
        take -= take % static_cast<size_t>(frameBytes_);
        for (size_t at = 0; at < take; ++at) {
            ring_[(head_ + fill_ + at) % ring_.size()] = buffer[at];
        }
        fill_ += take;
        return static_cast<int32_t>(take);
    }

    // The playing time of what the ring holds, in microseconds: 240 frames at 48000 Hz give 5000.
    // Checking file_ first also rules out dividing by a frame size or rate that is not set yet.
    int32_t GetLatency(uint64_t& latency) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (file_ == nullptr) {
            return AUDIO_ERROR;
        }
        latency = static_cast<uint64_t>(fill_ / frameBytes_) * 1000000 / static_cast<uint64_t>(options_.samplingRate);
        return AUDIO_OK;
    }

    int32_t SetVolume(float volume) override
    {
        // Written as a negated range so that NaN, for which both comparisons are false, is refused
        // too.
        if (!(volume >= 0.0f && volume <= 1.0f)) {
            return AUDIO_ERROR;
        }
        volume_ = volume;
        return AUDIO_OK;
    }

    float GetVolume() override { return volume_; }

    int32_t SetAudioRendererCallback(const std::shared_ptr<AudioRendererCallbackAdapter>& callback) override
    {
        if (callback == nullptr) {
            return AUDIO_ERROR;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        callback_ = callback;
        return AUDIO_OK;
    }

    void SetInterruptMode(bool audioExclusive) override
    {
        exclusive_ = audioExclusive;
        Hooks::Record(std::string("audio_renderer.interrupt_mode ") + (audioExclusive ? "1" : "0"));
    }

    bool IsRendererStateRunning() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return running_;
    }

private:
    enum class Event { NONE, INTERRUPT, RESUME };

    // "interrupt" or "resume", from the test face's thread; the sink thread
    // acts on it and calls back.
    bool Inject(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (event == "interrupt" && running_) {
            events_.push_back(Event::INTERRUPT);
        } else if (event == "resume" && (interrupted_ || !events_.empty())) {
            events_.push_back(Event::RESUME);
        } else {
            return false;
        }
        wake_.notify_all();
        return true;
    }

    void WriteHeader()
    {
        // The cap keeps 36 + dataBytes within 32 bits. The 36 counts the header bytes after the
        // RIFF size field: 4 for WAVE, 24 for the format chunk and 8 for the data chunk's head.
        // With 192000 bytes of samples the field reads 192036.
        uint32_t dataBytes = static_cast<uint32_t>(std::min<uint64_t>(written_, 0xffffffffu - 36));
        uint32_t rate = static_cast<uint32_t>(options_.samplingRate);
        uint32_t bits = options_.format == SAMPLE_S16LE ? 16 : 8;
        std::fseek(file_, 0, SEEK_SET);
        std::fwrite("RIFF", 1, 4, file_);
        PutLe(file_, 36 + dataBytes, 4);
        std::fwrite("WAVEfmt ", 1, 8, file_);
        PutLe(file_, 16, 4);
        PutLe(file_, 1, 2);  // PCM
        PutLe(file_, static_cast<uint32_t>(options_.channels), 2);
        PutLe(file_, rate, 4);
        PutLe(file_, rate * static_cast<uint32_t>(frameBytes_), 4);
        PutLe(file_, static_cast<uint32_t>(frameBytes_), 2);
        PutLe(file_, bits, 2);
        std::fwrite("data", 1, 4, file_);
        PutLe(file_, dataBytes, 4);
        std::fflush(file_);
        // Returns to the end, so that samples written next follow the existing ones and do not
        // overwrite them.
        std::fseek(file_, 0, SEEK_END);
    }

    // Plays what the clock allows since the last tick; an empty ring lets
    // the time go (an underrun is silence, not debt).
    void Sink()
    {
        std::vector<uint8_t> chunk;
        std::unique_lock<std::mutex> lock(mutex_);
        int64_t next = Now();
        while (!released_) {
            // Emptied one by one with the queue looked at afresh each time, because the lock is
            // released for a callback and more events can arrive meanwhile.
            while (!events_.empty()) {
                Event event = events_.front();
                events_.erase(events_.begin());
                std::shared_ptr<AudioRendererCallbackAdapter> callback = callback_;
                // The state is checked again since it may have changed after Inject queued the
                // event. An interrupt followed by a Stop before the sink woke is dropped without a
                // callback.
                if (event == Event::INTERRUPT && running_) {
                    running_ = false;
                    interrupted_ = true;
                    fill_ = 0;
                    head_ = 0;
                    room_.notify_all();
                    Hooks::Record("audio_renderer.suspend");
                    lock.unlock();
                    if (callback != nullptr) {
                        callback->OnSuspend();
                    }
                    lock.lock();
                } else if (event == Event::RESUME && interrupted_) {
                    interrupted_ = false;
                    running_ = true;
                    lastTick_ = Now();
                    Hooks::Record("audio_renderer.resume");
                    lock.unlock();
                    if (callback != nullptr) {
                        callback->OnResume();
                    }
                    lock.lock();
                }
            }
            if (!running_) {
                wake_.wait(lock, [this] { return released_ || running_ || !events_.empty(); });
                // The old deadline lies in the past after a wait, so the tick schedule starts
                // anew.
                next = Now();
                continue;
            }
            int64_t now = Now();
            int64_t frames = (now - lastTick_) * options_.samplingRate / 1000000000;
            size_t bytes = std::min(fill_, static_cast<size_t>(frames) * static_cast<size_t>(frameBytes_));
            // With nothing to play the clock is moved up to now, so data written after a gap plays
            // at normal speed and not all at once.
            if (fill_ == 0) {
                lastTick_ = now;
            } else if (bytes > 0) {
                // Advances only by the frames really played and so keeps the fraction. At 44100 Hz
                // 5 ms allow 220.5 frames: 220 are played, lastTick_ moves by 4988662 ns, and the
                // remaining 11338 ns count towards the next tick.
                lastTick_ += static_cast<int64_t>(bytes / frameBytes_) * 1000000000 / options_.samplingRate;
                chunk.resize(bytes);
                for (size_t at = 0; at < bytes; ++at) {
                    chunk[at] = ring_[(head_ + at) % ring_.size()];
                }
                head_ = (head_ + bytes) % ring_.size();
                fill_ -= bytes;
                room_.notify_all();
                Scale(chunk);
                std::fwrite(chunk.data(), 1, chunk.size(), file_);
                written_ += chunk.size();
            }
            next += kTickNs;
            // After a long delay the missed ticks are skipped. Nothing is lost by it, because the
            // amount to play comes from lastTick_ and not from the number of ticks.
            if (next < now) {
                next = now + kTickNs;
            }
            timespec until {static_cast<time_t>(next / 1000000000), static_cast<long>(next % 1000000000)};
            lock.unlock();
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
            lock.lock();
        }
        std::fflush(file_);
    }

    void Scale(std::vector<uint8_t>& chunk)
    {
        float volume = volume_;
        if (volume == 1.0f || options_.format != SAMPLE_S16LE) {
            return;
        }
        // Decodes, scales and stores each sample: E8 03 is 1000, which at volume 0.5 becomes 500,
        // stored as F4 01. SetVolume admits nothing above 1, so the result fits 16 bits again.
        for (size_t at = 0; at + 1 < chunk.size(); at += 2) {
            auto sample = static_cast<int16_t>(chunk[at] | (chunk[at + 1] << 8));
            auto scaled = static_cast<int16_t>(std::lround(sample * volume));
            chunk[at] = static_cast<uint8_t>(scaled & 0xff);
            chunk[at + 1] = static_cast<uint8_t>((scaled >> 8) & 0xff);
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;  // sink: running, events, release
    std::condition_variable room_;  // writers: the ring has room
    AudioAdapterRendererOptions options_;
    int32_t frameBytes_ = 0;
    std::string path_;
    std::FILE* file_ = nullptr;
    // Bytes of samples put into the file so far, without the header.
    uint64_t written_ = 0;
    std::vector<uint8_t> ring_;
    // head_ is the offset of the oldest unplayed byte and fill_ the number of bytes waiting from
    // there, wrapping at the end of the ring. Both stay multiples of the frame size.
    size_t head_ = 0;
    size_t fill_ = 0;
    int64_t lastTick_ = 0;  // monotonic ns up to which the ring has played
    bool running_ = false;
    bool interrupted_ = false;
    bool released_ = false;
    std::vector<Event> events_;
    std::shared_ptr<AudioRendererCallbackAdapter> callback_;
    // Atomic because the setters and GetVolume use these two without taking mutex_.
    std::atomic<float> volume_ {1.0f};
    std::atomic<bool> exclusive_ {false};
    int injector_ = -1;
    int focus_ = -1;
    std::thread sink_;
};

}  // namespace

std::unique_ptr<AudioRendererAdapter> MakeAudioRendererAdapter()
{
    return std::make_unique<AudioRendererAdapterImpl>();
}

}  // namespace Pexa
}  // namespace MIVO
