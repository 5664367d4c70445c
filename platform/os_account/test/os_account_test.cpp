// The OS-account service run by sa_host: creating accounts, existence and
// the global and specific constraints, and the scripted refusals.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "iservice_registry.h"
#include "mivo_account_kits.h"
#include "mivo_testing/child_process.h"
#include "mivo_testing/wait_until.h"
#include "os_account_manager.h"

namespace {

using namespace MIVO::AccountSA;
using MIVO::testing::SpawnChild;
using MIVO::testing::StopChild;
using MIVO::testing::WaitUntil;
using Names = std::vector<std::string>;

// Runs one registry process and one service host for the whole suite, both working in a temporary
// directory. Tests steer the running service by rewriting its account table, and TearDown puts the
// standard table back so that a scripted refusal does not reach the next test.
class OsAccountTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // mkdtemp writes the final name into this buffer, so it has to be a writable array.
        char pattern[] = "/tmp/os_account_XXXXXX";
        dir_ = mkdtemp(pattern);
        // The variables and the table are set before the children are spawned, because a child's
        // environment is fixed when it starts.
        setenv("MIVO_IPC_DIR", dir_.c_str(), 1);
        setenv("MIVO_OS_ACCOUNT_TABLE", (dir_ + "/accounts").c_str(), 1);
        Table("active 100\nexists 105\n");
        registry_ = SpawnChild({IPC_REGISTRYD_PATH});
        // The host is started only once the registry's entry shows up in the directory.
        ASSERT_TRUE(WaitUntil([] { return access((dir_ + "/registry").c_str(), F_OK) == 0; }));
        host_ = SpawnChild({SA_HOST_PATH, OS_ACCOUNT_SA_PATH});
        // A spawned host is not yet a registered service, so poll until the lookup that the client
        // itself uses succeeds.
        ASSERT_TRUE(WaitUntil([] {
            auto registry = MIVO::SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
            return registry != nullptr && registry->GetSystemAbility(OS_ACCOUNT_SA_ID) != nullptr;
        }));
    }
    static void TearDownTestSuite()
    {
        StopChild(host_, SIGKILL);
        StopChild(registry_, SIGTERM);
        std::filesystem::remove_all(dir_);
    }
    void TearDown() override { Table("active 100\nexists 105\n"); }
    // Opening the stream truncates the file, so text replaces the whole table. The temporary
    // closes at the end of the statement, and the text is on file before the next request.
    static void Table(const std::string& text) { std::ofstream(dir_ + "/accounts") << text; }
    static std::string dir_;
    static pid_t registry_;
    static pid_t host_;
};
std::string OsAccountTest::dir_;
pid_t OsAccountTest::registry_ = -1;
pid_t OsAccountTest::host_ = -1;

TEST_F(OsAccountTest, CreateAndExists)
{
    OsAccountInfo info;
    ASSERT_EQ(OsAccountManager::CreateOsAccount("worker", OsAccountType::NORMAL, info), 0);
    // The table lists 100 and 105, and the new id is expected to be one above the highest.
    EXPECT_EQ(info.GetLocalId(), 106);
    EXPECT_EQ(info.GetLocalName(), "worker");
    EXPECT_EQ(info.GetType(), OsAccountType::NORMAL);
    OsAccountInfo again;
    // The name alone makes it a duplicate; asking for another type does not help.
    EXPECT_EQ(OsAccountManager::CreateOsAccount("worker", OsAccountType::ADMIN, again),
              ERR_OSACCOUNT_INVALID_PARAMETER);
    EXPECT_EQ(OsAccountManager::CreateOsAccount("", OsAccountType::ADMIN, again), ERR_OSACCOUNT_INVALID_PARAMETER);
    EXPECT_EQ(OsAccountManager::CreateOsAccount("x", OsAccountType::END, again), ERR_OSACCOUNT_INVALID_PARAMETER);
    // 106 is the account created above and 107 the next free id. An unknown or negative id is an
    // answer of false with result 0, not an error.
    for (auto [id, exists] : std::vector<std::pair<int32_t, bool>>{{100, true}, {105, true}, {106, true},
                                                                    {107, false}, {-1, false}}) {
        // Starts as the opposite of the expected answer, so a call that leaves it untouched fails
        // the check.
        bool found = !exists;
        EXPECT_EQ(OsAccountManager::IsOsAccountExists(id, found), 0);
        EXPECT_EQ(found, exists) << id;
    }
    // The service is already running, so it has to pick up the new table without a restart. The
    // scripted code must come through the client unchanged.
    Table("active 100\nrefuse_create 12345\n");
    EXPECT_EQ(OsAccountManager::CreateOsAccount("other", OsAccountType::GUEST, again), 12345);
}

