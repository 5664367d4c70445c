// The browser policy in process: the first-entry rule, removal by empty
// text, the change event (refused here, so its error line shows the
// attempt) and the get replies.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "func_code_utils.h"
#include "iplugin_manager.h"
#include "map_string_serializer.h"
#include "message_parcel.h"
#include "vulog/testing/log_capture.h"
#include "zaz_errors.h"

namespace {

using namespace MIVO::ZAZ;
using MIVO::MessageParcel;
using MIVO::testing::LogCapture;
using Map = std::map<std::string, std::string>;

// OnHandlePolicy and OnHandlePolicyDone take the operation and the policy code packed into one
// number.
const uint32_t SET = FuncCodeUtils::CreateFuncCode(FuncOperateType::SET, 1024);

// Calls the registered plugin directly, and the stored map is a local variable of each test, so no
// policy text passes from one test to the next.
class BrowserTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { capture_ = new LogCapture(); }
    static void TearDownTestSuite()
    {
        delete capture_;
        capture_ = nullptr;
    }
    void SetUp() override
    {
        record_ = IPluginManager::GetInstance()->GetPluginByCode(1024);
        ASSERT_NE(record_, nullptr);
        // Take empties the capture, so lines logged before this test cannot be counted in it.
        capture_->Take();
    }
    // Returns the messages with tag ZAZ at or above the level and empties the capture, lines that
    // were filtered out included. A second call therefore sees only what was logged in between.
    static std::vector<std::string> ZazLines(int minLevel)
    {
        std::vector<std::string> lines;
        for (const auto& record : capture_->Take()) {
            if (record.tag == "ZAZ" && record.level >= minLevel) {
                lines.push_back(record.message);
            }
        }
        return lines;
    }
    // Applies one set request to the stored map; returns the result.
    ErrCode Set(const Map& request, Map& stored, bool* changedOut = nullptr)
    {
        MessageParcel data;
        MessageParcel reply;
        // The map travels as two vectors, all keys and then all values, matched by index.
        std::vector<std::string> keys;
        std::vector<std::string> values;
        for (const auto& [key, value] : request) {
            keys.push_back(key);
            values.push_back(value);
        }
        data.WriteStringVector(keys);
        data.WriteStringVector(values);
        // An empty map is handed over as empty text, not as a serialized empty map, and empty text
        // after the call is read back as an empty map.
        std::string text;
        if (!stored.empty()) {
            EXPECT_TRUE(MapStringSerializer::GetInstance()->Serialize(stored, text));
        }
        bool changed = false;
        ErrCode result = record_->OnHandlePolicy(SET, data, reply, text, changed, 100);
        Map after;
        if (!text.empty()) {
            EXPECT_TRUE(MapStringSerializer::GetInstance()->Deserialize(text, after));
        }
        // The map is replaced even when the request failed, so a test can see whether a refused
        // set damaged it.
        stored = after;
        if (changedOut != nullptr) {
            *changedOut = changed;
        }
        return result;
    }
    // Sends a get for one app id against the given stored text and checks that the reply begins
    // with the returned result. The optional words receives the reply's size in bytes.
    std::pair<int32_t, std::string> Get(std::string text, const std::string& appId, size_t* words = nullptr)
    {
        MessageParcel data;
        MessageParcel reply;
        data.WriteString(appId);
        ErrCode result = record_->OnGetPolicy(text, data, reply, 100);
        int32_t head = reply.ReadInt32();
        EXPECT_EQ(head, result);
        if (words != nullptr) {
            *words = reply.GetDataSize();
        }
        // The string is read only on success, since a failed reply has none.
        return {head, result == ERR_OK ? reply.ReadString() : std::string("<none>")};
    }
    static LogCapture* capture_;
    std::shared_ptr<IPlugin> record_;
};
LogCapture* BrowserTest::capture_ = nullptr;

// ZazLines compares with "at least", so asking for WARN also returns errors.
constexpr int WARN = 5;
constexpr int ERROR = 6;

TEST_F(BrowserTest, SetAppliesOnlyTheFirstEntryByteWise)
{
    Map stored = {{"b.app", "old"}};
    // The order in which the entries are written here does not matter, as the map sorts them by
    // byte: "B.app", "a.app", "b.app". Only the first is applied, so "a.app" is not stored and
    // "b.app" keeps "old".
    EXPECT_EQ(Set({{"b.app", "new"}, {"B.app", "upper"}, {"a.app", "{\"x\":1}"}}, stored), ERR_OK);
    EXPECT_EQ(stored, (Map{{"B.app", "upper"}, {"b.app", "old"}})) << "\"B\" sorts before \"a\" and \"b\"";
    auto lines = ZazLines(WARN);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "SetBrowserPoliciesPlugin ignores 2 further entries");
}

