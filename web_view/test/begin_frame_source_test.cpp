// The vsync-driven begin-frame source on a compositor thread of its own,
// paced by the platform adapter's vsync thread.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "base/task.h"
#include "port/components/viz/service/frame_sinks/external_begin_frame_source_mivo.h"
#include "port/components/viz/service/frame_sinks/viz_wire_mivo.h"
#include "support/kit_log.h"
#include "support/run_on.h"
#include "support/test_root.h"

namespace {

using viz::ExternalBeginFrameSourceMIVO;

// Frames are appended on the compositor thread while the test thread reads them, so both methods
// take the mutex. Reading the vector directly would race with a frame being delivered.
class RecordingObserver : public viz::BeginFrameObserver {
public:
    void OnBeginFrame(const viz::BeginFrameArgs& args) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        frames.push_back(args);
    }
    // Returns a copy made under the lock, so a caller can walk the result while further frames are
    // still being appended.
    std::vector<viz::BeginFrameArgs> Frames()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return frames;
    }
    std::mutex mutex;
    std::vector<viz::BeginFrameArgs> frames;
};

// Records one pair for each notification the manager passes on. There is no copying accessor here,
// so a reader has to take the mutex itself, as Observe does.
class RecordingClient : public viz::FrameSinkManagerClient {
public:
    void OnVSyncFrame(uint32_t client_id, uint32_t sink_id) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        ids.emplace_back(client_id, sink_id);
    }
    std::mutex mutex;
    std::vector<std::pair<uint32_t, uint32_t>> ids;
};

// Runs fn on the compositor thread and waits for it.

TEST(BeginFrameSourceTest, GapsWithoutAPlatformPeriodReadAsTheNearestRate)
{
    // Gaps and intervals are in nanoseconds: 16666666 is one period at 60 Hz. The rows sit on both
    // sides of each boundary: 9799999 still reads as 8333333, while 9800000 reads as 11111111, and
    // 13000000 is the first to read as 16666666. A zero or negative gap measures nothing and falls
    // back to the 60 Hz interval.
    struct Case {
        int64_t gap, interval;
    } cases[] = {
        {8300000, 8333333},   {9799999, 8333333},   {9800000, 11111111}, {12999999, 11111111},
        {13000000, 16666666}, {16666666, 16666666}, {0, 16666666},       {-5, 16666666},
    };
    for (const Case& c : cases) EXPECT_EQ(ExternalBeginFrameSourceMIVO::EstimateInterval(c.gap), c.interval) << c.gap;
}

// Holds copies of both recordings, so the checks can run after the source, the manager and the
// compositor thread are gone.
struct Observed {
    std::vector<viz::BeginFrameArgs> frames;
    std::vector<std::pair<uint32_t, uint32_t>> ids;
};

// Observes a source for the time given, with alternate skipping as asked.
Observed Observe(std::chrono::milliseconds how_long, bool skip)
{
    web_view_test::Root();
    base::Thread compositor("compositor");
    compositor.Start();
    viz::FrameSinkManagerImpl manager;
    RecordingClient client;
    manager.SetClient(&client);
    RecordingObserver observer;
    std::unique_ptr<ExternalBeginFrameSourceMIVO> source;
    // The whole setup is one compositor task. The sink id and the skip flag are set before the
    // observer is added, because adding it is what starts the frames; in the other order the first
    // frames could carry the wrong id or rate.
    web_view_test::RunOn(compositor, [&] {
        source = std::make_unique<ExternalBeginFrameSourceMIVO>(0, &manager);
        source->SetNotifiedFrameSinkId(viz::FrameSinkId{3, 9});
        source->SetSkipAlternateVSync(skip);
        source->AddObserver(&observer);
    });
    // The wait is on the test thread, which leaves the compositor thread free to deliver frames.
    std::this_thread::sleep_for(how_long);
    // The source is torn down on the thread it was built on, and before the observer, client and
    // manager go: those are locals declared ahead of it and it holds plain pointers to them.
    web_view_test::RunOn(compositor, [&] {
        source->RemoveObserver(&observer);
        source.reset();  // a request may still be out: its user data goes with the task
    });
    // The thread is stopped before the recordings are copied, so frames and ids describe the same
    // finished run and their counts can be compared.
    compositor.Stop();
    Observed run;
    run.frames = observer.Frames();
    std::lock_guard<std::mutex> lock(client.mutex);
    run.ids = client.ids;
    return run;
}

