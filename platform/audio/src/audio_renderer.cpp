/*
 * Imitates an audio output: Write queues PCM bytes, and a playback position computed from the
 * steady clock decides when they leave the queue, are scaled by the volume and go to a WAV file.
 * No thread moves the queue; AdvanceLocked catches it up whenever a method needs the current
 * position, so waiting methods wake themselves to call it. Callbacks are posted to the renderer's
 * EventThread and do not run under its lock there. Hooks hold the shared StandInState mutex while
 * they take a renderer's mutex_, so code that holds mutex_ must not take the shared one; the file
 * list has a separate mutex for that reason.
 */
#include "audio_renderer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audio_stand_in.h"
#include "audio_stream_manager.h"
#include "stand_in_state.h"

namespace MIVO {
namespace AudioStandard {

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kBlockMs = 20;
// The renderer buffers four blocks; a write beyond that waits for playback.
constexpr uint32_t kBufferBlocks = 4;
// Reported by GetLatency and passed to the first-frame callback; playback times do not include it.
constexpr uint64_t kLatencyUs = 20000;

// Lowest byte first whatever the host's order: 48000 is 0xBB80 and is stored as 80 BB 00 00.
void PutLe32(uint8_t* out, uint32_t value)
{
    for (int i = 0; i < 4; i++) {
        out[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

void PutLe16(uint8_t* out, uint16_t value)
{
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
}

// A PCM WAV file, written in chunks of 64 KiB (a system call per small
// write cost more than the rest of a fast renderer's work). The sizes in the
// header follow every chunk, so the file is complete up to its last chunk
// whenever the process stops; the renderer flushes at every state change.
class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter() { Close(); }
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Writes a complete 44-byte header for a file without samples, replacing any file at that
    // path. The RIFF size starts at 36, the header less its first 8 bytes. For 48000 Hz stereo the
    // byte rate is 48000 * 2 * 2 = 192000 and the frame size 4. On failure the writer is left
    // closed.
    bool Open(const std::string& path, uint32_t rate, uint32_t channels)
    {
        fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd_ < 0) {
            return false;
        }
        uint8_t* header = header_;
        std::memcpy(header, "RIFF", 4);
        PutLe32(header + 4, 36);
        std::memcpy(header + 8, "WAVEfmt ", 8);
        PutLe32(header + 16, 16);
        PutLe16(header + 20, 1);
        PutLe16(header + 22, static_cast<uint16_t>(channels));
        PutLe32(header + 24, rate);
        PutLe32(header + 28, rate * channels * 2);
        PutLe16(header + 32, static_cast<uint16_t>(channels * 2));
        PutLe16(header + 34, 16);
        std::memcpy(header + 36, "data", 4);
        PutLe32(header + 40, 0);
        if (write(fd_, header, sizeof(header_)) != static_cast<ssize_t>(sizeof(header_))) {
            Close();
            return false;
        }
        chunk_.reserve(kChunk);
        return true;
    }

    bool IsOpen() const { return fd_ >= 0; }

    void Append(const uint8_t* data, size_t size)
    {
        if (fd_ < 0 || size == 0) {
            return;
        }
        // Gathered bytes go out before anything that would not fit beside them, which also keeps
        // the order when a large block is written directly below. With 60000 bytes gathered, 10000
        // more pass 65536, so the 60000 are written and the 10000 start a new chunk.
        if (chunk_.size() + size > kChunk) {
            Flush();
        }
        if (size >= kChunk) {
            WriteOut(data, size);
            return;
        }
        chunk_.insert(chunk_.end(), data, data + size);
    }

    // Writes what is gathered and brings the sizes up to date.
    void Flush()
    {
        if (fd_ < 0 || chunk_.empty()) {
            return;
        }
        WriteOut(chunk_.data(), chunk_.size());
        chunk_.clear();
    }

    // Gathered bytes are written while the descriptor is still open. Setting fd_ to -1 makes a
    // second call, such as the destructor's, do nothing.
    void Close()
    {
        if (fd_ >= 0) {
            Flush();
            close(fd_);
            fd_ = -1;
        }
    }

private:
    static constexpr size_t kChunk = 64 * 1024;

    // A system call may take only part of the data, so the loop goes on from where it stopped.
    // Only bytes that reached the file are counted in dataBytes_, which keeps the header in step
    // with the contents.
    void WriteOut(const uint8_t* data, size_t size)
    {
        size_t done = 0;
        while (done < size) {
            ssize_t n = write(fd_, data + done, size - done);
            if (n <= 0) {
                break;
            }
            done += static_cast<size_t>(n);
        }
        dataBytes_ += done;
        // Both sizes in one write of the header's bytes 4 to 44.
        PutLe32(header_ + 4, static_cast<uint32_t>(std::min<uint64_t>(dataBytes_ + 36, UINT32_MAX)));
        // Sizes too large for the 32-bit fields are held at the maximum instead of wrapping. The
        // positioned write below leaves the file offset at the end, where the next samples belong.
        PutLe32(header_ + 40, static_cast<uint32_t>(std::min<uint64_t>(dataBytes_, UINT32_MAX)));
        (void)pwrite(fd_, header_ + 4, sizeof(header_) - 4, 4);
    }

    int fd_ = -1;
    uint64_t dataBytes_ = 0;
    // Kept in memory so that WriteOut can change the two sizes and write them again without
    // reading the file.
    uint8_t header_[44] = {};
    std::vector<uint8_t> chunk_;
};

}  // namespace

class RendererImpl : public AudioRenderer {
public:
    RendererImpl(const AudioRendererOptions& options) : fast_(FastMode())
    {
        params_.sampleFormat = options.streamInfo.format;
        params_.sampleRate = options.streamInfo.samplingRate;
        params_.channelCount = options.streamInfo.channels;
        params_.encodingType = options.streamInfo.encoding;
        auto& shared = StandInState::Get();
        std::lock_guard<std::mutex> lock(shared.mutex);
        // Entered last, when the members (the event thread included) are built: from here on an
        // injected event can reach this renderer from another thread.
        shared.renderers.insert(this);
    }

