// The state machine and the plug-in entry, with the real event manager,
// device manager and state objects, the recording input, display and
// distributed-file stand-ins and the programmable distributed-input kit.
// The peer link has no peer here, so its messages fail and are dropped.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "call_journal.h"
#include "coordination.h"
#include "coordination_device_manager.h"
#include "coordination_event_manager.h"
#include "coordination_mestrel_adapter.h"
#include "coordination_sm.h"
#include "dinput_kit_program.h"
#include "host_context.h"
#include "input_manager.h"
#include "mivo_testing/wait_until.h"
#include "session_pair.h"

namespace MIVO {
namespace Kovra {
namespace DeviceStatus {
namespace {

using MIVO::testing::SessionPair;
using MIVO::testing::WaitUntil;
using S = CoordinationState;

// SetUpTestSuite exports this as the device's own network id, so a close or a prepared pair that
// carries it refers to this device and not to a peer.
const std::string LOCAL_ID = "LOCALNET";

// Fields not named here keep the defaults of HostDeviceInfo. In the suite's lent devices, phys
// carries the lender's network id between bars, as in "x|ORIGIN|dhmouse".
HostDeviceInfo Info(int32_t id, const std::string& name, const std::string& phys, int32_t keyboardType,
                    bool pointer, bool keyboard)
{
    HostDeviceInfo info;
    info.id = id;
    info.name = name;
    info.phys = phys;
    info.keyboardType = keyboardType;
    info.isPointer = pointer;
    info.isKeyboard = keyboard;
    return info;
}

struct Message {
    MessageId id;
    int32_t userData;
    std::string networkId;
    int32_t message;
};

// Fields must be read in the order they were packed: user data, network id, message. A packet of
// another layout, such as the state answer with its bool, has to be read by hand. Drained packets
// are gone, so a second call sees just what came later.
std::vector<Message> Messages(SessionPair& pair)
{
    std::vector<Message> out;
    for (auto& packet : pair.Drain()) {
        Message m{packet.GetMsgId(), 0, "", 0};
        packet >> m.userData >> m.networkId >> m.message;
        out.push_back(m);
    }
    return out;
}

// The mark is a journal length taken before the action under test, so older lines cannot satisfy a
// check. The trailing space in a prefix such as "input " keeps longer words with the same start
// from matching.
std::vector<std::string> Since(size_t mark, const std::string& prefix)
{
    auto lines = CallJournal::Lines();
    std::vector<std::string> out;
    for (size_t i = mark; i < lines.size(); ++i) {
        if (lines[i].compare(0, prefix.size(), prefix) == 0) {
            out.push_back(lines[i]);
        }
    }
    return out;
}

bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Every deactivation that reached the state object calls the drag-cancel
// callback once: the tests count them.
std::atomic<int> g_dragCancels{0};

// Reading starts after Dump has returned, so the whole dump has to fit in the pipe's buffer. A
// failed pipe gives an empty string, which the text checks in the tests then report.
std::string DumpText()
{
    int fds[2];
    if (pipe(fds) != 0) {
        return "";
    }
    CooSM->Dump(fds[1]);
    // The write end must be closed before the loop; otherwise read would wait for more data
    // instead of returning 0 at the end.
    close(fds[1]);
    std::string text;
    char buffer[512];
    ssize_t got;
    while ((got = read(fds[0], buffer, sizeof(buffer))) > 0) {
        text.append(buffer, static_cast<size_t>(got));
    }
    close(fds[0]);
    return text;
}

// One pointer item with id 0 stands for the mouse. The tests use action 3 for a move, which is the
// default, and 8 for a button press.
std::shared_ptr<ZOD::PointerEvent> Mouse(int32_t deviceId, int32_t x, int32_t y, int32_t action = 3)
{
    auto event = ZOD::PointerEvent::Create();
    event->SetDeviceId(deviceId);
    event->SetSourceType(ZOD::PointerEvent::SOURCE_TYPE_MOUSE);
    event->SetPointerAction(action);
    ZOD::PointerEvent::PointerItem item;
    item.SetPointerId(0);
    item.SetDisplayX(x);
    item.SetDisplayY(y);
    event->AddPointerItem(item);
    return event;
}

std::shared_ptr<ZOD::KeyEvent> Key(int32_t deviceId, int32_t code)
{
    auto event = ZOD::KeyEvent::Create();
    event->SetDeviceId(deviceId);
    event->SetKeyCode(code);
    event->SetKeyAction(ZOD::KeyEvent::KEY_ACTION_DOWN);
    return event;
}

// The machine, the device manager and the event manager are shared by the whole suite, so state
// left by one test reaches the next. SetUp therefore restores the scripted answers and the free
// state, while the devices are added once and keep ids 1 to 5.
class SmTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // mkdtemp writes the final name into its argument, so this has to be a writable array and
        // not a string literal.
        char pattern[] = "/tmp/coop_sm_test.XXXXXX";
        dir_ = new std::string(mkdtemp(pattern));
        // The environment is set before the entry and the machine are created, so whatever they
        // read from it at start-up is already in place.
        setenv("MIVO_MESTREL_DIR", dir_->c_str(), 1);
        setenv("MIVO_MESTREL_NETWORK_ID", LOCAL_ID.c_str(), 1);
        setenv("MIVO_DEVICE_PROFILE_DIR", dir_->c_str(), 1);
        context_ = new HostContext;
        coordination_ = CreateICoordination(context_);
        CooSM->Init();
        // A local mouse and keyboard; a mouse and keyboard lent by ORIGIN.
        CooDevMgr->OnDeviceAdded(std::make_shared<HostDevice>(Info(1, "mouse", "m1", 0, true, false)));
        CooDevMgr->OnDeviceAdded(std::make_shared<HostDevice>(Info(2, "kbd", "k1", 2, false, true)));
        CooDevMgr->OnDeviceAdded(
            std::make_shared<HostDevice>(Info(3, "DistributedInput mouse", "x|ORIGIN|dhmouse", 0, true, false)));
        CooDevMgr->OnDeviceAdded(
            std::make_shared<HostDevice>(Info(4, "DistributedInput kbd", "x|ORIGIN|dhkbd", 2, false, true)));
        // A second local mouse, needed to tell the start device (1) from another mouse that is
        // just as local.
        CooDevMgr->OnDeviceAdded(std::make_shared<HostDevice>(Info(5, "mouse2", "m2", 0, true, false)));
    }
    static void TearDownTestSuite()
    {
        // The runner's queue drained (tasks run in order, and a reset in
        // free refreshes the pointer), then the host's threads end, all
        // before the process does.
        ToFree();
        // Taken before the reset is posted. A later mark could miss the pointer line, and an
        // earlier one could be satisfied by the lines of a previous test.
        size_t mark = CallJournal::Lines().size();
        CooSM->OnMestrelSessionClosed("");
        WaitUntil([&] { return !Since(mark, "input SetPointerVisible").empty(); });
        // The host's threads stop before the entry is deleted, so none of them can still be
        // running a task that uses it.
        context_->Stop();
        delete coordination_;
        std::system(("rm -rf " + *dir_).c_str());
        delete dir_;
    }
    void SetUp() override
    {
        // Tests change the kit's program, the display size and the interceptor result, so each is
        // set again here and no test has to undo its own scripting.
        DistributedHardware::DistributedInput::KitProgram::Reset();
        CallJournal::Script("display_width", "1920");
        CallJournal::Script("display_height", "1080");
        CallJournal::Script("display_absent", "false");
        CallJournal::Script("input_add_interceptor_result", "0");
        // Back to free with nothing pending.
        ToFree();
        // Taken last, so the input lines written by ToFree itself do not count as the test's.
        mark_ = CallJournal::Lines().size();
    }

