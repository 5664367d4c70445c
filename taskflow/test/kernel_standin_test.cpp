// Kernel scheduling interfaces against the in-memory stand-in: the records
// the runtime sends, including each worker's QoS apply.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <set>

#include "eu/cpu_monitor.h"
#include "eu/execute_unit.h"
#include "eu/thread_group.h"
#include "kernel/rtg_ctrl.h"
#include "mivo_testing/thread_names.h"
#include "qrun/sys_ext.h"
#include "qrun_kernel/kernel.h"
#include "test_util.h"
#include "shared_log_capture.h"
#include "vulog/testing/log_capture.h"

namespace qrun {
void ResetPerfCtrlProbe();
}

namespace {

using MIVO::QrunKernel::Request;
using MIVO::QrunKernel::StandIn;
using MIVO::testing::LogCapture;
using namespace qrun_test;

constexpr const char* QOS_NODE = "/proc/thread-self/sched_qos_ctrl";

// Selected before any worker exists, whatever the environment says.
const bool g_standIn = (MIVO::QrunKernel::UseStandIn(), true);

// The kernel's thread id, taken by raw system call. This is the value the QoS records carry in
// their first word, unlike the pthread handle.
int Tid()
{
    return static_cast<int>(syscall(SYS_gettid));
}

// Reads a field of a raw record through memcpy, so the offset needs no alignment for T. The range
// isn't checked: the caller must know that offset + sizeof(T) bytes exist, and T must be trivially
// copyable.
template <typename T>
T At(const std::vector<uint8_t>& bytes, size_t offset)
{
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// Returns copies, so a caller can index the result while workers go on sending. The copy is
// shallow for records whose bytes hold a pointer: what it points to isn't duplicated.
std::vector<Request> RequestsTo(const std::string& node)
{
    std::vector<Request> out;
    for (auto& r : StandIn::Instance().Requests()) {
        if (r.node == node) {
            out.push_back(r);
        }
    }
    return out;
}

// Matches anywhere in the message, so the prefix the logger puts before the text doesn't matter. A
// text that ends in "\n" also pins down that nothing follows it on that line.
bool HasLine(const std::vector<MIVO::testing::LogRecord>& records, const std::string& text)
{
    for (const auto& r : records) {
        if (r.message.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Worker threads of this process by name.
std::map<std::string, int> WorkerThreads()
{
    std::map<std::string, int> out;
    MIVO::testing::ForEachThread([&out](pid_t tid, const std::string& name) {
        // rfind with position 0 can match only at the start, so this is a prefix test that doesn't
        // scan the rest of the name.
        if (name.rfind("OS_QRUN_", 0) == 0) {
            out[name] = tid;
        }
    });
    return out;
}

TEST(KernelStandInTest, EveryWorkerAppliesItsQosAtCreation)
{
    ASSERT_TRUE(MIVO::QrunKernel::StandInSelected());
    std::atomic<int> running[2] = {{0}, {0}};
    // Index i of levels belongs to index i of running, so the tasks of QoS 2 and those of QoS 5
    // count separately.
    const int levels[2] = {2, 5};
    for (int level = 0; level < 2; ++level) {
        qrun_task_attr_t attr;
        qrun_task_attr_init(&attr);
        qrun_task_attr_set_qos(&attr, levels[level]);
        std::atomic<int>& mine = running[level];
        for (int i = 0; i < 3; ++i) {
            // Tasks of one QoS that wait for each other make its pool grow
            // beyond one worker; a task of the other QoS must not release them.
            Submit(
                [&mine] {
                    mine++;
                    // The first task of a level can't finish until a second one has started, which
                    // takes a second worker. The limit of ten seconds lets the test go on and fail
                    // in its checks instead of hanging.
                    WaitFor([&] { return mine.load() >= 2; }, std::chrono::seconds(10));
                },
                {}, {}, &attr);
        }
        qrun_task_attr_destroy(&attr);
    }
    qrun_wait();
    // Listed straight after the wait, while the idle workers still exist; they retire after some
    // seconds without work.
    auto threads = WorkerThreads();
    ASSERT_TRUE(threads.count("OS_QRUN_2_0") == 1 && threads.count("OS_QRUN_5_0") == 1) << threads.size();
    ASSERT_GE(threads.count("OS_QRUN_2_1"), 1u);
    std::map<int, int> applied;  // tid -> level
    // Builds the map from the apply records: word 0 is the thread id, word 1 must be 1, and word 2
    // is the level. The size is tested before the fields are read, and a later record of the same
    // thread replaces an earlier one.
    for (auto& r : RequestsTo(QOS_NODE)) {
        if (r.command == 0xC01CCC01UL && r.bytes.size() == 28 && At<uint32_t>(r.bytes, 4) == 1) {
            applied[At<int32_t>(r.bytes, 0)] = static_cast<int>(At<uint32_t>(r.bytes, 8));
        }
    }
    for (auto& entry : threads) {
        // The prefix "OS_QRUN_" is eight characters long, so index 8 is the level's digit:
        // "OS_QRUN_5_0" gives 5. This works for levels of one digit.
        int qos = entry.first[8] - '0';
        // Must come before the lookup below, because operator[] would insert a 0 for a missing
        // thread and hide that it never applied a level.
        ASSERT_EQ(applied.count(entry.second), 1u) << entry.first;
        EXPECT_EQ(applied[entry.second], qos) << entry.first;
        EXPECT_EQ(StandIn::Instance().ThreadQos(entry.second), qos);
    }
}

TEST(KernelStandInTest, IdleWorkerRetiresAndNamesKeepCounting)
{
    qrun_task_attr_t attr;
    qrun_task_attr_init(&attr);
    // The test above uses levels 2 and 5, so level 0 has had no worker from it and the first one
    // is expected to carry number 0.
    qrun_task_attr_set_qos(&attr, 0);
    Submit([] {}, {}, {}, &attr);
    qrun_wait();
    auto before = WorkerThreads();
    ASSERT_EQ(before.count("OS_QRUN_0_0"), 1u);
    // Five seconds without work retire it. Watched by its id: the earlier
    // test's workers retire at about the same time, and a listing of the
    // process's threads can skip a live one while others exit.
    const std::string task = "/proc/self/task/" + std::to_string(before["OS_QRUN_0_0"]);
    ASSERT_TRUE(WaitFor([&task] { return access(task.c_str(), F_OK) != 0; }, std::chrono::seconds(30)));
    // With the old worker gone, this task needs a new one. Its name must go on to number 1 and not
    // reuse 0.
    Submit([] {}, {}, {}, &attr);
    qrun_wait();
    qrun_task_attr_destroy(&attr);
    std::map<std::string, int> threads;
    // Polled because one listing can miss a live thread. The map keeps the last listing, so the
    // check after it looks at the same snapshot that showed the new worker.
    EXPECT_TRUE(WaitFor(
        [&threads] {
            threads = WorkerThreads();
            return threads.count("OS_QRUN_0_1") == 1;
        },
        std::chrono::seconds(10)));
    EXPECT_EQ(threads.count("OS_QRUN_0_0"), 0u);
}

TEST(KernelStandInTest, QosControlRecordsAndStaticQos)
{
    // Applies to the calling thread, here the test's own, which is why it is undone by
    // QRUNQosLeave below before the failure cases.
    ASSERT_EQ(QRUNQosApply(3), 0);
    QosCtrlData data{};
    ASSERT_EQ(QRUNQosGet(&data), 0);
    EXPECT_EQ(data.staticQos, 3);
    int value = -1;
    EXPECT_EQ(qrun::GetStaticQos(value), 0);
    EXPECT_EQ(value, 3);
    // After leaving, the thread has no level, and that is what makes the two getters and the
    // second leave below return -1.
    ASSERT_EQ(QRUNQosLeave(), 0);
    SetQRUNLogLevel(0);
    LogCapture& capture = qrun_test::FreshLogCapture();
    EXPECT_EQ(qrun::GetStaticQos(value), -1);
    EXPECT_EQ(qrun::GetDynamicQos(value), -1);
    EXPECT_EQ(QRUNQosLeaveForOther(Tid()), -1);
    // Three failing calls, one line each.
    auto records = capture.WaitFor(3);
    EXPECT_TRUE(HasLine(records, "get static qos failed\n"));
    EXPECT_TRUE(HasLine(records, "get dynamic qos failed\n"));
    EXPECT_TRUE(HasLine(records, "qos leave failed for task " + std::to_string(Tid())));
    SetQRUNLogLevel(1);

    // Without this flag the loop would pass even if no matching record existed.
    bool sawGet = false;
    for (auto& r : RequestsTo(QOS_NODE)) {
        // Word 1 equal to 3 marks the get request. QRUNQosGet returned level 3 above, yet the
        // bytes still hold -1, so the record shows the request as sent and not as answered.
        if (At<int32_t>(r.bytes, 0) == Tid() && At<uint32_t>(r.bytes, 4) == 3u) {
            sawGet = true;
            // Sent with the answer fields preset to -1.
            EXPECT_EQ(At<int32_t>(r.bytes, 12), -1);
            EXPECT_EQ(At<int32_t>(r.bytes, 16), -1);
        }
    }
    EXPECT_TRUE(sawGet);
}

TEST(KernelStandInTest, AuthorisationRecords)
{
    unsigned int uid = 4242;
    ASSERT_EQ(QRUNAuthEnable(uid, 0x5, 2), 0);
    unsigned int flags = 0, status = 0;
    ASSERT_EQ(QRUNAuthGet(uid, &flags, &status), 0);
    EXPECT_EQ(flags, 0x5u);
    EXPECT_EQ(status, 2u);
    ASSERT_EQ(QRUNAuthPause(uid), 0);
    auto auth = StandIn::Instance().Auth();
    // Pausing replaces both stored values: the flags go from 0x5 to 1 and the status from 2 to 4.
    EXPECT_EQ(auth[uid].qosFlags, 1u);
    EXPECT_EQ(auth[uid].status, 4u);
    ASSERT_EQ(QRUNAuthDelete(uid), 0);
    EXPECT_LT(QRUNAuthGet(uid, &flags, &status), 0);

    auto requests = RequestsTo("/dev/auth_ctrl");
    // Enable, get, pause, delete and the get that fails: a refused request is recorded too. The
    // exact count holds only while no earlier test sends to this node.
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[0].command, 0xC014CD01UL);
    ASSERT_EQ(requests[0].bytes.size(), 20u);
    // The whole record as five 32-bit words, 20 bytes in host byte order. The caller's flags land
    // in word 2 and the status in word 4.
    uint32_t expected[5] = {uid, 1, 0x5, 3, 2};
    EXPECT_EQ(std::memcmp(requests[0].bytes.data(), expected, 20), 0);
}

TEST(KernelStandInTest, RtgEnableCarriesItsConfigText)
{
    EXPECT_EQ(QRUNEnableRtg(true), 0);
    EXPECT_TRUE(StandIn::Instance().RtgEnabled());
    auto requests = RequestsTo("/proc/self/sched_rtg_ctrl");
    ASSERT_FALSE(requests.empty());
    // The last record is the one just sent, whatever was sent to this node before.
    const Request& r = requests.back();
    EXPECT_EQ(r.command, 0xC010AB01UL);
    ASSERT_EQ(r.bytes.size(), 16u);
    EXPECT_EQ(At<int32_t>(r.bytes, 0), 1);
    // The text has 32 characters, and the length counts the terminating zero as well: 33.
    EXPECT_EQ(At<int32_t>(r.bytes, 4), 33);
    // Bytes 8 to 15 hold a pointer, not the text, so the string must still be alive after
    // QRUNEnableRtg has returned.
    EXPECT_STREQ(At<const char*>(r.bytes, 8), "load_freq_switch:1;sched_cycle:1");
}

TEST(KernelStandInTest, PerformanceControlRecordsAndProbeOnce)
{
    // The outcome of opening the node is remembered across calls. Forgetting it makes the calls
    // below try again, whatever ran earlier in the process.
    qrun::ResetPerfCtrlProbe();
    set_task_rtg(77, 3);
    set_rtg_status(9);
    set_rtg_qos(2);
    set_rtg_load_mode(4, true, false);
    set_task_min_util(77, 512);
    auto requests = RequestsTo("/dev/quro_perf_ctrl");
    // One record per call, in call order; opening the node adds none.
    ASSERT_EQ(requests.size(), 5u);
    // Commands and payload words in call order. Some payloads aren't a plain copy of the
    // arguments: set_task_rtg(77, 3) sends a third word of 0, and set_rtg_load_mode(4, true,
    // false) sends 4, 0, 1.
    struct {
        unsigned long cmd;
        std::vector<uint32_t> words;
    } expected[] = {
        {0xC00C780BUL, {77, 3, 0}}, {0xC008780AUL, {9, 0}}, {0xC0047808UL, {2}},
        {0x400C7816UL, {4, 0, 1}},  {0x4008781CUL, {77, 512}},
    };
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(requests[i].command, expected[i].cmd);
        // Has to stop the test on a mismatch, since the memcmp below reads that many bytes from
        // both sides: three words are 12 bytes.
        ASSERT_EQ(requests[i].bytes.size(), expected[i].words.size() * 4);
        EXPECT_EQ(std::memcmp(requests[i].bytes.data(), expected[i].words.data(), requests[i].bytes.size()), 0) << i;
    }

    StandIn::Instance().SetMissing("/dev/quro_perf_ctrl", true);
    // Needed after the node is made missing, because the remembered success would otherwise keep
    // the calls from noticing.
    qrun::ResetPerfCtrlProbe();
    LogCapture& capture = qrun_test::FreshLogCapture();
    set_rtg_qos(1);
    set_rtg_qos(1);
    set_task_min_util(1, 1);
    auto records = capture.WaitFor(1);
    // Waiting for one line can't show that there is no second, so late lines get 50 ms to arrive
    // before the count.
    usleep(50000);
    auto late = capture.Take();
    records.insert(records.end(), late.begin(), late.end());
    size_t lines = 0;
    for (auto& r : records) {
        // Adds 1 for each line that matches. Three calls meet the missing node and only one of
        // them may log it.
        lines += r.message.find("open perf_ctrl failed\n") != std::string::npos;
    }
    EXPECT_EQ(lines, 1u);
    StandIn::Instance().SetMissing("/dev/quro_perf_ctrl", false);
}

TEST(KernelStandInTest, RtgMessageFormat)
{
    // Two non-zero and two zero bytes, because they print differently: 0x5 becomes "05" while 0
    // becomes a single "0".
    uint8_t out[4] = {0x5, 0xAB, 0, 0};
    qrun::RTGCtrl::RTGMsg create{0, 0, 0, 0, 4, nullptr, out};
    EXPECT_EQ(create.Format(), "cmd: CMD_CREATE_RTG tgid: 0 data: 0 out data: 05 AB 0 0 ");
    // Command 12 has no name and prints as Unknown. With no output buffer the "out data" part is
    // left out altogether, and the data value prints as signed.
    qrun::RTGCtrl::RTGMsg unknown{12, 3, -7, 0, 0, nullptr, nullptr};
    EXPECT_EQ(unknown.Format(), "cmd: Unknown tgid: 3 data: -7");
    qrun::RTGCtrl::RTGMsg window{9, 2, 1, 0, 0, nullptr, nullptr};
    EXPECT_EQ(window.Format(), "cmd: CMD_SET_GROUP_WINDOW_ROLLOVER tgid: 2 data: 1");
    static_assert(sizeof(qrun::RTGCtrl::RTGMsg) == 40, "RTG message layout");
}

TEST(KernelStandInTest, ThreadGroupIsCountedAndReleasedByTheLastUnbind)
{
    auto& unit = qrun::ExecuteUnit::Instance();
    // Level 2 gets no group, while level 4 below does.
    EXPECT_EQ(unit.BindTG(qrun::DevType::CPU, 2), nullptr);
    qrun::ThreadGroup* first = unit.BindTG(qrun::DevType::CPU, 4);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(unit.BindTG(qrun::DevType::CPU, 4), first);
    // Read now, because the last unbind sets the id to -1 and the lookups below need the old
    // value.
    int tgid = first->GetTID();
    ASSERT_GE(tgid, 0);
    EXPECT_EQ(StandIn::Instance().Groups().count(tgid), 1u);
    // Two binds need two unbinds: the count goes from 2 to 1 and the group stays, then to 0 and
    // the group is gone.
    unit.UnbindTG(qrun::DevType::CPU, 4);
    EXPECT_EQ(StandIn::Instance().Groups().count(tgid), 1u);
    unit.UnbindTG(qrun::DevType::CPU, 4);
    EXPECT_EQ(StandIn::Instance().Groups().count(tgid), 0u);
    // The object is still used here, so the last unbind releases the kernel group but must not
    // destroy the ThreadGroup itself.
    EXPECT_EQ(first->GetTID(), -1);
}

TEST(KernelStandInTest, WorkerGroupServerRegistersConfiguresAndStops)
{
    // The callbacks report no tasks and no workers, so the monitor finds no work to act on.
    qrun::CpuMonitorOps ops;
    ops.IncWorker = [](int) { return true; };
    ops.WakeupWorkers = [](int) {};
    ops.GetTaskCount = [](int) { return 0; };
    ops.GetWorkerCount = [](int) { return 0; };
    size_t before = RequestsTo("prctl").size();
    {
        qrun::SCPUMonitor monitor(std::move(ops));
        monitor.StartMonitor();
        // Eight of the nine expected commands come while the monitor runs: 1, six times 3, then 6.
        // The final 4 comes later, by the end of the block that owns the monitor.
        ASSERT_TRUE(WaitFor([&] { return RequestsTo("prctl").size() >= before + 8; }));
        EXPECT_EQ(monitor.GetMonitorTid() > 0, true);
        StandIn::Instance().WakeServer(16);
    }
    auto requests = RequestsTo("prctl");
    std::vector<unsigned long> commands;
    for (size_t i = before; i < requests.size(); ++i) {
        commands.push_back(requests[i].command);
    }
    std::vector<unsigned long> expected = {1, 3, 3, 3, 3, 3, 3, 6, 4};
    EXPECT_EQ(commands, expected);
    // Offset 2 from the start is the second of the six commands 3, and its record carries 1 in its
    // first word.
    ASSERT_EQ(requests[before + 2].bytes.size(), 64u);
    EXPECT_EQ(At<uint32_t>(requests[before + 2].bytes, 0), 1u);
    EXPECT_EQ(At<uint32_t>(requests[before + 2].bytes, 8), 4u);
    EXPECT_EQ(At<uint32_t>(requests[before + 2].bytes, 12), 16u);
}

TEST(OSAttrTest, ParameterAndPidChecks)
{
    SetQRUNLogLevel(0);
    LogCapture& capture = qrun_test::FreshLogCapture();
    auto* os = qrun::OSAttrManager::Instance();
    // The upper bound is included: 10 passes for the range 0 to 10, and 11 is refused and logged.
    EXPECT_TRUE(os->CheckSchedAttrPara("x", 0, 10, 10));
    EXPECT_FALSE(os->CheckSchedAttrPara("x", 0, 10, 11));
    // The expected messages name the pid, not the absent file, for 0 as well as for 65535.
    os->SetTidToCGroupPrivate("/nonexistent/tasks", 0);
    os->SetTidToCGroupPrivate("/nonexistent/tasks", 65535);
    os->SetCGroupPara("", 1);
    auto records = capture.WaitFor(4);
    EXPECT_TRUE(HasLine(records, "OSAttrManager::CheckAttrPara para x is invalid\n"));
    EXPECT_TRUE(HasLine(records, "[cgroup_ctrl] invalid pid[0]\n"));
    EXPECT_TRUE(HasLine(records, "[cgroup_ctrl] invalid pid[65535]\n"));
    EXPECT_TRUE(HasLine(records, "[cgroup_ctrl] invalid para, filename is empty\n"));
    SetQRUNLogLevel(1);
}

}  // namespace
