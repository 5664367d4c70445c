// libpolicy_device_ctrl in policy_host, against the screen-lock,
// power-manager and update-kit fakes.
#include <gtest/gtest.h>

#include "policy_host_fixture.h"

namespace {

using MIVO::MessageParcel;
using MIVO::ZAZ::testing::PolicyHostFixture;

constexpr uint32_t LOCK_SCREEN = 1033;
constexpr uint32_t REBOOT = 1037;
constexpr uint32_t SHUTDOWN = 1036;
constexpr uint32_t RESET_FACTORY = 1005;
constexpr int32_t SYSTEM_ERROR = 9200007;

class DeviceCtrlPolicyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        host_ = new PolicyHostFixture();
        ASSERT_TRUE(host_->Start({LIBRARY_PATH},
                                 {"mivo.permission.ENTERPRISE_LOCK_DEVICE", "mivo.permission.ENTERPRISE_REBOOT",
                                  "mivo.permission.ENTERPRISE_RESET_DEVICE"}));
    }
    static void TearDownTestSuite()
    {
        EXPECT_EQ(host_->Stop(), 0);
        delete host_;
    }
    void SetUp() override
    {
        host_->Script("");
        host_->Journal();
    }
    static PolicyHostFixture* host_;
};
PolicyHostFixture* DeviceCtrlPolicyTest::host_ = nullptr;

void WriteUser(MessageParcel& data)
{
    data.WriteInt32(101);
}

void WriteText(MessageParcel& data)
{
    data.WriteString("ignored");
}

// Runs before any reboot or shutdown of the suite: the one client
// creation belongs to the first of them.
TEST_F(DeviceCtrlPolicyTest, A_TwoRebootsShareOneClient)
{
    EXPECT_EQ(host_->Send(REBOOT, 1, "admin", WriteUser)->result, 0);
    EXPECT_EQ(host_->Send(REBOOT, 1, "admin")->result, 0);  // the data is never read
    EXPECT_EQ(host_->Journal(), (std::vector<std::string>{"power_mgr PowerMgrClient created",
                                                          "power_mgr RebootDevice zaz_Reboot -> 0",
                                                          "power_mgr RebootDevice zaz_Reboot -> 0"}));
}

TEST_F(DeviceCtrlPolicyTest, CommandsAndTheirResults)
{
    struct Case {
        const char* what;
        const char* script;
        uint32_t code;
        void (*fill)(MessageParcel&);
        int32_t result;
        std::vector<std::string> journal;
    };
    const Case cases[] = {
        {"lock done", "", LOCK_SCREEN, WriteUser, 0, {"screen_lock Lock 101 -> 77856768"}},
        {"lock answering 0", "screen_lock.lock_result 0", LOCK_SCREEN, WriteUser, SYSTEM_ERROR,
         {"screen_lock Lock 101 -> 0"}},
        {"lock refused", "screen_lock.lock_result 13", LOCK_SCREEN, WriteUser, SYSTEM_ERROR,
         {"screen_lock Lock 101 -> 13"}},
        {"no screen-lock manager", "screen_lock.missing 1", LOCK_SCREEN, WriteUser, SYSTEM_ERROR,
         {"screen_lock GetInstance -> null"}},
        {"lock without a user", "", LOCK_SCREEN, nullptr, 0x06040004, {}},
        {"reboot refused", "power_mgr.reboot_result 4", REBOOT, WriteUser, SYSTEM_ERROR,
         {"power_mgr RebootDevice zaz_Reboot -> 4"}},
        {"shutdown", "", SHUTDOWN, WriteUser, 0, {"power_mgr ShutDownDevice zaz_Shutdown -> 0"}},
        {"shutdown refused", "power_mgr.shutdown_result -2", SHUTDOWN, nullptr, SYSTEM_ERROR,
         {"power_mgr ShutDownDevice zaz_Shutdown -> -2"}},
        {"reset", "", RESET_FACTORY, WriteText, 0, {"update_service FactoryReset -> 0"}},
        {"reset refused", "update_service.reset_result 9", RESET_FACTORY, nullptr, SYSTEM_ERROR,
         {"update_service FactoryReset -> 9"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host_->Script(c.script);
        host_->Journal();
        auto answer = host_->Send(c.code, 1, "admin", c.fill);
        EXPECT_EQ(answer->result, c.result);
        EXPECT_EQ(answer->reply.GetReadableBytes(), 0u);
        EXPECT_EQ(host_->Journal(), c.journal);
    }
}

TEST_F(DeviceCtrlPolicyTest, FailuresAreLogged)
{
    host_->Script("screen_lock.lock_result 0\npower_mgr.shutdown_result 3\n");
    host_->Logs();
    host_->Send(LOCK_SCREEN, 1, "admin", WriteUser);
    host_->Send(SHUTDOWN, 1, "admin");
    std::string logs;
    for (const auto& line : host_->Logs()) {
        logs += line + "\n";
    }
    EXPECT_NE(logs.find("LockScreenPlugin:OnSetPolicy send request fail. 0"), std::string::npos) << logs;
    EXPECT_NE(logs.find("ShutdownPlugin:OnSetPolicy send request fail. 3"), std::string::npos) << logs;
}

TEST_F(DeviceCtrlPolicyTest, GetAndRemoveDoNothing)
{
    for (uint32_t code : {LOCK_SCREEN, REBOOT, SHUTDOWN, RESET_FACTORY}) {
        SCOPED_TRACE(code);
        auto get = host_->Send(code, 0, "");
        EXPECT_EQ(get->result, 0);
        EXPECT_EQ(get->reply.GetReadableBytes(), 0u);
        auto remove = host_->Send(code, 2, "admin", WriteUser);
        EXPECT_EQ(remove->result, 0);
        EXPECT_EQ(remove->reply.GetReadableBytes(), 0u);
    }
    EXPECT_TRUE(host_->Journal().empty());
}

}  // namespace
