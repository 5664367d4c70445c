/*
 * Imitates a microphone: samples come from a looped WAV file or a sine tone, and reads are paced
 * by the steady clock to the rate of the chosen format. Create builds a CapturerImpl, SetParams
 * fixes the format while it is not running, Start opens a run, and Read delivers blocks until Stop
 * or Release ends it. The test hooks act through StandInState, which all capturers share under its
 * own mutex, while a capturer's own state lies under mutex_. A method that needs both locks takes
 * them in turn, not nested.
 */
#include "audio_capturer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "audio_stand_in.h"
#include "stand_in_state.h"

namespace MIVO {
namespace AudioStandard {

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kBlockMs = 20;
// Tone in Hz, used unless MIVO_AUDIO_CAPTURE_FREQ gives a positive number.
constexpr double kDefaultFrequency = 1000.0;

// Assembles the value byte by byte, lowest first, so neither the host's byte order nor the
// alignment of p matters: 80 BB 00 00 gives 0xBB80, which is 48000.
uint32_t Le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// The samples of a 16-bit PCM WAV file, interleaved; empty when the file
// is missing or not such a file.
struct WavSource {
    std::vector<int16_t> samples;
    // Not 0 whenever samples holds anything; Fill relies on that for channels - 1 and for its step
    // of one frame.
    uint32_t channels = 0;

    // Walks the chunks from byte 12 and stops at the first data chunk. The format chunk has to
    // come before it, because the channel count and sample width decide whether the samples are
    // accepted. The file's sample rate is not read: its frames are served one for one at whatever
    // rate the capturer runs.
    static WavSource Load(const std::string& path)
    {
        WavSource source;
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
            std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
            return source;
        }
        size_t pos = 12;
        uint32_t channels = 0;
        uint32_t bits = 0;
        while (pos + 8 <= bytes.size()) {
            uint32_t size = Le32(bytes.data() + pos + 4);
            const uint8_t* body = bytes.data() + pos + 8;
            size_t available = bytes.size() - pos - 8;
            if (std::memcmp(bytes.data() + pos, "fmt ", 4) == 0 && size >= 16 && available >= 16) {
                channels = body[2] | (body[3] << 8);
                bits = body[14] | (body[15] << 8);
            } else if (std::memcmp(bytes.data() + pos, "data", 4) == 0) {
                if (channels == 0 || bits != 16) {
                    return source;
                }
                // A header may claim more data than the file holds, so the smaller count wins, and
                // an odd last byte is dropped. With size 1000 and 601 bytes left, 300 samples are
                // loaded.
                size_t n = std::min<size_t>(size, available) / 2;
                source.samples.resize(n);
                for (size_t i = 0; i < n; i++) {
                    source.samples[i] = static_cast<int16_t>(body[2 * i] | (body[2 * i + 1] << 8));
                }
                // Cuts a trailing part of a frame (301 stereo samples become 300), so that Fill
                // can wrap at the end without reading past it.
                source.samples.resize(n - n % channels);
                source.channels = channels;
                return source;
            }
            // Chunks are padded to an even length that the size field leaves out: a 5-byte chunk
            // moves pos by 8 + 5 + 1 = 14.
            pos += 8 + static_cast<size_t>(size) + (size & 1);
        }
        return source;
    }
};

bool InList(const std::vector<int32_t>& list, int32_t value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

class CapturerImpl : public AudioCapturer {
public:
    // The source is picked once, at construction. A file that yields no samples leaves the sine
    // tone in use.
    CapturerImpl()
    {
        const char* wav = std::getenv("MIVO_AUDIO_CAPTURE_WAV");
        if (wav != nullptr && *wav != '\0') {
            wav_ = WavSource::Load(wav);
        }
        const char* freq = std::getenv("MIVO_AUDIO_CAPTURE_FREQ");
        if (freq != nullptr && *freq != '\0') {
            double value = std::atof(freq);
            if (value > 0.0) {
                frequency_ = value;
            }
        }
    }

    int32_t SetParams(const AudioCapturerParams params) override
    {
        if (params.audioSampleFormat != SAMPLE_S16LE || params.audioEncoding != ENCODING_PCM) {
            return ERR_INVALID_PARAM;
        }
        if (!Supported(params.samplingRate, params.audioChannel)) {
            return ERR_INVALID_PARAM;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        // Refused while running, because Read and Fill derive frame sizes and due times from
        // params_.
        if (state_ == CAPTURER_RELEASED || state_ == CAPTURER_RUNNING) {
            return ERR_ILLEGAL_STATE;
        }
        params_ = params;
        return SUCCESS;
    }

    int32_t GetParams(AudioCapturerParams& params) const override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        params = params_;
        return SUCCESS;
    }

    int32_t GetBufferSize(size_t& bufferSize) const override
    {
        {
            auto& shared = StandInState::Get();
            std::lock_guard<std::mutex> lock(shared.mutex);
            // A scripted failure outranks a scripted size, and either comes before the size
            // computed from the parameters.
            if (shared.captureBufferSizeFails) {
                return ERROR;
            }
            if (shared.captureBufferSize != 0) {
                bufferSize = shared.captureBufferSize;
                return SUCCESS;
            }
        }
        std::lock_guard<std::mutex> lock(mutex_);
        // Whole frames first, then bytes: 48000 Hz stereo gives 48000 * 20 / 1000 = 960 frames,
        // times 2 channels and 2 bytes = 3840.
        bufferSize = static_cast<size_t>(params_.samplingRate) * kBlockMs / 1000 * params_.audioChannel * 2;
        return SUCCESS;
    }

    bool Start() const override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_ == CAPTURER_RELEASED) {
            return false;
        }
        if (state_ != CAPTURER_RUNNING) {
            Clock::time_point now = Clock::now();
            // Only the first start sets the origin for GetAudioTime, so times keep growing across
            // a stop and restart. The run's own start and byte count begin anew, or the time spent
            // stopped would count as audio waiting to be read.
            if (!started_) {
                started_ = true;
                firstStart_ = now;
            }
            runStart_ = now;
            lastCaptured_ = now;
            bytesThisRun_ = 0;
            state_ = CAPTURER_RUNNING;
        }
        return true;
    }

