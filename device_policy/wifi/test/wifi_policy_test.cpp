// libpolicy_wifi in policy_host, against the Wi-Fi device fake.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "policy_host_fixture.h"

namespace {

using MIVO::MessageParcel;
using MIVO::ZAZ::testing::PolicyHostFixture;

constexpr uint32_t IS_WIFI_ACTIVE = 1007;
constexpr uint32_t DISABLE_WIFI = 1046;
constexpr uint32_t SET_WIFI_PROFILE = 1013;
constexpr int32_t SYSTEM_ERROR = 9200007;
constexpr int32_t PARCEL_ERROR = 0x06040004;
const char* KEY = "persist.zaz.wifi_enable";
const char* PRE_SHARED_KEY = "correct horse battery";
const char* EAP_PASSWORD = "s3cret-eap-pass";

class WifiPolicyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        host_ = new PolicyHostFixture();
        ASSERT_TRUE(host_->Start({LIBRARY_PATH},
                                 {"mivo.permission.ENTERPRISE_SET_WIFI", "mivo.permission.ENTERPRISE_MANAGE_WIFI"}));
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
    static PolicyHostFixture* host_;
};
PolicyHostFixture* WifiPolicyTest::host_ = nullptr;

// A whole profile; cut keeps only that many fields.
void WriteProfile(MessageParcel& data, int cut = 10)
{
    int field = 0;
    auto text = [&](const std::string& value) {
        if (field++ < cut) {
            data.WriteString(value);
        }
    };
    auto word = [&](int32_t value) {
        if (field++ < cut) {
            data.WriteInt32(value);
        }
    };
    text("office");
    text("WPA2_PSK");
    text(PRE_SHARED_KEY);
    word(1);
    text("192.168.1.20");
    word(24);
    text("192.168.1.1");
    text("PEAP");
    text("alice");
    text(EAP_PASSWORD);
}

