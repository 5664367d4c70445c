// The free, in and out states with the recording state machine, the real
// device manager, the programmable distributed-input kit, and a
// mestrel_peer where a state talks to the peer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "call_journal.h"
#include "coordination_device_manager.h"
#include "coordination_event_manager.h"
#include "coordination_mestrel_adapter.h"
#include "coordination_sm_double.h"
#include "coordination_state_free.h"
#include "coordination_state_in.h"
#include "coordination_state_out.h"
#include "coordination_util.h"
#include "dinput_kit_program.h"
#include "host_context.h"
#include "mestrel_testing/peer_process.h"
#include "mivo_testing/wait_until.h"

namespace MIVO {
namespace Kovra {
namespace DeviceStatus {
namespace {

using MIVO::testing::PeerProcess;
using MIVO::testing::WaitUntil;
using namespace ::MIVO::DistributedHardware::DistributedInput;

const std::string LOCAL_ID = "LOCALNET";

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

// Journal lines since mark that begin with one of the prefixes.
std::vector<std::string> Since(size_t mark, const std::vector<std::string>& prefixes)
{
    auto lines = CallJournal::Lines();
    std::vector<std::string> out;
    for (size_t i = mark; i < lines.size(); ++i) {
        for (const auto& prefix : prefixes) {
            if (lines[i].compare(0, prefix.size(), prefix) == 0) {
                out.push_back(lines[i]);
                break;
            }
        }
    }
    return out;
}

bool WaitJournal(size_t mark, const std::string& line)
{
    return WaitUntil([&] {
        auto lines = Since(mark, {line});
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    });
}

class StateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        char pattern[] = "/tmp/coop_state_test.XXXXXX";
        dir_ = new std::string(mkdtemp(pattern));
        setenv("MIVO_MESTREL_DIR", dir_->c_str(), 1);
        setenv("MIVO_MESTREL_NETWORK_ID", LOCAL_ID.c_str(), 1);
        CoordinationMestrelAdapter::GetInstance()->Init();
        // A local mouse and keyboard; a mouse and keyboard lent by ORIGIN.
        CooDevMgr->OnDeviceAdded(std::make_shared<HostDevice>(Info(1, "mouse", "m1", 0, true, false)));
        CooDevMgr->OnDeviceAdded(std::make_shared<HostDevice>(Info(2, "kbd", "k1", 2, false, true)));
        CooDevMgr->OnDeviceAdded(
            std::make_shared<HostDevice>(Info(3, "DistributedInput mouse", "x|ORIGIN|dhmouse", 0, true, false)));
        CooDevMgr->OnDeviceAdded(
            std::make_shared<HostDevice>(Info(4, "DistributedInput kbd", "x|ORIGIN|dhkbd", 2, false, true)));
    }
    static void TearDownTestSuite()
    {
        std::system(("rm -rf " + *dir_).c_str());
        delete dir_;
    }
    void SetUp() override
    {
        KitProgram::Reset();
        CooEvent->SetIContext(&context_);
        SetPreparedDevices("", "");
        CallJournal::Script("sm_is_starting", "false");
        CallJournal::Script("sm_is_stopping", "false");
        localDhids_ = CooDevMgr->GetCoordinationDhids(1);
        ASSERT_EQ(localDhids_.size(), 2u);
        mark_ = CallJournal::Lines().size();
    }
    void TearDown() override
    {
        KitProgram::Reset();
        CooEvent->SetIContext(nullptr);
    }

    std::string LocalGroup() const { return localDhids_[0] + " " + localDhids_[1]; }