    ~RendererImpl() override
    {
        {
            // Leaves the set first. Hooks hold this lock while they use a renderer, so once it is
            // erased no hook is using it or can find it. The events are then run down before
            // mutex_ is taken, which lets a queued callback call back into this renderer without
            // blocking on that lock.
            auto& shared = StandInState::Get();
            std::lock_guard<std::mutex> lock(shared.mutex);
            shared.renderers.erase(this);
        }
        events_.reset();  // runs what is queued, with the callbacks still held
        std::lock_guard<std::mutex> lock(mutex_);
        wav_.Close();
    }

    int32_t SetParams(const AudioRendererParams params) override
    {
        if (params.sampleFormat != SAMPLE_S16LE || params.encodingType != ENCODING_PCM) {
            return ERR_INVALID_PARAM;
        }
        {
            auto& shared = StandInState::Get();
            std::lock_guard<std::mutex> lock(shared.mutex);
            auto& rates = shared.rendererRates;
            auto& channels = shared.rendererChannels;
            if (std::find(rates.begin(), rates.end(), static_cast<int32_t>(params.sampleRate)) == rates.end() ||
                std::find(channels.begin(), channels.end(), static_cast<int32_t>(params.channelCount)) ==
                    channels.end() ||
                params.sampleRate <= 0 || params.channelCount == 0) {
                return ERR_INVALID_PARAM;
            }
        }
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_ == RENDERER_RELEASED) {
            return ERR_ILLEGAL_STATE;
        }
        // The queue holds bytes in the old frame size, so all of it is played before params_
        // changes; left there, it would be cut and counted in frames of the new size.
        AdvanceLocked(Clock::now());
        PlayLocked(pending_.size());  // what was queued keeps its old format
        params_ = params;
        if (wav_.IsOpen()) {
            wav_.Close();  // a new format starts a new file
        }
        return SUCCESS;
    }

    int32_t GetParams(AudioRendererParams& params) const override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        params = params_;
        return SUCCESS;
    }

