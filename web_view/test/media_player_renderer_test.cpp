// The browser-side platform-player renderer over the real player adapter
// (GStreamer) on a 2 s, 25 fps H.264/AAC clip: the playback-rate table,
// page muting, seeks before the player is prepared, and the page ties
// (duration, sizes, errors, interruptions, the audible count).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/logging.h"
#include "base/task.h"
#include "media_player_adapter.h"
#include "mivo_adapter_helper.h"
#include "port/content/browser/media/mivo/mivo_media_player_renderer.h"

namespace {

using namespace MIVO::Pexa;
using media::MIVOMediaPlayerRenderer;
using media::MivoMediaPlayerBridge;
using Clock = std::chrono::steady_clock;

// Drives a real platform player through the renderer and checks both the calls that reach the
// player and what comes back to the page and the pipeline. The fixture installs a factory that
// wraps each real player in a recorder, and the recorder wraps the callback it is given, so calls
// and state changes land in one shared log in the order they happened. Tests act on the renderer,
// run this thread's tasks until a condition holds, then compare the log. The page tests further
// down do without the fixture and call the renderer's notification methods directly.
const std::string kClipUrl = std::string("file://") + WEB_MEDIA_DIR + "/clip.mp4";

// What the player saw and reported, in order.
struct Record {
    // Guards calls, because the player's callbacks may add entries while the test thread reads
    // them.
    std::mutex lock;
    std::vector<std::string> calls;
    void Add(const std::string& call)
    {
        std::lock_guard<std::mutex> hold(lock);
        calls.push_back(call);
    }
    // Returns the log and empties it in one locked step: move construction leaves the source
    // vector empty. An entry added meanwhile lands in this batch or the next, never lost between a
    // copy and a clear.
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> hold(lock);
        return std::move(calls);
    }
    // Copies without clearing, for tests that still search the same log afterwards.
    std::vector<std::string> Snapshot()
    {
        std::lock_guard<std::mutex> hold(lock);
        return calls;
    }
    // Matches the whole entry and consumes nothing, so an entry from an earlier phase also counts.
    // Call Take() first when only new entries matter.
    bool Has(const std::string& call)
    {
        std::lock_guard<std::mutex> hold(lock);
        for (const auto& c : calls)
            if (c == call) return true;
        return false;
    }
};

class RecordingCallback : public MivoMediaPlayerCallback {
public:
    RecordingCallback(Record* record, std::unique_ptr<MivoMediaPlayerCallback> inner)
        : record_(record), inner_(std::move(inner)) {}
    void OnInfo(int32_t type, int32_t extra, int32_t value) override
    {
        // Logged before forwarding, so the entry exists by the time the bridge can react. For a
        // state change extra is the new state, hence texts such as "state 4".
        if (type == INFO_TYPE_STATE_CHANGE) record_->Add("state " + std::to_string(extra));
        if (type == INFO_TYPE_SEEKDONE) record_->Add("seek done");
        inner_->OnInfo(type, extra, value);
    }
    void OnError(int32_t error) override { inner_->OnError(error); }

private:
    // Borrowed from the fixture, so the record must outlive the player that owns this callback.
    Record* record_;
    std::unique_ptr<MivoMediaPlayerCallback> inner_;
};

