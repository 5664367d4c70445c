// The account policies against the OS-account service run by sa_host:
// accounts created, constraints in force, results, replies and log lines.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "func_code_utils.h"
#include "iplugin_manager.h"
#include "ipolicy_manager.h"
#include "iservice_registry.h"
#include "message_parcel.h"
#include "mivo_account_kits.h"
#include "mivo_testing/child_process.h"
#include "mivo_testing/wait_until.h"
#include "os_account_manager.h"
#include "vulog/testing/log_capture.h"
#include "zaz_errors.h"

namespace {

using namespace MIVO::ZAZ;
using namespace MIVO::AccountSA;
using MIVO::MessageParcel;
using MIVO::testing::LogCapture;
using MIVO::testing::SpawnChild;
using MIVO::testing::StopChild;
using MIVO::testing::WaitUntil;
using Map = std::map<std::string, std::string>;
using Names = std::vector<std::string>;

const char* const CREATE = "constraint.os.account.create";
const char* const DIRECTLY = "constraint.os.account.create.directly";
const std::string DEFAULT_TABLE = "active 100\nexists 105\n";

class AccountTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        char pattern[] = "/tmp/account_policies_XXXXXX";
        dir_ = mkdtemp(pattern);
        setenv("MIVO_IPC_DIR", dir_.c_str(), 1);
        setenv("MIVO_OS_ACCOUNT_TABLE", (dir_ + "/accounts").c_str(), 1);
        Table(DEFAULT_TABLE);
        capture_ = new LogCapture();
        registry_ = SpawnChild({IPC_REGISTRYD_PATH});
        ASSERT_TRUE(WaitUntil([] { return access((dir_ + "/registry").c_str(), F_OK) == 0; }));
        host_ = SpawnChild({SA_HOST_PATH, OS_ACCOUNT_SA_PATH});
        ASSERT_TRUE(WaitUntil([] {
            auto registry = MIVO::SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
            return registry != nullptr && registry->GetSystemAbility(OS_ACCOUNT_SA_ID) != nullptr;
        }));
    }
    static void TearDownTestSuite()
    {
        StopChild(host_, SIGKILL);
        StopChild(registry_, SIGTERM);
        delete capture_;
        std::filesystem::remove_all(dir_);
    }
    void SetUp() override
    {
        Table(DEFAULT_TABLE);
        IPolicyManager::GetInstance()->Clear();
        MivoAccountKits::GetInstance().SetModeForTest(MivoAccountKits::Mode::NORMAL);
        capture_->Take();
    }
    static void Table(const std::string& text) { std::ofstream(dir_ + "/accounts") << text; }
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
    static bool Logged(const std::string& line, int minLevel = 0)
    {
        auto lines = ZazLines(minLevel);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    static void WriteMap(MessageParcel& data, const Map& map)
    {
        Names keys;
        Names values;
        for (const auto& [key, value] : map) {
            keys.push_back(key);
            values.push_back(value);
        }
        data.WriteStringVector(keys);
        data.WriteStringVector(values);
    }
    static ErrCode SetMap(uint32_t code, const Map& map, MessageParcel& reply)
    {
        MessageParcel data;
        WriteMap(data, map);
        std::string text;
        bool changed = false;
        return IPluginManager::GetInstance()->GetPluginByCode(code)->OnHandlePolicy(
            FuncCodeUtils::CreateFuncCode(FuncOperateType::SET, code), data, reply, text, changed, 100);
    }
    static ErrCode SetMap(uint32_t code, const Map& map)
    {
        MessageParcel reply;
        return SetMap(code, map, reply);
    }
    static ErrCode SetBool(bool value)
    {
        MessageParcel data;
        MessageParcel reply;
        data.WriteBool(value);
        std::string text;
        bool changed = false;
        return IPluginManager::GetInstance()->GetPluginByCode(1006)->OnHandlePolicy(
            FuncCodeUtils::CreateFuncCode(FuncOperateType::SET, 1006), data, reply, text, changed, 100);
    }
    // The 1038 get reply: result word, then the bool when there is one.
    static std::pair<int32_t, int32_t> Restricted(int32_t accountId)
    {
        MessageParcel data;
        MessageParcel reply;
        data.WriteInt32(accountId);
        std::string text;
        ErrCode result = IPluginManager::GetInstance()->GetPluginByCode(1038)->OnGetPolicy(text, data, reply, 100);
        int32_t head = reply.ReadInt32();
        EXPECT_EQ(head, result);
        return {head, result == ERR_OK ? reply.ReadInt32() : -1};
    }
    static Names Constraints(int32_t id)
    {
        Names names;
        EXPECT_EQ(OsAccountManager::GetOsAccountAllConstraints(id, names), 0);
        std::sort(names.begin(), names.end());
        return names;
    }
    static bool Exists(const std::string& name)
    {
        // Creating the name again fails exactly when it exists.
        OsAccountInfo info;
        return OsAccountManager::CreateOsAccount(name, OsAccountType::GUEST, info) != 0;
    }
    static std::string dir_;
    static pid_t registry_;
    static pid_t host_;
    static LogCapture* capture_;
};
std::string AccountTest::dir_;
pid_t AccountTest::registry_ = -1;
pid_t AccountTest::host_ = -1;
LogCapture* AccountTest::capture_ = nullptr;