    bool Start(StateChangeCmdType) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_ == RENDERER_RELEASED) {
            return false;
        }
        // A renderer already running keeps its anchor. Otherwise the clock starts here, so time
        // spent paused or stopped plays nothing. The advance plays the whole queue in fast mode
        // and, with no time elapsed, nothing in paced mode.
        if (state_ != RENDERER_RUNNING) {
            state_ = RENDERER_RUNNING;
            anchor_ = Clock::now();
            playedSinceAnchor_ = 0;
            AdvanceLocked(anchor_);
        }
        return true;
    }

    bool Pause(StateChangeCmdType) override { return PauseLocked(); }
    bool PauseTransitent(StateChangeCmdType) override { return PauseLocked(); }

    // Plays the queue out at its normal pace. When the renderer is not running the loop is
    // skipped, what is queued stays there, and the result is still true unless it is released.
    bool Drain() const override
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (state_ == RENDERER_RUNNING && !pending_.empty()) {
            Clock::time_point now = Clock::now();
            AdvanceLocked(now);
            if (!pending_.empty()) {
                // Nothing else is sure to move the queue, so the wait ends by itself after 2 ms
                // and the loop advances again. A state change wakes it sooner.
                cond_.wait_until(lock, now + std::chrono::milliseconds(2));
            }
        }
        wav_.Flush();
        return state_ != RENDERER_RELEASED;
    }

    bool Flush() const override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_ == RENDERER_RELEASED || state_ == RENDERER_NEW) {
            return false;
        }
        // Catches up first: bytes whose time has already passed count as played and reach the
        // file, and only the rest is dropped. Stop and Release use the same order.
        AdvanceLocked(Clock::now());
        pending_.clear();
        wav_.Flush();
        // The emptied queue may give a blocked Write room.
        cond_.notify_all();
        return true;
    }

    bool Stop() const override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_ == RENDERER_RELEASED) {
            return false;
        }
        AdvanceLocked(Clock::now());
        pending_.clear();
        state_ = RENDERER_STOPPED;
        wav_.Flush();
        cond_.notify_all();
        return true;
    }

    bool Release() const override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_ == RENDERER_RELEASED) {
            // A repeated call succeeds without doing anything.
            return true;
        }
        AdvanceLocked(Clock::now());
        pending_.clear();
        state_ = RENDERER_RELEASED;
        wav_.Close();
        cond_.notify_all();
        return true;
    }

    RendererState GetStatus() const override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return state_;
    }

    // Applies the script, then feeds the queue piece by piece as playback makes room. A size that
    // is not a whole number of frames is cut: 1002 bytes of stereo become 1000.
    int32_t Write(uint8_t* buffer, size_t bufferSize) override
    {
        if (buffer == nullptr || bufferSize == 0) {
            return ERR_INVALID_PARAM;
        }
        size_t limit = bufferSize;
        {
            auto& shared = StandInState::Get();
            std::lock_guard<std::mutex> lock(shared.mutex);
            if (!shared.writeScript.empty()) {
                int32_t scripted = shared.writeScript.front();
                shared.writeScript.pop_front();
                // A scripted answer of 0 or less returns before the renderer's state is looked at.
                if (scripted <= 0) {
                    return scripted;
                }
                limit = std::min(limit, static_cast<size_t>(scripted));
            }
        }
        std::unique_lock<std::mutex> lock(mutex_);
        if (state_ == RENDERER_RELEASED) {
            return ERR_ILLEGAL_STATE;
        }
        size_t frame = FrameBytesLocked();
        limit -= limit % frame;
        size_t taken = 0;
        while (taken < limit) {
            Clock::time_point now = Clock::now();
            // Repeated every round, since the wait below gives up mutex_ and both the time and the
            // state may have moved on.
            AdvanceLocked(now);
            size_t capacity = CapacityLocked();
            // Capacity is four blocks, 4 * 3840 = 15360 bytes at 48000 Hz stereo. The test before
            // the subtraction keeps the unsigned result from wrapping if the queue is the larger.
            size_t room = capacity > pending_.size() ? capacity - pending_.size() : 0;
            room -= room % frame;
            if (room == 0) {
                // A renderer that does not run makes no room, so waiting could last forever; what
                // was taken so far is returned.
                if (state_ != RENDERER_RUNNING) {
                    break;
                }
                cond_.wait_until(lock, now + std::chrono::milliseconds(2));
                continue;
            }
            size_t chunk = std::min(room, limit - taken);
            // The shortcut needs an empty queue, or these bytes would overtake the queued ones,
            // and full volume, because scaling happens in PlayLocked, which is passed by here.
            if (fast_ && state_ == RENDERER_RUNNING && pending_.empty() && volume_ == 1.0f) {
                // Played at once: straight to the file, not through the buffer.
                EmitLocked(buffer + taken, chunk);
                taken += chunk;
                continue;
            }
            pending_.insert(pending_.end(), buffer + taken, buffer + taken + chunk);
            taken += chunk;
            // In fast mode this plays the piece just queued. In paced mode `now` has not moved
            // since the advance above, so nothing more is due.
            AdvanceLocked(now);
        }
        // Sent once per renderer, after the first write that took something. The flag is set even
        // without a callback, so one registered later is not told.
        if (taken > 0 && !firstFrameSent_) {
            firstFrameSent_ = true;
            auto callback = firstFrameCallback_;
            if (callback != nullptr) {
                // The lambda holds its own reference, so the callback lives until the event has
                // run even if another one is registered meanwhile.
                events_->Post([callback] { callback->OnFirstFrameWriting(kLatencyUs); });
            }
        }
        return static_cast<int32_t>(taken);
    }

    int32_t GetBufferSize(size_t& bufferSize) const override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        bufferSize = BlockBytesLocked();
        return SUCCESS;
    }

    int32_t GetFrameCount(uint32_t& frameCount) const override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The block in frames: 3840 / 4 = 960 at 48000 Hz stereo.
        frameCount = static_cast<uint32_t>(BlockBytesLocked() / FrameBytesLocked());
        return SUCCESS;
    }

    bool GetAudioTime(Timestamp& timestamp, Timestamp::Timestampbase base) const override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_ == RENDERER_RELEASED) {
            return false;
        }
        // Without this the position would be as old as the last call that advanced the queue.
        AdvanceLocked(Clock::now());
        timestamp.framePosition = static_cast<uint32_t>(playedFrames_);
        clock_gettime(base == Timestamp::BOOTTIME ? CLOCK_BOOTTIME : CLOCK_MONOTONIC, &timestamp.time);
        return true;
    }

    int32_t GetLatency(uint64_t& latency) const override
    {
        latency = kLatencyUs;
        return SUCCESS;
    }

    int32_t SetVolume(float volume) const override
    {
        // Written as a negated range so that NaN, for which every comparison is false, is refused
        // as well.
        if (!(volume >= 0.0f && volume <= 1.0f)) {
            return ERR_INVALID_PARAM;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        // PlayLocked reads the volume as bytes leave the queue, so audio already queued takes the
        // new value too.
        volume_ = volume;
        return SUCCESS;
    }

    float GetVolume() const override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return volume_;
    }

    void SetInterruptMode(InterruptMode mode) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        interruptMode_ = mode;
    }

    int32_t SetAudioEffectMode(AudioEffectMode effectMode) const override
    {
        if (effectMode != EFFECT_NONE && effectMode != EFFECT_DEFAULT) {
            return ERR_INVALID_PARAM;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        effectMode_ = effectMode;
        return SUCCESS;
    }

    AudioEffectMode GetAudioEffectMode() const override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return effectMode_;
    }

    int32_t SetRendererCallback(const std::shared_ptr<AudioRendererCallback>& callback) override
    {
        if (callback == nullptr) {
            return ERR_INVALID_PARAM;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        // Replaces an earlier callback. Events posted before this still go to the old one, which
        // they hold themselves.
        rendererCallback_ = callback;
        return SUCCESS;
    }

    int32_t SetRendererFirstFrameWritingCallback(
        const std::shared_ptr<AudioRendererFirstFrameWritingCallback>& callback) override
    {
        if (callback == nullptr) {
            return ERR_INVALID_PARAM;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        firstFrameCallback_ = callback;
        return SUCCESS;
    }

    int32_t RegisterOutputDeviceChangeCallback(
        const std::shared_ptr<AudioRendererOutputDeviceChangeCallback>& callback) override
    {
        if (callback == nullptr) {
            return ERR_INVALID_PARAM;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        deviceCallback_ = callback;
        return SUCCESS;
    }

    int32_t RegisterAudioPolicyServerDiedCb(
        const int32_t, const std::shared_ptr<AudioRendererPolicyServiceDiedCallback>& callback) override
    {
        if (callback == nullptr) {
            return ERR_INVALID_PARAM;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        diedCallback_ = callback;
        return SUCCESS;
    }

    // Hooks; called with the stand-in's lock held.
    void DeliverInterrupt(const InterruptEvent& event)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Without a callback the event is dropped, not kept for a later registration.
        auto callback = rendererCallback_;
        if (callback != nullptr) {
            events_->Post([callback, event] { callback->OnInterrupt(event); });
        }
    }

    void DeliverStateChange(RendererState state, StateChangeCmdType cmdType)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The audio system's own changes (an interrupt pausing the stream,
        // say) apply to the renderer; the client's are only reported.
        bool settable = state == RENDERER_RUNNING || state == RENDERER_PAUSED || state == RENDERER_STOPPED;
        if (cmdType == CMD_FROM_SYSTEM && settable && state_ != RENDERER_RELEASED) {
            // Settles playback under the old state, so that time spent running before a pause
            // still counts.
            AdvanceLocked(Clock::now());
            if (state == RENDERER_RUNNING && state_ != RENDERER_RUNNING) {
                // As in Start, the clock begins at the resume, not at the last anchor.
                anchor_ = Clock::now();
                playedSinceAnchor_ = 0;
            }
            state_ = state;
            // Now under the new state: on a change to running, fast mode plays what was queued
            // during the pause.
            AdvanceLocked(Clock::now());
            cond_.notify_all();
        }
        auto callback = rendererCallback_;
        if (callback != nullptr) {
            events_->Post([callback, state, cmdType] { callback->OnStateChange(state, cmdType); });
        }
    }

    void DeliverDeviceChange(const DeviceInfo& info, int32_t reason)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto callback = deviceCallback_;
        if (callback != nullptr) {
            events_->Post([callback, info, reason] { callback->OnOutputDeviceChange(info, reason); });
        }
    }

    void DeliverPolicyServiceDied()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto callback = diedCallback_;
        if (callback != nullptr) {
            events_->Post([callback] { callback->OnAudioPolicyServiceDied(); });
        }
    }

    bool IsRunning() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return state_ == RENDERER_RUNNING;
    }

