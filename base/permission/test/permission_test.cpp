// The permission check inside a service process, asked by clients that run
// under their own uids, against the bundle-manager, OS-account and
// access-token stand-ins.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "accesstoken_kit.h"
#include "bundle_mgr_interface.h"
#include "iservice_registry.h"
#include "mivo_testing/child_process.h"
#include "os_account_manager.h"
#include "parameters.h"
#include "vulog/testing/log_capture.h"

namespace {

using MIVO::Security::AccessToken::AccessTokenKit;
using MIVO::testing::SpawnChild;
using MIVO::testing::StopChild;
using MIVO::testing::WaitUntil;

// SetUpTestSuite grants this one to 10002 and HID to 10003, so each of those callers starts with
// one permission and lacks the other.
const char* const USB = "mivo.permission.ACCESS_DDK_USB";
const char* const HID = "mivo.permission.ACCESS_DDK_HID";

// Null both when the registry is unreachable and when it does not know the id, so the tests can
// poll it for a service's arrival as well as its disappearance.
MIVO::sptr<MIVO::IRemoteObject> Service(int32_t id)
{
    auto registry = MIVO::SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
    return registry == nullptr ? nullptr : registry->GetSystemAbility(id);
}

// The -1 for a missing bundle manager stands apart from a real count, which lets StartBundleMgr
// wait for a value of at least 0.
int32_t BundleRequests()
{
    auto remote = Service(MIVO::Ravelkit::BUNDLE_MGR_SERVICE_SYS_ABILITY_ID);
    if (remote == nullptr) {
        return -1;
    }
    MIVO::sptr<MIVO::Ravelkit::BundleMgrProxy> proxy(new MIVO::Ravelkit::BundleMgrProxy(remote));
    return proxy->GetRequestCount();
}

// One set of processes serves the whole suite, so the probe service's cache and the tables in dir_
// carry over from test to test. The restart tests therefore use permission names of their own,
// which no earlier test can have put in the cache.
class PermissionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        char pattern[] = "/tmp/ext_permission_XXXXXX";
        // mkdtemp writes the final name into its argument, so pattern has to be a writable array
        // and not a string literal.
        dir_ = mkdtemp(pattern);
        // mkdtemp creates the directory for its owner alone, but the probe clients run under other
        // uids and have to reach what lies in it.
        chmod(dir_.c_str(), 0777);
        // The variables are set before the first SpawnChild because children inherit the
        // environment as it is when they start. This process uses them too, for its own requests
        // to the services.
        setenv("MIVO_IPC_DIR", dir_.c_str(), 1);
        setenv("MIVO_PARAM_DIR", dir_.c_str(), 1);
        setenv("MIVO_BUNDLE_TABLE", (dir_ + "/bundles").c_str(), 1);
        setenv("MIVO_OS_ACCOUNT_TABLE", (dir_ + "/accounts").c_str(), 1);
        setenv("MIVO_ACCESS_TOKEN_TABLE", (dir_ + "/tokens").c_str(), 1);
        MIVO::system::SetParameter("persist.vulog.private", "false");
        // A row gives uid, bundle name and target version. 10004 is left out on purpose, so that
        // its lookup fails. The temporary stream closes at the end of the statement, so the file
        // is complete before a service starts.
        std::ofstream(dir_ + "/bundles") << "10001 app.ten 10\n10002 app.eleven 11\n10003 app.other 11\n";
        std::ofstream(dir_ + "/accounts") << "active 100 101\n";
        std::ofstream(dir_ + "/tokens") << "10002 10002 10002 0 " << USB << "\n10003 10003 10003 0 " << HID << "\n";
        // Hosts inherit the capture's socket.
        capture_ = new MIVO::testing::LogCapture();
        registry_ = SpawnChild({IPC_REGISTRYD_PATH});
        // The hosts started next register with this process, so its file must have appeared first.
        ASSERT_TRUE(WaitUntil([] { return access((dir_ + "/registry").c_str(), F_OK) == 0; }));
        services_ = SpawnChild({SA_HOST_PATH, OS_ACCOUNT_SA_PATH, PROBE_SA_PATH});
        StartAccessToken();
        StartBundleMgr();
        // 4260 is the probe service and 3503 the access-token service.
        ASSERT_TRUE(WaitUntil([] { return Service(4260) != nullptr && Service(3503) != nullptr; }));
    }
    static void TearDownTestSuite()
    {
        StopChild(bundleHost_, SIGKILL);
        StopChild(tokenHost_, SIGKILL);
        StopChild(services_, SIGKILL);
        // The registry goes after the hosts that use it, and the capture is deleted once the
        // processes that inherited its socket have been stopped.
        StopChild(registry_, SIGTERM);
        delete capture_;
        std::error_code ignored;
        // The overload with an error code reports failure without throwing out of the teardown.
        std::filesystem::remove_all(dir_, ignored);
    }

    // In a host of its own, so it can die while the probe service lives.
    static void StartAccessToken()
    {
        tokenHost_ = SpawnChild({SA_HOST_PATH, ACCESS_TOKEN_SA_PATH});
        // A count below 0 means that the service does not answer yet. ASSERT_TRUE returns from the
        // function it stands in, which therefore has to be void.
        ASSERT_TRUE(WaitUntil([] { return AccessTokenKit::GetRequestCount() >= 0; }));
    }

    static void StartBundleMgr()
    {
        bundleHost_ = SpawnChild({SA_HOST_PATH, BUNDLE_MGR_SA_PATH});
        ASSERT_TRUE(WaitUntil([] { return BundleRequests() >= 0; }));
    }

    // Runs the probe client under uid; its printed answer, or "" on failure.
    static std::string AskAs(uid_t uid, const std::vector<std::string>& args)
    {
        // setpriv changes uid and gid and drops the extra groups before it runs the client, so the
        // service sees uid as its caller. Changing to another uid needs a privileged test process.
        std::vector<std::string> argv = {SETPRIV_PATH, "--reuid=" + std::to_string(uid),
                                         "--regid=" + std::to_string(uid), "--clear-groups", PROBE_CLIENT_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        MIVO::testing::ChildOutput answer = MIVO::testing::RunChild(argv);
        // The empty string differs from "0", so a client that failed to run is not mistaken for a
        // refusal.
        if (answer.status != 0) {
            return "";
        }
        std::string& out = answer.out;
        while (!out.empty() && out.back() == '\n') {
            out.pop_back();
        }
        return out;
    }
    static std::string HasPermission(uid_t uid, const std::string& permission)
    {
        return AskAs(uid, {"1", permission});
    }

    // True when a record of the service with message text arrives.
    static bool Logged(const std::string& tag, const std::string& text)
    {
        // Polls because records arrive some time after the answer. Tests call Take() beforehand
        // and drop the result, so that a line left by an earlier request does not count as a
        // match.
        return WaitUntil(
            [&] {
                for (const auto& record : capture_->Take()) {
                    if (record.tag == tag && record.message.find(text) != std::string::npos) {
                        return true;
                    }
                }
                return false;
            },
            std::chrono::seconds(3));
    }

    static std::string dir_;
    static MIVO::testing::LogCapture* capture_;
    static pid_t registry_;
    static pid_t services_;
    static pid_t bundleHost_;
    static pid_t tokenHost_;
};