TEST_F(WifiPolicyTest, DisableWifi)
{
    struct Case {
        const char* what;
        const char* script;
        bool disable;
        int32_t result;
        std::optional<std::string> after;
        std::vector<std::string> journal;
    };
    const Case cases[] = {
        {"disable while on", "wifi.active 1", true, 0, "true", {"wifi DisableWifi -> 0"}},
        {"disable while off still switches off", "wifi.active 0", true, 0, "true", {"wifi DisableWifi -> 0"}},
        {"failed switch-off writes nothing", "wifi.disable_result 3", true, SYSTEM_ERROR, std::nullopt,
         {"wifi DisableWifi -> 3"}},
        {"no client", "wifi.missing 1", true, SYSTEM_ERROR, std::nullopt, {"wifi GetInstance 1120 0 -> null"}},
        {"lift calls nobody", "wifi.missing 1", false, 0, "false", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host_->Script(c.script);
        host_->ClearParam(KEY);
        host_->Journal();
        auto answer = host_->Send(DISABLE_WIFI, 1, "admin", [&](MessageParcel& d) { d.WriteBool(c.disable); });
        EXPECT_EQ(answer->result, c.result);
        EXPECT_EQ(host_->Param(KEY), c.after);
        EXPECT_EQ(host_->Journal(), c.journal);
    }
}

TEST_F(WifiPolicyTest, RefusedWriteAfterSwitchOff)
{
    host_->RefuseParam(KEY);
    auto answer = host_->Send(DISABLE_WIFI, 1, "admin", [](MessageParcel& d) { d.WriteBool(true); });
    EXPECT_EQ(answer->result, SYSTEM_ERROR);
    EXPECT_EQ(host_->Journal(), std::vector<std::string>{"wifi DisableWifi -> 0"});
    host_->ClearParam(KEY);
}

TEST_F(WifiPolicyTest, GetDisableWifiAndRemoveLeavesIt)
{
    for (const auto& [text, flag] : std::vector<std::pair<std::optional<std::string>, bool>>{
             {std::nullopt, false}, {"true", true}, {"false", false}, {"yes", false}}) {
        host_->ClearParam(KEY);
        if (text) {
            host_->SetParam(KEY, *text);
        }
        auto answer = host_->Send(DISABLE_WIFI, 0, "");
        ASSERT_EQ(answer->result, 0);
        int32_t word = -1;
        bool value = !flag;
        ASSERT_TRUE(answer->reply.ReadInt32(word));
        ASSERT_TRUE(answer->reply.ReadBool(value));
        EXPECT_EQ(word, 0);
        EXPECT_EQ(value, flag) << text.value_or("<unset>");
    }
    host_->SetParam(KEY, "true");
    EXPECT_EQ(host_->Send(DISABLE_WIFI, 2, "admin", [](MessageParcel& d) { d.WriteBool(true); })->result, 0);
    EXPECT_EQ(host_->RemoveAdmin("admin")->result, 0);
    EXPECT_EQ(host_->Param(KEY), "true");
    EXPECT_TRUE(host_->Journal().empty());
}

TEST_F(WifiPolicyTest, IsWifiActive)
{
    struct Case {
        const char* script;
        int32_t result;
        bool active;
    };
    for (const Case& c : {Case{"wifi.active 1", 0, true}, Case{"wifi.active 0", 0, false},
                          Case{"wifi.active_result 5", SYSTEM_ERROR, false},
                          Case{"wifi.missing 1", SYSTEM_ERROR, false}}) {
        SCOPED_TRACE(c.script);
        host_->Script(c.script);
        auto answer = host_->Send(IS_WIFI_ACTIVE, 0, "");
        EXPECT_EQ(answer->result, c.result);
        int32_t word = -1;
        ASSERT_TRUE(answer->reply.ReadInt32(word));
        EXPECT_EQ(word, c.result);
        if (c.result == 0) {
            bool active = !c.active;
            ASSERT_TRUE(answer->reply.ReadBool(active));
            EXPECT_EQ(active, c.active);
        }
        EXPECT_EQ(answer->reply.GetReadableBytes(), 0u);
    }
    // A set or remove has no listener.
    EXPECT_EQ(host_->Send(IS_WIFI_ACTIVE, 1, "admin", [](MessageParcel& d) { d.WriteBool(true); })->result, 0);
    host_->Journal();
    EXPECT_EQ(host_->Send(IS_WIFI_ACTIVE, 2, "admin", [](MessageParcel& d) { d.WriteBool(true); })->result, 0);
    EXPECT_TRUE(host_->Journal().empty());
}

TEST_F(WifiPolicyTest, ProfileIsHandedOnAndNeverKept)
{
    auto answer = host_->Send(SET_WIFI_PROFILE, 1, "admin", [](MessageParcel& d) { WriteProfile(d); });
    EXPECT_EQ(answer->result, 0);
    auto journal = host_->Journal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].rfind("wifi ConnectToDevice ssid=office keyMgmt=WPA2_PSK preSharedKey=len=21 hash=", 0), 0u)
        << journal[0];
    EXPECT_NE(journal[0].find(" assign=1 ip=192.168.1.20/24 gateway=192.168.1.1 eap=PEAP identity=alice password=len=15 "),
              std::string::npos)
        << journal[0];
    auto get = host_->Send(SET_WIFI_PROFILE, 0, "");
    EXPECT_EQ(get->result, 0);
    EXPECT_EQ(get->reply.GetReadableBytes(), 0u);
    EXPECT_FALSE(std::filesystem::exists(host_->Directory() + "/store/policy_1013_user_100"));

    host_->Script("wifi.apply_result 2");
    EXPECT_EQ(host_->Send(SET_WIFI_PROFILE, 1, "admin", [](MessageParcel& d) { WriteProfile(d); })->result,
              SYSTEM_ERROR);
    host_->Script("wifi.missing 1");
    EXPECT_EQ(host_->Send(SET_WIFI_PROFILE, 1, "admin", [](MessageParcel& d) { WriteProfile(d); })->result,
              SYSTEM_ERROR);
    std::string everything = host_->Everything();
    EXPECT_EQ(everything.find(PRE_SHARED_KEY), std::string::npos);
    EXPECT_EQ(everything.find(EAP_PASSWORD), std::string::npos);
}

TEST_F(WifiPolicyTest, CutProfileIsRefusedBeforeTheClient)
{
    for (int cut = 0; cut < 10; ++cut) {
        SCOPED_TRACE(cut);
        auto answer = host_->Send(SET_WIFI_PROFILE, 1, "admin", [&](MessageParcel& d) { WriteProfile(d, cut); });
        EXPECT_EQ(answer->result, PARCEL_ERROR);
    }
    // An assignment method outside the three kinds.
    auto answer = host_->Send(SET_WIFI_PROFILE, 1, "admin", [](MessageParcel& d) {
        d.WriteString("x");
        d.WriteString("NONE");
        d.WriteString("");
        d.WriteInt32(7);
    });
    EXPECT_EQ(answer->result, PARCEL_ERROR);
    EXPECT_TRUE(host_->Journal().empty());
    auto logs = host_->Logs();
    EXPECT_TRUE(std::any_of(logs.begin(), logs.end(), [](const std::string& line) {
        return line.find("ReadWifiDeviceConfig: password missing") != std::string::npos;
    }));
}

}  // namespace
