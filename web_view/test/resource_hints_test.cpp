// Scroll boosts from the input router through the widget input pipe to the
// renderer's boost functions, the key-thread message of child processes,
// and the GPU driver thread's lookup, against the platform adapters' record
// of boost switches and resource-schedule reports.
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/task.h"
#include "mojo/bindings.h"
#include "port/components/viz/service/frame_sinks/viz_wire_mivo.h"
#include "port/content/browser/renderer_host/input/input_router_boost_mivo.h"
#include "port/content/common/child_process_host_mivo.h"
#include "port/content/gpu/in_process_gpu_thread_mivo.h"
#include "port/third_party/blink/clockboost_util.h"
#include "port/third_party/blink/public/mojom/widget/widget_input_handler_mivo.h"
#include "service_adapters.h"
#include "support/run_on.h"
#include "web_adapter_testing.h"

namespace {

using Bytes = std::vector<uint8_t>;
using MIVO::Pexa::Testing::AdapterTestFace;

// The boost switches recorded since the last call, in order.
std::vector<std::string> Switches()
{
    // Strips the 11 characters of "clockboost.", so "clockboost.switch 10025 on" becomes "switch
    // 10025 on". Clearing drops the other adapters' calls as well, and a call whose result is
    // ignored serves to discard what the setup recorded.
    std::vector<std::string> switches;
    for (const std::string& call : AdapterTestFace::Calls()) {
        if (call.rfind("clockboost.", 0) == 0) switches.push_back(call.substr(11));
    }
    AdapterTestFace::ClearCalls();
    return switches;
}

// Nothing is checked here, so the tests can build malformed messages as well as good ones.
mojo::Message Make(uint32_t name, Bytes payload, uint32_t flags = 0)
{
    mojo::Message message;
    message.name = name;
    message.flags = flags;
    message.payload = std::move(payload);
    return message;
}

// True when the peer has closed the pipe end within a second.
bool ClosedByPeer(int fd)
{
    struct pollfd p {fd, POLLIN, 0};
    char byte;
    for (int i = 0; i < 100; ++i) {
        // Only a recv of 0, the end of the stream, counts as closed. Pending bytes are read one at
        // a time and skipped, and MSG_DONTWAIT keeps recv from blocking. The limit comes from 100
        // polls of 10 ms each.
        if (poll(&p, 1, 10) == 1 && recv(fd, &byte, 1, MSG_DONTWAIT) == 0) return true;
    }
    return false;
}

// ClockboostUtil keeps its video and layer counts in static state, so it is reset on both sides of
// a test. The recorded calls are cleared after the reset, so each test starts with an empty
// record.
class BoostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClockboostUtil::ResetForTesting();
        AdapterTestFace::ClearCalls();
    }
    void TearDown() override { ClockboostUtil::ResetForTesting(); }
};

TEST_F(BoostTest, RendererSwitchesFollowThePagesWeight)
{
    // One video or 50 layers make a page heavy: 49 layers without a video do not.
    struct Case {
        int32_t videos;
        int32_t layers;
        bool heavy;
    } cases[] = {{0, 0, false}, {1, 0, true}, {0, 49, false}, {0, 50, true}, {2, 120, true}};
    for (const Case& c : cases) {
        ClockboostUtil::ResetForTesting();
        for (int i = 0; i < c.videos; ++i) ClockboostUtil::AddVideoLayout(1);
        ClockboostUtil::SetLayerCount(c.layers);
        // Throws away whatever the setup of this case recorded, so the next call returns only the
        // switches of the boost.
        Switches();
        ClockboostUtil::EnableFlingBoost();
        std::vector<std::string> expected = {"switch 10012 off", "switch 10025 on"};
        if (c.heavy) expected.push_back("switch 10020 on");
        EXPECT_EQ(Switches(), expected) << c.videos << " videos, " << c.layers << " layers";
        ClockboostUtil::DisableFlingBoost();
        // Disabling turns 10020 off for light pages too, although it was never turned on for them.
        // The vectors are compared whole, so the order of the switches counts.
        EXPECT_EQ(Switches(), (std::vector<std::string> {"switch 10025 off", "switch 10020 off", "switch 10012 off"}));
    }
    // A video whose layout object is gone no longer counts.
    ClockboostUtil::ResetForTesting();
    ClockboostUtil::AddVideoLayout(1);
    ClockboostUtil::AddVideoLayout(-1);
    Switches();
    ClockboostUtil::EnableFlingBoost();
    EXPECT_EQ(Switches(), (std::vector<std::string> {"switch 10012 off", "switch 10025 on"}));
}

