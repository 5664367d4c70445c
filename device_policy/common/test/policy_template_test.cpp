// The policy template over the test policies: the four listener forms,
// the admin paths, merging, permissions, listener rules and the first
// GetPlugin racing on several threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "array_string_serializer.h"
#include "iplugin_manager.h"
#include "ipolicy_manager.h"
#include "test_plugins.h"
#include "vulog/testing/log_capture.h"

namespace {

using namespace MIVO::ZAZ;
using namespace MIVO::ZAZ::test;
using MIVO::MessageParcel;
using MIVO::testing::LogCapture;

const uint32_t SET = FuncCodeUtils::CreateFuncCode(FuncOperateType::SET, 0);
const uint32_t REMOVE = FuncCodeUtils::CreateFuncCode(FuncOperateType::REMOVE, 0);
const uint32_t GET = FuncCodeUtils::CreateFuncCode(FuncOperateType::GET, 0);

class TemplateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { capture_ = new LogCapture(); }
    static void TearDownTestSuite()
    {
        delete capture_;
        capture_ = nullptr;
    }
    void SetUp() override
    {
        IPolicyManager::GetInstance()->Clear();
        capture_->Take();
    }
    // The messages of tag "ZAZ" logged since the last call.
    static std::vector<std::string> ZazLines(int level = 0)
    {
        std::vector<std::string> lines;
        for (const auto& record : capture_->Take()) {
            if (record.tag == "ZAZ" && (level == 0 || record.level == level)) {
                lines.push_back(record.message);
            }
        }
        return lines;
    }
    static LogCapture* capture_;
};
LogCapture* TemplateTest::capture_ = nullptr;

constexpr int INFO = 4;
constexpr int DEBUG = 3;

std::shared_ptr<IPlugin> RecordOf(char form)
{
    switch (form) {
        case 'A':
            return FormAPlugin::GetPlugin();
        case 'B':
            return FormBPlugin::GetPlugin();
        case 'C':
            return FormCPlugin::GetPlugin();
        default:
            return FormDPlugin::GetPlugin();
    }
}

TEST_F(TemplateTest, ListenerFormsTable)
{
    // Per form A, B, C, D: result, text afterwards, changed afterwards
    // (starts true, so true also means untouched).
    struct Expect {
        ErrCode result;
        const char* text;
        bool changed;
    };
    struct Case {
        const char* name;
        uint32_t funcCode;
        const char* stored;
        const char* request;  // null: nothing in the request
        bool logged;
        Expect forms[4];
    };
    const Case cases[] = {
        {"no listener", GET, "old", "new", false,
         {{0, "old", true}, {0, "old", true}, {0, "old", true}, {0, "old", true}}},
        {"empty slot", REMOVE, "old", "new", true,
         {{ZAZ_ERR_NO_LISTENER, "old", true},
          {ZAZ_ERR_NO_LISTENER, "old", true},
          {ZAZ_ERR_NO_LISTENER, "old", true},
          {ZAZ_ERR_NO_LISTENER, "old", true}}},
        {"GetPolicy false", SET, "old", nullptr, true,
         {{0, "old", true}, {ZAZ_ERR_PARCEL, "old", true}, {ZAZ_ERR_PARCEL, "old", true},
          {ZAZ_ERR_PARCEL, "old", true}}},
        {"Deserialize false", SET, "!bad", "new", true,
         {{0, "!bad", true}, {0, "new", true}, {0, "new", true}, {ZAZ_ERR_DATA, "!bad", true}}},
        {"member non-zero", SET, "old", "reject", true,
         {{ZAZ_ERR_PARAM, "old", true}, {ZAZ_ERR_PARAM, "old", true}, {ZAZ_ERR_PARAM, "old", true},
          {ZAZ_ERR_PARAM, "old", true}}},
        {"Serialize false", SET, "old", "unserializable", true,
         {{0, "old", true}, {ZAZ_ERR_DATA, "old", true}, {ZAZ_ERR_DATA, "old", true},
          {ZAZ_ERR_DATA, "old", true}}},
        {"same text", SET, "same", "same", true,
         {{0, "same", true}, {0, "same", false}, {0, "same", false}, {0, "same", false}}},
        {"new text", SET, "old", "new", true,
         {{0, "old", true}, {0, "new", true}, {0, "new", true}, {0, "old+new", true}}},
    };
    const char forms[] = {'A', 'B', 'C', 'D'};
    for (const Case& c : cases) {
        for (int f = 0; f < 4; ++f) {
            SCOPED_TRACE(std::string(c.name) + ", form " + forms[f]);
            const Expect& expect = c.forms[f];
            FormAPlugin::nextResult = (std::string(c.name) == "member non-zero") ? ZAZ_ERR_PARAM : 0;
            MessageParcel data;
            MessageParcel reply;
            if (c.request != nullptr) {
                data.WriteString(c.request);
            }
            std::string text = c.stored;
            bool changed = true;
            ErrCode result = RecordOf(forms[f])->OnHandlePolicy(c.funcCode, data, reply, text, changed, 100);
            EXPECT_EQ(result, expect.result);
            EXPECT_EQ(text, expect.text);
            EXPECT_EQ(changed, expect.changed);
            std::vector<std::string> lines = ZazLines();
            if (c.logged) {
                std::string line = "IPluginTemplate::OnHandlePolicy operate: " +
                                   std::to_string(FuncCodeUtils::GetOperateField(c.funcCode)) +
                                   ", res: " + std::to_string(expect.result);
                EXPECT_EQ(lines, std::vector<std::string>{line});
            } else {
                EXPECT_TRUE(lines.empty());
            }
        }
    }
    FormAPlugin::nextResult = 0;
}