    // Back to free through the locked entries: a local close, then the
    // reset of a free machine (flags, ids and interceptor cleared).
    static void ToFree()
    {
        CooSM->OnCloseCoordination(LOCAL_ID, true);
        // The string is spelled out because a bare "" converts to bool more readily than to
        // std::string and could select a bool overload.
        CooSM->Reset(std::string(""));
    }
    // A peer's start, then this device's own start finishing: FREE to OUT
    // with local mouse 1 as the start device.
    void GoOut()
    {
        CooSM->StartRemoteCoordination("PEERNET01", false);
        CooSM->OnStartFinish(true, "PEERNET01", 1);
        ASSERT_EQ(CooSM->GetCurrentCoordinationState(), S::STATE_OUT);
    }
    // A peer's start with its remote mouse: FREE to IN.
    void GoIn(int32_t x = 100, int32_t y = 40)
    {
        CooSM->StartRemoteCoordination("ORIGIN", false);
        CooSM->StartRemoteCoordinationResult(true, CooDevMgr->GetDhid(3), x, y);
        ASSERT_EQ(CooSM->GetCurrentCoordinationState(), S::STATE_IN);
    }
    std::vector<std::string> Input() const { return Since(mark_, "input "); }
    // Waits for the delegate tasks posted so far: they run in order on one
    // thread.
    static bool DelegateTasksRan()
    {
        // The flag is shared with the task because the wait may time out first; a late task then
        // still writes to live memory.
        auto ran = std::make_shared<std::atomic<bool>>(false);
        if (context_->GetDelegateTasks().PostAsyncTask([ran] {
                ran->store(true);
                return 0;
            }) != 0) {
            return false;
        }
        return WaitUntil([&] { return ran->load(); });
    }