private:
    // Two bytes a sample. The Locked helpers that read the parameters or the queue expect mutex_
    // to be held already; PauseLocked is the exception.
    size_t FrameBytesLocked() const { return static_cast<size_t>(params_.channelCount) * 2; }

    size_t BlockBytesLocked() const
    {
        // Frames are rounded down before the multiplication, so a block is a whole number of
        // frames: 11025 Hz gives 220 frames, not 220.5.
        return static_cast<size_t>(params_.sampleRate) * kBlockMs / 1000 * FrameBytesLocked();
    }

    size_t CapacityLocked() const { return BlockBytesLocked() * kBufferBlocks; }

    // Takes mutex_ itself, unlike the other Locked methods, so it must not be called with the lock
    // held. The queue is kept and goes on playing after the next Start.
    bool PauseLocked()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_ != RENDERER_RUNNING) {
            return false;
        }
        AdvanceLocked(Clock::now());
        state_ = RENDERER_PAUSED;
        wav_.Flush();
        cond_.notify_all();
        return true;
    }

    // Moves what has played by `now` from the buffer to the file.
    void AdvanceLocked(Clock::time_point now) const
    {
        if (state_ != RENDERER_RUNNING) {
            return;
        }
        if (fast_) {
            PlayLocked(pending_.size());
            return;
        }
        uint64_t elapsedNs = static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(now - anchor_).count());
        size_t frame = FrameBytesLocked();
        uint64_t byteRate = static_cast<uint64_t>(params_.sampleRate) * frame;
        // 10 ms at 192000 bytes a second makes 1920 bytes due; if 960 have been played, another
        // 960 follow. The product needs 128 bits, since elapsed nanoseconds times that rate pass
        // 64 bits after some 27 hours.
        uint64_t due = static_cast<uint64_t>(static_cast<unsigned __int128>(elapsedNs) * byteRate / 1000000000u);
        // A frame counts only once it has played in full.
        due -= due % frame;
        if (due > playedSinceAnchor_) {
            // No more can be played than is queued; the block below deals with the time left over.
            size_t n = static_cast<size_t>(std::min<uint64_t>(due - playedSinceAnchor_, pending_.size()));
            PlayLocked(n);
            playedSinceAnchor_ += n;
        }
        if (pending_.empty()) {
            // An underrun banks no time for the next write.
            anchor_ = now;
            // Say 5 ms of audio is queued and 50 ms pass: without the reset, the next 45 ms
            // written would count as already played.
            playedSinceAnchor_ = 0;
        }
        cond_.notify_all();
    }

    // Plays the first n queued bytes; n must not be larger than the queue. Callers pass whole
    // frames, so no sample is split.
    void PlayLocked(size_t n) const
    {
        if (n == 0) {
            return;
        }
        if (volume_ != 1.0f) {
            // Scales in place, since these bytes leave the queue right after. The cast cuts
            // towards zero: 1001 at volume 0.5 becomes 500.
            for (size_t i = 0; i + 1 < n; i += 2) {
                auto sample = static_cast<int16_t>(pending_[i] | (pending_[i + 1] << 8));
                auto scaled = static_cast<int16_t>(static_cast<float>(sample) * volume_);
                pending_[i] = static_cast<uint8_t>(scaled);
                pending_[i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(scaled) >> 8);
            }
        }
        EmitLocked(pending_.data(), n);
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
    }

    // Bytes that have played, at their final volume.
    void EmitLocked(const uint8_t* data, size_t n) const
    {
        if (!wav_.IsOpen() && !fileTried_) {
            OpenFileLocked();
        }
        wav_.Append(data, n);
        // Counted whether or not a file is open, so positions advance without a render directory.
        playedFrames_ += n / FrameBytesLocked();
    }

    void OpenFileLocked() const
    {
        // Set before the checks, so a missing directory or a failed open is not tried again for
        // each piece played.
        fileTried_ = true;
        const char* dir = std::getenv("MIVO_AUDIO_RENDER_DIR");
        if (dir == nullptr || *dir == '\0') {
            return;
        }
        auto& shared = StandInState::Get();
        std::string path;
        {
            // Runs with mutex_ held, and with the shared mutex as well when a hook's state change
            // gets here. Locking the shared mutex would therefore block on itself or reverse the
            // lock order. The process id and the running number keep names apart between processes
            // and renderers.
            std::lock_guard<std::mutex> lock(shared.filesMutex);
            path = std::string(dir) + "/renderer-" + std::to_string(getpid()) + "-" +
                   std::to_string(++shared.rendererSeq) + ".wav";
        }
        if (wav_.Open(path, static_cast<uint32_t>(params_.sampleRate), params_.channelCount)) {
            std::lock_guard<std::mutex> lock(shared.filesMutex);
            shared.rendererFiles.push_back(path);
        }
    }

    // Read from FastMode at construction and fixed for this renderer's life.
    const bool fast_;
    mutable std::mutex mutex_;
    mutable std::condition_variable cond_;
    mutable RendererState state_ = RENDERER_PREPARED;
    AudioRendererParams params_;
    mutable float volume_ = 1.0f;
    InterruptMode interruptMode_ = SHARE_MODE;
    mutable AudioEffectMode effectMode_ = EFFECT_DEFAULT;
    mutable std::vector<uint8_t> pending_;
    // The moment from which playback time is counted. It always moves together with
    // playedSinceAnchor_ going back to 0; changing one alone would play too much or too little.
    mutable Clock::time_point anchor_;
    mutable uint64_t playedSinceAnchor_ = 0;
    mutable uint64_t playedFrames_ = 0;
    mutable WavWriter wav_;
    mutable bool fileTried_ = false;
    bool firstFrameSent_ = false;
    std::shared_ptr<AudioRendererCallback> rendererCallback_;
    std::shared_ptr<AudioRendererFirstFrameWritingCallback> firstFrameCallback_;
    std::shared_ptr<AudioRendererOutputDeviceChangeCallback> deviceCallback_;
    std::shared_ptr<AudioRendererPolicyServiceDiedCallback> diedCallback_;
    std::unique_ptr<EventThread> events_ = std::make_unique<EventThread>();
};

