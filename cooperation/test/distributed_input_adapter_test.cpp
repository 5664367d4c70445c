// The distributed-input adapter against the programmable kit and the
// host's real timer thread: answers, refusals, replaced requests and the
// 4000 ms x 2 watch.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "coordination_event_manager.h"
#include "dinput_kit_program.h"
#include "distributed_input_adapter.h"
#include "host_context.h"
#include "mivo_testing/wait_until.h"
#include "vulog/testing/log_capture.h"

namespace MIVO {
namespace Kovra {
namespace DeviceStatus {
namespace {

using MIVO::testing::WaitUntil;
using namespace ::MIVO::DistributedHardware::DistributedInput;
using Clock = std::chrono::steady_clock;

// Completions of one request: how many, the last value and when.
struct Completion {
    // The completion can arrive on a different thread from the one polling Calls(), so the
    // callback and Calls() both take this lock.
    std::mutex mutex;
    int calls = 0;
    bool value = false;
    // Meaningful only once calls is above zero. The tests read value and at without the lock, but
    // only after Calls() has returned 1, which orders those reads after the callback's writes.
    Clock::time_point at;

    // The returned callback holds a bare pointer to this Completion, so the object must stay in
    // place and outlive every request that can still answer through it.
    DistributedInputAdapter::DInputCallback Callback()
    {
        return [this](bool result) {
            std::lock_guard<std::mutex> lock(mutex);
            ++calls;
            value = result;
            at = Clock::now();
        };
    }
    int Calls()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }
};

// Each test gets its own host context, installed in the shared event manager, while the adapter
// and the kit program are reached through globals and carry over from test to test.
class DInputAdapterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KitProgram::Reset();
        CooEvent->SetIContext(&context_);
        adapter_ = DInputAdapter;
    }
    void TearDown() override
    {
        KitProgram::Reset();
        // The event manager outlives the fixture, so its pointer to context_ is cleared here,
        // before that member is destroyed.
        CooEvent->SetIContext(nullptr);
    }

    // Counts messages that contain the text, not occurrences: a message holding it twice adds 1.
    size_t CountLogs(const std::vector<std::string>& logs, const std::string& text)
    {
        size_t count = 0;
        for (const auto& message : logs) {
            count += message.find(text) != std::string::npos ? 1 : 0;
        }
        return count;
    }