TEST_F(OsAccountTest, ConstraintsOwnAndGlobal)
{
    const Names both = {"constraint.os.account.create", "constraint.os.account.create.directly"};
    // 105 is the target and 100 the enforcer, so the first constraint belongs to 105 alone while
    // the global one below reaches both accounts.
    ASSERT_EQ(OsAccountManager::SetSpecificOsAccountConstraints({both[0]}, true, 105, 100, true), 0);
    ASSERT_EQ(OsAccountManager::SetGlobalOsAccountConstraints({both[1]}, true, 100, true), 0);
    Names names;
    ASSERT_EQ(OsAccountManager::GetOsAccountAllConstraints(105, names), 0);
    // Vector equality includes the order: the account's own constraint first, then the global one.
    EXPECT_EQ(names, both);
    ASSERT_EQ(OsAccountManager::GetOsAccountAllConstraints(100, names), 0);
    EXPECT_EQ(names, Names{both[1]});
    ASSERT_EQ(OsAccountManager::SetGlobalOsAccountConstraints({both[1]}, false, 100, true), 0);
    // Only the first name was set on 105 itself; removing the second along with it must still
    // succeed.
    ASSERT_EQ(OsAccountManager::SetSpecificOsAccountConstraints(both, false, 105, 100, true), 0);
    ASSERT_EQ(OsAccountManager::GetOsAccountAllConstraints(105, names), 0);
    EXPECT_TRUE(names.empty());

    EXPECT_EQ(OsAccountManager::GetOsAccountAllConstraints(999, names), ERR_OSACCOUNT_NOT_FOUND);
    EXPECT_EQ(OsAccountManager::SetSpecificOsAccountConstraints(both, true, 999, 100, true), ERR_OSACCOUNT_NOT_FOUND);
    // Here 999 is the enforcer, so an unknown enforcer is refused just like an unknown target.
    EXPECT_EQ(OsAccountManager::SetGlobalOsAccountConstraints(both, true, 999, true), ERR_OSACCOUNT_NOT_FOUND);
    EXPECT_EQ(OsAccountManager::SetGlobalOsAccountConstraints({}, true, 100, true), ERR_OSACCOUNT_INVALID_PARAMETER);
    EXPECT_EQ(OsAccountManager::SetGlobalOsAccountConstraints({""}, true, 100, true),
              ERR_OSACCOUNT_INVALID_PARAMETER);
    Table("active 100\nrefuse_constraints 777\n");
    EXPECT_EQ(OsAccountManager::SetGlobalOsAccountConstraints(both, true, 100, true), 777);
}

TEST(OsAccountInfoParcel, RoundTripAndCutShort)
{
    // The name holds a two-byte UTF-8 character, which must survive the trip byte for byte.
    OsAccountInfo info(106, "w\xc3\xb6rker", OsAccountType::GUEST);
    MIVO::Parcel parcel;
    ASSERT_TRUE(info.Marshalling(parcel));
    OsAccountInfo read;
    ASSERT_TRUE(read.ReadFromParcel(parcel));
    EXPECT_EQ(read.GetLocalId(), 106);
    EXPECT_EQ(read.GetLocalName(), "w\xc3\xb6rker");
    EXPECT_EQ(read.GetType(), OsAccountType::GUEST);
    // A single int32 is too short for id, name and type. read still holds 106 from the good
    // parcel, so an overwritten id would show.
    MIVO::Parcel cut;
    cut.WriteInt32(1);
    EXPECT_FALSE(read.ReadFromParcel(cut));
    EXPECT_EQ(read.GetLocalId(), 106) << "a failed read leaves the record";
}

TEST(MivoAccountKits, ScriptedModes)
{
    auto& kit = MivoAccountKits::GetInstance();
    auto [ok, info] = kit.QueryMivoAccountInfo();
    EXPECT_TRUE(ok);
    EXPECT_FALSE(info.name_.empty());
    EXPECT_FALSE(info.uid_.empty());
    kit.SetModeForTest(MivoAccountKits::Mode::EMPTY);
    // An empty account is still a successful query, unlike the FAIL mode below.
    EXPECT_TRUE(kit.QueryMivoAccountInfo().first);
    EXPECT_TRUE(kit.QueryMivoAccountInfo().second.name_.empty());
    kit.SetModeForTest(MivoAccountKits::Mode::FAIL);
    EXPECT_FALSE(kit.QueryMivoAccountInfo().first);
    // The kit is a singleton, so the mode would otherwise stay for later tests in this process.
    kit.SetModeForTest(MivoAccountKits::Mode::NORMAL);
}

}  // namespace