std::string PermissionTest::dir_;
MIVO::testing::LogCapture* PermissionTest::capture_ = nullptr;
pid_t PermissionTest::registry_ = -1;
pid_t PermissionTest::services_ = -1;
pid_t PermissionTest::bundleHost_ = -1;
pid_t PermissionTest::tokenHost_ = -1;

TEST_F(PermissionTest, VerdictsByTargetVersionAndGrantThenCache)
{
    struct Case {
        uid_t uid;
        const char* permission;
        const char* verdict;
        int bundleRequests;  // name and info queries
        int tokenRequests;
    };
    // For 10002 the name and info queries make 2 bundle requests, and target 11 then costs 1 token
    // request. 10004 already fails at the name query, hence 1 and 0.
    const Case cases[] = {
        {10001, USB, "1", 2, 0},  // target 10: no check
        {10002, USB, "1", 2, 1},  // target 11, granted
        {10003, USB, "0", 2, 1},  // target 11, not granted
        {10004, USB, "0", 1, 0},  // no bundle: refused
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uid);
        // Both counters run on through the whole suite, so only their growth over one request can
        // be compared with the table.
        int32_t bundles = BundleRequests();
        int32_t tokens = AccessTokenKit::GetRequestCount();
        EXPECT_EQ(HasPermission(c.uid, c.permission), c.verdict);
        EXPECT_EQ(BundleRequests() - bundles, c.bundleRequests);
        EXPECT_EQ(AccessTokenKit::GetRequestCount() - tokens, c.tokenRequests);
    }
    // Answered verdicts come from the cache, counters unchanged.
    for (const Case& c : cases) {
        // This caller has no cached verdict to find; it is asked again after the loop.
        if (c.uid == 10004) {
            continue;
        }
        SCOPED_TRACE(c.uid);
        int32_t bundles = BundleRequests();
        int32_t tokens = AccessTokenKit::GetRequestCount();
        capture_->Take();
        EXPECT_EQ(HasPermission(c.uid, c.permission), c.verdict);
        EXPECT_TRUE(Logged("ZazDevMgr", std::string("[HasPermission]find right from rightsMap isPass: ") + c.verdict));
        EXPECT_EQ(BundleRequests(), bundles);
        EXPECT_EQ(AccessTokenKit::GetRequestCount(), tokens);
    }
    // A failed lookup is not cached: the bundle manager is asked again.
    int32_t bundles = BundleRequests();
    EXPECT_EQ(HasPermission(10004, USB), "0");
    EXPECT_EQ(BundleRequests() - bundles, 1);

    // Another permission for a cached token misses.
    int32_t tokens = AccessTokenKit::GetRequestCount();
    // The cache holds a refusal of USB for 10003. HID is granted to it in the token table, so "1"
    // together with one new token request shows that the permission is part of the cache key.
    EXPECT_EQ(HasPermission(10003, HID), "1");
    EXPECT_EQ(AccessTokenKit::GetRequestCount() - tokens, 1);
}