    static std::string* dir_;
    static HostContext* context_;
    static ICoordination* coordination_;
    size_t mark_ = 0;
};

std::string* SmTest::dir_ = nullptr;
HostContext* SmTest::context_ = nullptr;
ICoordination* SmTest::coordination_ = nullptr;

TEST(CoordinationEntry, NullContextGivesNull)
{
    EXPECT_EQ(CreateICoordination(nullptr), nullptr);
}

// First of the suite: no drag-cancel callback is registered yet.
TEST_F(SmTest, StopWithoutDragCancelCallbackReportsTheStatesResult)
{
    // The free state has nothing to stop without unchaining: its -1 comes
    // back, not the missing callback's code.
    EXPECT_EQ(CooSM->DeactivateCoordination(false), -1);
    EXPECT_FALSE(CooSM->IsStopping());

    // Before Init there is no state object: refused, and the flag is clear
    // again so later stops are not refused for ever.
    auto sm = std::make_shared<CoordinationSM>();
    EXPECT_EQ(sm->DeactivateCoordination(false), CoordinationSM::ERROR_NULL_POINTER);
    EXPECT_FALSE(sm->IsStopping());
    EXPECT_EQ(sm->DeactivateCoordination(false), CoordinationSM::ERROR_NULL_POINTER);
    // Later tests that count g_dragCancels depend on this registration, so they need this test to
    // have run before them in the same process.
    CooSM->RegisterNotifyDragCancel([] { ++g_dragCancels; });
}

TEST_F(SmTest, EntryGivesTheContextToTheEventManager)
{
    ASSERT_NE(coordination_, nullptr);
    EXPECT_EQ(CooEvent->GetIContext(), context_);
}

TEST_F(SmTest, EmptyStateQueryIsRefusedAndStaysPending)
{
    SessionPair asker;
    EXPECT_EQ(coordination_->GetCoordinationState(asker.session, 7, ""), 401);
    EXPECT_TRUE(asker.Drain().empty());
    // The next answer of a state query goes to the same requester.
    CooEvent->OnGetCrossingSwitchState(true);
    auto packets = asker.Drain();
    ASSERT_EQ(packets.size(), 1u);
    int32_t userData = 0;
    bool state = false;
    packets[0] >> userData >> state;
    EXPECT_EQ(packets[0].GetMsgId(), MSG_COORDINATION_STATE);
    EXPECT_EQ(userData, 7);
    EXPECT_TRUE(state);
}

TEST_F(SmTest, RefusedStartAnswersTheRequesterWithTheCode)
{
    CooSM->StartRemoteCoordination("PEERNET01", false);  // a start in progress
    SessionPair asker;
    // The refusal is reported twice, as the return value and as a message on the session. The
    // message carries the request's user data 11 and an empty network id.
    EXPECT_EQ(coordination_->ActivateCoordination(asker.session, 11, "PEERNET01", 1), 20900001);
    auto messages = Messages(asker);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].id, MSG_COORDINATION_RESULT);
    EXPECT_EQ(messages[0].userData, 11);
    EXPECT_EQ(messages[0].networkId, "");
    EXPECT_EQ(messages[0].message, 20900001);
}

TEST_F(SmTest, ListenersRegisterOnceAndUnregisterQuietly)
{
    SessionPair listener;
    SessionPair stranger;
    EXPECT_EQ(coordination_->RegisterCoordinationListener(listener.session), 0);
    EXPECT_EQ(coordination_->RegisterCoordinationListener(listener.session), 0);
    // Unregistering a session that was never registered is no error.
    EXPECT_EQ(coordination_->UnregisterCoordinationListener(stranger.session), 0);
    CooEvent->OnCoordinationMessage(CoordinationMessage::SESSION_CLOSED, "listener-test");
    int seen = 0;
    for (const auto& m : Messages(listener)) {
        // Counting by the marker id keeps notices left over from earlier tests out of the sum. A
        // session stored twice would make it 2.
        seen += m.networkId == "listener-test" ? 1 : 0;
    }
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(coordination_->UnregisterCoordinationListener(listener.session), 0);
}

