// libpolicy_app_control in policy_host, against the bundle-manager
// stand-in (running-control rules, ability queries) and the auto-startup
// fake; the entry parser in process.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "iservice_registry.h"
#include "manage_auto_start_apps_plugin.h"
#include "policy_host_fixture.h"
#include "mivo_testing/wait_until.h"

namespace {

using MIVO::MessageParcel;
using MIVO::ZAZ::testing::Answer;
using MIVO::ZAZ::testing::PolicyHostFixture;
using Strings = std::vector<std::string>;

constexpr uint32_t DISALLOW_RUNNING = 1015;
constexpr uint32_t AUTO_START = 1045;
constexpr int32_t PARAM_ERROR = 401;
constexpr int32_t SYSTEM_ERROR = 9200007;

std::string Joined(const Strings& entries)
{
    std::string text;
    for (const std::string& entry : entries) {
        text += " " + entry;
    }
    return text;
}

class AppControlPolicyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        host_ = new PolicyHostFixture();
        ASSERT_TRUE(host_->Start({LIBRARY_PATH},
                                 {"mivo.permission.ENTERPRISE_MANAGE_SET_APP_RUNNING_POLICY",
                                  "mivo.permission.ENTERPRISE_MANAGE_APPLICATION"},
                                 {BUNDLE_MGR_SA_PATH}));
        ASSERT_TRUE(MIVO::testing::WaitUntil([] {
            auto registry = MIVO::SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
            return registry != nullptr && registry->GetSystemAbility(401) != nullptr;
        }));
    }
    static void TearDownTestSuite()
    {
        EXPECT_EQ(host_->Stop(), 0);
        delete host_;
    }
    void SetUp() override
    {
        std::ofstream(host_->Directory() + "/bundles") << "ability a b\n"
                                                        << "ability a b/c\n"
                                                        << "ability p q\n"
                                                        << "extension s x 3\n"
                                                        << "extension t y 1\n";
        host_->Script("");
        for (const char* admin : {"A", "B"}) {
            host_->RemoveAdmin(admin);
        }
        host_->Journal();
        host_->Logs();
    }

    static std::unique_ptr<Answer> Set(uint32_t code, const std::string& admin, const Strings& entries,
                                       int32_t user = 100)
    {
        return host_->Send(code, 1, admin, [&](MessageParcel& data) { data.WriteStringVector(entries); }, user);
    }
    static std::unique_ptr<Answer> Remove(uint32_t code, const std::string& admin, const Strings& entries)
    {
        return host_->Send(code, 2, admin, [&](MessageParcel& data) { data.WriteStringVector(entries); });
    }
    // The merged 1015 list: the get reply's word 0 and count, then the list.
    static Strings RunningList()
    {
        auto answer = host_->Send(DISALLOW_RUNNING, 0, "A");
        EXPECT_EQ(answer->result, 0);
        int32_t word = -1;
        int32_t count = -1;
        Strings list;
        EXPECT_TRUE(answer->reply.ReadInt32(word));
        EXPECT_EQ(word, 0);
        EXPECT_TRUE(answer->reply.ReadInt32(count));
        EXPECT_TRUE(answer->reply.ReadStringVector(&list));
        EXPECT_EQ(count, static_cast<int32_t>(list.size()));
        return list;
    }
    // The client's auto-start records, as the 1045 get reply gives them
    // after its word 0, with no count of their own.
    static Strings AutoStarts()
    {
        auto answer = host_->Send(AUTO_START, 0, "A");
        EXPECT_EQ(answer->result, 0);
        int32_t word = -1;
        EXPECT_TRUE(answer->reply.ReadInt32(word));
        EXPECT_EQ(word, 0);
        Strings list;
        EXPECT_TRUE(answer->reply.ReadStringVector(&list));
        return list;
    }
    static bool Logged(const std::string& text)
    {
        for (const std::string& line : host_->Logs()) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    static PolicyHostFixture* host_;
};
PolicyHostFixture* AppControlPolicyTest::host_ = nullptr;