// The real player with its calls written down.
class RecordingPlayer : public PlayerAdapter {
public:
    RecordingPlayer(Record* record, std::unique_ptr<PlayerAdapter> real) : record_(record), real_(std::move(real)) {}
    int32_t SetPlayerCallback(std::unique_ptr<MivoMediaPlayerCallback> callback) override
    {
        // The bridge's callback goes inside the recording one and is owned by it; the real player
        // only ever sees the wrapper.
        return real_->SetPlayerCallback(std::make_unique<RecordingCallback>(record_, std::move(callback)));
    }
    int32_t SetSource(const std::string& url) override { return real_->SetSource(url); }
    int32_t SetSource(int32_t fd, int64_t offset, int64_t size) override { return real_->SetSource(fd, offset, size); }
    int32_t SetVideoSurface(ConsumerSurfaceAdapter* surface) override { return real_->SetVideoSurface(surface); }
    int32_t SetVolume(float left, float right) override
    {
        // to_string prints six decimals, so 0.8f is logged as "volume 0.800000 0.800000"; the
        // expected strings depend on that form.
        record_->Add("volume " + std::to_string(left) + " " + std::to_string(right));
        return real_->SetVolume(left, right);
    }
    int32_t Seek(int32_t ms, PlayerSeekMode mode) override
    {
        record_->Add("seek " + std::to_string(ms));
        return real_->Seek(ms, mode);
    }
    int32_t Play() override
    {
        record_->Add("play");
        return real_->Play();
    }
    int32_t Pause() override
    {
        record_->Add("pause");
        return real_->Pause();
    }
    int32_t Prepare() override
    {
        // Written before the real call, as in the other recorded methods, so a state change caused
        // by the call cannot appear ahead of it in the log.
        record_->Add("prepare");
        return real_->Prepare();
    }
    int32_t GetCurrentTime(int32_t& ms) override { return real_->GetCurrentTime(ms); }
    int32_t GetDuration(int32_t& ms) override { return real_->GetDuration(ms); }
    int32_t SetPlaybackSpeed(PlaybackRateMode mode) override
    {
        record_->Add("speed " + std::to_string(static_cast<int>(mode)));
        return real_->SetPlaybackSpeed(mode);
    }

private:
    Record* record_;
    std::unique_ptr<PlayerAdapter> real_;
};

// The renderer process's side: paints each frame and gives back the one
// before it, as the compositor does.
struct PaintingClient : media::mojom::MediaPlayerRendererClientExtension {
    // Set by Make() once the renderer exists; OnFrameUpdate needs it to give frames back.
    MIVOMediaPlayerRenderer* renderer = nullptr;
    std::vector<std::string> events;
    int frames = 0;
    // The frame now held; -1 means none has arrived yet.
    int32_t painted_fd = -1;
    void OnVideoSizeChange(int32_t w, int32_t h) override
    {
        events.push_back("size " + std::to_string(w) + "x" + std::to_string(h));
    }
    void OnDurationChange(base::TimeDelta d) override
    {
        events.push_back("duration " + std::to_string(d.InMilliseconds()));
    }
    void OnFrameUpdate(media::mojom::MediaPlayerBufferInfo info) override
    {
        EXPECT_TRUE(info.handle.is_valid());
        EXPECT_NE(info.handle.get(), info.fd);
        ++frames;
        // One frame is held at a time: if 10 is held and 11 arrives, 10 goes back and 11 is kept.
        // The key for giving back is info.fd, not the descriptor number inside the handle.
        if (painted_fd >= 0) renderer->FinishPaint(painted_fd);
        painted_fd = info.fd;
    }
};

struct PipelineClient : media::RendererClient {
    std::vector<std::string> events;
    bool ended = false;
    void OnError(media::PipelineStatus s) override { events.push_back("error " + std::to_string(s)); }
    void OnEnded() override { ended = true; }
    void OnBufferingStateChange(media::BufferingState s, int32_t reason) override
    {
        events.push_back("buffering " + std::to_string(s) + " " + std::to_string(reason));
    }
};

class RendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must be in place before a renderer makes its player. The factory captures this, so
        // TearDown has to remove it.
        MivoMediaPlayerBridge::SetPlatformForTesting(
            [this]() -> std::unique_ptr<PlayerAdapter> {
                auto real = MivoAdapterHelper::GetInstance()->CreatePlayerAdapter();
                // Hand on a null player as null; a recorder around it would crash at its first
                // forwarded call.
                if (!real) return nullptr;
                return std::make_unique<RecordingPlayer>(&record_, std::move(real));
            },
            nullptr);
        web_contents_ = content::WebContents::Create();
    }
    void TearDown() override
    {
        // Renderers go first, while the record, the page and the executor they use still exist.
        renderers_.clear();
        MivoMediaPlayerBridge::SetPlatformForTesting(nullptr, nullptr);
    }

    MIVOMediaPlayerRenderer& Make(PaintingClient* painter = nullptr, const std::string& url = kClipUrl)
    {
        renderers_.push_back(std::make_unique<MIVOMediaPlayerRenderer>(1, 2, web_contents_.get(), painter));
        MIVOMediaPlayerRenderer& r = *renderers_.back();
        if (painter) painter->renderer = &r;
        media::MediaResource resource(media::MediaResource::Type::kUrl, {url, false});
        // Starts at a value that is not PIPELINE_OK, so a callback that never ran fails the check.
        // The check follows directly, so Initialize has to answer before it returns.
        int status = -1;
        r.Initialize(&resource, &pipeline_, [&](media::PipelineStatus s) { status = s; });
        EXPECT_EQ(status, media::PIPELINE_OK);
        return r;
    }
    // Runs the bridge's sequence until done() or the time-out.
    bool RunUntil(const std::function<bool()>& done, int timeout_ms = 10000)
    {
        auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
        while (Clock::now() < end) {
            // Runs the tasks queued on this thread; without this the bridge would never see what
            // the player reported. The condition is tested afterwards, and the short sleep leaves
            // time to the player's own threads.
            base::RunLoop().RunUntilIdle();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    bool Reached(const std::string& call)
    {
        return RunUntil([&] { return record_.Has(call); });
    }
    // Plays the clip from the start at rate until it ends; wall seconds.
    double PlayToEnd(double rate)
    {
        PaintingClient painter;
        MIVOMediaPlayerRenderer& r = Make(&painter);
        r.SetPlaybackRate(rate);
        // From the start of playback: preparing is not the clip's time.
        EXPECT_TRUE(RunUntil([&] { return r.bridge()->state() == PLAYER_STARTED; }));
        auto start = Clock::now();
        EXPECT_TRUE(RunUntil([&] { return pipeline_.ended; }, 15000));
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        // Two seconds at 25 fps are 50 frames, so up to five may be missing, at double rate too.
        EXPECT_GE(painter.frames, 45) << "rate " << rate;
        // pipeline_ is shared by successive runs; a flag left true would end the next run's wait
        // at once and measure almost nothing.
        pipeline_.ended = false;
        // Removes the renderer made above before the local painter it points to goes away.
        renderers_.pop_back();
        return seconds;
    }

    // Declared first, so it is built before and destroyed after the members below.
    base::SingleThreadTaskExecutor executor_;
    Record record_;
    PipelineClient pipeline_;
    std::shared_ptr<content::WebContents> web_contents_;
    std::vector<std::unique_ptr<MIVOMediaPlayerRenderer>> renderers_;
};

TEST_F(RendererTest, PlaybackRatesMapToSpeedModesAndZeroPauses)
{
    MIVOMediaPlayerRenderer& r = Make();
    EXPECT_EQ(r.GetRendererType(), media::RendererType::kMivoMediaPlayer);
    EXPECT_EQ(media::GetRendererName(r.GetRendererType()), "MIVOMediaPlayerRenderer");
    r.SetPlaybackRate(1.0);
    ASSERT_TRUE(RunUntil([&] { return r.bridge()->state() == PLAYER_STARTED; }));
    record_.Take();
    r.SetPlaybackRate(0.0);
    // A copy, not Take(): the wait for "state 6" below searches this log, and the entry may
    // already be there.
    std::vector<std::string> paused = record_.Snapshot();
    ASSERT_FALSE(paused.empty());
    EXPECT_EQ(paused.front(), "pause");
    ASSERT_TRUE(Reached("state 6"));
    // The log shows the state when the player reports it, but the bridge changes its own state
    // later, in a task, so both are waited for.
    ASSERT_TRUE(RunUntil([&] { return r.bridge()->state() == PLAYER_PAUSED; }));

    // Rates between steps go down, not to the nearest: 1.9999 gives mode 3, not 4. Below 1.0 gives
    // 0, and 3.0 stays at the top mode, 4.
    struct {
        double rate;
        int mode;
    } table[] = {{0.9, 0}, {1.0, 1}, {1.5, 2}, {1.75, 3}, {2.0, 4}, {3.0, 4}, {1.2499, 1}, {1.9999, 3}};
    for (const auto& row : table) {
        record_.Take();
        r.SetPlaybackRate(row.rate);
        EXPECT_EQ(record_.Take(), (std::vector<std::string>{"speed " + std::to_string(row.mode), "play"})) << row.rate;
    }
    // A rate that is not a number changes nothing.
    r.SetPlaybackRate(std::nan(""));
    // NaN compares false with every number, so it could slip through range checks into some mode;
    // the empty log shows that no call was made.
    EXPECT_EQ(record_.Take(), std::vector<std::string>{});
}

TEST_F(RendererTest, DoubleRateHalvesTheWallTimeOfTheClip)
{
    double normal = PlayToEnd(1.0);
    double fast = PlayToEnd(2.0);  // the first rate given, before the player exists
    EXPECT_GT(normal, 1.8);
    EXPECT_LT(normal, 2.6);
    EXPECT_GT(fast, 0.9);
    EXPECT_LT(fast, 1.4);
    // The ratio catches what the separate limits let through: 1.35 s against 2.0 s passes both,
    // but 0.675 is more than 0.12 away from 0.5.
    EXPECT_NEAR(fast / normal, 0.5, 0.12);
}

TEST_F(RendererTest, MutingThePageSilencesEveryPlayerAndKeepsTheVolume)
{
    MIVOMediaPlayerRenderer& a = Make();
    MIVOMediaPlayerRenderer& b = Make();
    a.SetVolume(0.8f);
    b.SetVolume(0.5f);
    a.SetPlaybackRate(1.0);
    b.SetPlaybackRate(1.0);
    ASSERT_TRUE(RunUntil([&] { return a.bridge()->prepared() && b.bridge()->prepared(); }));
    // Drops the volume calls made during start-up, so the lists below hold only the effect of
    // muting.
    record_.Take();

    web_contents_->SetAudioMuted(true);
    EXPECT_EQ(record_.Take(), (std::vector<std::string>{"volume 0.000000 0.000000", "volume 0.000000 0.000000"}));
    // volume() gives the requested value, not the zero sent to the player; unmuting relies on it.
    EXPECT_FLOAT_EQ(a.volume(), 0.8f);
    EXPECT_TRUE(a.muted());
    a.SetVolume(0.6f);  // still muted: the player stays silent
    EXPECT_EQ(record_.Take(), std::vector<std::string>{"volume 0.000000 0.000000"});

    web_contents_->SetAudioMuted(false);
    // Renderers are told in the order they were made, and a returns to the 0.6 set while muted,
    // not to 0.8.
    EXPECT_EQ(record_.Take(), (std::vector<std::string>{"volume 0.600000 0.600000", "volume 0.500000 0.500000"}));

    // A renderer made on a muted page starts muted.
    web_contents_->SetAudioMuted(true);
    // Discards the zeros just sent for a and b, which would otherwise satisfy the check on c.
    record_.Take();
    MIVOMediaPlayerRenderer& c = Make();
    EXPECT_TRUE(c.muted());
    c.SetVolume(1.0f);
    c.SetPlaybackRate(1.0);
    ASSERT_TRUE(RunUntil([&] { return c.bridge()->prepared(); }));
    EXPECT_TRUE(record_.Has("volume 0.000000 0.000000"));
    EXPECT_FALSE(record_.Has("volume 1.000000 1.000000"));
}

TEST_F(RendererTest, ASeekBeforeThePlayerIsPreparedIsSentAtStateFour)
{
    PaintingClient painter;
    MIVOMediaPlayerRenderer& r = Make(&painter);
    r.SetPlaybackRate(1.0);
    r.StartPlayingFrom(base::TimeDelta::FromMilliseconds(1200));
    EXPECT_EQ(pipeline_.events, std::vector<std::string>{"buffering 1 0"});
    // Until the player exists to ask, the waiting seek target is the media time.
    EXPECT_EQ(r.GetMediaTime().InMilliseconds(), 1200);
    ASSERT_TRUE(Reached("seek 1200"));
    // The seek waited for the prepared state; until it completes the media
    // time reads 0.
    std::vector<std::string> calls = record_.Snapshot();
    // Gives the index of the first match, or the log's size if there is none, so a missing
    // "prepare" or "state 4" fails the comparisons below.
    auto at = [&](const std::string& c) { return std::find(calls.begin(), calls.end(), c) - calls.begin(); };
    EXPECT_LT(at("prepare"), at("state 4"));
    EXPECT_LT(at("state 4"), at("seek 1200"));
    // The bridge learns of the completion only in a task of this thread,
    // so while none is recorded the media time must read 0.
    bool seek_done = false;
    for (auto end = Clock::now() + std::chrono::seconds(10); !seek_done && Clock::now() < end;) {
        // Asked before the tasks run: if the entry is absent here, the bridge cannot have handled
        // the completion yet. Running the tasks first would let the time change under the check.
        seek_done = record_.Has("seek done");
        if (!seek_done) EXPECT_EQ(r.GetMediaTime().InMilliseconds(), 0);
        base::RunLoop().RunUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(seek_done);
    ASSERT_TRUE(RunUntil([&] { return r.GetMediaTime().InMilliseconds() >= 1200; }));
    EXPECT_EQ(painter.events.front(), "duration 2000");
    ASSERT_TRUE(RunUntil([&] { return pipeline_.ended; }));
    // From 1.2 s on, only the last 0.8 s of frames is painted.
    EXPECT_LT(painter.frames, 30);
}

}  // namespace

namespace {

struct SizeClient : media::mojom::MediaPlayerRendererClientExtension {
    std::vector<std::string> events;
    void OnVideoSizeChange(int32_t w, int32_t h) override
    {
        events.push_back("size " + std::to_string(w) + "x" + std::to_string(h));
    }
    void OnDurationChange(base::TimeDelta d) override
    {
        // Max() stands for an unknown length and is spelled out, so the expected text needs no
        // huge number.
        events.push_back(d == base::TimeDelta::Max() ? "duration max" : "duration " + std::to_string(d.InMilliseconds()));
    }
    void OnFrameUpdate(media::mojom::MediaPlayerBufferInfo) override {}
};

TEST(RendererPageTest, InterruptionsSuspendAndResumeWithinTheInterval)
{
    // Suspended at time 100 with interval 30: resuming at 130 is exactly 30 later and still
    // counts, 131 is too late. Interval 0 never resumes, even with no time passed.
    struct {
        int32_t interval;
        int64_t resume_at;
        bool resumed;
    } cases[] = {{30, 130, true}, {30, 131, false}, {0, 100, false}};
    for (const auto& c : cases) {
        auto web_contents = content::WebContents::Create();
        auto session = web_contents->GetOrCreateMediaSession();
        session->set_audio_resume_interval(c.interval);
        MIVOMediaPlayerRenderer r(1, 2, web_contents.get(), nullptr);
        int64_t now = 100;
        // The clock reads now by reference, so assigning to it moves the renderer's time.
        r.set_clock_for_testing([&] { return now; });
        r.OnPlayerInterruptEvent(2);
        EXPECT_EQ(session->state(), content::MediaSession::State::kSuspended);
        now = c.resume_at;
        r.OnPlayerInterruptEvent(1);
        EXPECT_EQ(session->state() == content::MediaSession::State::kActive, c.resumed)
            << c.interval << " " << c.resume_at;
    }
    MIVOMediaPlayerRenderer alone(1, 2, nullptr, nullptr);
    alone.OnPlayerInterruptEvent(2);  // no page: logged, nothing else
}

TEST(RendererPageTest, SizesDurationsErrorsAndTheAudibleCount)
{
    auto web_contents = content::WebContents::Create();
    SizeClient client;
    PipelineClient pipeline;
    MIVOMediaPlayerRenderer r(1, 2, web_contents.get(), &client);
    r.OnError(1);  // before initialise: recorded, not reported
    EXPECT_TRUE(r.errored());
    media::MediaResource resource(media::MediaResource::Type::kUrl, {"https://media.test.invalid/a.mp4", false});
    // Preset to an error, so PIPELINE_OK can only come from the callback.
    media::PipelineStatus status = media::PIPELINE_ERROR_EXTERNAL_RENDERER_FAILED;
    r.Initialize(&resource, &pipeline, [&](media::PipelineStatus s) { status = s; });
    EXPECT_EQ(status, media::PIPELINE_OK);
    r.SetPlaybackRate(1.0);  // errored: no player is made
    EXPECT_FALSE(r.bridge()->prepared());
    EXPECT_EQ(r.bridge()->state(), 0);
    r.OnError(3);
    EXPECT_TRUE(pipeline.events.empty());
    r.OnError(0);
    // Exactly one entry: errors 1 and 3 were neither reported nor held back for later, while 0
    // arrives as status 21.
    EXPECT_EQ(pipeline.events, std::vector<std::string>{"error 21"});

    r.OnMediaDurationChanged(base::TimeDelta());
    r.OnMediaDurationChanged(base::TimeDelta());
    r.OnMediaDurationChanged(base::TimeDelta::FromMilliseconds(2000));
    r.OnVideoSizeChanged(-1, 720);
    r.OnVideoSizeChanged(0, 720);
    // Five calls give three events: a zero duration becomes Max and its repeat is not sent again,
    // and a negative width is dropped while a zero width passes.
    EXPECT_EQ(client.events, (std::vector<std::string>{"duration max", "duration 2000", "size 0x720"}));

    // Each true adds one, even from the same renderer: the count goes 1, 2, then 1 after the first
    // false, so the page is still audible.
    r.OnAudioStateChanged(true);
    r.OnAudioStateChanged(true);
    r.OnAudioStateChanged(false);
    EXPECT_TRUE(web_contents->IsCurrentlyAudible());
    r.OnAudioStateChanged(false);
    r.OnAudioStateChanged(false);  // never below zero
    EXPECT_EQ(web_contents->audible_platform_players(), 0);
    EXPECT_FALSE(web_contents->IsCurrentlyAudible());

    media::MediaResource stream(media::MediaResource::Type::kStream);
    r.Initialize(&stream, &pipeline, [&](media::PipelineStatus s) { status = s; });
    // status held PIPELINE_OK from the first call, so this value shows that the callback ran again
    // and refused the stream resource.
    EXPECT_EQ(status, media::PIPELINE_ERROR_INITIALIZATION_FAILED);
}

TEST(RendererPageTest, ThePageOutlivingOrPrecedingItsRenderers)
{
    auto web_contents = content::WebContents::Create();
    auto r = std::make_unique<MIVOMediaPlayerRenderer>(1, 2, web_contents.get(), nullptr);
    r.reset();  // leaves the page's list
    // Notifies the renderers on the page's list; one destroyed without leaving it would be called
    // here.
    web_contents->SetAudioMuted(true);
    auto survivor = std::make_unique<MIVOMediaPlayerRenderer>(1, 2, web_contents.get(), nullptr);
    EXPECT_TRUE(survivor->muted());
    web_contents.reset();  // the renderer forgets the observer the page freed
    // Destroyed with its page already gone, so the destructor must not reach for the page's list
    // as it did for r.
    survivor.reset();
}

}  // namespace
