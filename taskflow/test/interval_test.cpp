// Intervals against the kernel stand-in: load prediction, utilisation
// requests and the real-time group commands they send.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "eu/thread_group.h"
#include "interval/interval.h"
#include "qrun/interval.h"
#include "qrun_kernel/kernel.h"
#include "shared_log_capture.h"
#include "vulog/testing/log_capture.h"

namespace {

using MIVO::QrunKernel::Request;
using MIVO::QrunKernel::StandIn;
using MIVO::testing::LogCapture;

const bool g_standIn = (MIVO::QrunKernel::UseStandIn(), true);

constexpr const char* RTG_NODE = "/proc/self/qrun";
constexpr uint32_t CMD_SET_GROUP_UTIL = 4;
constexpr uint32_t CMD_GET_GROUP_LOAD = 7;
constexpr uint32_t CMD_SET_GROUP_WINDOW_SIZE = 8;
constexpr uint32_t CMD_SET_GROUP_WINDOW_ROLLOVER = 9;

// One recorded request in decoded form. The field order matters, because the expectations below
// build it by position as {cmd, tgid, data}.
struct RtgCommand {
    uint32_t cmd;
    int32_t tgid;
    int64_t data;
    bool operator==(const RtgCommand& other) const
    {
        return cmd == other.cmd && tgid == other.tgid && data == other.data;
    }
};

// Lets gtest print readable commands when a comparison fails. It has to stay in the same namespace
// as RtgCommand, or gtest's lookup by argument type will not find it.
std::ostream& operator<<(std::ostream& out, const RtgCommand& c)
{
    return out << "{cmd " << c.cmd << " tgid " << c.tgid << " data " << c.data << "}";
}

// RTG commands sent since the mark, optionally only those of the given kinds.
std::vector<RtgCommand> RtgSince(size_t mark, std::vector<uint32_t> kinds = {})
{
    std::vector<RtgCommand> out;
    auto all = StandIn::Instance().Requests();
    for (size_t i = mark; i < all.size(); ++i) {
        const Request& r = all[i];
        // The copies below read bytes 0 to 15, so a shorter record has to be skipped before them.
        if (r.node != RTG_NODE || r.bytes.size() < 16) {
            continue;
        }
        RtgCommand c{};
        // Copies by offset (cmd at 0, tgid at 4, data at 8), because a byte buffer gives no
        // promise of alignment for a 64-bit read.
        std::memcpy(&c.cmd, r.bytes.data(), 4);
        std::memcpy(&c.tgid, r.bytes.data() + 4, 4);
        std::memcpy(&c.data, r.bytes.data() + 8, 8);
        if (kinds.empty() || std::find(kinds.begin(), kinds.end(), c.cmd) != kinds.end()) {
            out.push_back(c);
        }
    }
    return out;
}

// The number of requests so far is also the index of the next one. Take it right before the action
// under test, so that RtgSince leaves out whatever was sent earlier.
size_t Mark()
{
    return StandIn::Instance().Requests().size();
}

// Looks for a substring, so the expected text may leave out the rest of the message.
bool Logged(const std::vector<MIVO::testing::LogRecord>& records, const std::string& text)
{
    for (auto& r : records) {
        if (r.message.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Burns this thread's own CPU time, so the load is there however loaded the
// machine is.
void SpinCpu(uint64_t ns)
{
    auto cpu = []() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return static_cast<uint64_t>(ts.tv_sec) * 1000000000ULL + static_cast<uint64_t>(ts.tv_nsec);
    };
    uint64_t start = cpu();
    // Volatile keeps the compiler from dropping the otherwise pointless loop.
    volatile uint64_t sink = 0;
    while (cpu() - start < ns) {
        // Reads the clock once per batch, so the burn may overshoot ns but never falls short of
        // it. The lower bound on the measured load further down depends on that.
        for (int i = 0; i < 10000; ++i) {
            sink = sink + i;
        }
    }
}

TEST(LoadPredictor, NewestOrPreviousLoadWinsOverTheMean)
{
    struct Step {
        uint64_t load;
        uint64_t predicted;
    };
    // Mean of the five newest, unless the newest or the one before is larger.
    const std::vector<Step> steps = {
        {100, 100}, {100, 100}, {100, 100}, {100, 100}, {100, 100},
        {600, 600},   // mean 200, newest wins
        {100, 600},   // previous newest wins
        {100, 200},   // 100 100 600 100 100: the mean is the largest
    };
    // One predictor serves all the steps, so each row depends on the rows above it and reordering
    // them changes the results. At the 600 step the window is 100 100 100 100 600 with mean 200,
    // and the newest value wins.
    qrun::SimpleLoadPredictor p;
    for (size_t i = 0; i < steps.size(); ++i) {
        p.UpdateLoad(steps[i].load);
        EXPECT_EQ(p.GetPredictLoad(), steps[i].predicted) << "step " << i;
    }
}

TEST(LoadPredictor, CheckpointLoadIsWhatRemainsOfTheTotal)
{
    qrun::IntervalLoadPredictor p;
    // No history: the first checkpoint expects nothing to come.
    EXPECT_EQ(p.GetCPLoad(), 0u);
    p.UpdateCPLoad(300);   // checkpoint 0 of the first occurrence
    p.UpdateCPLoad(700);   // checkpoint 1
    p.UpdateTotalLoad(1000);
    // Goes back to the first checkpoint position as a new occurrence would, while keeping the
    // recorded history and the total.
    p.ResetCPIndex();
    EXPECT_EQ(p.GetTotalLoad(), 1000u);
    EXPECT_EQ(p.GetCPLoad(), 700u);   // 1000 predicted, 300 by checkpoint 0
    // Moves on to the second position, where the history holds 700, so 1000 - 700 = 300 is still
    // to come.
    p.UpdateCPLoad(300);
    EXPECT_EQ(p.GetCPLoad(), 300u);
    p.UpdateCPLoad(2000);   // a checkpoint past the predicted total
    p.UpdateCPLoad(5);      // a third position never seen before
    EXPECT_EQ(p.GetCPLoad(), 0u);
}

TEST(Deadline, MicrosecondsToNanoseconds)
{
    struct Case {
        uint64_t first;
        uint64_t second;
        uint64_t expectedNs;
    };
    const std::vector<Case> cases = {
        {0, 0, 1},          // 0 us is stored as 1 ns
        {1, 1, 0},          // a stored 0 ns and 1 us count as equal
        {5, 5, 5000},
        {5, 16666, 16666000},
        {16666, 0, 1},
    };
    for (const Case& c : cases) {
        qrun::Deadline d(c.first);
        // Read before Update, so a deadline counted from that call or later cannot lie below
        // before + expectedNs. The 5 then 5 row shows that an unchanged period still gets a fresh
        // absolute time. No upper bound is checked, as the time that passes in between is unknown.
        uint64_t before = qrun::AbsNowNs();
        d.Update(c.second);
        EXPECT_EQ(d.ToNs(), c.expectedNs) << c.first << " then " << c.second;
        EXPECT_GE(d.AbsNs(), before + c.expectedNs);
    }
}

// Update takes the deadline, the load and a force flag. A load of 10000000 against a deadline of
// 5000000 is twice one CPU, so 2 * 1024 = 2048 is asked for and 1024 is sent.
TEST(PerfCtrl, UtilisationIsCappedAtOneCpu)
{
    LogCapture& capture = qrun_test::FreshLogCapture();
    qrun::PerfCtrl ctrl(qrun_qos_deadline_request);
    ASSERT_NE(ctrl.TG(), nullptr);
    int tgid = ctrl.TG()->GetTID();
    size_t mark = Mark();
    ctrl.Update(5000000, 10000000, true);   // asks for 2048
    // The comparison uses the capped value: 1024 is already set, so without force nothing goes
    // out.
    ctrl.Update(5000000, 10000000, false);  // same again: not sent
    // 100 of load over 1 ns is far above the cap, so the value is 1024 again. Only the force flag
    // makes this repeat reach the kernel side, which is why two equal commands are expected.
    ctrl.Update(0, 100, true);              // deadline 0 counts as 1 ns
    auto logs = capture.Take();
    EXPECT_TRUE(Logged(logs, "Predict Util 2048 Exceeds Max Capacity"));
    EXPECT_TRUE(Logged(logs, "Predict Util Same as Current Util 1024"));
    EXPECT_EQ(RtgSince(mark, {CMD_SET_GROUP_UTIL}),
              (std::vector<RtgCommand>{{CMD_SET_GROUP_UTIL, tgid, 1024}, {CMD_SET_GROUP_UTIL, tgid, 1024}}));
    EXPECT_EQ(StandIn::Instance().Groups()[tgid].util, 1024);
}

TEST(PerfCtrl, NoGroupForInheritedQos)
{
    LogCapture& capture = qrun_test::FreshLogCapture();
    qrun::PerfCtrl ctrl(qrun_qos_inherit);
    EXPECT_EQ(ctrl.TG(), nullptr);
    size_t mark = Mark();
    // The force flag does not get round the missing group: the call logs and returns without
    // sending a command.
    ctrl.Update(1000, 500, true);
    EXPECT_TRUE(RtgSince(mark).empty());
    EXPECT_TRUE(Logged(capture.Take(), "Invalid Thread Group"));
}

TEST(IntervalApi, BadQosAndBadHandles)
{
    LogCapture& capture = qrun_test::FreshLogCapture();
    for (int qos : {-1, 0, 3, 6}) {
        EXPECT_EQ(qrun_interval_create(1000, qos), nullptr) << qos;
    }
    EXPECT_TRUE(Logged(capture.Take(), "Invalid QoS Interval!"));
    EXPECT_EQ(qrun_interval_begin(nullptr), -1);
    EXPECT_EQ(qrun_interval_end(nullptr), -1);
    EXPECT_EQ(qrun_interval_update(nullptr, 10), -1);
    EXPECT_EQ(qrun_interval_join(nullptr), -1);
    EXPECT_EQ(qrun_interval_leave(nullptr), -1);
    // Destroy returns nothing, so its rejection shows only in the log. Together with the five
    // calls that returned -1 it makes the six messages counted below.
    qrun_interval_destroy(nullptr);
    auto logs = capture.Take();
    size_t bad = 0;
    for (auto& r : logs) {
        bad += r.message.find("QoS Interval Not Created Or Has Been Canceled!") != std::string::npos;
    }
    EXPECT_EQ(bad, 6u);
}

// Both intervals share a QoS and so compete for one window. Beginning the holder again and
// beginning the other one both return -1, and only the log text tells the two refusals apart.
TEST(IntervalApi, OneOpenWindowPerQos)
{
    LogCapture& capture = qrun_test::FreshLogCapture();
    qrun_interval_t first = qrun_interval_create(16666, qrun_qos_deadline_request);
    qrun_interval_t second = qrun_interval_create(16666, qrun_qos_deadline_request);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(qrun_interval_begin(first), 0);
    EXPECT_EQ(qrun_interval_begin(first), -1);
    EXPECT_EQ(qrun_interval_begin(second), -1);
    auto logs = capture.Take();
    EXPECT_TRUE(Logged(logs, "interval already begin"));
    EXPECT_TRUE(Logged(logs, "qos interval is busy, please retry later"));
    EXPECT_EQ(qrun_interval_end(first), 0);
    EXPECT_EQ(qrun_interval_begin(second), 0);
    // Destroyed mid-occurrence: the window must not stay open for the rest.
    qrun_interval_destroy(second);
    // Succeeds only if destroying the second interval gave the window back.
    EXPECT_EQ(qrun_interval_begin(first), 0);
    EXPECT_EQ(qrun_interval_end(first), 0);
    qrun_interval_destroy(first);
}

// Uses a QoS whose interval sends no group commands at all. Begin still refuses a second call, but
// End may be repeated and returns 0 both times.
TEST(IntervalApi, FrameIntervalKeepsOnlyItsState)
{
    size_t mark = Mark();
    qrun_interval_t it = qrun_interval_create(16666, qrun_qos_user_interactive);
    ASSERT_NE(it, nullptr);
    EXPECT_EQ(qrun_interval_begin(it), 0);
    EXPECT_EQ(qrun_interval_begin(it), -1);
    EXPECT_EQ(qrun_interval_update(it, 8000), 0);
    EXPECT_EQ(qrun_interval_join(it), 0);
    EXPECT_EQ(qrun_interval_leave(it), 0);
    EXPECT_EQ(qrun_interval_end(it), 0);
    EXPECT_EQ(qrun_interval_end(it), 0);
    EXPECT_EQ(qrun_interval_begin(it), 0);
    qrun_interval_destroy(it);
    EXPECT_TRUE(RtgSince(mark).empty());

    // Uses the class directly, because the C handle offers no way to read the started state.
    qrun::FrameInterval frame(1000, qrun_qos_user_interactive);
    EXPECT_FALSE(frame.Started());
    frame.Begin();
    EXPECT_TRUE(frame.Started());
    frame.End();
    EXPECT_FALSE(frame.Started());
}

TEST(IntervalApi, CommandsInOrderAndRealLoadOfAJoinedThread)
{
    constexpr uint64_t deadlineUs = 100000;   // 100 ms
    constexpr uint64_t busyNs = 50000000;     // 50 ms of this thread's CPU
    pid_t tid = static_cast<pid_t>(syscall(SYS_gettid));
    // Taken before creation, because the window size command sent there is how the test learns the
    // group id.
    size_t mark = Mark();
    qrun_interval_t it = qrun_interval_create(deadlineUs, qrun_qos_deadline_request);
    ASSERT_NE(it, nullptr);
    auto created = RtgSince(mark, {CMD_SET_GROUP_WINDOW_SIZE});
    ASSERT_EQ(created.size(), 1u);
    int32_t tgid = created[0].tgid;
    // The period goes out in nanoseconds: 100000 us * 1000 = 100000000.
    EXPECT_EQ(created[0].data, static_cast<int64_t>(deadlineUs * 1000));

    // Adds the calling thread to the group. This has to come before the spin, or the CPU time
    // burnt there would not count as load of the group.
    EXPECT_EQ(qrun_interval_join(it), 0);
    EXPECT_EQ(StandIn::Instance().Groups()[tgid].members.count(tid), 1u);

    mark = Mark();
    ASSERT_EQ(qrun_interval_begin(it), 0);
    SpinCpu(busyNs);
    ASSERT_EQ(qrun_interval_end(it), 0);
    ASSERT_EQ(qrun_interval_begin(it), 0);
    // Leaves out the other command kinds, so the fixed positions checked below hold for these
    // three only.
    const std::vector<uint32_t> kinds = {CMD_SET_GROUP_UTIL, CMD_GET_GROUP_LOAD, CMD_SET_GROUP_WINDOW_ROLLOVER};
    auto sent = RtgSince(mark, kinds);
    // Begin sends a rollover and a utilisation, End a load query and a rollover, and the second
    // Begin two more: 2 + 2 + 2 = 6. An ASSERT is needed because the lines below index into the
    // result.
    ASSERT_EQ(sent.size(), 6u);
    // The data field tells the two rollovers apart: 1 opens the window and 2 closes it.
    EXPECT_EQ(sent[0], (RtgCommand{CMD_SET_GROUP_WINDOW_ROLLOVER, tgid, 1}));
    EXPECT_EQ(sent[1], (RtgCommand{CMD_SET_GROUP_UTIL, tgid, 0}));   // no history yet
    EXPECT_EQ(sent[2], (RtgCommand{CMD_GET_GROUP_LOAD, tgid, 0}));
    EXPECT_EQ(sent[3], (RtgCommand{CMD_SET_GROUP_WINDOW_ROLLOVER, tgid, 2}));
    EXPECT_EQ(sent[4], (RtgCommand{CMD_SET_GROUP_WINDOW_ROLLOVER, tgid, 1}));
    // The measured 50 ms or more against 100 ms: at least half a CPU.
    EXPECT_EQ(sent[5].cmd, CMD_SET_GROUP_UTIL);
    // 50 ms of 100 ms is 0.5 * 1024 = 512, and 500 leaves a little room for measuring error. The
    // spin may run longer, so the only upper limit is the cap of 1024.
    EXPECT_GE(sent[5].data, 500);
    EXPECT_LE(sent[5].data, 1024);

    EXPECT_EQ(qrun_interval_leave(it), 0);
    EXPECT_EQ(StandIn::Instance().Groups()[tgid].members.count(tid), 0u);
    mark = Mark();
    // The second Begin has had no End, so destroy must close the window itself: rollover 2 first,
    // then utilisation 0. No load query precedes them, although kinds would let one through.
    qrun_interval_destroy(it);
    auto closing = RtgSince(mark, kinds);
    // Only the first two commands are fixed, so more may follow.
    ASSERT_GE(closing.size(), 2u);
    EXPECT_EQ(closing[0], (RtgCommand{CMD_SET_GROUP_WINDOW_ROLLOVER, tgid, 2}));
    EXPECT_EQ(closing[1], (RtgCommand{CMD_SET_GROUP_UTIL, tgid, 0}));
    EXPECT_EQ(StandIn::Instance().Groups().count(tgid), 0u);
}

TEST(DefaultInterval, CheckpointsAndTaskSwitches)
{
    LogCapture& capture = qrun_test::FreshLogCapture();
    qrun::DefaultInterval it(100000, qrun_qos_deadline_request);
    ASSERT_NE(it.Ctrl().TG(), nullptr);
    int tgid = it.Ctrl().TG()->GetTID();
    it.CheckPoint();   // disabled: nothing happens
    size_t mark = Mark();
    ASSERT_EQ(it.Begin(), 0);
    it.CheckPoint();   // first occurrence: remaining load 0, same as current
    EXPECT_TRUE(Logged(capture.Take(), "Predict Util Same as Current Util 0"));
    it.End();
    // Begin sends its 0 even though there is no history yet, while neither the checkpoint nor End
    // adds a utilisation command.
    EXPECT_EQ(RtgSince(mark, {CMD_SET_GROUP_UTIL}).size(), 1u);   // only the one of Begin

    mark = Mark();
    it.UpdateTaskSwitch(qrun::TASK_SWITCH_BEGIN);    // forced
    it.UpdateTaskSwitch(qrun::TASK_SWITCH_UPDATE);   // unchanged: not sent
    it.UpdateTaskSwitch(qrun::TASK_SWITCH_END);
    it.UpdateTaskSwitch(static_cast<qrun::TaskSwitchState>(7));
    // Four calls leave just two commands, both with utilisation 0, so the other two calls sent
    // nothing.
    EXPECT_EQ(RtgSince(mark, {CMD_SET_GROUP_UTIL}),
              (std::vector<RtgCommand>{{CMD_SET_GROUP_UTIL, tgid, 0}, {CMD_SET_GROUP_UTIL, tgid, 0}}));
    EXPECT_EQ(it.Qos(), qrun_qos_deadline_request);
}

TEST(DefaultInterval, ConcurrentUseOfOneInterval)
{
    qrun::DefaultInterval it(1000, qrun_qos_deadline_request);
    // Must come before the threads start, since a checkpoint outside an occurrence does nothing
    // and the test would then exercise little.
    ASSERT_EQ(it.Begin(), 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it. The interval is captured by
        // reference, which holds because the threads are joined before it goes out of scope.
        threads.emplace_back([&it, t]() {
            for (int i = 0; i < 200; ++i) {
                // Threads 0 and 2 change the deadline, from 1000 up to 1199 us, while threads 1
                // and 3 take checkpoints against it.
                if (t % 2 == 0) {
                    it.Update(1000 + static_cast<uint64_t>(i));
                } else {
                    it.CheckPoint();
                }
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    it.End();
    // A fresh Begin that returns 0 shows that the interval still opens and closes normally after
    // the concurrent calls.
    EXPECT_EQ(it.Begin(), 0);
    it.End();
}

}  // namespace
