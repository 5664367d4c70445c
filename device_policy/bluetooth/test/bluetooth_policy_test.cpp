// libpolicy_bluetooth in policy_host, against the Bluetooth fake.
#include <gtest/gtest.h>

#include <optional>

#include "policy_host_fixture.h"

namespace {

using MIVO::MessageParcel;
using MIVO::ZAZ::testing::PolicyHostFixture;

// The codes are repeated here and not taken from the plugin sources, so a changed code in a plugin
// makes these tests fail.
constexpr uint32_t DISABLED_BLUETOOTH = 1048;
constexpr uint32_t GET_BLUETOOTH_INFO = 1040;
constexpr int32_t SYSTEM_ERROR = 9200007;
const char* KEY = "persist.zaz.prohibit_bluetooth";

// All cases share one running host process, so anything a case leaves behind in the script, the
// parameter or the journal would reach the next one unless SetUp clears it.
class BluetoothPolicyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        host_ = new PolicyHostFixture();
        // The host loads the policy library and is given the one permission that both policies ask
        // for.
        ASSERT_TRUE(host_->Start({LIBRARY_PATH}, {"mivo.permission.ENTERPRISE_MANAGE_BLUETOOTH"}));
    }
    static void TearDownTestSuite()
    {
        EXPECT_EQ(host_->Stop(), 0);
        delete host_;
    }
    void SetUp() override
    {
        // The script is emptied and the parameter unset first. The journal comes last, so that
        // entries caused by the reset are thrown away too.
        host_->Script("");
        host_->ClearParam(KEY);
        host_->Journal();
    }
    static PolicyHostFixture* host_;
};
PolicyHostFixture* BluetoothPolicyTest::host_ = nullptr;