    static std::string* dir_;
    HostContext context_;
    std::vector<std::string> localDhids_;
    size_t mark_ = 0;
};

std::string* StateTest::dir_ = nullptr;

TEST_F(StateTest, NeedPrepareComparesBothHalves)
{
    CoordinationStateFree state;
    struct Case {
        std::pair<std::string, std::string> prepared;
        std::string remote;
        std::string origin;
        bool need;
    };
    const std::vector<Case> cases = {
        {{"A", "B"}, "A", "B", false}, {{"A", "B"}, "A", "C", true}, {{"A", "B"}, "C", "B", true},
        {{"A", "B"}, "A", "", true},   {{"", ""}, "A", "B", true},   {{"", ""}, "A", "", true},
    };
    for (const auto& c : cases) {
        SetPreparedDevices(c.prepared.first, c.prepared.second);
        EXPECT_EQ(state.NeedPrepare(c.remote, c.origin), c.need) << c.remote << "," << c.origin;
    }
}

TEST_F(StateTest, PrepareAndStartPreparesOnlyANewPair)
{
    CoordinationStateFree state;
    // A prepared pair goes straight to the start request.
    SetPreparedDevices("REMOTE", LOCAL_ID);
    EXPECT_EQ(state.PrepareAndStart("REMOTE", 1), 0);
    ASSERT_TRUE(WaitJournal(mark_, "CoordinationSM OnStartFinish true REMOTE 1"));
    EXPECT_EQ(Since(mark_, {"dinput"}),
              std::vector<std::string>{"dinput StartRemoteInput REMOTE " + LOCAL_ID + " " + LocalGroup()});

    // A new pair is recorded, prepared, then started.
    size_t mark = CallJournal::Lines().size();
    EXPECT_EQ(state.PrepareAndStart("OTHER", 1), 0);
    ASSERT_TRUE(WaitJournal(mark, "CoordinationSM OnStartFinish true OTHER 1"));
    EXPECT_EQ(Since(mark, {"dinput", "CoordinationSM"}),
              (std::vector<std::string>{"CoordinationSM UpdatePreparedDevices OTHER " + LOCAL_ID,
                                        "dinput PrepareRemoteInput OTHER " + LOCAL_ID,
                                        "dinput StartRemoteInput OTHER " + LOCAL_ID + " " + LocalGroup(),
                                        "CoordinationSM OnStartFinish true OTHER 1"}));

    // A keyboard as start device has no group: no request at all.
    SetPreparedDevices("OTHER", LOCAL_ID);
    mark = CallJournal::Lines().size();
    EXPECT_EQ(state.PrepareAndStart("OTHER", 2), ICoordinationState::COOPERATION_FAIL);
    EXPECT_TRUE(Since(mark, {"dinput"}).empty());
    EXPECT_EQ(Since(mark, {"CoordinationSM OnStartFinish"}),
              std::vector<std::string>{"CoordinationSM OnStartFinish false OTHER 2"});
}

TEST_F(StateTest, StartFailuresAreReportedToTheDeviceThatWasAsked)
{
    CoordinationStateFree state;
    // Refused at once: reported for REMOTE (which got command 1), not for
    // this device, and once only.
    KitProgram::Set("PrepareRemoteInput", KitAnswer{KitAnswer::REFUSE, 0, 5});
    EXPECT_EQ(state.PrepareAndStart("REMOTE", 1), 5);
    EXPECT_EQ(Since(mark_, {"CoordinationSM"}),
              (std::vector<std::string>{"CoordinationSM UpdatePreparedDevices REMOTE " + LOCAL_ID,
                                        "CoordinationSM OnStartFinish false REMOTE 1",
                                        "CoordinationSM UpdatePreparedDevices  "}));
    // Failed later: the pair is cleared and REMOTE told.
    KitProgram::Set("PrepareRemoteInput", KitAnswer{KitAnswer::AFTER, 10, 9});
    size_t mark = CallJournal::Lines().size();
    EXPECT_EQ(state.PrepareAndStart("REMOTE", 1), 0);
    ASSERT_TRUE(WaitJournal(mark, "CoordinationSM OnStartFinish false REMOTE 1"));
    EXPECT_TRUE(WaitJournal(mark, "CoordinationSM UpdatePreparedDevices  "));
    // The start refused at once, for a prepared pair.
    KitProgram::Set("StartRemoteInput", KitAnswer{KitAnswer::REFUSE, 0, 6});
    SetPreparedDevices("REMOTE", LOCAL_ID);
    mark = CallJournal::Lines().size();
    EXPECT_NE(state.PrepareAndStart("REMOTE", 1), 0);
    EXPECT_EQ(Since(mark, {"CoordinationSM OnStartFinish"}),
              std::vector<std::string>{"CoordinationSM OnStartFinish false REMOTE 1"});
}

TEST_F(StateTest, FreeStateChecksItsPeerAndUnchainsOnDeactivation)
{
    CoordinationStateFree state;
    EXPECT_EQ(state.ActivateCoordination(LOCAL_ID, 1), 401);
    EXPECT_EQ(state.ActivateCoordination("", 1), 401);
    EXPECT_EQ(state.DeactivateCoordination("B", false, {"A", "B"}), -1);
    EXPECT_TRUE(Since(mark_, {"mestrel", "dinput"}).empty()) << "nothing opened or sent";

    PeerProcess peer(MESTREL_PEER_PATH, "B");
    ASSERT_EQ(peer.WaitFor("ready"), "ready");
    ASSERT_EQ(peer.Ask("listen mivo.kovra.device_status.B", "listen ").rfind("listen 0 ", 0), 0u);
    size_t mark = CallJournal::Lines().size();
    EXPECT_EQ(state.DeactivateCoordination("B", true, {"A", "B"}), 0);
    EXPECT_EQ(Since(mark, {"CoordinationSM"}),
              (std::vector<std::string>{"CoordinationSM UnchainCoordination A B", "CoordinationSM NotifyChainRemoved",
                                        "CoordinationSM SetUnchainStatus false"}));
    // The peer hears: stop (unchain), unchained true, stop result false.
    std::vector<std::string> texts;
    for (int i = 0; i < 3; ++i) {
        std::string line = peer.WaitFor("onbytes ");
        ASSERT_FALSE(line.empty());
        texts.push_back(PeerProcess::Unhex(line.substr(line.rfind(' ') + 1)));
    }
    auto member = [](const std::string& text, const char* key) {
        JsonParser parser(cJSON_Parse(text.c_str()));
        cJSON* item = cJSON_GetObjectItem(parser.json, key);
        if (cJSON_IsBool(item)) {
            return std::string(cJSON_IsTrue(item) ? "true" : "false");
        }
        if (cJSON_IsNumber(item)) {
            return std::to_string(item->valueint);
        }
        return cJSON_IsString(item) ? std::string(item->valuestring) : std::string();
    };
    EXPECT_EQ(member(texts[0], "fi_mestrel_key_cmd_type") + member(texts[0], "fi_mestrel_key_result"), "3true");
    EXPECT_EQ(member(texts[1], "fi_mestrel_key_cmd_type") + member(texts[1], "fi_mestrel_key_local_device_id") +
                  member(texts[1], "fi_mestrel_key_result"),
              "6" + LOCAL_ID + "true");
    EXPECT_EQ(member(texts[2], "fi_mestrel_key_cmd_type") + member(texts[2], "fi_mestrel_key_result"), "4false");

    // A peer outside the pair: no unchain, the stop result all the same.
    mark = CallJournal::Lines().size();
    EXPECT_EQ(state.DeactivateCoordination("B", true, {"A", "C"}), 0);
    EXPECT_TRUE(Since(mark, {"CoordinationSM"}).empty());
    CoordinationMestrelAdapter::GetInstance()->CloseInputMestrel("B");
}

TEST_F(StateTest, InStateComesBackOrRelays)
{
    CoordinationStateIn state("dhmouse");
    CallJournal::Script("sm_is_starting", "true");
    // Toward the origin of the start device: stop forwarding from it.
    EXPECT_EQ(state.ProcessStart("ORIGIN", 3), 0);
    ASSERT_TRUE(WaitJournal(mark_, "CoordinationSM OnStartFinish true ORIGIN 3"));
    EXPECT_EQ(Since(mark_, {"dinput"}), std::vector<std::string>{"dinput StopRemoteInput ORIGIN dhmouse dhkbd"});

    // Toward a third device: prepare and start there, then stop here.
    size_t mark = CallJournal::Lines().size();
    EXPECT_EQ(state.ProcessStart("THIRD", 3), 0);
    ASSERT_TRUE(WaitJournal(mark, "CoordinationSM OnStartFinish true THIRD 3"));
    EXPECT_EQ(Since(mark, {"dinput"}),
              (std::vector<std::string>{"dinput PrepareRemoteInput THIRD ORIGIN",
                                        "dinput StartRemoteInput THIRD ORIGIN dhmouse dhkbd",
                                        "dinput StopRemoteInput ORIGIN dhmouse dhkbd"}));

    // The relay's stop half refused: THIRD, which got command 1, is told.
    KitProgram::Set("StopRemoteInput", KitAnswer{KitAnswer::REFUSE, 0, 8});
    SetPreparedDevices("THIRD", "ORIGIN");
    mark = CallJournal::Lines().size();
    EXPECT_EQ(state.ProcessStart("THIRD", 3), 0);
    ASSERT_TRUE(WaitJournal(mark, "CoordinationSM OnStartFinish false THIRD 3"));
    EXPECT_EQ(Since(mark, {"CoordinationSM OnStartFinish"}).size(), 1u);

    // Deactivation stops the start device's group from its origin.
    KitProgram::Reset();
    CallJournal::Script("sm_is_starting", "false");
    CallJournal::Script("sm_is_stopping", "true");
    mark = CallJournal::Lines().size();
    EXPECT_EQ(state.ProcessStop(), 0);
    ASSERT_TRUE(WaitJournal(mark, "CoordinationSM OnStopFinish true ORIGIN"));
    EXPECT_EQ(Since(mark, {"dinput"}), std::vector<std::string>{"dinput StopRemoteInput ORIGIN dhmouse dhkbd"});
}

TEST_F(StateTest, OutStateRefusesActivationAndForwardsNewKeyboards)
{
    CoordinationStateOut state(localDhids_[0]);
    EXPECT_EQ(state.ActivateCoordination("REMOTE", 1), 20900001);
    state.OnKeyboardOnline("newkbd", {"REMOTE", LOCAL_ID});
    EXPECT_EQ(Since(mark_, {"dinput"}), std::vector<std::string>{"dinput StartRemoteInput REMOTE " + LOCAL_ID + " newkbd"});

    size_t mark = CallJournal::Lines().size();
    state.ProcessStop("REMOTE");
    ASSERT_TRUE(WaitJournal(mark, "CoordinationSM OnStopFinish true REMOTE"));
    EXPECT_EQ(Since(mark, {"dinput"}),
              std::vector<std::string>{"dinput StopRemoteInput REMOTE " + LOCAL_ID + " " + LocalGroup()});
}

TEST_F(StateTest, LocalNetworkIdIsEmptyWhenTheNodeApiFails)
{
    EXPECT_EQ(COORDINATION::GetLocalNetworkId(), LOCAL_ID);
    unsetenv("MIVO_MESTREL_NETWORK_ID");
    EXPECT_EQ(COORDINATION::GetLocalNetworkId(), "");
    CoordinationStateFree state;
    EXPECT_EQ(state.ActivateCoordination("REMOTE", 1), 401);
    setenv("MIVO_MESTREL_NETWORK_ID", LOCAL_ID.c_str(), 1);
}

}  // namespace
}  // namespace DeviceStatus
}  // namespace Kovra
}  // namespace MIVO