TEST_F(AppControlPolicyTest, DisallowedRunningListSendsTheRequestsEntriesWithinItsLimit)
{
    Strings first;
    for (int i = 0; i < 199; ++i) {
        first.push_back("b" + std::to_string(i));
    }
    ASSERT_EQ(Set(DISALLOW_RUNNING, "A", first)->result, 0);
    EXPECT_EQ(host_->Journal(), Strings{"bundle_mgr running add user 100:" + Joined(first)});

    // An entry already stored is sent again; the union reaches exactly 200.
    ASSERT_EQ(Set(DISALLOW_RUNNING, "A", {"b198", "b199"})->result, 0);
    EXPECT_EQ(host_->Journal(), Strings{"bundle_mgr running add user 100: b198 b199"});

    EXPECT_EQ(Set(DISALLOW_RUNNING, "A", {"b200"})->result, PARAM_ERROR);
    EXPECT_TRUE(host_->Journal().empty());
    EXPECT_TRUE(Logged("DisallowedRunningBundlesPlugin OnSetPolicy data is too large:"));
    EXPECT_EQ(RunningList().size(), 200u);

    // Entries never set still get their delete rules.
    ASSERT_EQ(Remove(DISALLOW_RUNNING, "A", {"b0", "never"})->result, 0);
    EXPECT_EQ(host_->Journal(), Strings{"bundle_mgr running delete user 100: b0 never"});
    EXPECT_EQ(RunningList().size(), 199u);

    EXPECT_EQ(Set(DISALLOW_RUNNING, "A", {})->result, 0);
    EXPECT_EQ(Remove(DISALLOW_RUNNING, "A", {})->result, 0);
    EXPECT_TRUE(host_->Journal().empty());

    host_->Script("running refuse 7");
    EXPECT_EQ(Set(DISALLOW_RUNNING, "A", {"x"})->result, SYSTEM_ERROR);
    EXPECT_EQ(Remove(DISALLOW_RUNNING, "A", {"b1"})->result, SYSTEM_ERROR);
    EXPECT_EQ(host_->Journal(), (Strings{"bundle_mgr running add user 100: x -> 7",
                                         "bundle_mgr running delete user 100: b1 -> 7"}));
    EXPECT_TRUE(Logged("DisallowedRunningBundlesPlugin OnSetPolicyDone Faild 7:"));
    EXPECT_EQ(RunningList().size(), 199u);
}

TEST_F(AppControlPolicyTest, RulesAnotherAdministratorHoldsStayInForce)
{
    ASSERT_EQ(Set(DISALLOW_RUNNING, "A", {"shared", "own"})->result, 0);
    ASSERT_EQ(Set(DISALLOW_RUNNING, "B", {"shared"})->result, 0);
    host_->Journal();
    ASSERT_EQ(Remove(DISALLOW_RUNNING, "A", {"shared", "own"})->result, 0);
    EXPECT_EQ(host_->Journal(), Strings{"bundle_mgr running delete user 100: own"});
    EXPECT_EQ(RunningList(), Strings{"shared"});

    ASSERT_EQ(Set(DISALLOW_RUNNING, "A", {"shared", "mine"})->result, 0);
    host_->Journal();
    ASSERT_EQ(host_->RemoveAdmin("A")->result, 0);
    EXPECT_EQ(host_->Journal(), Strings{"bundle_mgr running delete user 100: mine"});
    ASSERT_EQ(host_->RemoveAdmin("B")->result, 0);
    EXPECT_EQ(host_->Journal(), Strings{"bundle_mgr running delete user 100: shared"});
}

