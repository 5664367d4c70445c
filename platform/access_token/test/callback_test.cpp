// Permission changes reach the registered callbacks from the service's
// queues: clients that stop taking them hold up neither token_cli nor the
// changes for the others.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "accesstoken_kit.h"
#include "iservice_registry.h"
#include "mivo_testing/child_process.h"

namespace {

using namespace MIVO;
using namespace MIVO::Security::AccessToken;
using MIVO::testing::SpawnChild;
using MIVO::testing::StopChild;
using MIVO::testing::WaitUntil;
using namespace std::chrono_literals;

class Recorder : public PermStateChangeCallbackCustomize {
public:
    void PermStateChangeCallback(PermStateChangeInfo& info) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        changes_.push_back(info.permissionName + (info.permStateChangeType == 1 ? " granted" : " revoked"));
    }
    std::vector<std::string> Changes()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return changes_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> changes_;
};

class PermissionCallbackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/access_token_cb_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        setenv("MIVO_IPC_DIR", dir_.c_str(), 1);
        setenv("MIVO_PARAM_DIR", dir_.c_str(), 1);
        setenv("MIVO_ACCESS_TOKEN_TABLE", (dir_ + "/tokens").c_str(), 1);
        std::ofstream(dir_ + "/tokens") << "10002 10002 10002 0\n";
        registry_ = SpawnChild({IPC_REGISTRYD_PATH});
        ASSERT_TRUE(WaitUntil([&] { return access((dir_ + "/registry").c_str(), F_OK) == 0; }));
        host_ = SpawnChild({SA_HOST_PATH, ACCESS_TOKEN_SA_PATH});
        ASSERT_TRUE(WaitUntil([] { return AccessTokenKit::GetRequestCount() >= 0; }));
    }
    void TearDown() override
    {
        for (pid_t pid : clients_) {
            StopChild(pid, SIGKILL);
        }
        StopChild(host_, SIGKILL);
        StopChild(registry_, SIGTERM);
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    // Starts a client that registers and then takes no change.
    void StartStuckClient(const char* mode)
    {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t pid = SpawnChild({CALLBACK_CLIENT_PATH, mode}, fds[1]);
        close(fds[1]);
        clients_.push_back(pid);
        char text[16] = {};
        ssize_t n = read(fds[0], text, sizeof(text) - 1);
        close(fds[0]);
        ASSERT_GT(n, 0) << mode;
        ASSERT_EQ(std::string(text), "ready\n") << mode;
    }

    // Runs token_cli; false when it fails or is still running after `limit`.
    bool TokenCli(const char* verb, const char* permission, std::chrono::milliseconds limit)
    {
        pid_t pid = SpawnChild({TOKEN_CLI_PATH, verb, "10002", permission});
        int status = 0;
        bool ended = WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, limit);
        if (!ended) {
            StopChild(pid, SIGKILL);
            return false;
        }
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    std::string dir_;
    pid_t registry_ = -1;
    pid_t host_ = -1;
    std::vector<pid_t> clients_;
};

TEST_F(PermissionCallbackTest, StuckClientsHoldUpNeitherTheRequestNorTheOthers)
{
    auto recorder = std::make_shared<Recorder>();
    ASSERT_EQ(AccessTokenKit::RegisterPermStateChangeCallback(recorder), 0);
    // One stopped process that reads nothing, one whose callback never ends.
    StartStuckClient("stop");
    StartStuckClient("block");

    // The live client has the change when token_cli returns; the stuck ones
    // cost the request at most their time-out.
    ASSERT_TRUE(TokenCli("grant", "perm.first", 10s));
    EXPECT_EQ(recorder->Changes(), std::vector<std::string>({"perm.first granted"}));
    ASSERT_TRUE(TokenCli("revoke", "perm.first", 10s));
    EXPECT_EQ(recorder->Changes(), std::vector<std::string>({"perm.first granted", "perm.first revoked"}));

    // Once they are gone the changes still flow.
    for (pid_t pid : clients_) {
        StopChild(pid, SIGKILL);
    }
    clients_.clear();
    ASSERT_TRUE(TokenCli("grant", "perm.second", 10s));
    EXPECT_TRUE(WaitUntil([&] { return recorder->Changes().size() == 3; }));
    EXPECT_EQ(recorder->Changes().back(), "perm.second granted");
}

TEST_F(PermissionCallbackTest, TheFirstCheckAfterARestartReachesTheNewService)
{
    ASSERT_TRUE(TokenCli("grant", "perm.before", 10s));
    EXPECT_EQ(AccessTokenKit::VerifyAccessToken(10002, "perm.before"), PERMISSION_GRANTED);
    StopChild(host_, SIGKILL);
    host_ = SpawnChild({SA_HOST_PATH, ACCESS_TOKEN_SA_PATH});
    // token_cli also succeeds with no service up (it writes the table), so
    // the new one is first waited for in the registry.
    ASSERT_TRUE(WaitUntil(
        [] {
            sptr<ISystemAbilityManager> registry = SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
            sptr<IRemoteObject> service = registry == nullptr ? nullptr : registry->GetSystemAbility(ACCESS_TOKEN_SA_ID);
            return service != nullptr && !service->IsObjectDead();
        },
        10s));
    // A new process, which has looked nothing up, reaches the new service...
    ASSERT_TRUE(WaitUntil([&] { return TokenCli("grant", "perm.after", 2s); }, 10s));
    // ...and so does this one at once, though it kept the old one.
    EXPECT_EQ(AccessTokenKit::VerifyAccessToken(10002, "perm.after"), PERMISSION_GRANTED);
}

}  // namespace