AudioRenderer::~AudioRenderer() = default;

std::unique_ptr<AudioRenderer> AudioRenderer::Create(const AudioRendererOptions& options, const AppInfo&)
{
    {
        auto& shared = StandInState::Get();
        std::lock_guard<std::mutex> lock(shared.mutex);
        // The lock ends with this block because the RendererImpl constructor takes the same mutex,
        // which cannot be locked twice by one thread.
        if (shared.rendererCreateFails) {
            return nullptr;
        }
    }
    return std::make_unique<RendererImpl>(options);
}

std::vector<AudioSamplingRate> AudioRenderer::GetSupportedSamplingRates()
{
    auto& shared = StandInState::Get();
    std::lock_guard<std::mutex> lock(shared.mutex);
    std::vector<AudioSamplingRate> rates;
    for (int32_t rate : shared.rendererRates) {
        rates.push_back(static_cast<AudioSamplingRate>(rate));
    }
    return rates;
}

std::vector<AudioChannel> AudioRenderer::GetSupportedChannels()
{
    auto& shared = StandInState::Get();
    std::lock_guard<std::mutex> lock(shared.mutex);
    std::vector<AudioChannel> channels;
    for (int32_t count : shared.rendererChannels) {
        channels.push_back(static_cast<AudioChannel>(count));
    }
    return channels;
}

