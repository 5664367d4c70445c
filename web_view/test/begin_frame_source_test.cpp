// The vsync-driven begin-frame source on a compositor thread of its own,
// paced by the platform adapter's vsync thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "base/task.h"
#include "port/components/viz/service/frame_sinks/external_begin_frame_source_mivo.h"
#include "support/kit_log.h"
#include "support/test_root.h"

namespace {

using viz::ExternalBeginFrameSourceMIVO;

class RecordingObserver : public viz::BeginFrameObserver {
public:
    void OnBeginFrame(const viz::BeginFrameArgs& args) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        frames.push_back(args);
    }
    std::vector<viz::BeginFrameArgs> Frames()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return frames;
    }
    std::mutex mutex;
    std::vector<viz::BeginFrameArgs> frames;
};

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
template <typename Fn>
void OnCompositor(base::Thread& thread, Fn fn)
{
    std::promise<void> done;
    thread.task_runner()->PostTask([&] {
        fn();
        done.set_value();
    });
    done.get_future().wait();
}

TEST(BeginFrameSourceTest, GapsWithoutAPlatformPeriodReadAsTheNearestRate)
{
    struct Case {
        int64_t gap, interval;
    } cases[] = {
        {8300000, 8333333},   {9799999, 8333333},   {9800000, 11111111}, {12999999, 11111111},
        {13000000, 16666666}, {16666666, 16666666}, {0, 16666666},       {-5, 16666666},
    };
    for (const Case& c : cases) EXPECT_EQ(ExternalBeginFrameSourceMIVO::EstimateInterval(c.gap), c.interval) << c.gap;
}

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
    OnCompositor(compositor, [&] {
        source = std::make_unique<ExternalBeginFrameSourceMIVO>(0, &manager);
        source->SetNotifiedFrameSinkId(viz::FrameSinkId{3, 9});
        source->SetSkipAlternateVSync(skip);
        source->AddObserver(&observer);
    });
    std::this_thread::sleep_for(how_long);
    OnCompositor(compositor, [&] {
        source->RemoveObserver(&observer);
        source.reset();  // a request may still be out: its user data goes with the task
    });
    compositor.Stop();
    Observed run;
    run.frames = observer.Frames();
    std::lock_guard<std::mutex> lock(client.mutex);
    run.ids = client.ids;
    return run;
}

TEST(BeginFrameSourceTest, SixtyBeginFramesASecondAtSixtyHertz)
{
    Observed run = Observe(std::chrono::milliseconds(1000), false);
    EXPECT_NEAR(static_cast<double>(run.frames.size()), 60.0, 2.0);
    ASSERT_GE(run.frames.size(), 2u);
    for (size_t i = 0; i < run.frames.size(); ++i) {
        const viz::BeginFrameArgs& args = run.frames[i];
        EXPECT_EQ(args.interval.InMicroseconds(), 16666);
        EXPECT_EQ((args.deadline - args.frame_time).InMicroseconds(), 16666);
        EXPECT_FALSE(args.is_internal_begin_frame);
        if (i > 0) EXPECT_EQ(args.sequence_number, run.frames[i - 1].sequence_number + 1);
    }
    ASSERT_EQ(run.ids.size(), run.frames.size());
    for (const auto& id : run.ids) EXPECT_EQ(id, std::make_pair(3u, 9u));
}

TEST(BeginFrameSourceTest, AlternateSkippingHalvesTheRate)
{
    Observed run = Observe(std::chrono::milliseconds(1000), true);
    EXPECT_NEAR(static_cast<double>(run.frames.size()), 30.0, 2.0);
    for (const viz::BeginFrameArgs& args : run.frames) {
        EXPECT_EQ(args.interval.InMicroseconds(), 33333);
        EXPECT_EQ((args.deadline - args.frame_time).InMicroseconds(), 33333);
    }
}

TEST(BeginFrameSourceTest, WithoutAPlatformPeriodTheIntervalIsMeasured)
{
    // The adapter reads its rate once per process: a fresh child of its own.
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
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
    web_view_test::KitLog log;
    base::Thread compositor("compositor");
    compositor.Start();
    RecordingObserver observer;
    std::unique_ptr<ExternalBeginFrameSourceMIVO> source;
    OnCompositor(compositor, [&] {
        source = std::make_unique<ExternalBeginFrameSourceMIVO>(0, nullptr);
        // Before any vsync: interval 0 and the next frame time 0.
        source->SendInternalBeginFrame();
        EXPECT_TRUE(source->holds_user_data());
        source->SetEnabled(true);
        EXPECT_FALSE(source->holds_user_data());  // lent to the adapter
        source->SetEnabled(true);
        source->SetEnabled(false);
        source->SetEnabled(true);  // the outstanding request goes on
        EXPECT_FALSE(source->holds_user_data());
    });
    std::vector<viz::BeginFrameArgs> frames = observer.Frames();
    EXPECT_TRUE(frames.empty());  // no observer yet
    OnCompositor(compositor, [&] {
        source->AddObserver(&observer);  // already enabled: no second request
        source->SendInternalBeginFrame();
    });
    frames = observer.Frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_TRUE(frames.back().is_internal_begin_frame);
    OnCompositor(compositor, [&] {
        source->SetEnabled(false);
    });
    // The vsync still out is handled, then the chain stops with the data back.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    size_t settled = 0;
    OnCompositor(compositor, [&] {
        EXPECT_TRUE(source->holds_user_data());
        settled = observer.Frames().size();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(observer.Frames().size(), settled);
    OnCompositor(compositor, [&] {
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
    viz::VSyncUserData* orphan = new viz::VSyncUserData();
    ExternalBeginFrameSourceMIVO::OnVSync(1, orphan);
    delete orphan;  // never taken: the callback logged and returned
    EXPECT_TRUE(log.Has(logging::LOGGING_ERROR, "OnVSync data is nullptr"));
    EXPECT_TRUE(log.Has(logging::LOGGING_ERROR, "OnVSync data current is nullptr"));
}

}  // namespace