TEST(AutoStartEntryTest, SplitsAtTheFirstSeparator)
{
    struct Case {
        const char* entry;
        bool parsed;
        const char* bundle;
        const char* ability;
    } const cases[] = {
        {"a/b", true, "a", "b"}, {"a/b/c", true, "a", "b/c"}, {"/x", true, "", "x"},
        {"a/", true, "a", ""},   {"ab", false, "-", "-"},     {"", false, "-", "-"},
    };
    MIVO::ZAZ::ManageAutoStartAppsPlugin plugin;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        std::string bundle = "-";
        std::string ability = "-";
        EXPECT_EQ(plugin.ParseAutoStartAppWant(c.entry, bundle, ability), c.parsed);
        EXPECT_EQ(bundle, c.bundle);
        EXPECT_EQ(ability, c.ability);
    }
}

TEST_F(AppControlPolicyTest, AutoStartEntriesAreCheckedForUser100ThenRegistered)
{
    // A request for user 101 still asks the bundle manager for user 100; a
    // service extension passes where the ability query fails.
    ASSERT_EQ(Set(AUTO_START, "A", {"a/b/c", "s/x"}, 101)->result, 0);
    EXPECT_EQ(host_->Journal(), (Strings{
                                    "bundle_mgr query ability a/b/c flags 0 user 100 -> found",
                                    "bundle_mgr query ability s/x flags 0 user 100 -> missing",
                                    "bundle_mgr query extension s/x type 3 flags 0 user 100 -> found",
                                    "ability_mgr SetApplicationAutoStartupByZAZ a/b/c flag 1 -> 0",
                                    "ability_mgr SetApplicationAutoStartupByZAZ s/x flag 1 -> 0",
                                }));

    // Unknown abilities (an extension of another type too) are each checked
    // and logged; nothing reaches the client.
    EXPECT_EQ(Set(AUTO_START, "A", {"z/z", "t/y", "a/b"})->result, PARAM_ERROR);
    Strings journal = host_->Journal();
    EXPECT_EQ(journal.size(), 5u);
    for (const std::string& line : journal) {
        EXPECT_EQ(line.find("ability_mgr"), std::string::npos) << line;
    }
    EXPECT_TRUE(Logged("CheckBundleAndAbilityExited: QueryAbilityInfos failed 0, bundleName: z, abilityName: z"));

    // An entry without "/" could never be applied: refused before any call.
    EXPECT_EQ(Set(AUTO_START, "A", {"a/b", "plain"})->result, PARAM_ERROR);
    EXPECT_EQ(Remove(AUTO_START, "A", {"plain"})->result, PARAM_ERROR);
    EXPECT_TRUE(host_->Journal().empty());
    EXPECT_TRUE(Logged("ManageAutoStartAppsPlugin ParseAutoStartAppWant parse auto start app want failed"));
    EXPECT_EQ(AutoStarts(), (Strings{"a/b/c", "s/x"}));
}

TEST_F(AppControlPolicyTest, AutoStartListHoldsTenAndGetAnswersFromTheClient)
{
    host_->Script("autostartup.records p/q,z/z");
    ASSERT_EQ(Set(AUTO_START, "A", {"a/b", "p/q"})->result, 0);
    host_->Journal();
    // Ten distinct entries need ten abilities.
    std::ofstream bundles(host_->Directory() + "/bundles", std::ios::app);
    for (int i = 0; i < 9; ++i) {
        bundles << "ability m " << i << "\n";
    }
    bundles.close();
    EXPECT_EQ(Set(AUTO_START, "A", {"m/0", "m/1", "m/2", "m/3", "m/4", "m/5", "m/6", "m/7"})->result, 0);
    host_->Journal();
    // The eleventh: checked first, then refused for the limit.
    EXPECT_EQ(Set(AUTO_START, "A", {"m/8"})->result, PARAM_ERROR);
    EXPECT_EQ(host_->Journal(), Strings{"bundle_mgr query ability m/8 flags 0 user 100 -> found"});
    EXPECT_TRUE(Logged("ManageAutoStartAppsPlugin OnSetPolicy data is too large:"));

    // The reply is the client's records, not the stored list.
    Strings records = AutoStarts();
    EXPECT_EQ(records.size(), 11u);
    EXPECT_EQ(records.front(), "a/b");
    EXPECT_EQ(records.back(), "z/z");
}