AudioStreamManager* AudioStreamManager::GetInstance()
{
    static AudioStreamManager manager;
    return &manager;
}

bool AudioStreamManager::IsStreamActive(AudioVolumeType) const
{
    auto& shared = StandInState::Get();
    // Held over the whole loop: a renderer has to take this lock to leave the set, so none of the
    // pointers can go stale meanwhile. The Inject hooks rely on the same.
    std::lock_guard<std::mutex> lock(shared.mutex);
    for (RendererImpl* renderer : shared.renderers) {
        if (renderer->IsRunning()) {
            return true;
        }
    }
    return false;
}

void AudioStandIn::SetRendererCreateFails(bool fails)
{
    auto& shared = StandInState::Get();
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.rendererCreateFails = fails;
}

// Looked at when SetParams or GetSupportedSamplingRates is called; parameters already in force
// stay.
void AudioStandIn::SetRendererRates(const std::vector<int32_t>& rates)
{
    auto& shared = StandInState::Get();
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.rendererRates = rates;
}

void AudioStandIn::SetRendererChannels(const std::vector<int32_t>& channels)
{
    auto& shared = StandInState::Get();
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.rendererChannels = channels;
}

// Replaces the rest of an earlier script. One queue serves all renderers, so the next Write of
// whichever renderer comes first takes the front entry.
void AudioStandIn::ScriptWrites(const std::vector<int32_t>& results)
{
    auto& shared = StandInState::Get();
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.writeScript.assign(results.begin(), results.end());
}