    bool Stop() const override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (state_ != CAPTURER_RUNNING) {
                return false;
            }
            state_ = CAPTURER_STOPPED;
        }
        // Called after mutex_ is released, since WakeReaders locks it again.
        WakeReaders();
        return true;
    }

    bool Release() const override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            state_ = CAPTURER_RELEASED;
        }
        WakeReaders();
        return true;
    }

    CapturerState GetStatus() const override { return state_.load(); }

    // Passes two gates in turn: the shared one applies the read limit and the script, then the
    // capturer's own waits until the requested audio would have been captured.
    int32_t Read(uint8_t& buffer, size_t userSize, bool isBlocking) const override
    {
        if (userSize == 0) {
            return ERR_INVALID_PARAM;
        }
        size_t limit = userSize;
        {
            auto& shared = StandInState::Get();
            std::unique_lock<std::mutex> lock(shared.mutex);
            // This wait holds the shared lock, not mutex_, which is why state_ is atomic.
            // WakeReaders ends it on a stop, SetReadLimit on a raised limit.
            shared.readCond.wait(lock, [&] {
                return state_ != CAPTURER_RUNNING || shared.readLimit < 0 || shared.readCount < shared.readLimit;
            });
            if (state_ != CAPTURER_RUNNING) {
                return ERR_ILLEGAL_STATE;
            }
            // Counted before the script is looked at, so a scripted failure uses up one read of
            // the limit too.
            shared.readCount++;
            if (!shared.readScript.empty()) {
                int32_t scripted = shared.readScript.front();
                shared.readScript.pop_front();
                if (scripted <= 0) {
                    return scripted;
                }
                limit = std::min(limit, static_cast<size_t>(scripted));
            }
        }
        std::unique_lock<std::mutex> lock(mutex_);
        // The capturer may have been stopped between the two locks.
        if (state_ != CAPTURER_RUNNING) {
            return ERR_ILLEGAL_STATE;
        }
        size_t frame = static_cast<size_t>(params_.audioChannel) * 2;
        limit -= limit % frame;
        // Less than one frame is an error: a scripted 3 leaves nothing of a 4-byte stereo frame.
        if (limit == 0) {
            return ERR_INVALID_PARAM;
        }
        uint64_t byteRate = static_cast<uint64_t>(params_.samplingRate) * frame;
        // Due times follow from the run's total, not from the previous read, so late wake-ups do
        // not add up. At 48000 Hz stereo (192000 bytes a second) the first 3840 bytes are due 20
        // ms after runStart_, the next 3840 at 40 ms. The product is 128 bits wide because bytes
        // times 1e9 outgrows 64 bits after about 18.4 GB, some 27 hours at that rate.
        bytesThisRun_ += limit;
        auto due = runStart_ + std::chrono::nanoseconds(static_cast<int64_t>(
                                   static_cast<unsigned __int128>(bytesThisRun_) * 1000000000u / byteRate));
        // A non-blocking read skips the wait and fills the whole size at once, even if its due
        // time is still ahead.
        if (isBlocking) {
            cond_.wait_until(lock, due, [this] { return state_ != CAPTURER_RUNNING; });
            if (state_ != CAPTURER_RUNNING) {
                return ERR_ILLEGAL_STATE;
            }
        }
        Fill(&buffer, limit / frame);
        lastCaptured_ = due;
        framesRead_ += limit / frame;
        return static_cast<int32_t>(limit);
    }

    bool GetAudioTime(Timestamp& timestamp, Timestamp::Timestampbase) const override
    {
        int64_t ns = 0;
        uint64_t frames = 0;
        bool scripted = false;
        {
            auto& shared = StandInState::Get();
            std::lock_guard<std::mutex> lock(shared.mutex);
            // A scripted time is used up by the call and goes out with frame position 0.
            if (!shared.timeScript.empty()) {
                ns = shared.timeScript.front();
                shared.timeScript.pop_front();
                if (ns < 0) {
                    return false;
                }
                scripted = true;
            }
        }
        if (!scripted) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!started_) {
                return false;
            }
            // The device's clock: when the last frame read was captured. A
            // reader that comes late reads frames captured earlier, so its
            // lateness must not show in the time.
            ns = std::chrono::duration_cast<std::chrono::nanoseconds>(lastCaptured_ - firstStart_).count();
            frames = framesRead_;
        }
        timestamp.framePosition = static_cast<uint32_t>(frames);
        // 1500000000 ns becomes 1 s and 500000000 ns.
        timestamp.time.tv_sec = static_cast<time_t>(ns / 1000000000);
        timestamp.time.tv_nsec = static_cast<long>(ns % 1000000000);
        return true;
    }

    static bool Supported(int32_t rate, int32_t channels)
    {
        auto& shared = StandInState::Get();
        std::lock_guard<std::mutex> lock(shared.mutex);
        // The checks against 0 stand beside the lists because a test may put zeros into them.
        return rate > 0 && channels > 0 && InList(shared.capturerRates, rate) &&
               InList(shared.capturerChannels, channels);
    }