TEST_F(AppControlPolicyTest, ARefusedRegistrationOrCancellationIsUndone)
{
    ASSERT_EQ(Set(AUTO_START, "A", {"p/q"})->result, 0);
    host_->Script("autostartup.refuse p/q\nautostartup.records p/q");
    host_->Journal();
    // a/b is new and is cancelled again; p/q was registered before and stays.
    EXPECT_EQ(Set(AUTO_START, "A", {"a/b", "p/q"})->result, SYSTEM_ERROR);
    EXPECT_EQ(host_->Journal(), (Strings{
                                    "bundle_mgr query ability a/b flags 0 user 100 -> found",
                                    "bundle_mgr query ability p/q flags 0 user 100 -> found",
                                    "ability_mgr SetApplicationAutoStartupByZAZ a/b flag 1 -> 0",
                                    "ability_mgr SetApplicationAutoStartupByZAZ p/q flag 1 -> 5",
                                    "ability_mgr CancelApplicationAutoStartupByZAZ a/b flag 1 -> 0",
                                }));
    EXPECT_TRUE(Logged("ManageAutoStartAppsPlugin OnSetPolicy Faild 5:"));
    EXPECT_EQ(AutoStarts(), Strings{"p/q"});

    host_->Script("autostartup.refuse p/q\nautostartup.records a/b,p/q");
    ASSERT_EQ(host_->Send(AUTO_START, 1, "A", [](MessageParcel& d) { d.WriteStringVector({"a/b"}); })->result, 0);
    host_->Journal();
    EXPECT_EQ(Remove(AUTO_START, "A", {"a/b", "p/q"})->result, SYSTEM_ERROR);
    Strings journal = host_->Journal();
    ASSERT_GE(journal.size(), 3u);
    EXPECT_EQ(Strings(journal.end() - 3, journal.end()),
              (Strings{"ability_mgr CancelApplicationAutoStartupByZAZ a/b flag 1 -> 0",
                       "ability_mgr CancelApplicationAutoStartupByZAZ p/q flag 1 -> 5",
                       "ability_mgr SetApplicationAutoStartupByZAZ a/b flag 1 -> 0"}));
    EXPECT_EQ(AutoStarts(), (Strings{"a/b", "p/q"}));
}

TEST_F(AppControlPolicyTest, AutoStartsAnotherAdministratorHoldsAreNotCancelled)
{
    ASSERT_EQ(Set(AUTO_START, "A", {"a/b", "p/q"})->result, 0);
    ASSERT_EQ(Set(AUTO_START, "B", {"a/b"})->result, 0);
    host_->Journal();
    ASSERT_EQ(Remove(AUTO_START, "A", {"a/b"})->result, 0);
    for (const std::string& line : host_->Journal()) {
        EXPECT_EQ(line.find("Cancel"), std::string::npos) << line;
    }
    ASSERT_EQ(host_->RemoveAdmin("A")->result, 0);
    EXPECT_EQ(host_->Journal(), Strings{"ability_mgr CancelApplicationAutoStartupByZAZ p/q flag 1 -> 0"});
    EXPECT_EQ(AutoStarts(), Strings{"a/b"});
}

TEST_F(AppControlPolicyTest, MissingClientIsASystemError)
{
    host_->Script("autostartup.missing 1");
    auto get = host_->Send(AUTO_START, 0, "A");
    EXPECT_EQ(get->result, SYSTEM_ERROR);
    EXPECT_EQ(get->reply.GetReadableBytes(), 0u);
    EXPECT_EQ(Set(AUTO_START, "A", {"a/b"})->result, SYSTEM_ERROR);
    host_->Script("autostartup.query_result 3");
    EXPECT_EQ(host_->Send(AUTO_START, 0, "A")->result, SYSTEM_ERROR);
    EXPECT_TRUE(Logged("ManageAutoStartAppsPlugin OnGetPolicy Faild 3:"));
}

}  // namespace