void AudioStandIn::InjectInterrupt(const InterruptEvent& event)
{
    auto& shared = StandInState::Get();
    std::lock_guard<std::mutex> lock(shared.mutex);
    for (RendererImpl* renderer : shared.renderers) {
        renderer->DeliverInterrupt(event);
    }
}

// When this returns, a system change is already in force in every live renderer, while the
// callbacks may still be waiting on their event threads.
void AudioStandIn::InjectStateChange(RendererState state, StateChangeCmdType cmdType)
{
    auto& shared = StandInState::Get();
    std::lock_guard<std::mutex> lock(shared.mutex);
    for (RendererImpl* renderer : shared.renderers) {
        renderer->DeliverStateChange(state, cmdType);
    }
}

void AudioStandIn::InjectDeviceChange(const DeviceInfo& info, int32_t reason)
{
    auto& shared = StandInState::Get();
    std::lock_guard<std::mutex> lock(shared.mutex);
    for (RendererImpl* renderer : shared.renderers) {
        renderer->DeliverDeviceChange(info, reason);
    }
}

void AudioStandIn::InjectPolicyServiceDied()
{
    auto& shared = StandInState::Get();
    std::lock_guard<std::mutex> lock(shared.mutex);
    for (RendererImpl* renderer : shared.renderers) {
        renderer->DeliverPolicyServiceDied();
    }
}

// Counts renderers not yet destroyed, released ones included.
int32_t AudioStandIn::LiveRenderers()
{
    auto& shared = StandInState::Get();
    std::lock_guard<std::mutex> lock(shared.mutex);
    return static_cast<int32_t>(shared.renderers.size());
}

// A path is listed as soon as its file is opened, so the newest may still be growing.
std::vector<std::string> AudioStandIn::RendererFiles()
{
    auto& shared = StandInState::Get();
    std::lock_guard<std::mutex> lock(shared.filesMutex);
    return shared.rendererFiles;
}

// Takes the two locks one after the other, not together. Live renderers stay in their current
// state, and the WAV files remain on disk; only the list of them is emptied.
void AudioStandIn::Reset()
{
    auto& shared = StandInState::Get();
    {
        std::lock_guard<std::mutex> lock(shared.mutex);
        shared.ResetLocked();
    }
    std::lock_guard<std::mutex> lock(shared.filesMutex);
    shared.rendererFiles.clear();
}

}  // namespace AudioStandard
}  // namespace MIVO