constexpr int WARN = 5;
constexpr int ERROR = 6;

TEST_F(AccountTest, AddOsAccountCreatesAndAnswersTheRecord)
{
    MessageParcel reply;
    ASSERT_EQ(SetMap(1039, {{"worker", "1"}}, reply), ERR_OK);
    EXPECT_EQ(reply.ReadInt32(), 0);
    OsAccountInfo info;
    ASSERT_TRUE(info.ReadFromParcel(reply));
    EXPECT_EQ(info.GetLocalName(), "worker");
    EXPECT_EQ(info.GetType(), OsAccountType::NORMAL);
    EXPECT_EQ(reply.ReadString(), "anonymous");
    EXPECT_EQ(reply.ReadString(), "anonymous-uid");
    EXPECT_EQ(reply.GetReadableBytes(), 0u);
    EXPECT_TRUE(Logged("AddOsAccountPlugin::CreateOsAccount: name -- w***r, type -- 1, "));

    // Whole UTF-8 characters at both ends.
    MessageParcel utf8;
    ASSERT_EQ(SetMap(1039, {{"\xc3\xa4rger\xe4\xb8\xad", "0"}}, utf8), ERR_OK);
    EXPECT_TRUE(Logged("AddOsAccountPlugin::CreateOsAccount: name -- \xc3\xa4***\xe4\xb8\xad, type -- 0, "));
}

TEST_F(AccountTest, AddOsAccountBadRequestsTable)
{
    struct Row {
        Map request;
        ErrCode result;
        std::vector<int32_t> reply;  // int32 words
    };
    const Row rows[] = {
        {{}, ERR_OK, {}},
        {{{"t3", "3"}}, ZAZ_ERR_PARAM, {}},
        {{{"tm1", "-1"}}, ZAZ_ERR_PARAM, {}},
        {{{"t7", "7"}}, ZAZ_ERR_PARAM, {}},
        {{{"tx", "x"}}, ZAZ_ERR_SYSTEM, {ZAZ_ERR_SYSTEM}},
        {{{"tb", " 1"}}, ZAZ_ERR_SYSTEM, {ZAZ_ERR_SYSTEM}},
        {{{"", "1"}}, ZAZ_ERR_PARAM, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.request.empty() ? "<empty>" : row.request.begin()->first);
        MessageParcel reply;
        EXPECT_EQ(SetMap(1039, row.request, reply), row.result);
        std::vector<int32_t> words;
        while (reply.GetReadableBytes() >= sizeof(int32_t)) {
            words.push_back(reply.ReadInt32());
        }
        EXPECT_EQ(words, row.reply);
    }
    EXPECT_FALSE(Exists("t3"));
    EXPECT_FALSE(ZazLines(0).empty());
    // No name may reach the log whole or as an empty mask.
    capture_->Take();
    MessageParcel reply;
    SetMap(1039, {{"", "1"}}, reply);
    for (const auto& line : ZazLines(0)) {
        EXPECT_EQ(line.find("CreateOsAccount: name"), std::string::npos) << line;
    }
}

TEST_F(AccountTest, AddOsAccountFirstEntryAndKitFailures)
{
    MessageParcel reply;
    ASSERT_EQ(SetMap(1039, {{"Zed", "1"}, {"worker2", "1"}}, reply), ERR_OK);
    EXPECT_TRUE(Exists("Zed"));
    EXPECT_FALSE(Exists("worker2"));
    EXPECT_TRUE(Logged("AddOsAccountPlugin ignores 1 further entries", WARN));

    for (auto mode : {MivoAccountKits::Mode::FAIL, MivoAccountKits::Mode::EMPTY}) {
        MivoAccountKits::GetInstance().SetModeForTest(mode);
        std::string name = mode == MivoAccountKits::Mode::FAIL ? "kitfail" : "kitempty";
        MessageParcel failed;
        EXPECT_EQ(SetMap(1039, {{name, "2"}}, failed), ZAZ_ERR_SYSTEM);
        EXPECT_EQ(failed.GetDataSize(), 0u);
        EXPECT_TRUE(Exists(name)) << "the created account stays";
    }

    Table("active 100\nrefuse_create 5\n");
    MessageParcel refused;
    EXPECT_EQ(SetMap(1039, {{"refused", "1"}}, refused), 9201003);
    EXPECT_EQ(refused.ReadInt32(), 9201003);
    EXPECT_TRUE(Logged("AddOsAccountPlugin CreateOsAccount failed", ERROR));
}