    HostContext context_;
    std::shared_ptr<DistributedInputAdapter> adapter_;
    MIVO::testing::LogCapture logs_;
};

TEST_F(DInputAdapterTest, KindsCompleteApartAndOnlyOnce)
{
    // The last field is the status that completes the request or, for REFUSE, the value the call
    // itself returns: 3 makes stop complete with false, and 77 comes straight back from
    // UnPrepareRemoteInput.
    KitProgram::Set("PrepareRemoteInput", KitAnswer{KitAnswer::NEVER, 0, 0});
    KitProgram::Set("StartRemoteInput", KitAnswer{KitAnswer::AFTER, 20, 0});
    KitProgram::Set("StopRemoteInput", KitAnswer{KitAnswer::AFTER, 20, 3});
    KitProgram::Set("UnprepareRemoteInput", KitAnswer{KitAnswer::REFUSE, 0, 77});
    Completion prepare, start, stop, unprepare;
    auto begin = Clock::now();
    ASSERT_EQ(adapter_->PrepareRemoteInput("REMOTE", "ORIGIN", prepare.Callback()), 0);
    ASSERT_EQ(adapter_->StartRemoteInput("REMOTE", "ORIGIN", {"dh1", "dh2"}, start.Callback()), 0);
    ASSERT_EQ(adapter_->StopRemoteInput("REMOTE", "ORIGIN", {"dh1"}, stop.Callback()), 0);
    EXPECT_EQ(adapter_->UnPrepareRemoteInput("REMOTE", "ORIGIN", unprepare.Callback()), 77);

    ASSERT_TRUE(WaitUntil([&] { return start.Calls() == 1 && stop.Calls() == 1; }));
    EXPECT_TRUE(start.value);
    EXPECT_FALSE(stop.value) << "status 3 is a failure";

    // The unanswered prepare fails at the watch's second tick.
    ASSERT_TRUE(WaitUntil([&] { return prepare.Calls() == 1; }, std::chrono::seconds(12)));
    // Two ticks of 4000 ms give 8.0 s, so 7.5 to 8.5 passes. The 12 s wait above leaves room for a
    // late tick to fail here with its measured time rather than as a timeout.
    double seconds = std::chrono::duration<double>(prepare.at - begin).count();
    EXPECT_NEAR(seconds, 8.0, 0.5);
    EXPECT_FALSE(prepare.value);

    // A late answer finds nothing.
    ASSERT_TRUE(KitProgram::AnswerHeld("PrepareRemoteInput", 0));
    // There is no event to wait for when nothing should happen, so a fixed 300 ms gives a wrong
    // second completion time to show up.
    usleep(300 * 1000);
    EXPECT_EQ(prepare.Calls(), 1);
    EXPECT_EQ(start.Calls(), 1);
    EXPECT_EQ(stop.Calls(), 1);
    EXPECT_EQ(unprepare.Calls(), 0) << "a refused request does not complete later";

    std::vector<std::string> messages;
    for (auto& record : logs_.Take()) {
        messages.push_back(record.message);
    }
    // Only the prepare's watch ticked: the answered requests' timers went
    // with their answers, the refused request's with its refusal.
    EXPECT_EQ(CountLogs(messages, "in OnWatchTick, The callback will be retried next time"), 1u);
    EXPECT_EQ(CountLogs(messages, "Callback or watchings is not exist"), 0u);
    // This single line comes from the prepare answer released above, after the watch had already
    // failed that request.
    EXPECT_EQ(CountLogs(messages, "in ProcessDInputCallback, Dinput callback not exist"), 1u);
}

TEST_F(DInputAdapterTest, ReplacedRequestsAnswerNothing)
{
    KitProgram::Set("StopRemoteInput", KitAnswer{KitAnswer::NEVER, 0, 0});
    Completion first, second;
    ASSERT_EQ(adapter_->StopRemoteInput("ORIGIN", {"dh1"}, first.Callback()), 0);
    // Only the input id differs, dh1 against dh2, and the newer stop still takes the older one's
    // place: pending requests are told apart by kind, not by inputs.
    ASSERT_EQ(adapter_->StopRemoteInput("ORIGIN", {"dh2"}, second.Callback()), 0);
    // The first request's answer does not complete the second.
    ASSERT_TRUE(KitProgram::AnswerHeld("StopRemoteInput", 0));
    usleep(200 * 1000);
    EXPECT_EQ(first.Calls(), 0);
    EXPECT_EQ(second.Calls(), 0);
    // Index 0 again: releasing the first held answer removed it, so the second request's answer
    // has moved to the front.
    ASSERT_TRUE(KitProgram::AnswerHeld("StopRemoteInput", 0));
    ASSERT_TRUE(WaitUntil([&] { return second.Calls() == 1; }));
    EXPECT_TRUE(second.value);
    EXPECT_EQ(first.Calls(), 0);
}

TEST_F(DInputAdapterTest, WithoutHostContextOnlyAnAnswerCompletes)
{
    // Undoes what SetUp installed. Without a context no watch timer can be added, yet the request
    // is still accepted with 0 and completes through the kit's answer.
    CooEvent->SetIContext(nullptr);
    KitProgram::Set("PrepareRemoteInput", KitAnswer{KitAnswer::AFTER, 50, 0});
    Completion prepare;
    ASSERT_EQ(adapter_->PrepareRemoteInput("REMOTE", prepare.Callback()), 0);
    ASSERT_TRUE(WaitUntil([&] { return prepare.Calls() == 1; }));
    EXPECT_TRUE(prepare.value);
    bool logged = false;
    for (auto& record : logs_.Take()) {
        logged = logged || record.message == "in AddTimerLocked, CHKPV(context) is null";
    }
    EXPECT_TRUE(logged);
}

TEST_F(DInputAdapterTest, SessionStatesAndFilterRules)
{
    EXPECT_EQ(adapter_->RegisterSessionStateCb(nullptr), 60948483);
    std::atomic<uint32_t> seen{0};
    ASSERT_EQ(adapter_->RegisterSessionStateCb([&](uint32_t status) { seen = status; }), 0);
    KitProgram::SendSessionState("REMOTE", 1);
    EXPECT_TRUE(WaitUntil([&] { return seen.load() == 1; }));
    // The callback captures seen by reference, so it must be unregistered before this test
    // returns.
    EXPECT_EQ(adapter_->UnregisterSessionStateCb(), 0);

    char pattern[] = "/tmp/dinput_rules.XXXXXX";
    // mkstemp writes the final name over the X characters, which is why pattern is a writable
    // array. The descriptor is closed at once because the stream reopens the file by name.
    int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    close(fd);
    // Each rule is a device and a key code, with * matching any device: key 30 is filtered for
    // SINK but not for OTHER, and key 2046 is filtered for OTHER too.
    std::ofstream(pattern) << "# rules\nSINK 30\n* 2046\n";
    setenv("MIVO_DINPUT_FILTER_FILE", pattern, 1);
    BusinessEvent event;
    event.keyCode = 30;
    EXPECT_TRUE(adapter_->IsNeedFilterOut("SINK", event));
    EXPECT_FALSE(adapter_->IsNeedFilterOut("OTHER", event));
    event.keyCode = 2046;
    EXPECT_TRUE(adapter_->IsNeedFilterOut("OTHER", event));
    // The environment belongs to the whole process, so the variable is removed before its file is,
    // and later tests do not see a path that no longer exists.
    unsetenv("MIVO_DINPUT_FILTER_FILE");
    unlink(pattern);
}

}  // namespace
}  // namespace DeviceStatus
}  // namespace Kovra
}  // namespace MIVO