// Each row sets up the host and the parameter, sends one set request, then compares the result,
// the parameter text and the exact host calls.
TEST_F(BluetoothPolicyTest, SetDisabledBluetooth)
{
    struct Case {
        const char* what;
        const char* script;
        // nullopt means that the parameter is not set at all, which differs from holding "false".
        std::optional<std::string> before;
        bool disallow;
        int32_t result;
        std::optional<std::string> after;
        std::vector<std::string> journal;
    };
    // The two failing rows show the rollback: an unset parameter ends as "false", because that is
    // the default the plugin read, while "odd" comes back letter for letter. The last row expects
    // an empty journal, since allowing does not even ask for the host's state.
    const Case cases[] = {
        {"forbid while on", "bluetooth.br_enabled 1", std::nullopt, true, 0, "true",
         {"bluetooth IsBrEnabled -> 1", "bluetooth DisableBt -> 0"}},
        {"forbid while off", "bluetooth.br_enabled 0", "false", true, 0, "true", {"bluetooth IsBrEnabled -> 0"}},
        {"failed switch-off, unset before", "bluetooth.disable_result 5", std::nullopt, true, SYSTEM_ERROR, "false",
         {"bluetooth IsBrEnabled -> 1", "bluetooth DisableBt -> 5"}},
        {"failed switch-off restores the text", "bluetooth.disable_result -3", "odd", true, SYSTEM_ERROR, "odd",
         {"bluetooth IsBrEnabled -> 1", "bluetooth DisableBt -> -3"}},
        {"allow leaves Bluetooth on", "bluetooth.br_enabled 1", "true", false, 0, "false", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host_->Script(c.script);
        host_->ClearParam(KEY);
        if (c.before) {
            host_->SetParam(KEY, *c.before);
        }
        // Journal hands over the entries gathered so far and empties the list; here that drops
        // whatever the preparation left.
        host_->Journal();
        // The second argument selects the operation: 0 is get, 1 is set and 2 is remove.
        auto answer = host_->Send(DISABLED_BLUETOOTH, 1, "admin", [&](MessageParcel& data) { data.WriteBool(c.disallow); });
        EXPECT_EQ(answer->result, c.result);
        EXPECT_EQ(host_->Param(KEY), c.after);
        EXPECT_EQ(host_->Journal(), c.journal);
    }
}

// The fake remembers a successful DisableBt, so the second forbid sees BR off and makes no further
// DisableBt call.
TEST_F(BluetoothPolicyTest, SwitchedOffStaysOffForTheNextForbid)
{
    host_->Script("bluetooth.br_enabled 1");
    ASSERT_EQ(host_->Send(DISABLED_BLUETOOTH, 1, "admin", [](MessageParcel& d) { d.WriteBool(true); })->result, 0);
    ASSERT_EQ(host_->Send(DISABLED_BLUETOOTH, 1, "admin", [](MessageParcel& d) { d.WriteBool(true); })->result, 0);
    EXPECT_EQ(host_->Journal(), (std::vector<std::string>{"bluetooth IsBrEnabled -> 1", "bluetooth DisableBt -> 0",
                                                          "bluetooth IsBrEnabled -> 0"}));
    // The same script written again starts the host over with BR on.
    host_->Script("bluetooth.br_enabled 1");
    ASSERT_EQ(host_->Send(DISABLED_BLUETOOTH, 1, "admin", [](MessageParcel& d) { d.WriteBool(true); })->result, 0);
    EXPECT_EQ(host_->Journal(), (std::vector<std::string>{"bluetooth IsBrEnabled -> 1", "bluetooth DisableBt -> 0"}));
}

// The parameter is written before the host is asked, so a refused write must show no host call at
// all, not even IsBrEnabled.
TEST_F(BluetoothPolicyTest, RefusedWriteTouchesNothing)
{
    host_->RefuseParam(KEY);
    auto answer = host_->Send(DISABLED_BLUETOOTH, 1, "admin", [](MessageParcel& d) { d.WriteBool(true); });
    EXPECT_EQ(answer->result, SYSTEM_ERROR);
    EXPECT_TRUE(host_->Journal().empty());
    host_->ClearParam(KEY);
}

// Sets the text directly, without a set request, to show that a get depends on the parameter
// alone.
TEST_F(BluetoothPolicyTest, GetDisabledBluetoothReadsTheParameter)
{
    struct Case {
        std::optional<std::string> text;
        bool flag;
    };
    // Only the exact lower-case "true" counts among these texts; unset and "TRUE" both read as
    // false.
    for (const Case& c : {Case{std::nullopt, false}, Case{"true", true}, Case{"false", false}, Case{"TRUE", false}}) {
        SCOPED_TRACE(c.text.value_or("<unset>"));
        host_->ClearParam(KEY);
        if (c.text) {
            host_->SetParam(KEY, *c.text);
        }
        auto answer = host_->Send(DISABLED_BLUETOOTH, 0, "");
        ASSERT_EQ(answer->result, 0);
        int32_t word = -1;
        // Starts as the opposite of the expected value, so a read that stores nothing cannot pass
        // by luck.
        bool flag = !c.flag;
        ASSERT_TRUE(answer->reply.ReadInt32(word));
        ASSERT_TRUE(answer->reply.ReadBool(flag));
        EXPECT_EQ(word, 0);
        EXPECT_EQ(flag, c.flag);
        // The reply is the result word and the flag, with nothing behind them.
        EXPECT_EQ(answer->reply.GetReadableBytes(), 0u);
    }
}

// The prohibition lives in the system parameter, and neither a remove request nor the loss of the
// administrator resets it.
TEST_F(BluetoothPolicyTest, RemoveAndAdministratorRemovalLeaveTheProhibition)
{
    host_->Script("bluetooth.br_enabled 0");
    ASSERT_EQ(host_->Send(DISABLED_BLUETOOTH, 1, "admin", [](MessageParcel& d) { d.WriteBool(true); })->result, 0);
    // Drops the IsBrEnabled entry of the set, so that the final check covers only the two
    // removals.
    host_->Journal();
    EXPECT_EQ(host_->Send(DISABLED_BLUETOOTH, 2, "admin", [](MessageParcel& d) { d.WriteBool(true); })->result, 0);
    EXPECT_EQ(host_->RemoveAdmin("admin")->result, 0);
    EXPECT_EQ(host_->Param(KEY), "true");
    EXPECT_TRUE(host_->Journal().empty());
}

TEST_F(BluetoothPolicyTest, BluetoothInfoRecodesTheStates)
{
    struct Case {
        int32_t state;
        int32_t connection;
        int32_t result;
        int32_t reportedState;
        int32_t reportedConnection;
    };
    // The four good rows take each code 0..3 once in both positions; 0 with 3, for example, is
    // reported as 1 with 0. The other rows have one bad code each, in either position, and their
    // last two numbers are not compared.
    const Case cases[] = {
        {0, 3, 0, 1, 0}, {1, 2, 0, 2, 3}, {2, 1, 0, 3, 2}, {3, 0, 0, 0, 1},
        {1, 4, SYSTEM_ERROR, 0, 0}, {1, -1, SYSTEM_ERROR, 0, 0}, {7, 1, SYSTEM_ERROR, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.state) + "/" + std::to_string(c.connection));
        // The name contains a space, so the script has to take the rest of the line as the value.
        host_->Script("bluetooth.name office phone\nbluetooth.state " + std::to_string(c.state) +
                      "\nbluetooth.connection_state " + std::to_string(c.connection) + "\n");
        auto answer = host_->Send(GET_BLUETOOTH_INFO, 0, "");
        ASSERT_EQ(answer->result, c.result);
        int32_t word = -1;
        ASSERT_TRUE(answer->reply.ReadInt32(word));
        EXPECT_EQ(word, c.result);
        // A failed get carries only the error word, so name and states are read on success alone;
        // the byte count below checks both forms.
        if (c.result == 0) {
            EXPECT_EQ(answer->reply.ReadString(), "office phone");
            int32_t state = -9;
            int32_t connection = -9;
            ASSERT_TRUE(answer->reply.ReadInt32(state));
            ASSERT_TRUE(answer->reply.ReadInt32(connection));
            EXPECT_EQ(state, c.reportedState);
            EXPECT_EQ(connection, c.reportedConnection);
        }
        EXPECT_EQ(answer->reply.GetReadableBytes(), 0u);
    }
}

// The plugin has no listener for set or remove. Both are still answered with 0, but with an empty
// reply and no call to the host.
TEST_F(BluetoothPolicyTest, BluetoothInfoHasNoSetOrRemove)
{
    for (uint32_t operate : {1u, 2u}) {
        auto answer = host_->Send(GET_BLUETOOTH_INFO, operate, "admin", [](MessageParcel& d) { d.WriteString("x"); });
        EXPECT_EQ(answer->result, 0);
        EXPECT_EQ(answer->reply.GetReadableBytes(), 0u);
    }
    EXPECT_TRUE(host_->Journal().empty());
}

}  // namespace