TEST_F(TemplateTest, FormCAnswersThroughTheReply)
{
    MessageParcel data;
    MessageParcel reply;
    data.WriteString("hello");
    std::string text;
    bool changed = false;
    ASSERT_EQ(FormCPlugin::GetPlugin()->OnHandlePolicy(SET, data, reply, text, changed, 100), 0);
    EXPECT_EQ(reply.ReadString(), "C:hello");
    EXPECT_TRUE(reply.ContainFileDescriptors());
}

TEST_F(TemplateTest, FormDStartsFromADefaultValueAndStoresItsText)
{
    MessageParcel data;
    MessageParcel reply;
    data.WriteString("first");
    std::string text;
    bool changed = false;
    ASSERT_EQ(FormDPlugin::GetPlugin()->OnHandlePolicy(SET, data, reply, text, changed, 100), 0);
    EXPECT_EQ(text, "first");
    EXPECT_TRUE(changed);
}

TEST_F(TemplateTest, SecondListenerForOneOperateTypeLeavesTheFirst)
{
    MessageParcel data;
    MessageParcel reply;
    data.WriteString("value");
    std::string text;
    bool changed = false;
    // The second set listener would answer 999.
    EXPECT_EQ(FormBPlugin::GetPlugin()->OnHandlePolicy(SET, data, reply, text, changed, 100), 0);
    EXPECT_EQ(text, "value");
}

TEST_F(TemplateTest, PermissionsPerOperateType)
{
    auto record = MapPlugin::GetPlugin();
    EXPECT_EQ(record->GetPermission(), "");
    EXPECT_EQ(record->GetPermissionType(), IPlugin::PermissionType::UNKNOWN);
    // Type 3 ignored; the second entry for set leaves the first.
    ASSERT_EQ(record->GetPermissionMap().size(), 1u);
    const auto& entry = record->GetPermissionMap().at(FuncOperateType::SET);
    EXPECT_EQ(entry.permission, TEST_SET_PERMISSION);
    EXPECT_EQ(entry.permissionType, IPlugin::PermissionType::SUPER_DEVICE_ADMIN);
    EXPECT_EQ(record->GetPermission(FuncOperateType::SET).permission, TEST_SET_PERMISSION);
    EXPECT_EQ(record->GetPermission(FuncOperateType::GET).permission, "");

    auto plain = ListPlugin::GetPlugin();
    EXPECT_EQ(plain->GetPermission(FuncOperateType::REMOVE).permission, TEST_PERMISSION);
    EXPECT_EQ(plain->GetPermissionType(), IPlugin::PermissionType::SUPER_DEVICE_ADMIN);
    EXPECT_TRUE(plain->NeedSavePolicy());
    EXPECT_TRUE(plain->IsGlobalPolicy());
}