TEST_F(SmTest, DeactivationWhileAStopRunsIsRefused)
{
    CooSM->StopRemoteCoordination(false);  // the peer began a stop
    SessionPair asker;
    EXPECT_EQ(coordination_->DeactivateCoordination(asker.session, 3, false), -1);
    auto messages = Messages(asker);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, -1);
    // The refused request must leave the flag alone: it belongs to the stop the peer began, which
    // is still running.
    EXPECT_TRUE(CooSM->IsStopping());
}

TEST_F(SmTest, RefusedStopClearsBothFlagsSoTheNextIsProcessed)
{
    GoOut();
    // No link to the peer: the out state cannot send its stop.
    EXPECT_NE(CooSM->DeactivateCoordination(true), 0);
    EXPECT_FALSE(CooSM->IsStopping());
    CooSM->DeactivateCoordination(true);
    // Read after the second stop, so the count covers the third request alone. The callback runs
    // when a deactivation reaches the state object, so a rise of one shows the request got past
    // the check for a transition.
    int before = g_dragCancels;
    CooSM->DeactivateCoordination(true);
    EXPECT_EQ(g_dragCancels, before + 1);  // not refused as "in transition"
    EXPECT_FALSE(CooSM->IsStopping());
}

TEST_F(SmTest, ResetCentresThePointerOnlyOutsideFree)
{
    // The odd size checks integer division: 1920 / 2 and 1921 / 2 both give 960, 1080 / 2 and 1081
    // / 2 both give 540, so one expected line fits both rounds.
    for (auto size : {std::pair<int, int>{1920, 1080}, {1921, 1081}}) {
        CallJournal::Script("display_width", std::to_string(size.first));
        CallJournal::Script("display_height", std::to_string(size.second));
        GoOut();
        size_t mark = CallJournal::Lines().size();
        CooSM->OnCloseCoordination(LOCAL_ID, true);  // a local close resets with true
        EXPECT_TRUE(Has(Since(mark, "input "), "input SetPointerLocation 960 540")) << size.first;
        EXPECT_EQ(CooSM->GetCurrentCoordinationState(), S::STATE_FREE);
    }
    size_t mark = CallJournal::Lines().size();
    CooSM->Reset(std::string(""));  // already free: Reset with true
    EXPECT_TRUE(Since(mark, "input SetPointerLocation").empty());
}

TEST_F(SmTest, PeerSwitchOnThenOffReachesListenersAndClearsThePair)
{
    SessionPair listener;
    coordination_->RegisterCoordinationListener(listener.session);
    CooSM->UpdatePreparedDevices("abcdef1234", LOCAL_ID);
    CooSM->OnCoordinationChanged("abcdef1234", true);
    CooSM->OnCoordinationChanged("abcdef1234", false);
    // Kept outside the polling lambda because each call of Messages drains the session. Packets
    // from several polls add up here in order of arrival, and those with other ids are dropped.
    std::vector<Message> messages;
    ASSERT_TRUE(WaitUntil([&] {
        for (auto& m : Messages(listener)) {
            if (m.networkId == "abcdef1234") {
                messages.push_back(m);
            }
        }
        return messages.size() >= 2;
    }));
    EXPECT_EQ(messages[0].message, 0);
    EXPECT_EQ(messages[0].networkId, "abcdef1234");
    EXPECT_EQ(messages[1].message, 1);
    EXPECT_EQ(messages[1].networkId, "abcdef1234");
    // Looked at after both messages have arrived, because the switch changes are handled on
    // another thread.
    EXPECT_EQ(CooSM->GetPreparedDevices(), (std::pair<std::string, std::string>{"", ""}));
    EXPECT_TRUE(Has(Since(mark_, "distributed_file "), "distributed_file CloseP2PConnection \"abcdef1234\" 0"));
    coordination_->UnregisterCoordinationListener(listener.session);
}

