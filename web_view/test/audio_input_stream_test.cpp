/*
 * Tests microphone capture from the platform's read callback to the stream's or source's client. A
 * maker hook replaces the platform capturer with FakeCapturer, whose settings, buffer and counters
 * live in one CapturerState shared with the fixture. Read fills that buffer and fires the stored
 * callback on another thread; the code under test then fetches the buffer, delivers it as an audio
 * bus and gives it back with Enqueue. The last test removes the hook and captures from a WAV file
 * instead.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/logging.h"
#include "base/task.h"
#include "port/media/audio/mivo/mivo_audio_capturer_source.h"
#include "port/media/audio/mivo/mivo_audio_input_stream.h"

namespace {

using namespace MIVO::Pexa;
using media::AudioParameters;
using media::MIVOAudioCapturerSource;
using media::MIVOAudioInputStream;

// A capturer whose reads the test pushes: frame_count frames of value n.
struct CapturerState {
    std::mutex lock;
    AudioAdapterCapturerOptions options;
    bool created = false;
    // 960 frames are 20 ms at 48000 Hz, the longest read that is still delivered.
    uint32_t frame_count = 960;
    bool start_result = true;
    int starts = 0, stops = 0, enqueued = 0;
    std::shared_ptr<AudioCapturerReadCallbackAdapter> callback;
    std::vector<int16_t> pcm;
};

// Holds no data of its own, so the state outlives every capturer and the counters add up across
// restarts.
class FakeCapturer : public AudioCapturerAdapter {
public:
    explicit FakeCapturer(CapturerState* s) : s_(s) {}
    int32_t Create(const AudioAdapterCapturerOptions& options, std::string) override
    {
        std::lock_guard<std::mutex> hold(s_->lock);
        s_->options = options;
        s_->created = true;
        return 0;
    }
    bool Start() override
    {
        std::lock_guard<std::mutex> hold(s_->lock);
        ++s_->starts;
        return s_->start_result;
    }
    bool Stop() override
    {
        std::lock_guard<std::mutex> hold(s_->lock);
        ++s_->stops;
        return true;
    }
    bool Release() override { return true; }
    int32_t SetCapturerReadCallback(std::shared_ptr<AudioCapturerReadCallbackAdapter> callback) override
    {
        std::lock_guard<std::mutex> hold(s_->lock);
        // Kept after Stop as well, which lets a test push a late read.
        s_->callback = callback;
        return 0;
    }
    int32_t GetBufferDesc(BufferDescAdapter& desc) override
    {
        std::lock_guard<std::mutex> hold(s_->lock);
        desc.buffer = reinterpret_cast<uint8_t*>(s_->pcm.data());
        // Lengths are in bytes: 960 mono samples of 16 bits give 1920.
        desc.bufLength = desc.dataLength = s_->pcm.size() * 2;
        return 0;
    }
    int32_t Enqueue(const BufferDescAdapter&) override
    {
        std::lock_guard<std::mutex> hold(s_->lock);
        ++s_->enqueued;
        return 0;
    }
    int32_t GetFrameCount(uint32_t& count) override
    {
        count = s_->frame_count;
        return 0;
    }
    // The trailing 999 tells truncation from rounding: in microseconds this is 5000 when cut off
    // and 5001 when rounded.
    int64_t GetAudioTime() override { return 5000999; }

private:
    CapturerState* s_;
};

// Stores what the stream delivers, as interleaved 16-bit samples plus one frame count and one time
// per bus. The lock is needed because data arrives on the capturer's thread while the test waits
// on its own.
struct Recorder : media::AudioInputStream::AudioInputCallback {
    std::mutex lock;
    std::condition_variable cv;
    std::vector<int16_t> samples;
    std::vector<int> frames;
    std::vector<int64_t> times;
    int errors = 0;
    void OnData(const media::AudioBus* bus, int64_t time, double volume) override
    {
        EXPECT_EQ(volume, 1.0);
        // One entry per channel and frame, the room ToInterleaved needs.
        std::vector<int16_t> pcm(static_cast<size_t>(bus->frames() * bus->channels()));
        bus->ToInterleaved(bus->frames(), pcm.data());
        std::lock_guard<std::mutex> hold(lock);
        samples.insert(samples.end(), pcm.begin(), pcm.end());
        frames.push_back(bus->frames());
        times.push_back(time);
        cv.notify_all();
    }
    void OnError() override
    {
        std::lock_guard<std::mutex> hold(lock);
        ++errors;
    }
    bool WaitSamples(size_t n)
    {
        std::unique_lock<std::mutex> hold(lock);
        // The predicate is checked before waiting and after each wake-up, so samples that came
        // earlier count. False means 10 seconds passed without enough of them.
        return cv.wait_for(hold, std::chrono::seconds(10), [&] { return samples.size() >= n; });
    }
};

class InputStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The maker is asked for each capturer, so null_capturer_ can be switched between cases of
        // one test. It captures the fixture, as the log sink does, so TearDown has to remove both.
        MIVOAudioCapturerSource::SetCapturerMakerForTesting([this]() -> std::unique_ptr<AudioCapturerAdapter> {
            if (null_capturer_) return nullptr;
            return std::make_unique<FakeCapturer>(&state_);
        });
        logging::SetLogSink([this](logging::LogSeverity, const char*, int, const std::string& text) {
            std::lock_guard<std::mutex> hold(log_lock_);
            log_.push_back(text);
        });
    }
    void TearDown() override
    {
        MIVOAudioCapturerSource::SetCapturerMakerForTesting(nullptr);
        logging::SetLogSink(nullptr);
        // Only the WAV test sets a path.
        if (!temp_.empty()) unlink(temp_.c_str());
    }
    static AudioParameters Params(AudioParameters::Format format = AudioParameters::AUDIO_PCM_LOW_LATENCY)
    {
        // One channel at 48000 Hz with 960 frames per buffer, which is 20 ms.
        return AudioParameters(format, 1, 48000, 960);
    }
    // One platform read from the capturer's thread.
    void Read(int16_t value)
    {
        {
            // The lock is dropped before the callback runs, because the callback comes back into
            // GetBufferDesc and Enqueue, which take the same mutex; holding it here would
            // deadlock.
            std::lock_guard<std::mutex> hold(state_.lock);
            state_.pcm.assign(state_.frame_count, value);
        }
        // The join makes the read synchronous: when Read returns, the callback has finished and
        // results can be checked without waiting.
        std::thread([this] { state_.callback->OnReadData(state_.pcm.size() * 2); }).join();
    }
    bool Logged(const std::string& text)
    {
        std::lock_guard<std::mutex> hold(log_lock_);
        for (const auto& l : log_)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

    base::SingleThreadTaskExecutor executor_;
    CapturerState state_;
    bool null_capturer_ = false;
    std::mutex log_lock_;
    std::vector<std::string> log_;
    std::string temp_;
};

TEST_F(InputStreamTest, ReadsUpToTwentyMillisecondsAreDeliveredAndNothingAfterStop)
{
    auto* stream = new MIVOAudioInputStream(Params(), executor_.task_runner());
    Recorder recorder;
    EXPECT_EQ(stream->Open(), media::AudioInputStream::OpenOutcome::kSuccess);
    stream->Start(&recorder);
    EXPECT_EQ(state_.options.samplingRate, 48000);
    EXPECT_EQ(state_.options.encoding, 0);
    EXPECT_EQ(state_.options.format, 1);
    EXPECT_EQ(state_.options.channels, 1);
    EXPECT_EQ(state_.options.sourceType, 7);
    EXPECT_EQ(state_.options.capturerFlags, 0);
    Read(1000);
    ASSERT_EQ(recorder.frames, std::vector<int>{960});
    EXPECT_EQ(recorder.samples[0], 1000);
    EXPECT_EQ(recorder.times[0], 5000);  // ns to us, truncated
    stream->Stop();
    // The fake still holds the callback, so this is a read that arrives late, after Stop.
    Read(2000);
    EXPECT_EQ(recorder.frames.size(), 1u);
    stream->Close();

    // A source still alive after Stop gives the buffer back unread.
    struct Counting : media::AudioCapturerSource::CaptureCallback {
        int data = 0;
        void OnCaptureStarted() override {}
        void Capture(const media::AudioBus*, int64_t, double, bool) override { ++data; }
        void OnCaptureError(media::AudioCapturerSource::ErrorCode, const std::string&) override {}
        void OnCaptureMuted(bool) override {}
    } counting;
    auto source = std::make_shared<MIVOAudioCapturerSource>(executor_.task_runner());
    source->Initialize(Params(), &counting);
    source->Start();
    Read(1);
    source->Stop();
    // The count already includes the reads made above, so only the difference after this point
    // matters.
    int enqueued = state_.enqueued;
    Read(2);
    EXPECT_EQ(counting.data, 1);
    // The buffer goes back although its data was dropped; otherwise the platform would run out of
    // buffers to fill.
    EXPECT_EQ(state_.enqueued, enqueued + 1);
}

TEST_F(InputStreamTest, ASecondStartStopsTheFirstCapturerBeforeItsCallbackGoes)
{
    auto* stream = new MIVOAudioInputStream(Params(), executor_.task_runner());
    Recorder first, second;
    stream->Start(&first);
    stream->Start(&second);
    EXPECT_EQ(state_.starts, 2);
    // The one stop belongs to the first capturer, ended by the second Start; Close then stops the
    // second one.
    EXPECT_EQ(state_.stops, 1);
    Read(3);
    // The read goes through the callback set last, so only the second recorder may see it.
    EXPECT_TRUE(first.frames.empty());
    EXPECT_EQ(second.frames, std::vector<int>{960});
    stream->Close();
    EXPECT_EQ(state_.stops, 2);
}

TEST_F(InputStreamTest, AReadLongerThanTwentyMillisecondsIsGivenBackUnread)
{
    // 1024 frames at 48000 Hz are about 21.3 ms, just over the limit of 960.
    state_.frame_count = 1024;
    auto* stream = new MIVOAudioInputStream(Params(), executor_.task_runner());
    Recorder recorder;
    stream->Start(&recorder);
    Read(1000);
    EXPECT_TRUE(recorder.frames.empty());
    // Refused data is still handed back, once, so capture can go on.
    EXPECT_EQ(state_.enqueued, 1);
    EXPECT_TRUE(Logged("audioBus cannot handle input audio data more than 20ms. frameCount: 1024"));
    stream->Close();
}

TEST_F(InputStreamTest, RefusalsReachTheCallbackAsErrors)
{
    // The cases differ in how far Start gets: refused for its format, no capturer to be had, or a
    // capturer that was created but would not start. Each runs on a bare source first and then
    // through a stream.
    struct Case {
        const char* what;
        AudioParameters::Format format;
        bool null_capturer, start_result;
        const char* message;
        bool capturer_touched;
    } cases[] = {
        {"linear", AudioParameters::AUDIO_PCM_LINEAR, false, true, "Only AUDIO_PCM_LOW_LATENCY format is supported", false},
        {"null capturer", AudioParameters::AUDIO_PCM_LOW_LATENCY, true, true, "Start MIVO audio capturer failed", false},
        {"start refused", AudioParameters::AUDIO_PCM_LOW_LATENCY, false, false, "Start MIVO audio capturer failed", true},
    };
    for (const Case& c : cases) {
        // The state is shared by all cases, so what the previous one left is cleared before
        // capturer_touched is judged.
        state_.created = false;
        state_.starts = 0;
        state_.start_result = c.start_result;
        null_capturer_ = c.null_capturer;
        struct Errors : media::AudioCapturerSource::CaptureCallback {
            std::vector<std::string> messages;
            void OnCaptureStarted() override { messages.push_back("started"); }
            void Capture(const media::AudioBus*, int64_t, double, bool) override { messages.push_back("data"); }
            void OnCaptureError(media::AudioCapturerSource::ErrorCode code, const std::string& m) override
            {
                EXPECT_EQ(code, media::AudioCapturerSource::ErrorCode::kUnknown);
                messages.push_back(m);
            }
            void OnCaptureMuted(bool) override {}
        } errors;
        auto source = std::make_shared<MIVOAudioCapturerSource>(executor_.task_runner());
        source->Initialize(Params(c.format), &errors);
        source->Start();
        // Drains the loop so that errors posted to it are counted.
        base::RunLoop().RunUntilIdle();
        // Comparing the whole list also proves that the error came once and that neither "started"
        // nor "data" was reported.
        EXPECT_EQ(errors.messages, std::vector<std::string>{c.message}) << c.what;
        // With a null capturer no fake exists to record anything, so that case counts as untouched
        // too.
        EXPECT_EQ(state_.created || state_.starts > 0, c.capturer_touched) << c.what;
        source->Stop();

        // Through the stream the error reaches the input callback.
        auto* stream = new MIVOAudioInputStream(Params(c.format), executor_.task_runner());
        Recorder recorder;
        stream->Start(&recorder);
        base::RunLoop().RunUntilIdle();
        EXPECT_EQ(recorder.errors, 1) << c.what;
        EXPECT_TRUE(recorder.frames.empty());
        stream->Close();
    }
}

TEST_F(InputStreamTest, VolumeAndGainAreStoredAnswers)
{
    // Neither opened nor started: the answers come from the stream itself, with no capturer
    // involved.
    MIVOAudioInputStream stream(Params(), executor_.task_runner());
    EXPECT_EQ(stream.GetMaxVolume(), 1.0);
    EXPECT_FALSE(stream.IsMuted());
    stream.SetVolume(0.0);
    // Muted follows from the volume being zero; there is no separate mute call here.
    EXPECT_TRUE(stream.IsMuted());
    EXPECT_TRUE(stream.SetAutomaticGainControl(true));
    EXPECT_TRUE(stream.GetAutomaticGainControl());
}

// The simulated microphone pushes 10 ms buffers from a WAV file in real time.
TEST_F(InputStreamTest, AWavSourceArrivesAsBusesEqualToItsSamples)
{
    // Without the hook the source makes its own capturer, which reads the file named in the
    // environment.
    MIVOAudioCapturerSource::SetCapturerMakerForTesting(nullptr);
    char path[] = "/tmp/capture_src_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Stored at once, so TearDown removes the file even if an assertion below ends the test early.
    temp_ = path;
    const uint32_t frames = 4800;
    std::vector<int16_t> pcm(frames);
    // A ramp in steps of 13 that wraps at 60000 and is shifted into the 16-bit range: sample 0 is
    // -30000, sample 1 is -29987, and sample 4616 wraps to -29992. Neighbours always differ, so a
    // lost or shifted sample is noticed.
    for (uint32_t i = 0; i < frames; ++i) pcm[i] = static_cast<int16_t>(static_cast<int32_t>(i * 13) % 60000 - 30000);
    // Appends the low n bytes of v, lowest first, as WAV requires: 48000 is 0xBB80 and goes out as
    // 80 BB 00 00.
    auto le = [](std::string& out, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    std::string wav = "RIFF";
    // The RIFF size leaves out the first 8 bytes: 36 bytes of remaining header plus 9600 of
    // samples, 9636 here.
    le(wav, 36 + frames * 2, 4);
    wav += "WAVEfmt ";
    // A 16-byte format block follows: PCM, one channel, 48000 Hz, 96000 bytes per second, 2 bytes
    // per frame, 16 bits per sample.
    le(wav, 16, 4);
    le(wav, 1, 2);
    le(wav, 1, 2);
    le(wav, 48000, 4);
    le(wav, 96000, 4);
    le(wav, 2, 2);
    le(wav, 16, 2);
    wav += "data";
    le(wav, frames * 2, 4);
    wav.append(reinterpret_cast<const char*>(pcm.data()), frames * 2);
    ASSERT_EQ(write(fd, wav.data(), wav.size()), static_cast<ssize_t>(wav.size()));
    close(fd);
    // Set before the stream starts, since that is when the capturer is made.
    setenv("MIVO_WEB_AUDIO_CAPTURE_FILE", path, 1);

    auto* stream = new MIVOAudioInputStream(Params(), executor_.task_runner());
    Recorder recorder;
    stream->Start(&recorder);
    // One buffer more than the file holds, 5280 samples, so the wrap back to the start is covered
    // as well.
    bool enough = recorder.WaitSamples(frames + 480);
    stream->Stop();
    // Cleared before the assertion, so a timeout cannot leave the variable set for other tests.
    unsetenv("MIVO_WEB_AUDIO_CAPTURE_FILE");
    ASSERT_TRUE(enough);
    std::lock_guard<std::mutex> hold(recorder.lock);
    // The buses have the size of the 10 ms reads, not the 960 frames asked for in the parameters.
    for (int f : recorder.frames) EXPECT_EQ(f, 480);
    // The file loops: sample i is the file's i mod its length.
    for (size_t i = 0; i < recorder.samples.size(); ++i) ASSERT_EQ(recorder.samples[i], pcm[i % frames]) << i;
    // Times must rise strictly, also across the point where the file starts again.
    for (size_t i = 1; i < recorder.times.size(); ++i) EXPECT_GT(recorder.times[i], recorder.times[i - 1]);
    stream->Close();
}

}  // namespace
