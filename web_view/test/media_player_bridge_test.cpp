/*
 * Runs the media player bridge against a fake player, surface and buffers, and checks both what it
 * asks of the platform and what it tells its client. The fakes write into one shared Platform
 * struct and Client turns each report into a string, so the tests compare plain lists. Info and
 * Frame raise platform events on a thread of their own, then run the main loop so that the tasks
 * posted by the bridge reach the client. They need a bridge that has been started, because the
 * callback and listener they call are stored while the player is being set up.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/logging.h"
#include "base/task.h"
#include "port/media/base/mivo/mivo_media_player_bridge.h"
#include "window_adapter.h"

namespace {

using namespace MIVO::Pexa;
using media::MivoMediaPlayerBridge;

// What the platform saw, shared by the fakes the bridge owns.
struct Platform {
    // Guards the lists and the stored callback and listener, which the fakes may touch from more
    // than one thread. Tests read them directly once the event threads are joined and the loop is
    // drained.
    std::mutex lock;
    std::vector<std::string> calls;
    // Owned here rather than by the fake player, so a test can still reach the callback or move it
    // out to outlive the bridge.
    std::unique_ptr<MivoMediaPlayerCallback> callback;
    std::unique_ptr<IBufferConsumerListenerAdapter> listener;
    std::vector<int32_t> released;  // descriptors given back, in order
    int destroyed_buffers = 0;
    // Both times are in milliseconds: the client sees "duration 2000", and 700 is the media time
    // whenever the bridge asks the player.
    int32_t duration = 2000;
    int32_t current = 700;
    // Zero means success; another value is returned as the error of the matching fake call.
    int32_t fail_set_callback = 0, fail_source = 0, fail_surface = 0, fail_prepare = 0, fail_seek = 0;
    bool null_player = false, null_surface = false;
    int players_made = 0;
    std::string source;

    void Call(const std::string& c)
    {
        std::lock_guard<std::mutex> hold(lock);
        calls.push_back(c);
    }
    // Counts the calls that begin with the prefix, each comparison adding 0 or 1. "Seek" therefore
    // finds "Seek 1500 3", and "Play" does not find "SetPlaybackSpeed 4".
    int Count(const std::string& prefix)
    {
        std::lock_guard<std::mutex> hold(lock);
        int n = 0;
        for (const auto& c : calls) n += c.rfind(prefix, 0) == 0;
        return n;
    }
};

// A buffer with made-up geometry and no memory behind it. Its destructor counts itself, which
// shows whether a buffer the bridge never released was at least freed.
class FakeBuffer : public SurfaceBufferAdapter {
public:
    FakeBuffer(Platform* p, int32_t fd, int32_t w, int32_t h, int32_t stride, int32_t format)
        : p_(p), fd_(fd), w_(w), h_(h), stride_(stride), format_(format) {}
    ~FakeBuffer() override
    {
        std::lock_guard<std::mutex> hold(p_->lock);
        ++p_->destroyed_buffers;
    }
    int32_t GetFileDescriptor() override { return fd_; }
    int32_t GetWidth() override { return w_; }
    int32_t GetHeight() override { return h_; }
    int32_t GetStride() override { return stride_; }
    int32_t GetFormat() override { return format_; }
    // Stride is in bytes, so the default frame has 2560 * 360 = 921600 bytes, the number expected
    // in the frame events.
    uint32_t GetSize() override { return static_cast<uint32_t>(stride_ * h_); }
    void* GetVirAddr() override { return nullptr; }

private:
    Platform* p_;
    int32_t fd_, w_, h_, stride_, format_;
};

class FakeSurface : public ConsumerSurfaceAdapter {
public:
    explicit FakeSurface(Platform* p) : p_(p) {}
    int32_t RegisterConsumerListener(std::unique_ptr<IBufferConsumerListenerAdapter> listener) override
    {
        std::lock_guard<std::mutex> hold(p_->lock);
        p_->listener = std::move(listener);
        return 0;
    }
    int32_t ReleaseBuffer(std::unique_ptr<SurfaceBufferAdapter> buffer, int32_t fence) override
    {
        // The bridge must give buffers back with -1 as the fence.
        EXPECT_EQ(fence, -1);
        int32_t fd = buffer->GetFileDescriptor();
        // The buffer's destructor takes this same lock. That does not deadlock because the guard
        // is a local and goes before the parameter that owns the buffer.
        std::lock_guard<std::mutex> hold(p_->lock);
        p_->released.push_back(fd);
        return GSERROR_OK;
    }
    int32_t SetUserData(const std::string& key, const std::string& value) override
    {
        p_->Call("SetUserData " + key + "=" + value);
        return 0;
    }
    std::string GetUserData(const std::string&) override { return ""; }
    int32_t SetQueueSize(uint32_t size) override
    {
        p_->Call("SetQueueSize " + std::to_string(size));
        return 0;
    }

private:
    Platform* p_;
};

class FakePlayer : public PlayerAdapter {
public:
    explicit FakePlayer(Platform* p) : p_(p) {}
    int32_t SetPlayerCallback(std::unique_ptr<MivoMediaPlayerCallback> callback) override
    {
        std::lock_guard<std::mutex> hold(p_->lock);
        // Kept even when the call is set to fail.
        p_->callback = std::move(callback);
        return p_->fail_set_callback;
    }
    int32_t SetSource(const std::string& url) override
    {
        p_->Call("SetSource " + url);
        return p_->fail_source;
    }
    int32_t SetSource(int32_t fd, int64_t offset, int64_t size) override
    {
        // F_GETFD fails on a closed descriptor, so the record shows whether the bridge still held
        // the file open at the moment of the call.
        p_->Call("SetSourceFd " + std::to_string(offset) + " " + std::to_string(size) + (fcntl(fd, F_GETFD) >= 0 ? " open" : " closed"));
        return p_->fail_source;
    }
    int32_t SetVideoSurface(ConsumerSurfaceAdapter*) override { return p_->fail_surface; }
    int32_t SetVolume(float l, float r) override
    {
        // Both channels must get the same volume, so recording the left one is enough;
        // std::to_string prints it with six decimals, as in "0.500000".
        EXPECT_EQ(l, r);
        p_->Call("SetVolume " + std::to_string(l));
        return 0;
    }
    int32_t Seek(int32_t ms, PlayerSeekMode mode) override
    {
        // The mode is recorded as its number: a seek to 1500 ms appears as "Seek 1500 3".
        p_->Call("Seek " + std::to_string(ms) + " " + std::to_string(static_cast<int>(mode)));
        return p_->fail_seek;
    }
    int32_t Play() override
    {
        p_->Call("Play");
        return 0;
    }
    int32_t Pause() override
    {
        p_->Call("Pause");
        return 0;
    }
    int32_t Prepare() override
    {
        p_->Call("Prepare");
        return p_->fail_prepare;
    }
    int32_t GetCurrentTime(int32_t& t) override
    {
        t = p_->current;
        return 0;
    }
    int32_t GetDuration(int32_t& d) override
    {
        d = p_->duration;
        return 0;
    }
    int32_t SetPlaybackSpeed(PlaybackRateMode mode) override
    {
        p_->Call("SetPlaybackSpeed " + std::to_string(static_cast<int>(mode)));
        return 0;
    }

private:
    Platform* p_;
};

// Records the bridge's reports in order. There is no lock, so the reports have to arrive on the
// test's own sequence and not on the platform's thread.
struct Client : MivoMediaPlayerBridge::Client {
    std::vector<std::string> events;
    void OnFrameAvailable(int32_t fd, uint32_t size, int32_t cw, int32_t ch, int32_t vw, int32_t vh, int32_t format) override
    {
        events.push_back("frame " + std::to_string(fd) + " " + std::to_string(size) + " " + std::to_string(cw) + "x" +
                         std::to_string(ch) + " " + std::to_string(vw) + "x" + std::to_string(vh) + " " + std::to_string(format));
    }
    void OnMediaDurationChanged(base::TimeDelta d) override { events.push_back("duration " + std::to_string(d.InMilliseconds())); }
    void OnPlaybackComplete() override { events.push_back("complete"); }
    void OnError(int32_t e) override { events.push_back("error " + std::to_string(e)); }
    void OnVideoSizeChanged(int32_t w, int32_t h) override { events.push_back("size " + std::to_string(w) + "x" + std::to_string(h)); }
    void OnPlayerInterruptEvent(int32_t v) override { events.push_back("interrupt " + std::to_string(v)); }
    void OnAudioStateChanged(bool a) override { events.push_back(a ? "audible" : "silent"); }
};

class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The factories capture the fixture, so TearDown has to take them out again before it is
        // destroyed.
        MivoMediaPlayerBridge::SetPlatformForTesting(
            [this]() -> std::unique_ptr<PlayerAdapter> {
                // Counted before the null check, so an attempt that yields no player counts as
                // well.
                ++platform_.players_made;
                if (platform_.null_player) return nullptr;
                return std::make_unique<FakePlayer>(&platform_);
            },
            [this]() -> std::unique_ptr<ConsumerSurfaceAdapter> {
                if (platform_.null_surface) return nullptr;
                return std::make_unique<FakeSurface>(&platform_);
            });
        // Locked because the bridge can log from the platform's thread while the test searches the
        // log.
        logging::SetLogSink([this](logging::LogSeverity, const char*, int, const std::string& text) {
            std::lock_guard<std::mutex> hold(log_lock_);
            log_.push_back(text);
        });
    }
    void TearDown() override
    {
        // The bridge goes first, while the sink and the factories it may still use are in place;
        // these hold `this` and are removed next.
        bridge_.reset();
        logging::SetLogSink(nullptr);
        MivoMediaPlayerBridge::SetPlatformForTesting(nullptr, nullptr);
        if (!temp_.empty()) unlink(temp_.c_str());
    }

    MivoMediaPlayerBridge& Make(const std::string& url = "https://media.test.invalid/a.mp4", bool hls = false)
    {
        // The new bridge is built before the assignment destroys the old one, and a reference from
        // an earlier Make is dead afterwards. The client is the same object for both, so its
        // events add up until a test clears them.
        bridge_ = std::make_unique<MivoMediaPlayerBridge>(url, "agent", &client_, hls);
        return *bridge_;
    }
    // Platform events come from a thread of the platform's.
    void Info(int32_t type, int32_t extra, int32_t value = 0)
    {
        // The join makes sure the event has been delivered and its task queued before Drain looks
        // for it; without it the loop could find nothing and return too early.
        std::thread([&] { platform_.callback->OnInfo(type, extra, value); }).join();
        Drain();
    }
    // The default stride is four bytes for each of the 640 pixels.
    void Frame(int32_t fd, int32_t w = 640, int32_t h = 360, int32_t stride = 2560, int32_t format = 12)
    {
        std::thread([&] {
            platform_.listener->OnBufferAvailable(std::make_unique<FakeBuffer>(&platform_, fd, w, h, stride, format));
        }).join();
        Drain();
    }
    void Drain() { base::RunLoop().RunUntilIdle(); }
    // Searches for a part of a line in the whole log of the test. The log is not cleared between
    // the rows of a table, so each row has to look for a text of its own.
    bool Logged(const std::string& text)
    {
        std::lock_guard<std::mutex> hold(log_lock_);
        for (const auto& l : log_)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    // Prepared, playing, volume 1.
    MivoMediaPlayerBridge& Playing()
    {
        auto& b = Make();
        b.SetVolume(false, 1.0f);
        b.Start();
        Info(INFO_TYPE_STATE_CHANGE, PLAYER_PREPARED);
        Info(INFO_TYPE_STATE_CHANGE, PLAYER_STARTED);
        // Drops the reports made on the way here, such as the duration, so a test sees only its
        // own events. The platform's call list is kept.
        client_.events.clear();
        return b;
    }

    // Members are destroyed from the last to the first, so the executor and the platform outlive
    // the bridge even without the reset in TearDown.
    base::SingleThreadTaskExecutor executor_;
    Platform platform_;
    Client client_;
    std::unique_ptr<MivoMediaPlayerBridge> bridge_;
    std::mutex log_lock_;
    std::vector<std::string> log_;
    std::string temp_;
};

TEST_F(BridgeTest, BlobUrlIsRefusedAndNeverMakesAPlayer)
{
    auto& b = Make("blob:https://a.test.invalid/x");
    EXPECT_EQ(b.Initialize(), -1);
    EXPECT_TRUE(Logged("Check failed: false. "));
    // Start after the refusal must not reach the factory, which the count of zero shows.
    b.Start();
    EXPECT_EQ(platform_.players_made, 0);
    EXPECT_EQ(Make().Initialize(), 0);
}

TEST_F(BridgeTest, PrepareSetsUpSurfaceAndAppliesPendingRequestsAtStateFour)
{
    auto& b = Make();
    b.SetPlaybackSpeed(4);  // before the first Start: kept for state 4
    b.Pause();              // not playing: nothing
    b.SeekTo(base::TimeDelta::FromMilliseconds(1500));
    b.SetVolume(false, 0.5f);
    b.Start();
    // The first Start is still preparing; the second must not set up the player again, hence the
    // counts of one below.
    b.Start();
    EXPECT_EQ(platform_.Count("SetUserData SURFACE_FORMAT=12"), 1);
    EXPECT_EQ(platform_.Count("SetQueueSize 3"), 1);
    EXPECT_EQ(platform_.Count("Prepare"), 1);
    EXPECT_EQ(platform_.Count("SetPlaybackSpeed"), 0);
    EXPECT_EQ(platform_.Count("Play"), 0);
    // While the seek is only a request, the media time is the requested position and not the
    // player's 700.
    EXPECT_EQ(b.GetMediaTime().InMilliseconds(), 1500);

    Info(INFO_TYPE_STATE_CHANGE, PLAYER_PREPARED);
    // The order matters: speed, position and volume are applied before Play, so playback does not
    // begin at the old position or loudness. Comparing the full list also catches a call made
    // twice.
    std::vector<std::string> expected = {"SetSource https://media.test.invalid/a.mp4", "SetUserData SURFACE_FORMAT=12",
                                         "SetQueueSize 3", "Prepare", "SetPlaybackSpeed 4", "Seek 1500 3",
                                         "SetVolume 0.500000", "Play"};
    EXPECT_EQ(platform_.calls, expected);
    EXPECT_EQ(client_.events, std::vector<std::string>{"duration 2000"});
    // The seek has not completed: the media time is the reset request.
    EXPECT_EQ(b.GetMediaTime().InMilliseconds(), 0);
    Info(INFO_TYPE_SEEKDONE, 0, 1500);
    // With the seek done the time comes from the player again.
    EXPECT_EQ(b.GetMediaTime().InMilliseconds(), 700);
    Info(INFO_TYPE_SEEKDONE, 0, 1500);  // an extra completion never goes below zero
    b.SeekTo(base::TimeDelta::FromMilliseconds(10));
    // Had the extra completion been counted as -1, this seek would bring the count to 0 and look
    // finished, and the time would be 700 instead of 10.
    EXPECT_EQ(b.GetMediaTime().InMilliseconds(), 10);
}

TEST_F(BridgeTest, StateEventsMapToClientCalls)
{
    auto& b = Make();
    // Starting at volume zero keeps the started state from being reported as audible, so the one
    // "audible" below comes from the change to 0.5.
    b.SetVolume(false, 0.0f);
    b.Start();
    Info(INFO_TYPE_STATE_CHANGE, PLAYER_PREPARED);
    Info(INFO_TYPE_STATE_CHANGE, PLAYER_STARTED);
    b.SetVolume(false, 0.5f);  // 0 -> 0.5 while playing: one audible
    b.SetVolume(true, 0.5f);   // muted: the player gets 0, audibility unchanged
    Info(INFO_TYPE_EOS, 0);
    Info(INFO_TYPE_INTERRUPT_EVENT, 0, 7);
    // A type the bridge does not know leaves no trace in the events.
    Info(42, 0, 0);
    b.Pause();  // silent at once; the player still reports 5
    Info(INFO_TYPE_STATE_CHANGE, PLAYER_PLAYBACK_COMPLETE);
    // "complete" comes from the end-of-stream event alone. The first "silent" is from Pause, the
    // second from the state change to playback complete.
    std::vector<std::string> expected = {"duration 2000", "audible", "complete", "interrupt 7", "silent", "silent"};
    EXPECT_EQ(client_.events, expected);
    // Once for the volume kept until the player was prepared, once for the muted call, where 0.5
    // is replaced by 0.
    EXPECT_EQ(platform_.Count("SetVolume 0.000000"), 2);
    EXPECT_EQ(platform_.Count("Pause"), 1);
    Info(INFO_TYPE_STATE_CHANGE, PLAYER_IDLE);
    EXPECT_FALSE(b.prepared());
}

TEST_F(BridgeTest, ErrorsMapToZeroOneOrThree)
{
    Playing();
    // 0 and 1 pass through; the others, 2 and -5 here, become 3. Each thread is joined before the
    // next starts, so the order of the reports is fixed.
    for (int32_t e : {0, 1, 2, -5}) {
        std::thread([&] { platform_.callback->OnError(e); }).join();
    }
    Drain();
    EXPECT_EQ(client_.events, (std::vector<std::string>{"error 0", "error 1", "error 3", "error 3"}));
    EXPECT_TRUE(Logged("media player error"));
}

TEST_F(BridgeTest, SeekInStateEightWaitsForTheNextStateChange)
{
    auto& b = Playing();
    Info(INFO_TYPE_STATE_CHANGE, PLAYER_PLAYBACK_COMPLETE);
    // The player has finished and the seek is held back: nothing reaches it yet, but the media
    // time already shows the requested 300.
    b.SeekTo(base::TimeDelta::FromMilliseconds(300));
    EXPECT_EQ(platform_.Count("Seek"), 0);
    EXPECT_EQ(b.GetMediaTime().InMilliseconds(), 300);
    Info(INFO_TYPE_STATE_CHANGE, PLAYER_STARTED);
    EXPECT_EQ(b.GetMediaTime().InMilliseconds(), 700);
    // The largest time does not fit the player's 32-bit milliseconds; it is cut to 2147483647 and
    // must not wrap to a negative position.
    b.SeekTo(base::TimeDelta::Max());
    EXPECT_EQ(platform_.Count("Seek 2147483647 3"), 1);
}

TEST_F(BridgeTest, FramesAreHeldUntilPaintedFirstInFirstOut)
{
    auto& b = Playing();
    Frame(11);
    Frame(12);
    Frame(0);  // no descriptor: released at once, nobody told
    // A frame line holds descriptor, byte size, coded size, visible size and format. The video
    // size is reported for each buffer, even for the third, which yields no frame.
    std::vector<std::string> expected = {"size 640x360", "frame 11 921600 640x360 640x360 12", "size 640x360",
                                         "frame 12 921600 640x360 640x360 12", "size 640x360"};
    EXPECT_EQ(client_.events, expected);
    EXPECT_EQ(platform_.released, std::vector<int32_t>{0});
    EXPECT_TRUE(Logged("surface buffer fd error fd:0"));
    // Only 11 and 12 wait for a paint; the buffer with descriptor 0 went straight back and was
    // never cached.
    EXPECT_EQ(b.cached_buffer_count(), 2u);

    // From another sequence, naming the wrong buffer: the oldest goes back.
    std::thread([&] { b.FinishPaint(12); }).join();
    Drain();
    EXPECT_EQ(platform_.released, (std::vector<int32_t>{0, 11}));
    EXPECT_TRUE(Logged("match fd error render fd=12  browser fd=11"));
    // Called on the bridge's own sequence, so the release shows at once without running the loop.
    b.FinishPaint(12);
    b.FinishPaint(12);  // nothing cached: nothing happens
    EXPECT_EQ(platform_.released, (std::vector<int32_t>{0, 11, 12}));
}

TEST_F(BridgeTest, CodedSizeFollowsTheHlsFlagAndFormat)
{
    struct Case {
        bool hls;
        int32_t w, h, stride, format, cw, ch;
    } cases[] = {
        {true, 640, 360, 2560, 12, 640, 360},
        {true, 1920, 1080, 1920, 24, 1920, 1088},
        {true, 1920, 1088, 1920, 24, 1920, 1088},
        {false, 1280, 720, 5120, 12, 1280, 720},
    };
    for (const Case& c : cases) {
        int32_t cw = 0, ch = 0;
        // In the format 24 rows the height goes up to a multiple of 16: 1080 becomes 1088, and
        // 1088 stays. In the format 12 rows the size is unchanged, and the width equals the stride
        // divided by four: 2560 / 4 = 640.
        MivoMediaPlayerBridge::CodedSize(c.hls, c.w, c.h, c.stride, c.format, &cw, &ch);
        EXPECT_EQ(cw, c.cw) << c.w << "x" << c.h;
        EXPECT_EQ(ch, c.ch) << c.w << "x" << c.h;
    }
}

TEST_F(BridgeTest, DestroyingTheBridgeReleasesNothingAndDropsQueuedTasks)
{
    Playing();
    Frame(21);
    Frame(22);
    // Leaves an end-of-stream event and a third buffer in the queue; the loop is deliberately not
    // run before the bridge is gone.
    std::thread([&] {
        platform_.callback->OnInfo(INFO_TYPE_EOS, 0, 0);
        platform_.listener->OnBufferAvailable(std::make_unique<FakeBuffer>(&platform_, 23, 4, 4, 16, 12));
    }).join();
    // The callback and listener live in the player and surface; keep them
    // past the bridge so the queued tasks are what is tested.
    auto callback = std::move(platform_.callback);
    auto listener = std::move(platform_.listener);
    client_.events.clear();
    bridge_.reset();
    Drain();
    EXPECT_TRUE(platform_.released.empty());
    EXPECT_TRUE(client_.events.empty());
    // Two cached buffers and the one inside the dropped task: they are freed by their owners, not
    // handed to ReleaseBuffer, so none leaks although the released list is empty.
    EXPECT_EQ(platform_.destroyed_buffers, 3);
}

TEST_F(BridgeTest, APrepareThatGivesUpAfterThePlayerExistsIsReportedOnce)
{
    struct Case {
        const char* what;
        // Pointer to the member that holds the error code, so each row can switch on its own
        // failure in the shared struct.
        int32_t Platform::*fail;
        const char* line;
    } cases[] = {
        {"callback", &Platform::fail_set_callback, "SetPlayerCallback error::ret=-7"},
        {"source", &Platform::fail_source, "SetSource error::ret=-7"},
        {"surface", &Platform::fail_surface, "SetVideoSurface error::ret=-7"},
        {"prepare", &Platform::fail_prepare, "Prepare error::ret=-7 url=https://media.test.invalid/a.mp4"},
    };
    for (const Case& c : cases) {
        // Clears the failure of the row before, so that only one step fails at a time; an earlier
        // step still failing would hide the later one.
        platform_.fail_set_callback = platform_.fail_source = platform_.fail_surface = platform_.fail_prepare = 0;
        platform_.*(c.fail) = -7;
        client_.events.clear();
        auto& b = Make();
        b.Start();
        // The second Start must neither try again nor report again: one "error 1" is expected for
        // the two calls.
        b.Start();
        Drain();
        EXPECT_EQ(client_.events, std::vector<std::string>{"error 1"}) << c.what;
        EXPECT_TRUE(Logged(c.line)) << c.what;
    }
    // The last row left this one set, and it has to be cleared so the missing surface is the only
    // cause of the error.
    platform_.fail_prepare = 0;
    platform_.null_surface = true;
    client_.events.clear();
    Make().Start();
    EXPECT_EQ(client_.events, std::vector<std::string>{"error 1"});
    EXPECT_TRUE(Logged("media create consumer surface adapter failed"));
}

TEST_F(BridgeTest, ANullPlayerIsRetriedAtTheNextStart)
{
    // Unlike the failures above, having no player at all is not reported to the client, and it
    // leaves the bridge able to try again.
    platform_.null_player = true;
    auto& b = Make();
    b.Start();
    EXPECT_TRUE(Logged("media create player_adapter failed"));
    EXPECT_TRUE(client_.events.empty());
    platform_.null_player = false;
    b.Start();
    // One attempt that gave nothing and one that worked; only the second got as far as Prepare.
    EXPECT_EQ(platform_.players_made, 2);
    EXPECT_EQ(platform_.Count("Prepare"), 1);
}

TEST_F(BridgeTest, FileUrlsGoToThePlayerAsADescriptorTheBridgeCloses)
{
    char path[] = "/tmp/bridge_src_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Remembered as soon as the file exists, so TearDown removes it even if an assertion below
    // ends the test early.
    temp_ = path;
    ASSERT_EQ(write(fd, "12345", 5), 5);
    close(fd);
    Make(std::string("file://") + path).Start();
    // Offset 0 and size 5 cover the whole file, whose five bytes were written above, and the
    // descriptor is still open when the player receives it.
    EXPECT_EQ(platform_.Count("SetSourceFd 0 5 open"), 1);
    EXPECT_EQ(platform_.Count("Prepare"), 1);

    client_.events.clear();
    // The file cannot be opened, so setting the source fails with -1 and the client gets the same
    // "error 1" as when the player refuses a source.
    Make("file:///nonexistent/clip.mp4").Start();
    EXPECT_TRUE(Logged("SetFdSource error:Open file failed"));
    EXPECT_TRUE(Logged("SetSource error::ret=-1"));
    EXPECT_EQ(client_.events, std::vector<std::string>{"error 1"});
}

}  // namespace