TEST_F(SmTest, LostSessionInFreeCleansUpWithoutStopping)
{
    // Adds the monitor whose removal is checked below. Going out and back to free then removes the
    // interceptor, so the lost session has one input registration left to clean up.
    CooSM->PrepareCoordination();
    GoOut();
    ToFree();  // free again, the interceptor gone
    SessionPair client;
    // The start's own notice to listeners runs on the delegate thread: it
    // comes before this listener, and must not be taken for one after.
    ASSERT_TRUE(DelegateTasksRan());
    coordination_->RegisterCoordinationListener(client.session);
    size_t mark = CallJournal::Lines().size();
    CooSM->OnSessionLost(client.session);
    auto input = Since(mark, "input ");
    // Exactly one line: a second would mean that the cleanup also moved the pointer or touched an
    // interceptor, as a stop would.
    ASSERT_EQ(input.size(), 1u);
    EXPECT_EQ(input[0].rfind("input RemoveMonitor ", 0), 0u);
    EXPECT_EQ(Since(mark, "dinput "), std::vector<std::string>{"dinput UnregisterSessionStateCb"});
    EXPECT_FALSE(CooSM->IsStopping());
    // The listener is gone.
    CooEvent->OnCoordinationMessage(CoordinationMessage::SESSION_CLOSED, "");
    EXPECT_TRUE(client.Drain().empty());
    EXPECT_NE(DumpText().find("monitorId:-1 "), std::string::npos);
}

TEST_F(SmTest, StartResultInFreeMirrorsThePointerAndGoesIn)
{
    GoIn(100, 40);
    auto input = Input();
    // The pointer enters on the opposite side at the same height: x is mirrored, 100 - 100 = 0
    // percent, which is pixel 0, and y is 1080 * 40 / 100 = 432.
    EXPECT_TRUE(Has(input, "input SetPointerLocation 0 432"));
    EXPECT_TRUE(Has(input, "input SetPointerVisible true"));
    bool keyboardInterceptor = false;
    for (const auto& line : input) {
        // Compared by prefix, since the end of the line is not fixed for the test.
        keyboardInterceptor |= line.rfind("input AddInterceptor 499 1 ", 0) == 0;
    }
    EXPECT_TRUE(keyboardInterceptor);
    EXPECT_FALSE(CooSM->IsStarting());
}

TEST_F(SmTest, PeerPointerPositionIsClampedToTheScreen)
{
    // Mirroring gives 100 - 1000 = -900 percent, which is held at 0, and the -5 percent for y is
    // held at 0 too.
    GoIn(1000, -5);
    EXPECT_TRUE(Has(Input(), "input SetPointerLocation 0 0"));
    ToFree();
    size_t mark = CallJournal::Lines().size();
    // Mirroring INT32_MIN leaves the int32 range, so the sum needs a wider type. The results are
    // held at the full width and height, 1920 and 1080, not at one pixel less.
    GoIn(INT32_MIN, INT32_MAX);
    EXPECT_TRUE(Has(Since(mark, "input "), "input SetPointerLocation 1920 1080"));
}

TEST_F(SmTest, StartResultInOutEndsFree)
{
    GoOut();
    size_t mark = CallJournal::Lines().size();
    CooSM->StartRemoteCoordination("PEERNET01", false);
    // A start result that arrives while this device is out brings it back to free instead of in.
    // The empty dhid shows that no start device is needed for that.
    CooSM->StartRemoteCoordinationResult(true, "", 0, 50);
    EXPECT_EQ(CooSM->GetCurrentCoordinationState(), S::STATE_FREE);
    auto input = Since(mark, "input ");
    EXPECT_TRUE(Has(input, "input EnableInputDevice false"));
    bool removed = false;
    for (const auto& line : input) {
        removed |= line.rfind("input RemoveInterceptor ", 0) == 0;
    }
    EXPECT_TRUE(removed);
    EXPECT_NE(DumpText().find("interceptorId:-1 "), std::string::npos);
}

TEST_F(SmTest, FailedInterceptorPostsAStop)
{
    // Read before the start, because the posted stop may run as soon as OnStartFinish has posted
    // it.
    int before = g_dragCancels;
    CallJournal::Script("input_add_interceptor_result", "-3");
    CooSM->StartRemoteCoordination("PEERNET01", false);
    CooSM->OnStartFinish(true, "PEERNET01", 1);
    // The stop runs on the state machine's runner, outside the caller's lock.
    EXPECT_TRUE(WaitUntil([&] { return g_dragCancels == before + 1; }));
}

