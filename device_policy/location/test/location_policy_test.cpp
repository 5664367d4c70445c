// libpolicy_location in policy_host, against the locator fake.
#include <gtest/gtest.h>

#include <optional>

#include "policy_host_fixture.h"

namespace {

using MIVO::MessageParcel;
using MIVO::ZAZ::testing::PolicyHostFixture;

constexpr uint32_t LOCATION_POLICY = 1042;
constexpr int32_t SYSTEM_ERROR = 9200007;
constexpr int32_t PARAM_ERROR = 401;
const char* KEY = "persist.zaz.location_policy";

class LocationPolicyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        host_ = new PolicyHostFixture();
        ASSERT_TRUE(host_->Start({LIBRARY_PATH}, {"mivo.permission.ENTERPRISE_MANAGE_LOCATION"}));
    }
    static void TearDownTestSuite()
    {
        EXPECT_EQ(host_->Stop(), 0);
        delete host_;
    }
    void SetUp() override
    {
        host_->Script("");
        host_->ClearParam(KEY);
        host_->Journal();
    }
    static int32_t Set(int32_t value)
    {
        return host_->Send(LOCATION_POLICY, 1, "admin", [&](MessageParcel& d) { d.WriteInt32(value); })->result;
    }
    static PolicyHostFixture* host_;
};
PolicyHostFixture* LocationPolicyTest::host_ = nullptr;

TEST_F(LocationPolicyTest, SetWritesTheTextAndSwitchesTheLocator)
{
    struct Case {
        const char* what;
        const char* script;
        std::optional<std::string> before;
        int32_t value;
        int32_t result;
        std::optional<std::string> after;
        std::vector<std::string> journal;
    };
    const Case cases[] = {
        {"none", "", "disallow", 0, 0, "none", {}},
        {"disallow", "", std::nullopt, 1, 0, "disallow", {"locator EnableAbility 0 -> 0"}},
        {"force open", "", "none", 2, 0, "force_open", {"locator EnableAbility 1 -> 0"}},
        {"three", "", "disallow", 3, PARAM_ERROR, "disallow", {}},
        {"minus one", "", std::nullopt, -1, PARAM_ERROR, std::nullopt, {}},
        {"refused switch", "locator.enable_result 7", "none", 1, SYSTEM_ERROR, "none",
         {"locator EnableAbility 0 -> 7"}},
        {"refused switch, unset before", "locator.enable_result 7", std::nullopt, 2, SYSTEM_ERROR, "",
         {"locator EnableAbility 1 -> 7"}},
        {"no locator", "locator.missing 1", "force_open", 1, SYSTEM_ERROR, "force_open", {"locator GetInstance -> null"}},
        {"none needs no locator", "locator.missing 1", "force_open", 0, 0, "none", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host_->Script(c.script);
        host_->ClearParam(KEY);
        if (c.before) {
            host_->SetParam(KEY, *c.before);
        }
        host_->Journal();
        EXPECT_EQ(Set(c.value), c.result);
        EXPECT_EQ(host_->Param(KEY), c.after);
        EXPECT_EQ(host_->Journal(), c.journal);
    }
}

TEST_F(LocationPolicyTest, RefusedWriteGivesSystemErrorAndLeavesTheLocator)
{
    host_->RefuseParam(KEY);
    for (int32_t value : {0, 1, 2}) {
        EXPECT_EQ(Set(value), SYSTEM_ERROR);
    }
    EXPECT_TRUE(host_->Journal().empty());
    host_->ClearParam(KEY);
}

TEST_F(LocationPolicyTest, GetReadsOnlyTheThreeTexts)
{
    struct Case {
        std::optional<std::string> text;
        int32_t result;
        int32_t value;
    };
    const Case cases[] = {
        {"none", 0, 0}, {"disallow", 0, 1}, {"force_open", 0, 2},
        {std::nullopt, SYSTEM_ERROR, 0}, {"", SYSTEM_ERROR, 0}, {"None", SYSTEM_ERROR, 0},
        {"force_open ", SYSTEM_ERROR, 0}, {"disallo", SYSTEM_ERROR, 0}, {"1", SYSTEM_ERROR, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.value_or("<unset>"));
        host_->ClearParam(KEY);
        if (c.text) {
            host_->SetParam(KEY, *c.text);
        }
        auto answer = host_->Send(LOCATION_POLICY, 0, "");
        EXPECT_EQ(answer->result, c.result);
        int32_t word = -1;
        ASSERT_TRUE(answer->reply.ReadInt32(word));
        EXPECT_EQ(word, c.result);
        if (c.result == 0) {
            int32_t value = -1;
            ASSERT_TRUE(answer->reply.ReadInt32(value));
            EXPECT_EQ(value, c.value);
        }
        EXPECT_EQ(answer->reply.GetReadableBytes(), 0u);
    }
}

// The get looks at the log switches once for both of its info lines.
TEST_F(LocationPolicyTest, GetLogsBothInfoLinesOnlyWhileInfoIsOn)
{
    auto joined = [] {
        std::string logs;
        for (const auto& line : host_->Logs()) {
            logs += line + "\n";
        }
        return logs;
    };
    host_->SetParam(KEY, "disallow");
    host_->Logs();
    EXPECT_EQ(host_->Send(LOCATION_POLICY, 0, "")->result, 0);
    std::string logs = joined();
    EXPECT_NE(logs.find("LocationPolicyPlugin OnGetPolicy\n"), std::string::npos) << logs;
    EXPECT_NE(logs.find("LocationPolicyPlugin OnGetPolicy res = disallow"), std::string::npos) << logs;

    host_->SetParam("persist.vulog.level", "5");
    EXPECT_EQ(host_->Send(LOCATION_POLICY, 0, "")->result, 0);
    // An error line after the get shows the lines have arrived.
    host_->RefuseParam(KEY);
    EXPECT_EQ(Set(0), SYSTEM_ERROR);
    logs = joined();
    host_->ClearParam("persist.vulog.level");
    host_->ClearParam(KEY);
    EXPECT_NE(logs.find("LocationPolicyPlugin set system para failed."), std::string::npos) << logs;
    EXPECT_EQ(logs.find("OnGetPolicy"), std::string::npos) << logs;
}

TEST_F(LocationPolicyTest, SetThenGetAndRemoveLeavesItInForce)
{
    ASSERT_EQ(Set(2), 0);
    auto answer = host_->Send(LOCATION_POLICY, 0, "");
    int32_t word = -1;
    int32_t value = -1;
    ASSERT_TRUE(answer->reply.ReadInt32(word));
    ASSERT_TRUE(answer->reply.ReadInt32(value));
    EXPECT_EQ(word, 0);
    EXPECT_EQ(value, 2);
    host_->Journal();
    EXPECT_EQ(host_->Send(LOCATION_POLICY, 2, "admin", [](MessageParcel& d) { d.WriteInt32(2); })->result, 0);
    EXPECT_EQ(host_->RemoveAdmin("admin")->result, 0);
    EXPECT_EQ(host_->Param(KEY), "force_open");
    EXPECT_TRUE(host_->Journal().empty());
}

}  // namespace