TEST_F(TemplateTest, HandleDoneCallsTheListenerOfTheOperateType)
{
    auto record = FormDPlugin::GetPlugin();
    int before = FormDListeners::doneCalls;
    record->OnHandlePolicyDone(SET, "admin", true, 100);
    EXPECT_EQ(FormDListeners::doneCalls, before + 1);
    EXPECT_EQ(ZazLines(INFO),
              std::vector<std::string>{"IPluginTemplate::OnHandlePolicyDone operate: 1, isGlobalChanged: 1, res: 0"});
    record->OnHandlePolicyDone(REMOVE, "admin", false, 100);  // empty slot
    EXPECT_EQ(ZazLines(INFO), std::vector<std::string>{"IPluginTemplate::OnHandlePolicyDone operate: 2, "
                                                       "isGlobalChanged: 0, res: " +
                                                       std::to_string(ZAZ_ERR_NO_LISTENER)});
    record->OnHandlePolicyDone(GET, "admin", true, 100);  // no listener
    EXPECT_TRUE(ZazLines().empty());
    EXPECT_EQ(FormDListeners::doneCalls, before + 1);
}

TEST_F(TemplateTest, AdminRemovePaths)
{
    auto record = FormDPlugin::GetPlugin();
    int removes = FormDListeners::adminRemoveCalls;
    int dones = FormDListeners::adminRemoveDoneCalls;
    EXPECT_EQ(record->OnAdminRemove("admin", "value", 100), 0);
    EXPECT_EQ(record->OnAdminRemove("admin", "reject", 100), ZAZ_ERR_PARAM);
    // An unreadable text stops before the member.
    EXPECT_EQ(record->OnAdminRemove("admin", "!bad", 100), ZAZ_ERR_DATA);
    EXPECT_EQ(FormDListeners::adminRemoveCalls, removes + 2);
    EXPECT_EQ(ZazLines(INFO), (std::vector<std::string>{
                                  "IPluginTemplate::OnAdminRemove admin:admin, res: 0",
                                  "IPluginTemplate::OnAdminRemove admin:admin, res: " + std::to_string(ZAZ_ERR_PARAM),
                                  "IPluginTemplate::OnAdminRemove admin:admin, res: " + std::to_string(ZAZ_ERR_DATA)}));
    record->OnAdminRemoveDone("admin", "value", 100);
    record->OnAdminRemoveDone("admin", "!bad", 100);
    EXPECT_EQ(FormDListeners::adminRemoveDoneCalls, dones + 1);
    // Without listeners: 0 and no line.
    EXPECT_EQ(FormBPlugin::GetPlugin()->OnAdminRemove("admin", "value", 100), 0);
    FormBPlugin::GetPlugin()->OnAdminRemoveDone("admin", "value", 100);
    EXPECT_TRUE(ZazLines().empty());
}

TEST_F(TemplateTest, GetPolicyAndWritePolicyToParcel)
{
    MessageParcel data;
    MessageParcel reply;
    std::string text = "merged";
    EXPECT_EQ(FormDPlugin::GetPlugin()->OnGetPolicy(text, data, reply, 100), 0);
    EXPECT_EQ(reply.ReadString(), "merged");
    EXPECT_EQ(ZazLines(INFO), std::vector<std::string>{"IPluginTemplate::OnGetPolicy"});

    MessageParcel defaultReply;
    EXPECT_EQ(FormBPlugin::GetPlugin()->OnGetPolicy(text, data, defaultReply, 100), 0);
    EXPECT_EQ(defaultReply.GetDataSize(), 0u);
    EXPECT_EQ(ZazLines(INFO),
              (std::vector<std::string>{"IPluginTemplate::OnGetPolicy", "PluginSingleton::OnGetPolicy"}));

    MessageParcel written;
    EXPECT_EQ(FormBPlugin::GetPlugin()->WritePolicyToParcel("value", written), 0);
    EXPECT_EQ(written.ReadString(), "value");
    MessageParcel untouched;
    EXPECT_EQ(FormBPlugin::GetPlugin()->WritePolicyToParcel("!bad", untouched), ZAZ_ERR_DATA);
    EXPECT_EQ(untouched.GetDataSize(), 0u);
}