TEST_F(AccountTest, ByUserSetAndGet)
{
    EXPECT_EQ(Restricted(105), std::make_pair(0, 0));
    ASSERT_EQ(SetMap(1038, {{"105", "true"}}), ERR_OK);
    EXPECT_EQ(Constraints(105), (Names{CREATE, DIRECTLY}));
    EXPECT_EQ(Restricted(105), std::make_pair(0, 1));
    for (const char* value : {"True", "1", "false"}) {
        SCOPED_TRACE(value);
        ASSERT_EQ(SetMap(1038, {{"105", "true"}}), ERR_OK);
        ASSERT_EQ(SetMap(1038, {{"105", value}}), ERR_OK);
        EXPECT_EQ(Restricted(105), std::make_pair(0, 0));
    }
    ASSERT_EQ(OsAccountManager::SetSpecificOsAccountConstraints({CREATE}, true, 105, 100, true), 0);
    EXPECT_EQ(Restricted(105), std::make_pair(0, 0)) << "one of the two is not enough";

    EXPECT_EQ(SetMap(1038, {{"999", "true"}}), ZAZ_ERR_PARAM);
    EXPECT_EQ(SetMap(1038, {{"abc", "true"}}), ZAZ_ERR_SYSTEM);
    EXPECT_EQ(SetMap(1038, {}), ERR_OK);
    EXPECT_EQ(Restricted(999), std::make_pair(ZAZ_ERR_PARAM, -1));
    EXPECT_TRUE(Logged("DisallowAddOsAccountByUserPlugin userId invalid", ERROR));

    Table("active\nexists 105\n");
    EXPECT_EQ(SetMap(1038, {{"105", "true"}}), ZAZ_ERR_SYSTEM);
    Table("active 100\nexists 105\nrefuse_constraints 9\n");
    EXPECT_EQ(SetMap(1038, {{"105", "true"}}), ZAZ_ERR_SYSTEM);
    EXPECT_TRUE(Logged("DisallowAddOsAccountByUserPlugin SetSpecificOsAccountConstraints failed", ERROR));
}

TEST_F(AccountTest, LocalAccountSetAndAdminRemoval)
{
    auto record = IPluginManager::GetInstance()->GetPluginByCode(1006);
    ASSERT_NE(record, nullptr);
    auto hasDirectly = [] {
        Names names = Constraints(100);
        return std::find(names.begin(), names.end(), DIRECTLY) != names.end();
    };
    ASSERT_EQ(SetBool(true), ERR_OK);
    EXPECT_TRUE(hasDirectly());

    // Another administrator still holds true: the constraint stays.
    IPolicyManager::GetInstance()->SetAdminPolicy(100, "disallow_add_local_account", "first", "true");
    IPolicyManager::GetInstance()->SetAdminPolicy(100, "disallow_add_local_account", "second", "true");
    EXPECT_EQ(record->OnAdminRemove("first", "true", 100), ERR_OK);
    EXPECT_TRUE(hasDirectly());
    // The other one holds false: lifted.
    IPolicyManager::GetInstance()->SetAdminPolicy(100, "disallow_add_local_account", "second", "false");
    EXPECT_EQ(record->OnAdminRemove("first", "true", 100), ERR_OK);
    EXPECT_FALSE(hasDirectly());

    // A removed false makes no call at all.
    int32_t before = OsAccountManager::GetRequestCount();
    EXPECT_EQ(record->OnAdminRemove("second", "false", 100), ERR_OK);
    EXPECT_EQ(OsAccountManager::GetRequestCount(), before);

    // No active account: 9200007 and no constraint call.
    Table("active\n");
    before = OsAccountManager::GetRequestCount();
    EXPECT_EQ(SetBool(true), ZAZ_ERR_SYSTEM);
    EXPECT_EQ(OsAccountManager::GetRequestCount(), before + 1) << "the active-id query only";
    EXPECT_TRUE(Logged("DisallowAddLocalAccountPlugin QueryActiveOsAccountIds failed", ERROR));
    Table("active 100\nrefuse_constraints 3\n");
    EXPECT_EQ(SetBool(false), ZAZ_ERR_SYSTEM);
}

TEST_F(AccountTest, RemoveRequestsDoNothing)
{
    ASSERT_EQ(SetMap(1038, {{"105", "true"}}), ERR_OK);
    for (uint32_t code : {1039u, 1006u, 1038u}) {
        MessageParcel data;
        MessageParcel reply;
        WriteMap(data, {{"105", "false"}});
        std::string text;
        bool changed = false;
        EXPECT_EQ(IPluginManager::GetInstance()->GetPluginByCode(code)->OnHandlePolicy(
                      FuncCodeUtils::CreateFuncCode(FuncOperateType::REMOVE, code), data, reply, text, changed, 100),
                  ERR_OK);
    }
    EXPECT_EQ(Restricted(105), std::make_pair(0, 1)) << "a constraint in force stays";
}

}  // namespace
