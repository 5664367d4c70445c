#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "coordination_dfx.h"
#include "vusysevent/testing/sysevent_reader.h"

using namespace MIVO::Kovra::DeviceStatus;
using MIVO::testing::SysEventCapture;
using MIVO::testing::SysEventRecord;

namespace {

const std::string LONG_ID(64, 'n');
const CoordinationDFX::SessionMap SESSIONS = {{"abcd", 12}, {LONG_ID, 34}};

struct Case {
    const char* what;
    std::function<int32_t()> write;
    // Empty: nothing is written and the writer returns -1.
    std::string name;
    int type;
    // Keys and JSON values in order, "MSG" last.
    std::vector<std::pair<std::string, std::string>> params;
};

}  // namespace

TEST(CoordinationDFX, WritersFollowTheTable)
{
    const std::vector<Case> cases = {
        {"prepare ok", [] { return CoordinationDFX::WritePrepare(5, 4); }, "PREPARE_SUCCESS", 4,
         {{"Monitor_Id", "5"}, {"IsOpen", "true"}, {"MSG", "\"Prepare coordination successfully\""}}},
        {"prepare fault", [] { return CoordinationDFX::WritePrepare(-1, 1); }, "PREPARE_FAILED", 1,
         {{"Monitor_Id", "-1"}, {"IsOpen", "false"}, {"MSG", "\"Prepare coordination failed\""}}},
        {"unprepare fault", [] { return CoordinationDFX::WriteUnprepare(1); }, "UNPREPARE_FAILED", 1,
         {{"IsClose", "false"}, {"MSG", "\"Unprepare coordination failed\""}}},
        {"activate, ids cut to 6", [] { return CoordinationDFX::WriteActivate(LONG_ID, "abcd", SESSIONS, 4); },
         "ACTIVATE_SUCCESS", 4,
         {{"localNetworkId", "\"nnnnnn\""}, {"remoteNetworkId", "\"abcd\""},
          {"MSG", "\"Start remote coordination successfully\""}}},
        {"activate result true is a fault", [] { return CoordinationDFX::WriteActivateResult("abcdefgh", true); },
         "ACTIVATE_RESULT", 1,
         {{"remoteNetworkId", "\"abcdef\""}, {"IsSuccess", "true"},
          {"MSG", "\"Start remote accordination result failed\""}}},
        {"activate result false", [] { return CoordinationDFX::WriteActivateResult("abcdefgh", false); },
         "ACTIVATE_RESULT", 1,
         {{"remoteNetworkId", "\"abcdef\""}, {"IsSuccess", "false"},
          {"MSG", "\"Start remote accordination result failed\""}}},
        {"deactivate", [] { return CoordinationDFX::WriteDeactivate(LONG_ID, SESSIONS, 1); }, "DEACTIVATE_FAILED", 1,
         {{"remoteNetworkId", "\"nnnnnn\""}, {"sessionId", "34"}, {"MSG", "\"Stop remote accordination failed\""}}},
        {"deactivate without a session", [] { return CoordinationDFX::WriteDeactivate("zz", SESSIONS, 4); }, "", 0, {}},
        {"deactivate result", [] { return CoordinationDFX::WriteDeactivateResult("abcd", SESSIONS); },
         "DEACTIVATE_RESULT", 1,
         {{"remoteNetworkId", "\"abcd\""}, {"sessionId", "12"},
          {"MSG", "\"Stop remote accordination result failed\""}}},
        {"deactivate result without a session", [] { return CoordinationDFX::WriteDeactivateResult("zz", SESSIONS); },
         "", 0, {}},
        {"mestrel kind 0", [] { return CoordinationDFX::WriteOpenMestrelResult("abcd", 3, 0); }, "OPEN_MESTREL_RESULT",
         1, {{"remoteNetworkId", "\"abcd\""}, {"Initsign", "3"}, {"MSG", "\"Can Not Open Mestrel As Init Failed\""}}},
        {"mestrel kind 1", [] { return CoordinationDFX::WriteOpenMestrelResult("abcd", 4, 1); }, "OPEN_MESTREL_RESULT",
         1,
         {{"remoteNetworkId", "\"abcd\""}, {"sessionId", "4"},
          {"MSG", "\"Can Not Open Mestrel As Open Session Failed\""}}},
        {"mestrel kind 5", [] { return CoordinationDFX::WriteOpenMestrelResult("abcd", 6, 5); }, "OPEN_MESTREL_RESULT",
         1,
         {{"remoteNetworkId", "\"abcd\""}, {"status", "6"}, {"MSG", "\"Can Not Open Mestrel As Waiting Time Out\""}}},
        {"drag two states",
         [] {
             return CoordinationDFX::WriteCooperateDrag("abcd", CoordinationState::STATE_FREE,
                                                        CoordinationState::STATE_OUT);
         },
         "COOPERATE_DRAG_SUCCESS", 4,
         {{"PreviousState", "\"STATE_FREE\""}, {"UpdateState", "\"STATE_OUT\""},
          {"MSG", "\"On coordination and the state change successfully\""}}},
        {"drag unknown state",
         [] {
             return CoordinationDFX::WriteCooperateDrag("abcd", static_cast<CoordinationState>(9),
                                                        CoordinationState::STATE_OUT);
         },
         "", 0, {}},
        {"drag single state out", [] { return CoordinationDFX::WriteCooperateDrag("abcd", CoordinationState::STATE_OUT); },
         "COOPERATE_DRAG_FAILED", 1,
         {{"CurrentState", "\"STATE_OUT\""}, {"MSG", "\"The current coordination state is out\""}}},
        {"drag single state in", [] { return CoordinationDFX::WriteCooperateDrag("abcd", CoordinationState::STATE_IN); },
         "", 0, {}},
        {"drag result",
         [] { return CoordinationDFX::WriteCooperateDragResult(LONG_ID, CoordinationState::STATE_IN, 4); },
         "COOPERATE_DRAG_RESULT_SUCCESS", 4,
         {{"remotedeviceId", "\"nnnnnn\""}, {"CurCoordinationState", "\"STATE_IN\""},
          {"MSG", "\"Coordination drag result successfully\""}}},
        {"input func 19",
         [] {
             return CoordinationDFX::WriteInputFunc(D_INPUT_START_REMOTE_INPUT, "remoteNetworkId", std::string("r"),
                                                    "originNetworkId", std::string("o"));
         },
         "D_INPUT_START_REMOTE_INPUT", 1,
         {{"remoteNetworkId", "\"r\""}, {"originNetworkId", "\"o\""}, {"MSG", "\"D_input start remote input failed\""}}},
        {"input func 23, one pair",
         [] { return CoordinationDFX::WriteInputFunc(D_INPUT_STOP_REMOTE_INPUT_T, "originNetworkId", std::string("o")); },
         "D_INPUT_STOP_REMOTE_INPUT_T", 1,
         {{"originNetworkId", "\"o\""}, {"MSG", "\"D_input stop remote input failed\""}}},
        {"input func 6 has no row",
         [] { return CoordinationDFX::WriteInputFunc(static_cast<CoorType>(6), "k", std::string("v")); }, "", 0, {}},
        {"input func 36 has no row", [] { return CoordinationDFX::WriteInputFunc(static_cast<CoorType>(36), "k", true); },
         "", 0, {}},
    };
    SysEventCapture capture;
    for (const auto& c : cases) {
        capture.Clear();
        int32_t result = c.write();
        std::vector<SysEventRecord> records = capture.Read();
        if (c.name.empty()) {
            EXPECT_EQ(result, -1) << c.what;
            EXPECT_TRUE(records.empty()) << c.what;
            continue;
        }
        EXPECT_EQ(result, 0) << c.what;
        ASSERT_EQ(records.size(), 1u) << c.what;
        EXPECT_EQ(records[0].domain, "KOVRA") << c.what;
        EXPECT_EQ(records[0].name, c.name) << c.what;
        EXPECT_EQ(records[0].type, c.type) << c.what;
        EXPECT_EQ(records[0].params, c.params) << c.what;
    }
}

// Every odd value with a row is a fault event, every even one behaviour;
// 13, 15 and 17 share one name.
TEST(CoordinationDFX, EventTypeFollowsTheValuesLowestBit)
{
    SysEventCapture capture;
    int rows = 0;
    for (int32_t value = 0; value <= 40; ++value) {
        capture.Clear();
        int32_t result = CoordinationDFX::WriteInputFunc(static_cast<CoorType>(value), "k", std::string("v"));
        auto records = capture.Read();
        if (result == -1) {
            EXPECT_TRUE(records.empty()) << value;
            continue;
        }
        ++rows;
        ASSERT_EQ(records.size(), 1u) << value;
        EXPECT_EQ(records[0].type, value % 2 == 0 ? 4 : 1) << value;
        if (value == 13 || value == 15 || value == 17) {
            EXPECT_EQ(records[0].name, "OPEN_MESTREL_RESULT");
        }
        EXPECT_EQ(records[0].Keys().back(), "MSG");
    }
    EXPECT_EQ(rows, 24);
}