TEST_F(SmTest, LateResultsOnlyLog)
{
    // No start or stop is in progress after SetUp, so each of these four results comes too late
    // and must neither change the state nor touch the input side.
    CooSM->OnStartFinish(true, "PEERNET01", 1);
    CooSM->OnStopFinish(true, "PEERNET01");
    CooSM->StartRemoteCoordinationResult(true, "x", 1, 1);
    CooSM->StopRemoteCoordinationResult(true);
    EXPECT_EQ(CooSM->GetCurrentCoordinationState(), S::STATE_FREE);
    EXPECT_TRUE(Since(mark_, "input ").empty());
}

TEST_F(SmTest, StopResultWithUnchainingClearsThePairAndSink)
{
    GoIn();
    CooSM->UpdatePreparedDevices("ORIGIN", LOCAL_ID);
    // The unchain flag is given with the peer's request, not with the result. It has to survive
    // until the result below, where it decides that the pair is cleared and the remote input
    // unprepared.
    CooSM->StopRemoteCoordination(true);
    size_t mark = CallJournal::Lines().size();
    CooSM->StopRemoteCoordinationResult(true);
    EXPECT_EQ(CooSM->GetCurrentCoordinationState(), S::STATE_FREE);
    EXPECT_EQ(CooSM->GetPreparedDevices(), (std::pair<std::string, std::string>{"", ""}));
    EXPECT_TRUE(Has(Since(mark, "dinput "), "dinput UnprepareRemoteInput ORIGIN " + LOCAL_ID));
    EXPECT_FALSE(CooSM->IsStopping());
}

// The re-inject table: device 2 is local, 4 remote; no filter-out rules.
TEST_F(SmTest, KeyReinjectTable)
{
    struct Row {
        const char* name;
        int state;  // 0 free, 1 in, 2 out
        int32_t device;
        int32_t code;
        bool reinject;
    };
    const int32_t power = ZOD::KeyEvent::KEYCODE_POWER;
    const int32_t back = ZOD::KeyEvent::KEYCODE_BACK;
    const int32_t letter = 29;
    // What the rows fix: when out, power goes back to the local system and a letter does not; when
    // in, local keys go back, and so does a remote letter but not remote power; when free, only
    // local power does.
    const std::vector<Row> rows = {
        {"out power", 2, 2, power, true},      {"out letter", 2, 2, letter, false},
        {"in local back", 1, 2, back, true},   {"in local letter", 1, 2, letter, true},
        {"in remote power", 1, 4, power, false}, {"in remote letter", 1, 4, letter, true},
        {"free local power", 0, 2, power, true}, {"free remote power", 0, 4, power, false},
        {"free letter", 0, 2, letter, false},
    };
    for (const auto& row : rows) {
        // GoIn and GoOut both start from free, so every row has to return there first.
        ToFree();
        if (row.state == 1) {
            GoIn();
        } else if (row.state == 2) {
            GoOut();
        }
        // Marked after the transition, so a key simulated on the way into the state is not taken
        // for this row's.
        size_t mark = CallJournal::Lines().size();
        auto event = Key(row.device, row.code);
        CooSM->OnPostInterceptorKeyEvent(event);
        auto simulated = Since(mark, "input SimulateInputEvent key");
        EXPECT_EQ(!simulated.empty(), row.reinject) << row.name;
        if (row.reinject) {
            // The flag is checked on the event passed in, so the machine must mark that same
            // object and not just a copy.
            EXPECT_TRUE(event->HasFlag(ZOD::InputEvent::EVENT_FLAG_NO_INTERCEPT)) << row.name;
        }
    }
}

TEST_F(SmTest, PointerFilterSwallowsExactlyOneDown)
{
    struct Counter : ZOD::IInputEventConsumer {
        void OnInputEvent(std::shared_ptr<ZOD::KeyEvent>) const override { ++keys; }
        void OnInputEvent(std::shared_ptr<ZOD::PointerEvent>) const override { ++pointers; }
        // Mutable because the consumer's callbacks are const, and atomic so the counts stay
        // correct if events are delivered on another thread.
        mutable std::atomic<int> keys{0};
        mutable std::atomic<int> pointers{0};
    };
    auto counter = std::make_shared<Counter>();
    auto* input = ZOD::InputManager::GetInstance();
    int32_t monitor = input->AddMonitor(counter);
    ASSERT_GT(monitor, 0);
    CooSM->StartRemoteCoordination("PEERNET01", true);  // a button held on the peer
    input->SimulateInputEvent(Mouse(1, 5, 5, 3));        // a move passes
    input->SimulateInputEvent(Mouse(1, 5, 5, 8));        // the down goes
    input->SimulateInputEvent(Key(2, 29));                // keys pass
    input->SimulateInputEvent(Mouse(1, 5, 5, 8));        // later downs pass
    // Three pointer events went in and the first press was swallowed, which leaves the move and
    // the second press.
    EXPECT_EQ(counter->pointers.load(), 2);
    EXPECT_EQ(counter->keys.load(), 1);
    // The filter is removed by a later task, not inside the event call, hence the wait.
    EXPECT_TRUE(WaitUntil([&] { return !Since(mark_, "input RemoveInputEventFilter").empty(); }));
    input->RemoveMonitor(monitor);
}