private:
    // Reaches readers at both gates. Each notify is sent under the mutex its waiters hold while
    // they test state_, so a reader either sees the new state or is already waiting; without the
    // lock, a wake between test and wait would be lost.
    void WakeReaders() const
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            cond_.notify_all();
        }
        auto& shared = StandInState::Get();
        std::lock_guard<std::mutex> lock(shared.mutex);
        shared.readCond.notify_all();
    }

    // Needs mutex_ held. The positions carry on over reads and restarts, so consecutive blocks
    // join without a gap.
    void Fill(uint8_t* out, size_t frames) const
    {
        uint32_t channels = params_.audioChannel;
        for (size_t f = 0; f < frames; f++) {
            for (uint32_t c = 0; c < channels; c++) {
                int16_t sample;
                if (!wav_.samples.empty()) {
                    // Channels the file lacks repeat its last one: a mono file feeds both sides of
                    // a stereo capture.
                    uint32_t from = std::min(c, wav_.channels - 1);
                    sample = wav_.samples[wavPos_ + from];
                } else {
                    double t = static_cast<double>(sinePos_) / static_cast<double>(params_.samplingRate);
                    sample = static_cast<int16_t>(16384.0 * std::sin(2.0 * M_PI * frequency_ * t));
                }
                out[0] = static_cast<uint8_t>(sample);
                out[1] = static_cast<uint8_t>(static_cast<uint16_t>(sample) >> 8);
                out += 2;
            }
            if (!wav_.samples.empty()) {
                wavPos_ = (wavPos_ + wav_.channels) % wav_.samples.size();
            } else {
                // Wraps after one second, where a tone of whole Hz is back at phase 0, so t stays
                // below 1.
                sinePos_ = (sinePos_ + 1) % static_cast<uint64_t>(params_.samplingRate);
            }
        }
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable cond_;
    mutable std::atomic<CapturerState> state_{CAPTURER_PREPARED};
    AudioCapturerParams params_;
    mutable bool started_ = false;
    mutable Clock::time_point firstStart_;
    mutable Clock::time_point runStart_;
    mutable uint64_t bytesThisRun_ = 0;
    mutable Clock::time_point lastCaptured_;
    mutable uint64_t framesRead_ = 0;
    WavSource wav_;
    double frequency_ = kDefaultFrequency;
    mutable size_t wavPos_ = 0;
    mutable uint64_t sinePos_ = 0;

    friend class AudioCapturer;
};