TEST_F(TemplateTest, MergePolicyDataOverTheAdministrators)
{
    IPolicyManager* manager = IPolicyManager::GetInstance();
    auto record = ListPlugin::GetPlugin();
    struct Case {
        const char* name;
        std::map<std::string, std::string> stored;
        const char* given;
        ErrCode result;
        const char* merged;
        size_t logged;
    };
    const Case cases[] = {
        {"no administrators", {}, "[\"x\"]", 0, "[\"x\"]", 0},
        {"only its own, empty text", {{"me", "[\"x\"]"}}, "", 0, "", 1},
        {"only its own", {{"me", "[\"old\"]"}}, "[\"x\"]", 0, "[\"x\"]", 1},
        {"another", {{"me", "[\"old\"]"}, {"other", "[\"a\"]"}}, "[\"x\"]", 0, "[\"a\",\"x\"]", 2},
        {"several, given text empty", {{"b", "[\"2\",\"3\"]"}, {"a", "[\"1\",\"2\"]"}}, "", 0,
         "[\"1\",\"2\",\"3\"]", 2},
        {"several", {{"b", "[\"2\",\"3\"]"}, {"a", "[\"1\",\"2\"]"}, {"me", "[\"9\"]"}}, "[\"4\",\"1\"]", 0,
         "[\"1\",\"2\",\"3\",\"4\"]", 3},
        {"an unreadable text", {{"other", "{not json"}}, "[\"x\"]", ZAZ_ERR_DATA, "[\"x\"]", 1},
        {"an unreadable given text", {{"other", "[\"a\"]"}}, "[1]", ZAZ_ERR_DATA, "[1]", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager->Clear();
        for (const auto& [admin, text] : c.stored) {
            manager->SetAdminPolicy(IPolicyManager::DEFAULT_USER_ID, "test_list", admin, text);
        }
        ZazLines();
        std::string text = c.given;
        EXPECT_EQ(record->MergePolicyData("me", text), c.result);
        EXPECT_EQ(text, c.merged);
        EXPECT_EQ(ZazLines(DEBUG), std::vector<std::string>{"IPluginTemplate::MergePolicyData test_list value size " +
                                                            std::to_string(c.logged) + "."});
    }
}

TEST_F(TemplateTest, MergeAnswersForTheUserOfTheThread)
{
    IPolicyManager* manager = IPolicyManager::GetInstance();
    manager->SetAdminPolicy(101, "test_list", "other", "[\"u101\"]");
    manager->SetAdminPolicy(IPolicyManager::DEFAULT_USER_ID, "test_list", "other", "[\"u100\"]");
    std::string text;
    {
        IPolicyManager::UserScope scope(101);
        ASSERT_EQ(ListPlugin::GetPlugin()->MergePolicyData("me", text), 0);
    }
    EXPECT_EQ(text, "[\"u101\"]");
}

TEST_F(TemplateTest, GetMergePolicyData)
{
    IPolicyManager* manager = IPolicyManager::GetInstance();
    auto record = FormBPlugin::GetPlugin();
    auto serializer = ScriptedSerializer::GetInstance();
    std::string value = "untouched";
    EXPECT_TRUE(record->GetMergePolicyData(value));
    EXPECT_EQ(value, "untouched");

    manager->SetAdminPolicy(IPolicyManager::DEFAULT_USER_ID, "test_form_b", "a", "one");
    int merges = serializer->mergeCalls;
    EXPECT_TRUE(record->GetMergePolicyData(value));
    EXPECT_EQ(value, "one");
    EXPECT_EQ(serializer->mergeCalls, merges);

    manager->SetAdminPolicy(IPolicyManager::DEFAULT_USER_ID, "test_form_b", "b", "two");
    EXPECT_TRUE(record->GetMergePolicyData(value));
    EXPECT_EQ(value, "one|two");
    EXPECT_EQ(serializer->mergeCalls, merges + 1);

    manager->SetAdminPolicy(IPolicyManager::DEFAULT_USER_ID, "test_form_b", "c", "!bad");
    EXPECT_FALSE(record->GetMergePolicyData(value));
}

// Created on first use only, with an InitPlugin slow enough for the other
// threads to arrive while it runs.
class LatePlugin : public PluginSingleton<LatePlugin, std::vector<std::string>> {
public:
    LatePlugin() { ++constructed; }
    void InitPlugin(std::shared_ptr<IPluginTemplate<LatePlugin, std::vector<std::string>>> ptr) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ptr->InitAttribute(9999, "test_late", TEST_PERMISSION, IPlugin::PermissionType::SUPER_DEVICE_ADMIN, true);
        ptr->SetSerializer(ArrayStringSerializer::GetInstance());
        ptr->SetOnHandlePolicyListener(&LatePlugin::OnSetPolicy, FuncOperateType::SET);
    }
    ErrCode OnSetPolicy(std::vector<std::string>& data)
    {
        (void)data;
        return ERR_OK;
    }
    static std::atomic<int> constructed;
};
std::atomic<int> LatePlugin::constructed{0};