// Runs on one stored map from step to step: add "a.app", repeat it, remove an absent id, then
// remove "a.app", which leaves the map empty.
TEST_F(BrowserTest, SameTextEmptyTextAndEmptyRequest)
{
    Map stored;
    bool changed = false;
    EXPECT_EQ(Set({{"a.app", "p"}}, stored, &changed), ERR_OK);
    EXPECT_TRUE(changed);
    EXPECT_EQ(Set({{"a.app", "p"}}, stored, &changed), ERR_OK);
    EXPECT_FALSE(changed) << "the same text leaves the store unchanged";
    EXPECT_EQ(Set({{"z.app", ""}}, stored, &changed), ERR_OK);
    EXPECT_FALSE(changed) << "removing an absent entry changes nothing";
    EXPECT_EQ(Set({{"a.app", ""}}, stored, &changed), ERR_OK);
    EXPECT_TRUE(changed);
    EXPECT_TRUE(stored.empty());

    stored = {{"k", "v"}};
    // A request without entries is refused before the current map is touched, unlike an empty
    // text, which is a valid removal.
    EXPECT_EQ(Set({}, stored, &changed), ZAZ_ERR_PARAM);
    EXPECT_EQ(stored, (Map{{"k", "v"}}));
    EXPECT_FALSE(changed);
}

TEST_F(BrowserTest, EventOnlyWhenGlobalChanged)
{
    // The done step is called directly with the changed flag given, so no set request is needed to
    // reach both branches.
    record_->OnHandlePolicyDone(SET, "admin", false, 100);
    EXPECT_TRUE(ZazLines(ERROR).empty());
    // Publishing is refused in this test, so the attempt shows as its error.
    record_->OnHandlePolicyDone(SET, "admin", true, 100);
    EXPECT_EQ(ZazLines(ERROR), std::vector<std::string>{"NotifyBrowserPolicyChanged failed."});
    // Remove has no listener: nothing is published.
    record_->OnHandlePolicyDone(FuncCodeUtils::CreateFuncCode(FuncOperateType::REMOVE, 1024), "admin", true, 100);
    EXPECT_TRUE(ZazLines(ERROR).empty());
}

TEST_F(BrowserTest, GetReplies)
{
    std::string text;
    // The second key is not ASCII, which shows that such an id survives the serializer and is
    // still found by its exact bytes.
    ASSERT_TRUE(MapStringSerializer::GetInstance()->Serialize(Map{{"a.app", "policy-a"}, {"\xe4\xb8\xad", "zh"}}, text));
    EXPECT_EQ(Get(text, "a.app"), std::make_pair(0, std::string("policy-a")));
    EXPECT_EQ(Get(text, "\xe4\xb8\xad"), std::make_pair(0, std::string("zh")));
    // An unknown id, an empty store and text that is no map all look the same to the caller:
    // result 0 and an empty string.
    EXPECT_EQ(Get(text, "unknown.app"), std::make_pair(0, std::string("")));
    EXPECT_EQ(Get("", "a.app"), std::make_pair(0, std::string("")));
    EXPECT_EQ(Get("{not a map", "a.app"), std::make_pair(0, std::string("")));
    // No bundle manager here, so the caller has no app id: the one word.
    size_t words = 0;
    EXPECT_EQ(Get(text, "", &words).first, ZAZ_ERR_SYSTEM);
    // Four bytes in all: the result word, with not even an empty string after it.
    EXPECT_EQ(words, sizeof(int32_t));
}

TEST_F(BrowserTest, RegistrationRow)
{
    EXPECT_EQ(record_->GetPolicyName(), "set_browser_policies");
    // The general permission is empty because the plugin registers one for set alone. The map with
    // its single SET row therefore has to carry both the permission and the administrator type.
    EXPECT_EQ(record_->GetPermission(), "");
    EXPECT_EQ(record_->GetPermissionType(), IPlugin::PermissionType::UNKNOWN);
    const auto& map = record_->GetPermissionMap();
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.begin()->first, FuncOperateType::SET);
    EXPECT_EQ(map.begin()->second.permission, "mivo.permission.ENTERPRISE_SET_BROWSER_POLICY");
    EXPECT_EQ(map.begin()->second.permissionType, IPlugin::PermissionType::SUPER_DEVICE_ADMIN);
    EXPECT_TRUE(record_->NeedSavePolicy());
}

}  // namespace