// A loaded machine delays the compositor thread past a vsync now and then;
// the rate is held to one frame only on a quiet one.
bool QuietMachine()
{
    // Quiet means a one-minute load below half the hardware threads, for example below 4 on a
    // machine with 8. If getloadavg gives no sample, or the thread count is reported as 0, the
    // answer is false and callers use their wider limits.
    double load = 0;
    return getloadavg(&load, 1) == 1 && load < static_cast<double>(std::thread::hardware_concurrency()) / 2;
}

// Consecutive frames lie whole vsync periods apart, never less than
// min_periods (a late request misses a vsync, it never doubles one up).
void ExpectOnVsyncs(const std::vector<viz::BeginFrameArgs>& frames, int min_periods)
{
    // Each frame is compared with the one before it, so an empty or single-frame run passes
    // without checking anything. A caller that needs frames has to check the count itself.
    for (size_t i = 1; i < frames.size(); ++i) {
        // A period at 60 Hz is 16666.7 microseconds. A gap of 33333 gives 2.0 and passes as two
        // whole periods; a gap of 25000 gives 1.5, which is 0.5 from the nearest whole number and
        // fails.
        double periods = static_cast<double>((frames[i].frame_time - frames[i - 1].frame_time).InMicroseconds()) / 16666.7;
        // The 0.2 allows for small timing error. With min_periods 1 a gap must be at least 0.8 of
        // a period, so two frames for the same vsync fail here.
        EXPECT_GE(periods, min_periods - 0.2) << i;
        EXPECT_NEAR(periods, std::round(periods), 0.2) << i;
    }
}

TEST(BeginFrameSourceTest, SixtyBeginFramesASecondAtSixtyHertz)
{
    Observed run = Observe(std::chrono::milliseconds(1000), false);
    // The load is read after the run, so work that started while frames were being counted can
    // still select the wider limits.
    if (QuietMachine()) {
        EXPECT_NEAR(static_cast<double>(run.frames.size()), 60.0, 1.0);
    } else {
        // Only the lower limit is relaxed much. Load can lose frames but cannot add any, so more
        // than 61 in a second is an error on a busy machine too.
        EXPECT_GE(run.frames.size(), 45u);
        EXPECT_LE(run.frames.size(), 61u);
    }
    ExpectOnVsyncs(run.frames, 1);
    // The loop below would pass on an empty run, and comparing sequence numbers needs at least one
    // neighbouring pair.
    ASSERT_GE(run.frames.size(), 2u);
    for (size_t i = 0; i < run.frames.size(); ++i) {
        const viz::BeginFrameArgs& args = run.frames[i];
        // 16666 is the 60 Hz period cut to whole microseconds. The deadline lies exactly one
        // interval after the frame time, which the next check pins.
        EXPECT_EQ(args.interval.InMicroseconds(), 16666);
        EXPECT_EQ((args.deadline - args.frame_time).InMicroseconds(), 16666);
        EXPECT_FALSE(args.is_internal_begin_frame);
        // Sequence numbers count delivered frames, not vsyncs: they rise by one even where a
        // loaded machine missed a vsync and the frame times lie two periods apart.
        if (i > 0) EXPECT_EQ(args.sequence_number, run.frames[i - 1].sequence_number + 1);
    }
    // Every frame given to the observer is matched by one notification to the client, so the sizes
    // must agree before the ids are looked at.
    ASSERT_EQ(run.ids.size(), run.frames.size());
    for (const auto& id : run.ids) EXPECT_EQ(id, std::make_pair(3u, 9u));
}

TEST(BeginFrameSourceTest, AlternateSkippingHalvesTheRate)
{
    Observed run = Observe(std::chrono::milliseconds(1000), true);
    if (QuietMachine()) {
        EXPECT_NEAR(static_cast<double>(run.frames.size()), 30.0, 1.0);
    } else {
        EXPECT_GE(run.frames.size(), 20u);
        EXPECT_LE(run.frames.size(), 31u);
    }
    // The minimum is two periods here, so one pair of frames on neighbouring vsyncs (1.0, below
    // 1.8) fails even if the total count looks right. A gap of three after a late request still
    // passes.
    ExpectOnVsyncs(run.frames, 2);
    for (const viz::BeginFrameArgs& args : run.frames) {
        // The doubled period is cut to whole microseconds once, after doubling: 33333. Doubling
        // the already cut 16666 would give 33332 and fail.
        EXPECT_EQ(args.interval.InMicroseconds(), 33333);
        EXPECT_EQ((args.deadline - args.frame_time).InMicroseconds(), 33333);
    }
}