TEST_F(SmTest, MouseLocationInPercent)
{
    struct Case {
        int32_t x;
        int32_t width;
        const char* expect;
    };
    // 960 * 100 / 1920 is 50; 1919 * 100 / 1920 is 99.9 and is cut to 99, so the last pixel column
    // does not reach 100.
    for (const auto& c : std::vector<Case>{{960, 1920, "physicalX:50 "}, {1919, 1920, "physicalX:99 "}}) {
        CallJournal::Script("display_width", std::to_string(c.width));
        CooSM->OnPostMonitorInputEvent(Mouse(1, c.x, 540));
        EXPECT_TRUE(CooSM->UpdateMouseLocation());
        EXPECT_NE(DumpText().find(c.expect), std::string::npos) << c.x;
    }
    // A width of 0 cannot be divided by: the update reports false and the 99 from the previous
    // case stays in the dump.
    CallJournal::Script("display_width", "0");
    CooSM->OnPostMonitorInputEvent(Mouse(1, 10, 10));
    EXPECT_FALSE(CooSM->UpdateMouseLocation());
    EXPECT_NE(DumpText().find("physicalX:99 "), std::string::npos);
    // Positions and sizes at the int32 extremes stay defined.
    CallJournal::Script("display_width", "1");
    CallJournal::Script("display_height", "-1");
    // With width 1, INT32_MAX * 100 exceeds int32 and is held at 2147483647. With height -1,
    // INT32_MIN * 100 / -1 turns positive and is held at the same limit.
    CooSM->OnPostMonitorInputEvent(Mouse(1, INT32_MAX, INT32_MIN));
    EXPECT_TRUE(CooSM->UpdateMouseLocation());
    EXPECT_NE(DumpText().find("physicalX:2147483647 | physicalY:2147483647"), std::string::npos);
}

TEST_F(SmTest, OtherMouseInOutAndLocalMouseInInStop)
{
    GoOut();
    int before = g_dragCancels;
    // Device 1 was named as the start device in GoOut, so its events belong to the running
    // session.
    CooSM->OnPostInterceptorPointerEvent(Mouse(1, 1, 1));  // the start mouse: nothing
    EXPECT_EQ(g_dragCancels, before);
    CooSM->OnPostInterceptorPointerEvent(Mouse(5, 1, 1));  // a second mouse
    EXPECT_EQ(g_dragCancels, before + 1);

    // Going back to free must not call the drag-cancel callback, or the count of before + 1
    // checked below would be off.
    ToFree();
    GoIn();
    CooSM->OnPostMonitorInputEvent(Mouse(3, 1, 1));  // the peer's mouse: only moves
    EXPECT_EQ(g_dragCancels, before + 1);
    CooSM->OnPostMonitorInputEvent(Mouse(1, 1, 1));  // a local mouse
    EXPECT_EQ(g_dragCancels, before + 2);
}

TEST_F(SmTest, DumpIsTextExact)
{
    ToFree();
    GoIn();
    // The dump cuts the id to its first six characters, so "abcdefghijkl" appears as "abcdef" in
    // the expected head.
    CooSM->StartCoordinationOtherResult("abcdefghijkl");
    std::string dhid = CooDevMgr->GetDhid(3);
    std::string dump = DumpText();
    // The exact comparison ends at "physicalX:" because the position after it depends on the
    // events of earlier tests.
    std::string head = "Coordination information:\ncoordinationState:in | startDeviceDhid:" + dhid +
                       " | remoteNetworkId:abcdef | isStarting:false | isStopping:false\nphysicalX:";
    EXPECT_EQ(dump.compare(0, head.size(), head), 0) << dump;
    EXPECT_NE(dump.find("\nonlineDevice:None\n"), std::string::npos) << dump;
    // "onlineDevice:None" and its newline are 18 characters, so this compares the very end of the
    // dump.
    EXPECT_EQ(dump.substr(dump.size() - 18), "onlineDevice:None\n");
}