// The browser's router on its UI thread and the renderer's handler on a
// thread of its own, joined by a real pipe.
class ScrollBoostTest : public BoostTest {
protected:
    // Each pipe end is bound on the thread that will use it. The router keeps a pointer to
    // remote_, so the remote has to be bound before the router is made and has to outlive it.
    void SetUp() override
    {
        BoostTest::SetUp();
        ui_thread_.Start();
        renderer_thread_.Start();
        base::ScopedFD browser_end, renderer_end;
        ASSERT_TRUE(mojo::CreateMessagePipe(&browser_end, &renderer_end));
        web_view_test::RunOn(ui_thread_, [&] {
            // An ASSERT inside a lambda leaves only the lambda: the failure is recorded, but SetUp
            // goes on.
            ASSERT_TRUE(remote_.Bind(std::move(browser_end)));
            router_ = std::make_unique<content::InputRouterBoost>(&remote_);
        });
        web_view_test::RunOn(renderer_thread_, [&] {
            receiver_ = std::make_unique<blink::mojom::WidgetInputHandlerFlingReceiver>();
            ASSERT_TRUE(receiver_->Bind(std::move(renderer_end)));
        });
    }
    // Takes things down in reverse: the router before the remote it points to, and each end on its
    // own thread while that thread still runs. The base class comes last, when no thread can
    // record another switch.
    void TearDown() override
    {
        web_view_test::RunOn(ui_thread_, [&] {
            router_.reset();
            remote_.remote().Reset();
        });
        web_view_test::RunOn(renderer_thread_, [&] { receiver_.reset(); });
        ui_thread_.Stop();
        renderer_thread_.Stop();
        BoostTest::TearDown();
    }
    // Waits until the renderer has handled what was sent so far.
    void Settle()
    {
        // A message in the pipe isn't yet a task on the renderer thread. The pause gives the
        // thread time to notice it, and the empty task then returns only after the work queued
        // before it.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        web_view_test::RunOn(renderer_thread_, [] {});
    }

    // The router's hook on the UI thread; returns the last boost time after.
    int64_t Send(content::GestureType type, int64_t now_nanos)
    {
        int64_t last = 0;
        // RunOn returns after the lambda has run, so last is set by the time it is read.
        web_view_test::RunOn(ui_thread_, [&] {
            router_->SendGestureEvent(type, now_nanos);
            last = router_->last_boost_time();
        });
        return last;
    }

    base::Thread ui_thread_{"browser ui"};
    base::Thread renderer_thread_{"renderer input"};
    blink::mojom::WidgetInputHandlerFlingRemote remote_;
    std::unique_ptr<content::InputRouterBoost> router_;
    std::unique_ptr<blink::mojom::WidgetInputHandlerFlingReceiver> receiver_;
};

TEST_F(ScrollBoostTest, UpdatesEvery100MsBoostMoreThan250MsApart)
{
    constexpr int64_t kStart = 5000000000;  // any monotonic time
    std::vector<int> boosted;
    int64_t last = 0;
    auto send = [&](content::GestureType type, int ms) {
        int64_t now = Send(type, kStart + int64_t {ms} * 1000000);
        // A boost shows as a changed boost time. Zero means that the scroll end has cleared it,
        // which is a change but no boost.
        if (now != last && now != 0) boosted.push_back(ms);
        last = now;
    };
    send(content::GestureType::kScrollBegin, 0);
    for (int ms = 100; ms <= 1000; ms += 100) send(content::GestureType::kScrollUpdate, ms);
    // The updates at 100 and 200 ms come too soon after the boost at 0, and 300 is the first one
    // beyond 250. Counting starts again from there, which gives 600 and 900; at 1000 only 100 ms
    // have passed.
    EXPECT_EQ(boosted, (std::vector<int> {0, 300, 600, 900}));
    // Exactly 250 ms is not more than 250 ms.
    send(content::GestureType::kScrollUpdate, 1150);
    EXPECT_EQ(boosted.back(), 900);
    // This comes 260 ms after the boost at 900, yet the totals below leave no place for a boost
    // here: a fling start is expected not to boost.
    send(content::GestureType::kFlingStart, 1160);
    send(content::GestureType::kScrollEnd, 1170);
    EXPECT_EQ(last, 0);
    // The end forgot the boost: the next begin boosts at once.
    send(content::GestureType::kScrollBegin, 1180);
    EXPECT_EQ(boosted.back(), 1180);
    Settle();

    // Browser: 10025 on per boost and off at the end. Renderer: each boost
    // 10012 off and 10025 on, the end all three off; no video, no 10020 on.
    std::vector<std::string> switches = Switches();
    // Browser and renderer record from two threads and their switches interleave freely, so the
    // test counts them instead of comparing a sequence.
    auto count = [&](const std::string& what) { return std::count(switches.begin(), switches.end(), what); };
    // Five boosts, at 0, 300, 600, 900 and 1180 ms, each switched on once by the browser and once
    // by the renderer.
    EXPECT_EQ(count("switch 10025 on"), 2 * 5);
    EXPECT_EQ(count("switch 10012 off"), 5 + 1);
    EXPECT_EQ(count("switch 10025 off"), 2);
    EXPECT_EQ(count("switch 10020 off"), 1);
    EXPECT_EQ(count("switch 10020 on"), 0);
}