TEST_F(PermissionTest, RevokeDropsTheCachedVerdict)
{
    // This first question puts a refusal into the cache, so the grant below tests that a cached
    // "0" is dropped too, not just a cached "1".
    ASSERT_EQ(HasPermission(10002, HID), "0");
    pid_t cli = SpawnChild({TOKEN_CLI_PATH, "grant", "10002", HID});
    int status = 0;
    // The tool must have finished before the next question, or the answer could still reflect the
    // state before the grant.
    waitpid(cli, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(HasPermission(10002, HID), "1");

    cli = SpawnChild({TOKEN_CLI_PATH, "revoke", "10002", HID});
    waitpid(cli, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    int32_t tokens = AccessTokenKit::GetRequestCount();
    EXPECT_EQ(HasPermission(10002, HID), "0");
    // One token request shows that the refusal comes from a fresh check.
    EXPECT_EQ(AccessTokenKit::GetRequestCount() - tokens, 1);
}

TEST_F(PermissionTest, BundleManagerRestartIsSeen)
{
    StopChild(bundleHost_, SIGKILL);
    bundleHost_ = -1;
    // The registry may go on listing the killed service for a moment; the refusal below needs it
    // gone.
    ASSERT_TRUE(WaitUntil([] { return Service(MIVO::Ravelkit::BUNDLE_MGR_SERVICE_SYS_ABILITY_ID) == nullptr; }));
    capture_->Take();
    // Not up: refused, and not cached.
    EXPECT_EQ(HasPermission(10002, "mivo.permission.RESTART"), "0");
    EXPECT_TRUE(Logged("ZazDevMgr", "[NeedCheckPermission]Can not get iBundleMgr"));
    // Granted meanwhile: the next call after the restart asks afresh.
    std::ofstream(dir_ + "/tokens", std::ios::app) << "10002 10002 10002 0 " << USB << " mivo.permission.RESTART\n";
    StartBundleMgr();
    EXPECT_EQ(HasPermission(10002, "mivo.permission.RESTART"), "1");
}

TEST_F(PermissionTest, AccessTokenRestartDropsVerdictsAndWatchesAgain)
{
    const std::string perm = "mivo.permission.TOKEN_RESTART";
    // True only when the tool ended normally with status 0; a tool killed by a signal counts as
    // failed.
    auto tokenCli = [](const char* verb, const std::string& permission) {
        int status = 0;
        waitpid(SpawnChild({TOKEN_CLI_PATH, verb, "10002", permission}), &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    ASSERT_TRUE(tokenCli("grant", perm));
    ASSERT_EQ(HasPermission(10002, perm), "1");

    StopChild(tokenHost_, SIGKILL);
    tokenHost_ = -1;
    ASSERT_TRUE(WaitUntil([] { return Service(3503) == nullptr; }));
    StartAccessToken();
    // Revoked while the restarted service has no callback of ours: the
    // cached grant must not outlive the service that vouched for it.
    ASSERT_TRUE(tokenCli("revoke", perm));
    // Polls because the probe service learns of the restart in its own time, and until then it may
    // still answer "1" from its cache.
    EXPECT_TRUE(WaitUntil([&] { return HasPermission(10002, perm) == "0"; }, std::chrono::seconds(5)));
    // The miss registered with the new service: its changes arrive again.
    ASSERT_TRUE(tokenCli("grant", perm));
    EXPECT_TRUE(WaitUntil([&] { return HasPermission(10002, perm) == "1"; }, std::chrono::seconds(5)));
}

TEST_F(PermissionTest, ActiveUser)
{
    struct Case {
        const char* table;
        const char* user;
        const char* line;
    };
    // With two active users the first id is the answer. An empty list gives -3 and a failed query
    // -1, with the query's own error code, here 5, showing up in the log line.
    const Case cases[] = {
        {"active 100 101\n", "100", nullptr},
        {"active\n", "-3", "[GetCurrentActiveUserId]QueryActiveOsAccountIds activeIds empty"},
        {"fail 5\n", "-1", "[GetCurrentActiveUserId]QueryActiveOsAccountIds failed ret:5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        // The stream closes at the end of this statement, so the client finds the whole table.
        std::ofstream(dir_ + "/accounts", std::ios::trunc) << c.table;
        capture_->Take();
        EXPECT_EQ(AskAs(10001, {"3"}), c.user);
        if (c.line != nullptr) {
            EXPECT_TRUE(Logged("ZazPkgMgr", c.line));
        }
    }
    std::ofstream(dir_ + "/accounts", std::ios::trunc) << "active 100\n";
    // A failed account query does not stop the bundle lookup.
    std::ofstream(dir_ + "/accounts", std::ios::trunc) << "fail 5\n";
    // Request 2 returns the raw NeedCheckPermission value: 1 for a caller with target 11, whose
    // token has to be checked, and 2 for one with target 10, who passes without a check.
    EXPECT_EQ(AskAs(10002, {"2"}), "1");
    EXPECT_EQ(AskAs(10001, {"2"}), "2");
    std::ofstream(dir_ + "/accounts", std::ios::trunc) << "active 100\n";
}

}  // namespace