TEST_F(TemplateTest, GetPluginFromEightThreadsGivesOneInitialisedRecord)
{
    constexpr int THREADS = 8;
    std::atomic<int> ready{0};
    std::vector<std::shared_ptr<IPlugin>> seen(THREADS);
    std::vector<std::string> names(THREADS);
    std::vector<char> serializers(THREADS);  // not vector<bool>: its bits share words
    std::vector<std::thread> threads;
    for (int i = 0; i < THREADS; ++i) {
        threads.emplace_back([&, i] {
            ++ready;
            while (ready < THREADS) {
                std::this_thread::yield();
            }
            auto record = LatePlugin::GetPlugin();
            seen[i] = record;
            names[i] = record->GetPolicyName();
            serializers[i] = record->GetSerializer() != nullptr && record->GetInstance() != nullptr;
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(LatePlugin::constructed, 1);
    for (int i = 0; i < THREADS; ++i) {
        EXPECT_EQ(seen[i], seen[0]);
        EXPECT_EQ(names[i], "test_late");
        EXPECT_TRUE(serializers[i]);
    }
}

TEST_F(TemplateTest, RegistryRefusesADuplicateCodeOrName)
{
    IPluginManager* manager = IPluginManager::GetInstance();
    EXPECT_EQ(manager->GetPluginByCode(FORM_B_CODE), FormBPlugin::GetPlugin());
    ZazLines();
    EXPECT_FALSE(manager->RegisterPlugin(FormBPlugin::GetPlugin()));
    EXPECT_FALSE(manager->RegisterPlugin(nullptr));
    auto sameName = std::make_shared<IPluginTemplate<FormBPlugin, std::string>>();
    sameName->InitAttribute(8888, "test_list", TEST_PERMISSION, IPlugin::PermissionType::SUPER_DEVICE_ADMIN, true);
    EXPECT_FALSE(manager->RegisterPlugin(sameName));
    EXPECT_EQ(manager->GetPluginByCode(8888), nullptr);
    std::vector<std::string> lines = ZazLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "RegisterPlugin: code 9002 of test_form_b already taken by test_form_b");
    EXPECT_EQ(lines[2], "RegisterPlugin: name test_list of code 8888 already taken by code 9011");
}

}  // namespace