TEST_F(SmTest, StateChangeCallbacksByTransition)
{
    std::vector<int> seen;
    CooSM->RegisterStateChange(CooStateChangeType::STATE_OUT_TO_FREE,
                               [&](CoordinationState, CoordinationState) { seen.push_back(3); });
    // Registered for the same transition on purpose: the later callback replaces the earlier one,
    // so 30 is seen and 3 is not.
    CooSM->RegisterStateChange(CooStateChangeType::STATE_OUT_TO_FREE,
                               [&](CoordinationState, CoordinationState) { seen.push_back(30); });
    CooSM->StateChangedNotify(S::STATE_OUT, S::STATE_FREE);
    // No callback is registered here for this transition, so the notice must add nothing to seen.
    CooSM->StateChangedNotify(S::STATE_IN, S::STATE_OUT);
    EXPECT_EQ(seen, std::vector<int>{30});
    // The machine outlives this test and the callback above refers to the local vector, so it is
    // replaced before the vector goes out of scope.
    CooSM->RegisterStateChange(CooStateChangeType::STATE_OUT_TO_FREE, [](CoordinationState, CoordinationState) {});
}

// Peer messages, hook events, client requests and registrations from
// threads of their own at once (the tsan run judges the member locks).
TEST_F(SmTest, ConcurrentEntriesKeepTheMachineConsistent)
{
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    // Plays the peer: a whole round of start, start result, stop and stop result, repeated so that
    // the flags and the state keep changing under the other threads.
    threads.emplace_back([&] {
        while (!stop) {
            CooSM->StartRemoteCoordination("ORIGIN", false);
            CooSM->StartRemoteCoordinationResult(true, CooDevMgr->GetDhid(3), 30, 30);
            CooSM->StopRemoteCoordination(false);
            CooSM->StopRemoteCoordinationResult(true);
        }
    });
    threads.emplace_back([&] {
        while (!stop) {
            CooSM->OnInterceptorInputEvent(Key(2, 29));
            CooSM->OnMonitorInputEvent(Mouse(3, 10, 10));
            CooSM->UpdateLastPointerEventCallback(Mouse(3, 10, 10));
            CooSM->GetLastPointerEvent();
        }
    });
    // Replaces callbacks and dumps while the others use them, and keeps posting resets to the
    // runner through the closed sessions.
    threads.emplace_back([&] {
        while (!stop) {
            CooSM->RegisterMouseLocation([](int32_t, int32_t) {});
            CooSM->RegisterRemoteNetworkId([](std::string) {});
            DumpText();
            CooSM->OnMestrelSessionClosed("ORIGIN");
        }
    });
    // Adds and removes the monitor over and over while events are being delivered.
    threads.emplace_back([&] {
        SessionPair client;
        while (!stop) {
            CooSM->PrepareCoordination();
            CooSM->OnSessionLost(client.session);
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop = true;
    // All threads must have ended before the checks, since any of them could set a flag or add a
    // registration again. They also hold references to the locals here.
    for (auto& thread : threads) {
        thread.join();
    }
    // The runner runs its tasks in order: once a reset posted last has run
    // (in free it refreshes the pointer), every earlier task has too.
    ToFree();
    size_t mark = CallJournal::Lines().size();
    CooSM->OnMestrelSessionClosed("");
    EXPECT_TRUE(WaitUntil([&] { return !Since(mark, "input SetPointerVisible").empty(); }));
    // The monitor and the state left behind depend on how the threads interleaved, so both are
    // cleared once more to make the final checks independent of that.
    CooSM->RemoveMonitor();
    ToFree();
    EXPECT_FALSE(CooSM->IsStarting());
    EXPECT_FALSE(CooSM->IsStopping());
    EXPECT_NE(DumpText().find("interceptorId:-1 | monitorId:-1 "), std::string::npos);
}

TEST_F(SmTest, LongNetworkIdClosesWithAnEmptyId)
{
    // An id this long is not passed on: the connection is closed with an empty id instead. A short
    // one, such as "abcdef1234" in the switch test above, goes through unchanged.
    CooSM->CloseP2PConnection(std::string(96, 'n'));
    EXPECT_TRUE(Has(Since(mark_, "distributed_file "), "distributed_file CloseP2PConnection \"\" 0"));
}

}  // namespace
}  // namespace DeviceStatus
}  // namespace Kovra
}  // namespace MIVO