AudioCapturer::~AudioCapturer() = default;

std::unique_ptr<AudioCapturer> AudioCapturer::Create(AudioStreamType, const AppInfo&)
{
    {
        auto& shared = StandInState::Get();
        std::lock_guard<std::mutex> lock(shared.mutex);
        if (shared.capturerCreateFails) {
            return nullptr;
        }
    }
    return std::make_unique<CapturerImpl>();
}

// The inner Create has let go of the shared lock by the time SetParams takes it; a refused format
// destroys the new capturer on return.
std::unique_ptr<AudioCapturer> AudioCapturer::Create(const AudioCapturerOptions& options, const AppInfo& appInfo)
{
    std::unique_ptr<AudioCapturer> capturer = Create(STREAM_MUSIC, appInfo);
    if (capturer == nullptr) {
        return nullptr;
    }
    AudioCapturerParams params;
    params.audioSampleFormat = options.streamInfo.format;
    params.samplingRate = options.streamInfo.samplingRate;
    params.audioChannel = options.streamInfo.channels;
    params.audioEncoding = options.streamInfo.encoding;
    if (capturer->SetParams(params) != SUCCESS) {
        return nullptr;
    }
    return capturer;
}

std::vector<AudioSamplingRate> AudioCapturer::GetSupportedSamplingRates()
{
    auto& shared = StandInState::Get();
    std::lock_guard<std::mutex> lock(shared.mutex);
    std::vector<AudioSamplingRate> rates;
    for (int32_t rate : shared.capturerRates) {
        rates.push_back(static_cast<AudioSamplingRate>(rate));
    }
    return rates;
}

std::vector<AudioChannel> AudioCapturer::GetSupportedChannels()
{
    auto& shared = StandInState::Get();
    std::lock_guard<std::mutex> lock(shared.mutex);
    std::vector<AudioChannel> channels;
    for (int32_t count : shared.capturerChannels) {
        channels.push_back(static_cast<AudioChannel>(count));
    }
    return channels;
}

void AudioStandIn::SetCapturerCreateFails(bool fails)
{
    auto& shared = StandInState::Get();
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.capturerCreateFails = fails;
}

void AudioStandIn::SetCapturerRates(const std::vector<int32_t>& rates)
{
    auto& shared = StandInState::Get();
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.capturerRates = rates;
}

void AudioStandIn::SetCapturerChannels(const std::vector<int32_t>& channels)
{
    auto& shared = StandInState::Get();
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.capturerChannels = channels;
}

// Changes only what GetBufferSize reports; Read does not consult it.
void AudioStandIn::SetCaptureBufferSize(size_t bytes, bool fails)
{
    auto& shared = StandInState::Get();
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.captureBufferSize = bytes;
    shared.captureBufferSizeFails = fails;
}

// Replaces what is left of an earlier script. The entries are shared, so whichever capturer reads
// next takes the front one.
void AudioStandIn::ScriptReads(const std::vector<int32_t>& results)
{
    auto& shared = StandInState::Get();
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.readScript.assign(results.begin(), results.end());
}

void AudioStandIn::ScriptTimes(const std::vector<int64_t>& timesNs)
{
    auto& shared = StandInState::Get();
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.timeScript.assign(timesNs.begin(), timesNs.end());
}

// Compared with the process-wide count, not with reads since this call: after 10 reads, a limit of
// 12 lets 2 more through.
void AudioStandIn::SetReadLimit(int64_t reads)
{
    auto& shared = StandInState::Get();
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.readLimit = reads;
    shared.readCond.notify_all();
}

int64_t AudioStandIn::ReadCount()
{
    auto& shared = StandInState::Get();
    std::lock_guard<std::mutex> lock(shared.mutex);
    return shared.readCount;
}

}  // namespace AudioStandard
}  // namespace MIVO