TEST_F(ScrollBoostTest, APageWithAVideoAlsoSwitches10020)
{
    ClockboostUtil::AddVideoLayout(1);
    // Starts at 1000 ns and not at 0, because a last boost time of 0 stands for no boost.
    Send(content::GestureType::kScrollBegin, 1000);
    Send(content::GestureType::kScrollUpdate, 1000 + 300000000);
    Send(content::GestureType::kScrollEnd, 1000 + 400000000);
    Settle();
    std::vector<std::string> switches = Switches();
    // The update comes 300 ms after the begin and boosts again, so the renderer turns 10020 on
    // twice; the single end turns it off once.
    EXPECT_EQ(std::count(switches.begin(), switches.end(), "switch 10020 on"), 2);
    EXPECT_EQ(std::count(switches.begin(), switches.end(), "switch 10020 off"), 1);
}

TEST(WidgetInputHandlerWireTest, FlingMessagesAndTheirValidation)
{
    mojo::Message enable = blink::mojom::EncodeEnableFlingBoost();
    mojo::Message disable = blink::mojom::EncodeDisableFlingBoost();
    EXPECT_EQ(enable.name, 10u);
    EXPECT_EQ(disable.name, 11u);
    // A message without fields is just the 8-byte struct header: its size, 8, and version 0, both
    // little-endian.
    EXPECT_EQ(enable.payload, (Bytes {8, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(disable.payload, enable.payload);

    // Decoding has three outcomes: accepted, refused with an error because the message is
    // malformed, or refused with an empty error because it belongs to the kit. A later version may
    // be longer than this code knows, so 16 bytes pass as version 1 but not as version 0, whose
    // size is fixed at 8.
    struct Case {
        const char* what;
        mojo::Message message;
        bool ok;
        std::string error;  // empty: not the port's message
    };
    Case cases[] = {
        {"enable", Make(10, {8, 0, 0, 0, 0, 0, 0, 0}), true, ""},
        {"disable of a later version", Make(11, {16, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), true, ""},
        {"the kit's last own message", Make(9, {}), false, ""},
        {"the kit's first later message", Make(12, {}), false, ""},
        {"short", Make(10, {8, 0, 0, 0}), false, "Validation failed for blink.mojom.WidgetInputHandler method 10: "},
        {"a version 0 with fields", Make(11, {16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), false,
         "Validation failed for blink.mojom.WidgetInputHandler method 11: "},
        {"asks for a reply", Make(10, {8, 0, 0, 0, 0, 0, 0, 0}, mojo::kMessageExpectsResponse), false,
         "Validation failed for blink.mojom.WidgetInputHandler method 10: unexpected request flags"},
    };
    for (const Case& c : cases) {
        bool enabled = false;
        // Starts as a non-empty text, so the checks below also prove that decoding clears it when
        // there is nothing to complain about.
        std::string error = "unset";
        EXPECT_EQ(blink::mojom::DecodeFlingBoost(c.message, &enabled, &error), c.ok) << c.what;
        EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.what;
        // With an empty expected error the prefix comparison above passes for any text, so
        // emptiness is checked separately.
        EXPECT_EQ(error.empty(), c.error.empty()) << c.what << ": " << error;
        if (c.ok) EXPECT_EQ(enabled, c.message.name == 10) << c.what;
    }
}

TEST(WidgetInputHandlerWireTest, ReceiverPassesTheKitsMessagesOnAndClosesOnAMalformedOne)
{
    base::Thread thread("renderer input");
    thread.Start();
    std::unique_ptr<blink::mojom::WidgetInputHandlerFlingReceiver> receiver;
    base::ScopedFD browser_end;
    std::mutex mutex;
    std::vector<std::string> seen;
    auto note = [&](const std::string& what) {
        std::lock_guard<std::mutex> lock(mutex);
        seen.push_back(what);
    };
    // The receiver lives on its own thread, while browser_end stays with the test, which writes
    // raw messages to it.
    web_view_test::RunOn(thread, [&] {
        base::ScopedFD renderer_end;
        ASSERT_TRUE(mojo::CreateMessagePipe(&browser_end, &renderer_end));
        receiver = std::make_unique<blink::mojom::WidgetInputHandlerFlingReceiver>();
        receiver->set_handlers([&] { note("enable"); }, [&] { note("disable"); });
        receiver->set_kit_handler([&](mojo::Message message, mojo::Responder) { note("kit " + std::to_string(message.name)); });
        receiver->receiver().set_bad_message_handler([&](const std::string& reason) { note(reason); });
        ASSERT_TRUE(receiver->Bind(std::move(renderer_end)));
    });
    // The kit's and the port's messages alternate, so the order in seen shows that both kinds are
    // handled in the order in which they were sent.
    for (uint32_t name : {9u, 10u, 12u, 11u}) {
        ASSERT_TRUE(mojo::WriteMessage(browser_end.get(), Make(name, {8, 0, 0, 0, 0, 0, 0, 0})));
    }
    // The header claims 16 bytes but only 8 are there, so the receiver reports the message and
    // closes the pipe.
    ASSERT_TRUE(mojo::WriteMessage(browser_end.get(), Make(10, {16, 0, 0, 0, 0, 0, 0, 0})));
    // The close comes after the four earlier messages were handled, so this also waits for them.
    EXPECT_TRUE(ClosedByPeer(browser_end.get()));
    web_view_test::RunOn(thread, [&] { receiver.reset(); });
    thread.Stop();
    // The thread has been stopped, so nothing else writes to seen and it can be read without the
    // mutex.
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0], "kit 9");
    EXPECT_EQ(seen[1], "enable");
    EXPECT_EQ(seen[2], "kit 12");
    EXPECT_EQ(seen[3], "disable");
    EXPECT_EQ(seen[4].rfind("Validation failed for blink.mojom.WidgetInputHandler method 10: ", 0), 0u) << seen[4];
}

TEST(ChildProcessHostWireTest, KeyThreadReportsReachTheSchedulerUnchanged)
{
    // The four values are status, pid, tid and role, in the order in which the scheduler's report
    // shows them below.
    content::KeyThreadReport report {1, 4242, 4243, 0};
    mojo::Message message = content::EncodeReportKeyThread(report);
    EXPECT_EQ(message.name, 2u);
    // The 8-byte header gives a size of 24, then four 32-bit values follow, low byte first: 4242
    // is 0x1092 and appears as 0x92, 0x10.
    EXPECT_EQ(message.payload, (Bytes {24, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0x92, 0x10, 0, 0, 0x93, 0x10, 0, 0, 0, 0, 0, 0}));

    // The first message claims 24 bytes but has 12. The second is consistent in itself, but at 16
    // bytes it has room for only two of the four fields.
    struct Case {
        const char* what;
        mojo::Message message;
        std::string error;
    } bad[] = {
        {"short", Make(2, {24, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}), "Validation failed for content.mojom.ChildProcessHost method 2: "},
        {"16 bytes", Make(2, {16, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}), "Validation failed for content.mojom.ChildProcessHost method 2: "},
        {"asks for a reply", Make(2, message.payload, mojo::kMessageExpectsResponse),
         "Validation failed for content.mojom.ChildProcessHost method 2: unexpected request flags"},
    };
    for (const Case& c : bad) {
        content::KeyThreadReport out;
        std::string error;
        EXPECT_FALSE(content::DecodeReportKeyThread(c.message, &out, &error)) << c.what;
        EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.what;
        EXPECT_GT(error.size(), c.error.find(':') + 2) << c.what;  // says what was wrong
    }

    // Through the browser's receiver to the platform's scheduler.
    base::Thread io("child io");
    io.Start();
    std::unique_ptr<content::ChildProcessHostReceiver> receiver;
    content::ChildProcessHostRemote child;
    // Counted on the io thread and read by the test thread, hence atomic.
    std::atomic<int> kit{0};
    std::string reason;
    web_view_test::RunOn(io, [&] {
        base::ScopedFD a, b;
        ASSERT_TRUE(mojo::CreateMessagePipe(&a, &b));
        receiver = std::make_unique<content::ChildProcessHostReceiver>();
        receiver->set_kit_handler([&](mojo::Message, mojo::Responder) { ++kit; });
        receiver->receiver().set_bad_message_handler([&](const std::string& r) { reason = r; });
        ASSERT_TRUE(receiver->Bind(std::move(a)));
        ASSERT_TRUE(child.Bind(std::move(b)));
    });
    // Earlier tests have added to the same record, so the positions below count from here.
    size_t before = MIVO::Pexa::LoadwardenClientAdapter::Reports().size();
    EXPECT_TRUE(child.remote().Send(0, {8, 0, 0, 0, 0, 0, 0, 0}));  // the kit's Ping
    EXPECT_TRUE(child.ReportKeyThread(report));
    EXPECT_TRUE(child.ReportKeyThread({0, 7, 8, 2}));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    web_view_test::RunOn(io, [] {});
    std::vector<MIVO::Pexa::LoadwardenReport> reports = MIVO::Pexa::LoadwardenClientAdapter::Reports();
    // Three messages were sent but only two are reports: the first goes to the kit's handler and
    // leaves no trace in the record.
    ASSERT_EQ(reports.size(), before + 2);
    EXPECT_EQ(reports[before].kind, "key_thread");
    EXPECT_EQ(reports[before].status, 1);
    EXPECT_EQ(reports[before].pid, 4242);
    EXPECT_EQ(reports[before].tid, 4243);
    EXPECT_EQ(reports[before].role, 0);
    // The role differs between the two reports, 0 and then 2, which shows that it is passed on
    // from the message and not filled in on the way.
    EXPECT_EQ(reports[before + 1].role, 2);
    EXPECT_EQ(kit, 1);
    web_view_test::RunOn(io, [&] {
        receiver.reset();
        child.remote().Reset();
    });
    io.Stop();
}

TEST(CompositorFrameSinkWireTest, RendererCompositorThreadsAreReportedFromTheUiThread)
{
    // The first 24 bytes are the struct: its header, a pointer, the pid 42 and the flag with its
    // padding. The pointer at byte 8 holds 16, counted from its own position, so the array starts
    // at byte 24. There it gives its size of 16 bytes, its length of 2 and the ids 7 and 9.
    EXPECT_EQ(viz::EncodeReportKeyThreadIds({7, 9}, 42, true),
              (Bytes {24, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 42, 0, 0, 0, 1, 0, 0, 0,
                      16, 0, 0, 0, 2, 0, 0, 0, 7, 0, 0, 0, 9, 0, 0, 0}));
    base::Thread compositor("display compositor");
    base::Thread ui("browser ui");
    compositor.Start();
    ui.Start();
    std::unique_ptr<viz::CompositorFrameSinkReceiver> receiver;
    viz::CompositorFrameSinkRemote renderer;
    std::atomic<int> kit{0};
    std::string reason;
    std::atomic<int> posted{0};
    web_view_test::RunOn(compositor, [&] {
        base::ScopedFD a, b;
        ASSERT_TRUE(mojo::CreateMessagePipe(&a, &b));
        // The receiver passes its reports on through this function, which counts each one and
        // moves it from the compositor thread to the UI thread.
        receiver = std::make_unique<viz::CompositorFrameSinkReceiver>([&](std::function<void()> task) {
            ++posted;
            ui.task_runner()->PostTask(task);
        });
        receiver->set_kit_handler([&](mojo::Message, mojo::Responder) { ++kit; });
        receiver->receiver().set_bad_message_handler([&](const std::string& r) { reason = r; });
        ASSERT_TRUE(receiver->Bind(std::move(a)));
        ASSERT_TRUE(renderer.Bind(std::move(b)));
    });
    size_t before = MIVO::Pexa::LoadwardenClientAdapter::Reports().size();
    EXPECT_TRUE(renderer.ReportKeyThreadIds({7, 9}, 42, true));
    EXPECT_TRUE(renderer.remote().Send(3, {8, 0, 0, 0, 0, 0, 0, 0}));  // one of the kit's
    EXPECT_TRUE(renderer.ReportKeyThreadIds({7}, 42, false));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The order matters: the compositor thread is emptied first because its work posts tasks to
    // the UI thread, which is emptied next.
    web_view_test::RunOn(compositor, [] {});
    web_view_test::RunOn(ui, [] {});
    std::vector<MIVO::Pexa::LoadwardenReport> reports = MIVO::Pexa::LoadwardenClientAdapter::Reports();
    ASSERT_EQ(reports.size(), before + 3);
    // Each thread id gives a report of its own: the message with 7 and 9 gives two with status 0,
    // for true, and the one with false gives status 1 for thread 7.
    struct {
        int32_t status;
        int64_t tid;
    } expected[] = {{0, 7}, {0, 9}, {1, 7}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(reports[before + i].kind, "key_thread");
        EXPECT_EQ(reports[before + i].status, expected[i].status);
        EXPECT_EQ(reports[before + i].pid, 42);
        EXPECT_EQ(reports[before + i].tid, expected[i].tid);
        EXPECT_EQ(reports[before + i].role, 2);
    }
    EXPECT_EQ(kit, 1);
    EXPECT_EQ(posted, 3);  // each report went through the UI thread

    // An array whose size does not match its length is refused.
    Bytes bad = viz::EncodeReportKeyThreadIds({7, 9}, 42, true);
    // Byte 28 holds the array's length. Three ids would need 8 + 3 * 4 = 20 bytes, but the array's
    // size still says 16.
    bad[28] = 3;
    EXPECT_TRUE(renderer.remote().Send(10, bad));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    web_view_test::RunOn(compositor, [] {});
    EXPECT_EQ(reason.rfind("Validation failed for viz.mojom.CompositorFrameSink method 10: ", 0), 0u) << reason;
    EXPECT_EQ(MIVO::Pexa::LoadwardenClientAdapter::Reports().size(), before + 3);
    web_view_test::RunOn(compositor, [&] {
        receiver.reset();
        renderer.remote().Reset();
    });
    // The compositor thread stops first, since it is the one that posts to the UI thread.
    compositor.Stop();
    ui.Stop();
}

TEST(GpuDriverThreadTest, TheWorkerThreadIsFoundByNameAndReported)
{
    EXPECT_EQ(content::FindThreadIdByName(0, "gpu-work-server"), -1);
    EXPECT_EQ(content::FindThreadIdByName(-3, "gpu-work-server"), -1);
    EXPECT_EQ(content::FindThreadIdByName(0x7ffffff0, "gpu-work-server"), -1);  // no such process
    size_t before = MIVO::Pexa::LoadwardenClientAdapter::Reports().size();
    // Neither name: no report.
    EXPECT_EQ(content::FindGpuDriverThread(), -1);
    content::ReportGpuDriverThread(0);
    EXPECT_EQ(MIVO::Pexa::LoadwardenClientAdapter::Reports().size(), before);

    std::mutex mutex;
    std::condition_variable cv;
    bool named = false, done = false;
    int32_t tid = 0;
    std::thread worker([&] {
        // The name has 15 characters, the most that Linux allows for a thread; a longer one would
        // be refused and the lookup would find nothing. It is set before named is signalled, so
        // the test never searches too early.
        pthread_setname_np(pthread_self(), "gpu-work-server");
        std::unique_lock<std::mutex> lock(mutex);
        // The kernel's thread id, which is what the lookup returns and the reports carry;
        // pthread_self gives a different kind of value.
        tid = static_cast<int32_t>(syscall(SYS_gettid));
        named = true;
        cv.notify_all();
        // Keeps the worker alive during the lookups, because a thread that has ended can no longer
        // be found by name.
        cv.wait(lock, [&] { return done; });
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [&] { return named; });
    }
    EXPECT_EQ(content::FindThreadIdByName(getpid(), "work-serv"), tid);  // contained, not equal
    EXPECT_EQ(content::FindGpuDriverThread(), tid);
    content::ReportGpuDriverThread(0);
    content::ReportGpuDriverThread(1);
    {
        // Setting done under the mutex keeps the change from slipping in between the worker's
        // check and its wait, where the notification would be lost.
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    cv.notify_all();
    worker.join();
    std::vector<MIVO::Pexa::LoadwardenReport> reports = MIVO::Pexa::LoadwardenClientAdapter::Reports();
    ASSERT_EQ(reports.size(), before + 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(reports[before + i].kind, "key_thread");
        // The argument of ReportGpuDriverThread becomes the status, so the calls with 0 and 1
        // appear in that order.
        EXPECT_EQ(reports[before + i].status, i);
        EXPECT_EQ(reports[before + i].pid, getpid());
        EXPECT_EQ(reports[before + i].tid, tid);
        EXPECT_EQ(reports[before + i].role, 2);
    }
}

}  // namespace
