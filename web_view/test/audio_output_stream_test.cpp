/*
 * Drives the audio output stream through open, start, pumping, stop and close, mostly against a
 * fake renderer and at the end against the simulated device. The test thread acts as the UI
 * thread, while stream calls are run on a separate audio thread through OnAudio. A stream asks its
 * source for buffers and writes them to its renderer; effects on the media session arrive as UI
 * tasks, so tests call Drain before reading them. Each fake renderer reports into a RendererLog
 * owned by the fixture, which can still be read after the stream has closed.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "base/logging.h"
#include "base/synchronization.h"
#include "base/task.h"
#include "content/browser/media_session.h"
#include "port/media/audio/mivo/mivo_audio_output_stream.h"

namespace {

using namespace MIVO::Pexa;
using content::MediaSession;
using media::AudioParameters;
using media::MIVOAudioOutputStream;

// Script and record of one fake renderer: the result fields are set by the test, the calls and
// options are filled in by the renderer. It is kept apart from the renderer so that counts such as
// "release" can be read after Close.
struct RendererLog {
    std::mutex lock;
    std::vector<std::string> calls;
    AudioAdapterRendererOptions options;
    int32_t create_result = 0;
    int32_t callback_result = 0;
    bool start_result = true;
    // These two are atomic because the test thread flips them while the audio thread is pumping.
    std::atomic<bool> fail_write{false};
    std::atomic<bool> running{true};
    std::shared_ptr<AudioRendererCallbackAdapter> callback;
    size_t bytes = 0;

    void Call(const std::string& c)
    {
        std::lock_guard<std::mutex> hold(lock);
        calls.push_back(c);
    }
    // Counts exact matches only, and counts attempts: a "stop" that returned false is included.
    int Count(const std::string& c)
    {
        std::lock_guard<std::mutex> hold(lock);
        int n = 0;
        for (const auto& x : calls) n += x == c;
        return n;
    }
};

class FakeRenderer : public AudioRendererAdapter {
public:
    explicit FakeRenderer(RendererLog* log) : log_(log) {}
    int32_t Create(const AudioAdapterRendererOptions& options, std::string cache) override
    {
        EXPECT_TRUE(cache.empty());
        std::lock_guard<std::mutex> hold(log_->lock);
        log_->options = options;
        return log_->create_result;
    }
    bool Start() override
    {
        log_->Call("start");
        // A failed start does not undo an earlier successful one.
        started_ = started_ || log_->start_result;
        return log_->start_result;
    }
    // As the platform's: a renderer that is not running is not stopped.
    bool Stop() override
    {
        // Recorded before the state is looked at, so a count of zero proves that the stream did
        // not even ask.
        log_->Call("stop");
        bool was = started_;
        started_ = false;
        return was;
    }
    bool Release() override
    {
        log_->Call("release");
        return true;
    }
    int32_t Write(uint8_t*, size_t size) override
    {
        // Zero bytes taken is how this fake reports a failed write. Otherwise the whole buffer is
        // accepted at once, without blocking, so the fake itself sets no pace for the pump.
        if (log_->fail_write) return 0;
        std::lock_guard<std::mutex> hold(log_->lock);
        log_->bytes += size;
        return static_cast<int32_t>(size);
    }
    int32_t GetLatency(uint64_t& latency) override
    {
        latency = 0;
        return 0;
    }
    int32_t SetVolume(float) override { return 0; }
    float GetVolume() override { return 0.25f; }
    int32_t SetAudioRendererCallback(const std::shared_ptr<AudioRendererCallbackAdapter>& callback) override
    {
        std::lock_guard<std::mutex> hold(log_->lock);
        log_->callback = callback;
        return log_->callback_result;
    }
    void SetInterruptMode(bool exclusive) override { log_->Call(exclusive ? "exclusive" : "shared"); }
    bool IsRendererStateRunning() override { return log_->running; }

private:
    RendererLog* log_;
    bool started_ = false;
};

// A 1 kHz sine at 0.5, counted in buffers handed out.
class SineSource : public media::AudioOutputStream::AudioSourceCallback {
public:
    explicit SineSource(int rate) : rate_(rate) {}
    int OnMoreData(int64_t, media::AudioBus* dest) override
    {
        std::unique_lock<std::mutex> hold(lock_);
        // frame_ runs on across buffers to keep the phase continuous. A period is 48 frames at 48
        // kHz, and 2048 is no multiple of 48, so restarting at zero would make a jump at each
        // buffer edge.
        for (int f = 0; f < dest->frames(); ++f, ++frame_) {
            // calls_ is raised only at the end, so here it is the index of the current buffer:
            // with sine_buffers_ at 117, buffers 0 to 116 carry the sine and later ones are
            // silent.
            float v = sine_buffers_ > 0 && calls_ >= sine_buffers_
                          ? 0.0f
                          : 0.5f * static_cast<float>(std::sin(2 * M_PI * 1000.0 * frame_ / rate_));
            for (int c = 0; c < dest->channels(); ++c) dest->channel(c)[f] = v;
        }
        std::vector<int16_t> pcm(static_cast<size_t>(dest->frames() * dest->channels()));
        dest->ToInterleaved(dest->frames(), pcm.data());
        // Keeps the 16-bit samples the renderer is expected to receive, leaving out the trailing
        // silence.
        if (sine_buffers_ == 0 || calls_ < sine_buffers_) converted_.insert(converted_.end(), pcm.begin(), pcm.end());
        // Stored before calls_ goes up, so request_times_[n] belongs to request n, counted from
        // zero.
        request_times_.push_back(std::chrono::steady_clock::now());
        ++calls_;
        cv_.notify_all();
        return dest->frames();
    }
    void OnError() override { errors_++; }
    // Returns false on timeout. It wakes inside OnMoreData, before the stream has written that
    // buffer, so the outcome of the write needs a further wait.
    bool WaitCalls(int n, int seconds = 20)
    {
        std::unique_lock<std::mutex> hold(lock_);
        return cv_.wait_for(hold, std::chrono::seconds(seconds), [&] { return calls_ >= n; });
    }
    int sine_buffers_ = 0;  // 0: sine for ever
    std::atomic<int> errors_{0};
    std::mutex lock_;
    std::condition_variable cv_;
    int calls_ = 0;
    int64_t frame_ = 0;
    std::vector<int16_t> converted_;
    std::vector<std::chrono::steady_clock::time_point> request_times_;

private:
    int rate_;
};

// Fixture whose own thread is the UI thread and whose audio_ thread runs the streams. Renderers
// come from a maker that gives each a fresh log, and log lines are collected for Logged.
class OutputStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        contents_ = content::WebContents::Create();
        // The same ids as in Params(), so that streams can find these contents and their session.
        contents_->AddRenderFrame(7, 9);
        session_ = contents_->GetOrCreateMediaSession();
        MIVOAudioOutputStream::SetRendererMakerForTesting(
            [this] { return std::make_unique<FakeRenderer>(NextLog()); });
        logging::SetLogSink([this](logging::LogSeverity, const char*, int, const std::string& text) {
            std::lock_guard<std::mutex> hold(log_lock_);
            log_.push_back(text);
        });
        previous_level_ = logging::GetMinLogLevel();
        // Lowered so that debug lines reach the sink too; TearDown restores the old level.
        logging::SetMinLogLevel(logging::LOGGING_DEBUG);
        ASSERT_TRUE(audio_.Start());
    }
    void TearDown() override
    {
        // Stopped first, so that no audio task is still running when the maker and the sink, which
        // both capture this, are taken away.
        audio_.Stop();
        MIVOAudioOutputStream::SetRendererMakerForTesting(nullptr);
        logging::SetLogSink(nullptr);
        logging::SetMinLogLevel(previous_level_);
    }
    RendererLog* NextLog()
    {
        std::lock_guard<std::mutex> hold(log_lock_);
        logs_.push_back(std::make_unique<RendererLog>());
        // Runs before the renderer is built, so results such as create_result are in place when
        // Create is called. It holds log_lock_, which the sink also takes, so prime_ must not log.
        if (prime_) prime_(logs_.back().get());
        return logs_.back().get();
    }
    AudioParameters Params(int frames = 2048, int channels = 2)
    {
        AudioParameters p(AudioParameters::AUDIO_PCM_LOW_LATENCY, channels, 48000, frames);
        p.set_render_ids(7, 9);
        return p;
    }
    // Runs on the audio thread while the UI loop (this thread) turns.
    void OnAudio(std::function<void()> task)
    {
        // Returns only after the task has run, which lets callers capture locals by reference. A
        // run loop is used instead of a blocking wait so that UI tasks posted meanwhile are still
        // served.
        base::RunLoop loop;
        auto quit = loop.QuitClosure();
        audio_.task_runner()->PostTask([task, quit] {
            task();
            quit();
        });
        loop.Run();
    }
    // Returns a raw pointer that no test deletes: each ends the stream with Close on the audio
    // thread and does not use it afterwards.
    MIVOAudioOutputStream* Make(const AudioParameters& params, bool communication = false)
    {
        MIVOAudioOutputStream* stream = nullptr;
        auto ui = ui_.task_runner();
        OnAudio([&] { stream = new MIVOAudioOutputStream(params, communication, ui); });
        return stream;
    }
    // Runs the UI tasks already posted, without waiting for later ones.
    void Drain() { base::RunLoop().RunUntilIdle(); }
    bool Logged(const std::string& text)
    {
        std::lock_guard<std::mutex> hold(log_lock_);
        for (const auto& l : log_)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

    base::SingleThreadTaskExecutor ui_;
    base::Thread audio_{"audio"};
    std::shared_ptr<content::WebContents> contents_;
    std::shared_ptr<MediaSession> session_;
    std::mutex log_lock_;
    std::vector<std::string> log_;
    // Held by pointer because the fake renderers keep raw addresses, which must survive growth of
    // the vector.
    std::vector<std::unique_ptr<RendererLog>> logs_;
    std::function<void(RendererLog*)> prime_;
    logging::LogSeverity previous_level_ = logging::LOGGING_INFO;
};

TEST(OutputStreamPumpTest, ALatePumpSkipsTheLostTime)
{
    struct Case {
        // Times are in microseconds, and half is half a buffer: 1024 frames at 48 kHz last 21333.
        // Only the delay beyond that allowance counts: 100000 - 21333 = 78667 us, which at 0.048
        // frames each rounds to 3776. A pump that comes early gives 0, not a negative count.
        int64_t now, next, half;
        int64_t frames;
    } cases[] = {
        {100000 + 0, 0, 21333, 3776},  // 100 ms late with 2048 frames at 48 kHz
        {21333, 0, 21333, 0},          // within half a buffer: on time
        {21334, 0, 21333, 0},          // 1 us is 0.048 frames
        {21344, 0, 21333, 1},          // 11 us is 0.528 frames: rounds up
        {-5, 0, 21333, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MIVOAudioOutputStream::LateFrames(c.now, c.next, c.half, 48000), c.frames) << c.now;
    }
}

TEST_F(OutputStreamTest, AStalledPumpAdvancesTheTimelineInsteadOfBursting)
{
    MIVOAudioOutputStream* stream = Make(Params());
    auto now = std::make_shared<std::atomic<int64_t>>(1000000);
    // Time stands still unless the source moves it, so the result does not depend on the machine's
    // speed.
    stream->SetClocksForTesting([now] { return now->load(); }, [] { return int64_t{0}; });
    // The clock jumps 100 ms past the second buffer's due time while the
    // first buffer is asked for; the third request sees the timeline.
    struct Stalling : SineSource {
        using SineSource::SineSource;
        int OnMoreData(int64_t delay, media::AudioBus* dest) override
        {
            // A buffer lasts 42666 us, so the second one is now exactly 100000 us late, the first
            // case of the table above. calls_ is read without lock_ because this thread is the one
            // that changes it, and the base method takes the lock itself.
            if (calls_ == 0) *now_ += 42666 + 100000;
            if (calls_ == 2) seen_ = stream_->frames_written();
            return SineSource::OnMoreData(delay, dest);
        }
        std::shared_ptr<std::atomic<int64_t>> now_;
        MIVOAudioOutputStream* stream_ = nullptr;
        int64_t seen_ = -1;
    } source(48000);
    source.now_ = now;
    source.stream_ = stream;
    OnAudio([&] {
        ASSERT_TRUE(stream->Open());
        stream->Start(&source);
    });
    // seen_ is set before the third request raises calls_ under the lock, so it can be read once
    // this wait succeeds.
    ASSERT_TRUE(source.WaitCalls(3));
    OnAudio([&] { stream->Close(); });
    // First buffer, skipped frames, second buffer: 7872 in total. Without the skip the third
    // request would see 4096.
    EXPECT_EQ(source.seen_, 2048 + 3776 + 2048);
}

TEST_F(OutputStreamTest, OptionsFollowTheCommunicationFlagAndOpenFailuresAreResults)
{
    struct Case {
        bool communication;
        int32_t content, usage;
    } cases[] = {{false, 2, 1}, {true, 1, 2}};
    for (const Case& c : cases) {
        // One channel instead of the default two, to show that the renderer's channel count comes
        // from the parameters.
        MIVOAudioOutputStream* stream = Make(Params(2048, 1), c.communication);
        bool opened = false;
        OnAudio([&] { opened = stream->Open(); });
        EXPECT_TRUE(opened);
        RendererLog* log = logs_.back().get();
        EXPECT_EQ(log->options.samplingRate, 48000);
        EXPECT_EQ(log->options.encoding, 0);
        EXPECT_EQ(log->options.format, 1);
        EXPECT_EQ(log->options.channels, 1);
        EXPECT_EQ(log->options.contentType, c.content);
        EXPECT_EQ(log->options.streamUsage, c.usage);
        EXPECT_EQ(log->options.rendererFlags, 0);
        OnAudio([&] { stream->Close(); });
        EXPECT_EQ(log->Count("release"), 1);
    }

    prime_ = [](RendererLog* log) { log->create_result = -1; };
    MIVOAudioOutputStream* refused = Make(Params());
    bool opened = true;
    OnAudio([&] { opened = refused->Open(); });
    EXPECT_FALSE(opened);
    // The failed Open has already released the renderer, before Close is called.
    EXPECT_EQ(logs_.back()->Count("release"), 1);
    OnAudio([&] { refused->Close(); });

    // Cleared so that the next Open can fail only because of its ids.
    prime_ = nullptr;
    AudioParameters unknown = Params();
    // No frame 10 was added, so there are no contents and hence no session; both lookups log their
    // failure.
    unknown.set_render_ids(7, 10);
    MIVOAudioOutputStream* lost = Make(unknown);
    OnAudio([&] { opened = lost->Open(); });
    EXPECT_FALSE(opened);
    EXPECT_TRUE(Logged("AudioOutputStream get webContent failed."));
    EXPECT_TRUE(Logged("MIVOAudioOutputStream::InitRender Get mediaSession failed."));
    OnAudio([&] { lost->Close(); });
}

TEST_F(OutputStreamTest, AFailedCallbackRegistrationLeavesTheStreamUnableToStart)
{
    // Registration takes place in Start, so Open still succeeds. The first Start fails to register
    // and drops its callback, the second finds it null, and neither gets as far as starting the
    // renderer.
    prime_ = [](RendererLog* log) { log->callback_result = -1; };
    MIVOAudioOutputStream* stream = Make(Params());
    SineSource source(48000);
    OnAudio([&] {
        ASSERT_TRUE(stream->Open());
        stream->Start(&source);
        stream->Start(&source);
    });
    EXPECT_TRUE(Logged("MIVOAudioOutputStream::Start Set audio renderer callback failed."));
    EXPECT_TRUE(Logged("MIVOAudioOutputStream::Start rendererCallback_ is null."));
    EXPECT_EQ(logs_.back()->Count("start"), 0);
    OnAudio([&] { stream->Close(); });
}

TEST_F(OutputStreamTest, AWriteFailureWhileThePlatformHoldsTheRendererSuspendsTheSession)
{
    MIVOAudioOutputStream* stream = Make(Params());
    SineSource source(48000);
    OnAudio([&] {
        ASSERT_TRUE(stream->Open());
        stream->Start(&source);
    });
    RendererLog* log = logs_.back().get();
    ASSERT_TRUE(source.WaitCalls(2));
    // Must come before fail_write: a write failing while the renderer still counts as running
    // would end the pumping with an error instead of suspending the session.
    log->running = false;
    log->fail_write = true;
    int seen = source.calls_;
    ASSERT_TRUE(source.WaitCalls(seen + 2));  // the pump goes on
    Drain();
    EXPECT_EQ(session_->state(), MediaSession::State::kSuspended);
    EXPECT_TRUE(session_->suspended_by_stream());
    EXPECT_TRUE(Logged("MediaSession is suspending the audio."));
    EXPECT_EQ(source.errors_, 0);
    OnAudio([&] { stream->Stop(); });
    // Stop leaves a renderer that is not running alone, and logs that instead.
    EXPECT_EQ(log->Count("stop"), 0);
    EXPECT_TRUE(Logged("MIVOAudioOutputStream::Stop cannot continue."));

    // A failure while the renderer runs ends the pumping with an error.
    log->running = true;
    SineSource second(48000);
    OnAudio([&] { stream->Start(&second); });
    ASSERT_TRUE(second.WaitCalls(1));
    Drain();
    // An empty task that waits for what was queued on the audio thread before it. The wait above
    // ends inside OnMoreData, before the failing write and its error report.
    OnAudio([] {});
    EXPECT_EQ(second.errors_, 1);
    EXPECT_TRUE(Logged("Audio renderer write audio data failed, try to shut down audio stream."));
    // Prepare of the new start cleared the session's flag.
    EXPECT_FALSE(session_->suspended_by_stream());
    OnAudio([&] { stream->Close(); });
}

// The kit's end of a stream is Stop then Close; neither that nor a close
// without a start is a render error, and a stream whose pumping ended in an
// error still has its running renderer stopped.
TEST_F(OutputStreamTest, StopAndCloseStopTheRendererOnceWithoutAnError)
{
    // The stops column is the total over Stop and Close together: Close does not repeat a stop
    // already made, and stops a started renderer itself when Stop was left out.
    struct Case {
        const char* what;
        bool start, stop, fail_write;
        int stops;
    } cases[] = {
        {"stop then close", true, true, false, 1},
        {"close alone", true, false, false, 1},
        {"close without a start", false, false, false, 0},
        {"close after a failed write", true, false, true, 1},
    };
    for (const Case& c : cases) {
        {
            // Logged searches all lines collected so far, so an error from one case would
            // otherwise count in the next.
            std::lock_guard<std::mutex> hold(log_lock_);
            log_.clear();
        }
        MIVOAudioOutputStream* stream = Make(Params());
        SineSource source(48000);
        OnAudio([&] { ASSERT_TRUE(stream->Open()); });
        RendererLog* log = logs_.back().get();
        // Set between Open and Start, when nothing is being pumped yet, so the very first write
        // sees it.
        log->fail_write = c.fail_write;
        if (c.start) {
            OnAudio([&] { stream->Start(&source); });
            ASSERT_TRUE(source.WaitCalls(1)) << c.what;
        }
        if (c.stop) OnAudio([&] { stream->Stop(); });
        OnAudio([&] { stream->Close(); });
        Drain();
        EXPECT_EQ(log->Count("stop"), c.stops) << c.what;
        EXPECT_EQ(Logged("mivo audio render error happened"), c.fail_write) << c.what;
        EXPECT_EQ(source.errors_, c.fail_write ? 1 : 0) << c.what;
    }
}

TEST_F(OutputStreamTest, ASecondStreamTurnsExclusiveModeOffAndRefreshesTheFirst)
{
    session_->set_audio_exclusive(true);
    MIVOAudioOutputStream* first = Make(Params());
    MIVOAudioOutputStream* second = Make(Params());
    SineSource a(48000), b(48000);
    OnAudio([&] {
        ASSERT_TRUE(first->Open());
        first->Start(&a);
    });
    Drain();
    // Alone in the session, the first stream takes the exclusive mode that the session asks for.
    EXPECT_TRUE(first->interrupt_mode());
    OnAudio([&] {
        ASSERT_TRUE(second->Open());
        second->Start(&b);
    });
    Drain();
    EXPECT_FALSE(first->interrupt_mode());
    EXPECT_FALSE(second->interrupt_mode());
    RendererLog* log_a = logs_[0].get();
    // The first stream goes exclusive at its own start and shared when the second one starts. The
    // change is applied by a stop and a new start, which makes two starts in all.
    EXPECT_EQ(log_a->Count("exclusive"), 1);
    EXPECT_EQ(log_a->Count("shared"), 1);
    EXPECT_EQ(log_a->Count("stop"), 1);   // the refresh
    EXPECT_EQ(log_a->Count("start"), 2);
    EXPECT_EQ(logs_[1]->Count("exclusive"), 0);
    EXPECT_EQ(session_->active_streams().size(), 2u);
    // Each close takes its own entry out (an entry whose stream went before
    // its Erase ran is a stream gone, logged).
    OnAudio([&] { first->Close(); });
    Drain();
    OnAudio([&] { second->Close(); });
    Drain();
    EXPECT_TRUE(session_->active_streams().empty());
    EXPECT_FALSE(Logged("MIVOAudioOutputStream::Erase the active stream is null"));
}

TEST_F(OutputStreamTest, APlatformResumeWithinTheIntervalResumesTheSession)
{
    struct Case {
        // The platform suspends at wall time 100. With interval 30 a resume at 130 is 30 later and
        // still counts, while 131 is too late; with interval 0 even 1 later is too late.
        int32_t interval;
        int64_t resume_at;
        MediaSession::State after;
    } cases[] = {
        {30, 130, MediaSession::State::kActive},
        {30, 131, MediaSession::State::kSuspended},
        {0, 101, MediaSession::State::kSuspended},
    };
    for (const Case& c : cases) {
        session_->set_audio_resume_interval(c.interval);
        // Brings the session back to active, since an earlier case may have left it suspended.
        session_->Resume(MediaSession::SuspendType::kSystem);
        MIVOAudioOutputStream* stream = Make(Params());
        auto wall = std::make_shared<std::atomic<int64_t>>(100);
        // Only the wall clock is faked, being the one the interval is measured on; the tick clock
        // stays real.
        stream->SetClocksForTesting([] { return base::TimeTicks::Now().ToInternalValue(); }, [wall] { return wall->load(); });
        OnAudio([&] { ASSERT_TRUE(stream->Open()); });
        media::AudioRendererCallback* callback = stream->renderer_callback();
        // Notes the suspend time, 100, so it has to run before the wall clock is moved. The stream
        // is only opened here: the callbacks work without a Start.
        callback->OnSuspend();
        session_->Suspend(MediaSession::SuspendType::kSystem);
        *wall = c.resume_at;
        callback->OnResume();
        Drain();
        EXPECT_EQ(session_->state(), c.after) << c.interval << " " << c.resume_at;
        OnAudio([&] { stream->Close(); });
    }
}

// The simulated device plays in real time into a WAV file.
TEST_F(OutputStreamTest, ASineReachesTheRendererSampleForSampleInRealTime)
{
    // A writable array, because mkdtemp replaces the X characters in place.
    char dir[] = "/tmp/out_stream_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    // A destructor removes the directory even when an ASSERT leaves the test early.
    struct Cleanup {
        std::string dir;
        ~Cleanup() { std::system(("rm -rf '" + dir + "'").c_str()); }
    } cleanup{dir};
    setenv("MIVO_WEB_AUDIO_DIR", dir, 1);
    // Drops the fake that SetUp installed, so that the stream makes its regular renderer.
    MIVOAudioOutputStream::SetRendererMakerForTesting(nullptr);

    MIVOAudioOutputStream* stream = Make(Params(2048, 1));
    SineSource source(48000);
    const int kSineBuffers = 117;  // 4.992 s
    source.sine_buffers_ = kSineBuffers;
    auto started = std::chrono::steady_clock::now();
    OnAudio([&] {
        ASSERT_TRUE(stream->Open());
        stream->Start(&source);
    });
    // Writes block while the device's 10 ms ring is full: once buffer n is
    // asked for, buffer n-2 has been played.
    ASSERT_TRUE(source.WaitCalls(kSineBuffers + 2));
    double elapsed = std::chrono::duration<double>(source.request_times_[kSineBuffers] - started).count();
    OnAudio([&] { stream->Close(); });
    unsetenv("MIVO_WEB_AUDIO_DIR");

    // Each request waits for the previous buffer to fit the ring: request n
    // comes when n buffers minus the ring have been played.
    // Never ahead of the device's clock; a loaded machine may run behind.
    double expected = kSineBuffers * 2048 / 48000.0 - 0.010;
    EXPECT_GE(elapsed, expected - 0.050);
    EXPECT_LT(elapsed, expected * 1.5);

    std::string wav = std::string(dir) + "/render_" + std::to_string(getpid()) + "_0.wav";
    std::ifstream in(wav, std::ios::binary);
    ASSERT_TRUE(in) << wav;
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 44u);
    // The samples follow a 44-byte WAV header, two bytes each.
    std::vector<int16_t> data((bytes.size() - 44) / 2);
    memcpy(data.data(), bytes.data() + 44, data.size() * 2);
    // Has to hold before the comparison: std::equal with three iterators does not check the length
    // of its second range.
    ASSERT_GE(data.size(), source.converted_.size());
    EXPECT_TRUE(std::equal(source.converted_.begin(), source.converted_.end(), data.begin()));
    // Whatever was played after the sine must be the source's silence, so a late or repeated sine
    // sample fails here.
    for (size_t i = source.converted_.size(); i < data.size(); ++i) ASSERT_EQ(data[i], 0) << i;
}

}  // namespace