TEST(BeginFrameSourceTest, WithoutAPlatformPeriodTheIntervalIsMeasured)
{
    // The adapter reads its rate once per process: a fresh child of its own.
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The child sets the variable before anything in it can start the adapter. Its verdict travels
    // in the exit code, since expectations failing in the child would not reach the parent, and
    // _exit leaves without running static destructors while threads may still be alive. In 300 ms
    // about 18 frames fall due at 60 Hz; 10 are required. The size is tested first, so frames[0]
    // is not read from an empty run.
    EXPECT_EXIT(
        {
            setenv("MIVO_WEB_VSYNC_HZ", "0", 1);
            Observed run = Observe(std::chrono::milliseconds(300), false);
            bool ok = run.frames.size() >= 10;
            // The first after enabling: interval 0, deadline at the frame time.
            ok = ok && run.frames[0].interval.InMicroseconds() == 0 && run.frames[0].deadline == run.frames[0].frame_time;
            // The adapter still ticks at 60 Hz: the gaps read as 60 Hz.
            for (size_t i = 1; ok && i < run.frames.size(); ++i) ok = run.frames[i].interval.InMicroseconds() == 16666;
            _exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(BeginFrameSourceTest, EnablingIssuesOneRequestAndInternalFramesNeedNoVsync)
{
    web_view_test::Root();
    // The log is captured from before the source is built until after it is destroyed, because the
    // last two checks look for the constructor and destructor lines.
    web_view_test::KitLog log;
    base::Thread compositor("compositor");
    compositor.Start();
    RecordingObserver observer;
    std::unique_ptr<ExternalBeginFrameSourceMIVO> source;
    // All these calls share one compositor task, so no other task on that thread can run between
    // them and change the holds_user_data answers.
    web_view_test::RunOn(compositor, [&] {
        source = std::make_unique<ExternalBeginFrameSourceMIVO>(0, nullptr);
        // Before any vsync: interval 0 and the next frame time 0.
        source->SendInternalBeginFrame();
        // An internal frame is issued directly and makes no request to the adapter, so the source
        // still has its user data afterwards.
        EXPECT_TRUE(source->holds_user_data());
        source->SetEnabled(true);
        EXPECT_FALSE(source->holds_user_data());  // lent to the adapter
        // There is a single user data object and it is already lent out, so enabling again cannot
        // issue another request. Switching off and on does not call the first one back either.
        source->SetEnabled(true);
        source->SetEnabled(false);
        source->SetEnabled(true);  // the outstanding request goes on
        EXPECT_FALSE(source->holds_user_data());
    });
    std::vector<viz::BeginFrameArgs> frames = observer.Frames();
    EXPECT_TRUE(frames.empty());  // no observer yet
    // Adding the observer and sending the frame in one task guarantees that the observer is in
    // place when the internal frame goes out.
    web_view_test::RunOn(compositor, [&] {
        source->AddObserver(&observer);  // already enabled: no second request
        source->SendInternalBeginFrame();
    });
    frames = observer.Frames();
    // A vsync frame of the request outstanding may follow the internal one.
    EXPECT_TRUE(std::any_of(frames.begin(), frames.end(),
                            [](const viz::BeginFrameArgs& args) { return args.is_internal_begin_frame; }));
    web_view_test::RunOn(compositor, [&] {
        source->SetEnabled(false);
    });
    // The vsync still out is handled, then the chain stops with the data back.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    // The pause above covers more than three periods at 60 Hz, enough for the outstanding vsync to
    // arrive. The count is taken on the compositor thread in the same task as the ownership check,
    // so no frame can be added between the two.
    size_t settled = 0;
    web_view_test::RunOn(compositor, [&] {
        EXPECT_TRUE(source->holds_user_data());
        settled = observer.Frames().size();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    // Another three periods with no new frame show that the chain has really stopped and did not
    // merely pause.
    EXPECT_EQ(observer.Frames().size(), settled);
    web_view_test::RunOn(compositor, [&] {
        source->RemoveObserver(&observer);
        source.reset();
    });
    compositor.Stop();
    EXPECT_TRUE(log.Has(logging::LOGGING_INFO, "ExternalBeginFrameSourceMIVO constructor!!!"));
    EXPECT_TRUE(log.Has(logging::LOGGING_INFO, "ExternalBeginFrameSourceMIVO destructor!!!"));
}

TEST(BeginFrameSourceTest, ACallbackWithoutUserDataIsLogged)
{
    web_view_test::KitLog log;
    ExternalBeginFrameSourceMIVO::OnVSync(1, nullptr);
    // A default-built user data has no source to call. The callback must tell this apart from a
    // null pointer, and each case has its own log line.
    viz::VSyncUserData* orphan = new viz::VSyncUserData();
    ExternalBeginFrameSourceMIVO::OnVSync(1, orphan);
    delete orphan;  // never taken: the callback logged and returned
    EXPECT_TRUE(log.Has(logging::LOGGING_ERROR, "OnVSync data is nullptr"));
    EXPECT_TRUE(log.Has(logging::LOGGING_ERROR, "OnVSync data current is nullptr"));
}

}  // namespace

namespace {

TEST(VizWireTest, PayloadsDecodeOrAreMalformed)
{
    viz::FrameSinkId id;
    std::string error;
    // One non-zero half is enough for a sink id to be accepted: 0:5 decodes, and so does 7:0
    // below. Only 0:0 is refused.
    EXPECT_TRUE(viz::DecodeSetNotifiedFrameSinkId(viz::EncodeSetNotifiedFrameSinkId({0, 5}), &id, &error));
    EXPECT_EQ(id, (viz::FrameSinkId{0, 5}));
    EXPECT_FALSE(viz::DecodeSetNotifiedFrameSinkId(viz::EncodeSetNotifiedFrameSinkId({0, 0}), &id, &error));
    bool skip = false;
    EXPECT_TRUE(viz::DecodeSetSkipAlternateVSync(viz::EncodeSetSkipAlternateVSync(true, {7, 0}), &skip, &id, &error));
    EXPECT_TRUE(skip);
    EXPECT_FALSE(viz::DecodeSetSkipAlternateVSync(viz::EncodeSetSkipAlternateVSync(true, {0, 0}), &skip, &id, &error));
    // The tampered payloads start from a valid encoding and differ in one place each, so a refusal
    // can only come from that place. The indexes are offsets into the encoded bytes and must
    // follow the layout if it changes. Byte 8 holds the bool, for which 2 is neither false nor
    // true.
    std::vector<uint8_t> bad_bool = viz::EncodeSetSkipAlternateVSync(false, {1, 1});
    bad_bool[8] = 2;
    std::vector<uint8_t> bad_padding = viz::EncodeSetSkipAlternateVSync(false, {1, 1});
    // Byte 12 is padding after the bool and has to be zero, even though no field is read from it.
    bad_padding[12] = 1;
    std::vector<uint8_t> bad_version = viz::EncodeSetNotifiedFrameSinkId({1, 1});
    bad_version[4] = 1;
    // A payload with one byte too many is refused as well, so trailing data is not silently
    // ignored.
    std::vector<uint8_t> long_one = viz::EncodeSetNotifiedFrameSinkId({1, 1});
    long_one.push_back(0);
    for (const auto& payload : {bad_bool, bad_padding}) {
        EXPECT_FALSE(viz::DecodeSetSkipAlternateVSync(payload, &skip, &id, &error));
    }
    // The empty and the three-byte payloads are shorter than any valid encoding. They must be
    // refused before a field is read from them.
    for (const auto& payload : {bad_version, long_one, std::vector<uint8_t>{}, std::vector<uint8_t>(3, 0)}) {
        EXPECT_FALSE(viz::DecodeSetNotifiedFrameSinkId(payload, &id, &error));
    }
    uint32_t client = 0, sink = 0;
    EXPECT_TRUE(viz::DecodeOnVSyncFrame(viz::EncodeOnVSyncFrame(0, 0), &client, &sink, &error));  // 0:0 is a value here
    EXPECT_TRUE(viz::DecodeOnVSyncFrame(viz::EncodeOnVSyncFrame(3, 9), &client, &sink, &error));
    EXPECT_EQ(client, 3u);
    EXPECT_EQ(sink, 9u);
}

// One datagram of the pipe end, parsed (waits up to a second).
bool ReadMessage(int fd, mojo::Message* message)
{
    struct pollfd p {fd, POLLIN, 0};
    // poll gives 1 when the descriptor is ready, 0 on timeout and -1 on error, so this one test
    // covers both failures.
    if (poll(&p, 1, 1000) != 1) return false;
    uint8_t buffer[4096];
    ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
    std::string error;
    // The n > 0 check comes before the cast: recv gives 0 when the other end has closed and -1 on
    // error, and -1 cast to size_t would be a huge length.
    return n > 0 && mojo::Message::Parse(buffer, static_cast<size_t>(n), {}, message, &error);
}

// Builds a message from a bare method number and payload bytes, so the test can put malformed
// payloads on a pipe as well as good ones.
mojo::Message Call(uint32_t name, std::vector<uint8_t> payload)
{
    mojo::Message message;
    message.name = name;
    message.payload = std::move(payload);
    return message;
}

TEST(VizWireTest, MessagesReachTheSourceAndMalformedOnesClose)
{
    web_view_test::Root();
    base::Thread compositor("compositor");
    compositor.Start();
    viz::FrameSinkManagerImpl manager;
    viz::FrameSinkManagerClientRemote client;
    std::unique_ptr<ExternalBeginFrameSourceMIVO> source;
    std::unique_ptr<viz::DisplayPrivateReceiver> display;
    std::unique_ptr<viz::FrameSinkManagerReceiver> manager_receiver;
    base::ScopedFD display_end, manager_end, client_end;
    // Raised by the handlers on the compositor thread and read by the test thread, hence atomic.
    std::atomic<int> bad{0};
    web_view_test::RunOn(compositor, [&] {
        // Of each pair the first end is bound on the compositor side and the second is kept by the
        // test. These are locals, so the kept ends must be moved out below or they would close
        // with the lambda.
        base::ScopedFD a, b, c, d, e, f;
        ASSERT_TRUE(mojo::CreateMessagePipe(&a, &b));
        ASSERT_TRUE(mojo::CreateMessagePipe(&c, &d));
        ASSERT_TRUE(mojo::CreateMessagePipe(&e, &f));
        source = std::make_unique<ExternalBeginFrameSourceMIVO>(0, &manager);
        // Registration is what lets the manager find this source when a message names sink 3:9.
        manager.RegisterRootSource({3, 9}, source.get());
        display = std::make_unique<viz::DisplayPrivateReceiver>(source.get());
        ASSERT_TRUE(display->Bind(std::move(a)));
        display->receiver().set_bad_message_handler([&](const std::string&) { ++bad; });
        manager_receiver = std::make_unique<viz::FrameSinkManagerReceiver>(&manager);
        ASSERT_TRUE(manager_receiver->Bind(std::move(c)));
        manager_receiver->receiver().set_bad_message_handler([&](const std::string&) { ++bad; });
        ASSERT_TRUE(client.Bind(std::move(e)));
        manager.SetClient(&client);
        display_end = std::move(b);
        manager_end = std::move(d);
        client_end = std::move(f);
    });
    // The empty task waits for work already queued on the compositor thread. The 20 ms give
    // messages still in a pipe time to be read and handled.
    auto settle = [&] { web_view_test::RunOn(compositor, [] {}); std::this_thread::sleep_for(std::chrono::milliseconds(20)); };
    ASSERT_TRUE(mojo::WriteMessage(display_end.get(), Call(14, viz::EncodeSetNotifiedFrameSinkId({3, 9}))));
    ASSERT_TRUE(mojo::WriteMessage(manager_end.get(), Call(22, viz::EncodeSetSkipAlternateVSync(true, {3, 9}))));
    // No source is registered for 4:4. The flag is the opposite of the one just sent to 3:9, so
    // applying it to the wrong source would show up as skipping switched off.
    ASSERT_TRUE(mojo::WriteMessage(manager_end.get(), Call(22, viz::EncodeSetSkipAlternateVSync(false, {4, 4}))));
    settle();
    web_view_test::RunOn(compositor, [&] {
        EXPECT_EQ(source->notified_frame_sink_id(), (viz::FrameSinkId{3, 9}));
        EXPECT_TRUE(source->skip_alternate());  // the unknown sink changed nothing
        source->SetSkipAlternateVSync(false);
    });

    // A delivered vsync frame sends method 3 with the notified id.
    RecordingObserver observer;
    web_view_test::RunOn(compositor, [&] { source->AddObserver(&observer); });
    mojo::Message sent;
    ASSERT_TRUE(ReadMessage(client_end.get(), &sent));
    EXPECT_EQ(sent.name, viz::kFrameSinkManagerClientOnVSyncFrame);
    uint32_t client_id = 0, sink_id = 0;
    std::string error;
    ASSERT_TRUE(viz::DecodeOnVSyncFrame(sent.payload, &client_id, &sink_id, &error));
    EXPECT_EQ(client_id, 3u);
    EXPECT_EQ(sink_id, 9u);
    web_view_test::RunOn(compositor, [&] { source->RemoveObserver(&observer); });

    // Zero ids are malformed: reported, and the pipe closes.
    ASSERT_TRUE(mojo::WriteMessage(display_end.get(), Call(14, viz::EncodeSetNotifiedFrameSinkId({0, 0}))));
    ASSERT_TRUE(mojo::WriteMessage(manager_end.get(), Call(22, viz::EncodeSetSkipAlternateVSync(true, {0, 0}))));
    settle();
    // One bad payload went to each pipe and each receiver has its own handler, so two reports are
    // due.
    EXPECT_EQ(bad, 2);
    char byte;
    // recv gives 0 when the other end has closed. On a pipe still open with nothing to read it
    // would give -1, so the check tells the two apart.
    EXPECT_EQ(recv(display_end.get(), &byte, 1, MSG_DONTWAIT), 0);  // closed by the compositor
    web_view_test::RunOn(compositor, [&] {
        // The refused message must leave the earlier id in place. The receivers are then reset
        // before the source, since the display receiver holds a plain pointer to it.
        EXPECT_EQ(source->notified_frame_sink_id(), (viz::FrameSinkId{3, 9}));
        display.reset();
        manager_receiver.reset();
        client.remote().Reset();
        source.reset();
    });
    compositor.Stop();
}

}  // namespace

#include "port/components/viz/service/frame_sinks/root_compositor_frame_sink_impl_mivo.h"

namespace {

TEST(RootCompositorFrameSinkTest, TheSourceIsTheVsyncOneUnlessAControllerDrivesIt)
{
    web_view_test::Root();
    viz::FrameSinkManagerImpl manager;
    // Counted inside the sink's callback while the test thread polls it, hence atomic.
    std::atomic<int> vsync_frames{0};
    viz::RootCompositorFrameSinkImpl::CreateParams vsync_params;
    vsync_params.frame_sink_id = {2, 7};
    vsync_params.on_begin_frame = [&](const viz::BeginFrameArgs&) { ++vsync_frames; };
    std::unique_ptr<viz::RootCompositorFrameSinkImpl> vsync =
        viz::RootCompositorFrameSinkImpl::Create(std::move(vsync_params), &manager);
    ASSERT_NE(vsync, nullptr);
    EXPECT_TRUE(vsync->uses_vsync_source());
    // The vsync-driven sink registers its source with the manager under its own frame sink id;
    // destroying the sink at the end of the test must take it out again.
    EXPECT_NE(manager.FindRootSource({2, 7}), nullptr);

    std::promise<viz::BeginFrameArgs> issued;
    viz::RootCompositorFrameSinkImpl::CreateParams controller_params;
    controller_params.frame_sink_id = {2, 8};
    controller_params.external_begin_frame_controller = true;
    // A promise can be set once, and a second set_value would throw. The controlled sink must
    // therefore pass on exactly the one frame issued by hand.
    controller_params.on_begin_frame = [&](const viz::BeginFrameArgs& args) { issued.set_value(args); };
    std::unique_ptr<viz::RootCompositorFrameSinkImpl> controlled =
        viz::RootCompositorFrameSinkImpl::Create(std::move(controller_params), &manager);
    ASSERT_NE(controlled, nullptr);
    EXPECT_FALSE(controlled->uses_vsync_source());
    viz::BeginFrameArgs args;
    args.source_id = 1;
    args.sequence_number = 5;
    args.type = viz::BeginFrameArgs::NORMAL;
    controlled->IssueExternalBeginFrame(args);
    std::future<viz::BeginFrameArgs> got = issued.get_future();
    // The wait is bounded and asserted first, because get() on a frame that did not arrive would
    // block the test for good.
    ASSERT_EQ(got.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    EXPECT_EQ(got.get().sequence_number, 5u);

    // The vsync source goes on ticking for the other sink (about 12 frames
    // in 200 ms at 60 Hz; a loaded machine may take longer).
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (vsync_frames.load() < 8 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_GE(vsync_frames.load(), 8);
    // By now the other sink has had at least 8 vsync frames, so a count of 1 shows that none of
    // them reached the controlled sink.
    EXPECT_EQ(controlled->begin_frames(), 1u);
    vsync.reset();
    EXPECT_EQ(manager.FindRootSource({2, 7}), nullptr);
    controlled.reset();
}

}  // namespace
