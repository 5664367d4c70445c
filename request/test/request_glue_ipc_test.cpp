// The glue functions against the stand-in services in processes of their
// own: the registry, the access-token service and the common-event bus for
// the whole run, the application manager and telephony per test.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "accesstoken_kit.h"
#include "c_request_glue.h"
#include "common_event_manager.h"
#include "core_service_client.h"
#include "get_proxy.h"
#include "iservice_registry.h"
#include "mivo_testing/child_process.h"
#include "mivo_testing/temp_dir.h"
#include "mivo_testing/wait_until.h"
#include "network_adapter.h"
#include "request_log_fixture.h"

using namespace MIVO::Request;
using MIVO::testing::SpawnChild;
using MIVO::testing::StopChild;
using MIVO::testing::WaitUntil;

namespace {

std::string g_dir;

std::string Path(const std::string& name)
{
    return g_dir + "/" + name;
}

bool ServicePresent(int32_t id)
{
    auto registry = MIVO::SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
    return registry != nullptr && registry->GetSystemAbility(id) != nullptr;
}

pid_t StartHost(const std::vector<std::string>& libs, int32_t waitForId)
{
    std::vector<std::string> argv = {SA_HOST};
    argv.insert(argv.end(), libs.begin(), libs.end());
    pid_t pid = SpawnChild(argv);
    EXPECT_TRUE(WaitUntil([waitForId] { return ServicePresent(waitForId); })) << "service " << waitForId;
    return pid;
}

void StopHost(pid_t pid, int32_t id)
{
    StopChild(pid, SIGTERM);
    EXPECT_TRUE(WaitUntil([id] { return !ServicePresent(id); })) << "service " << id << " still present";
}

int RunTool(const std::vector<std::string>& argv)
{
    pid_t pid = SpawnChild(argv);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string TakeString(CStringWrapper text)
{
    EXPECT_NE(text.cStr, nullptr);
    std::string out(text.cStr == nullptr ? "" : std::string(text.cStr, text.len));
    DeleteChar(text.cStr);
    return out;
}

CStringWrapper View(const std::string& text)
{
    return CStringWrapper{const_cast<char*>(text.data()), static_cast<uint32_t>(text.size())};
}

class Services : public ::testing::Environment {
public:
    void SetUp() override
    {
        temp_ = std::make_unique<MIVO::testing::TempDir>("request_glue_ipc");
        g_dir = temp_->path();
        mkdir(Path("ipc").c_str(), 0700);
        setenv("MIVO_IPC_DIR", Path("ipc").c_str(), 1);
        setenv("MIVO_ACCESS_TOKEN_TABLE", Path("tokens").c_str(), 1);
        std::ofstream(Path("tokens")) << "100 100 4294967396 0 name=mivo.example.app mivo.permission.INTERNET\n"
                                      << "101 101 101 1 name=netd mivo.permission.INTERNET\n";
        registry_ = SpawnChild({REGISTRYD});
        ASSERT_TRUE(WaitUntil([] { return MIVO::SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager() != nullptr; }));
        host_ = StartHost({ACCESS_TOKEN_SA, COMMON_EVENT_SA}, 3503);
        ASSERT_TRUE(WaitUntil([] { return ServicePresent(3299); }));
    }
    void TearDown() override
    {
        StopChild(host_, SIGTERM);
        StopChild(registry_, SIGTERM);
        temp_.reset();
    }

private:
    std::unique_ptr<MIVO::testing::TempDir> temp_;
    pid_t registry_ = -1;
    pid_t host_ = -1;
};

const auto* g_env = ::testing::AddGlobalTestEnvironment(new Services);

class GlueIpcTest : public MIVO::RequestTest::RequestLogTest {};

}  // namespace

TEST_F(GlueIpcTest, PermissionChecks)
{
    using MIVO::Security::AccessToken::AccessTokenKit;
    const std::string permission = "mivo.permission.INTERNET";
    EXPECT_TRUE(DownloadServerCheckPermission(100, View(permission)));
    // Only the low 32 bits name the access token.
    EXPECT_TRUE(DownloadServerCheckPermission((uint64_t{7} << 32) | 100, View(permission)));
    // Any valid type goes on to the verification.
    EXPECT_TRUE(DownloadServerCheckPermission(101, View(permission)));
    // The view's length counts, not a terminator.
    std::string longer = permission + "_EXTRA";
    EXPECT_TRUE(DownloadServerCheckPermission(100, CStringWrapper{longer.data(), static_cast<uint32_t>(permission.size())}));
    EXPECT_FALSE(DownloadServerCheckPermission(100, View(longer)));
    EXPECT_TRUE(LoggedOnce("DownloadServerCheckPermission", "check permission failed"));

    // An unknown token is refused after the type query alone.
    int32_t before = AccessTokenKit::GetRequestCount();
    EXPECT_FALSE(DownloadServerCheckPermission(999, View(permission)));
    EXPECT_EQ(AccessTokenKit::GetRequestCount() - before, 1);
    EXPECT_TRUE(LoggedOnce("DownloadServerCheckPermission", "invalid token id"));

    EXPECT_TRUE(RequestIsSystemAPI(4294967396ull));
    EXPECT_FALSE(RequestIsSystemAPI(100));
}

TEST_F(GlueIpcTest, CallingBundle)
{
    CStringWrapper bundle = GetCallingBundle((uint64_t{1} << 40) | 100);
    EXPECT_EQ(bundle.len, 16u);
    EXPECT_EQ(TakeString(bundle), "mivo.example.app");
    EXPECT_TRUE(NothingLogged());

    struct Case {
        uint64_t token;
    } refused[] = {{101}, {999}};
    for (const auto& c : refused) {
        using MIVO::Security::AccessToken::AccessTokenKit;
        int32_t before = AccessTokenKit::GetRequestCount();
        CStringWrapper empty = GetCallingBundle(c.token);
        EXPECT_EQ(empty.len, 0u);
        EXPECT_EQ(TakeString(empty), "");
        // No package lookup after the type query.
        EXPECT_EQ(AccessTokenKit::GetRequestCount() - before, 1);
        EXPECT_TRUE(LoggedOnce("GetCallingBundle", "invalid token"));
    }
}

TEST_F(GlueIpcTest, StateChangeEventsReachListeners)
{
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    pid_t listener = SpawnChild({CE_CLI, "listen", "mivo.request.event.COMPLETE", "--count", "2"}, pipeFds[1]);
    close(pipeFds[1]);
    FILE* out = fdopen(pipeFds[0], "r");
    char line[512];
    ASSERT_NE(fgets(line, sizeof(line), out), nullptr);
    EXPECT_STREQ(line, "listening\n");

    std::string bundle = "mivo.example.app";
    PublishStateChangeEvents(bundle.data(), static_cast<uint32_t>(bundle.size()), 4294967295u, -3);
    PublishStateChangeEvents(bundle.data(), 0, 0, 64);
    ASSERT_NE(fgets(line, sizeof(line), out), nullptr);
    EXPECT_STREQ(line, "action=mivo.request.event.COMPLETE code=-3 data=4294967295 bundle=mivo.example.app\n");
    ASSERT_NE(fgets(line, sizeof(line), out), nullptr);
    EXPECT_STREQ(line, "action=mivo.request.event.COMPLETE code=64 data=0 bundle=\n");
    fclose(out);
    int status = StopChild(listener, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(NothingLogged());

    setenv("MIVO_COMMON_EVENT_REFUSE", "1", 1);
    PublishStateChangeEvents(bundle.data(), static_cast<uint32_t>(bundle.size()), 1, 1);
    unsetenv("MIVO_COMMON_EVENT_REFUSE");
    EXPECT_TRUE(LoggedOnce("PublishStateChangeEvents", "PublishStateChangeEvents failed!"));
}

TEST_F(GlueIpcTest, DefaultProxyRules)
{
    struct Case {
        std::string file;
        std::string host, port, list;
    } cases[] = {
        {"host NONE\nport 8080\nexclusion NONE\n", "", "8080", ""},
        {"host proxy.example\nport 0\n", "proxy.example", "0", ""},
        {"host proxy.example\nport 65535\nexclusion NONE\nexclusion local.example\n", "proxy.example", "65535",
         "NONE,local.example"},
        {"host h\nport 1\nexclusion a\nexclusion b\n", "h", "1", "a,b"},
    };
    setenv("MIVO_HTTP_PROXY_FILE", Path("proxy_rules").c_str(), 1);
    for (const auto& c : cases) {
        std::ofstream(Path("proxy_rules"), std::ios::trunc) << c.file;
        std::string host = "x";
        std::string port = "x";
        std::string list = "x";
        SysNetProxyManager::GetInstance().InitProxy(host, port, list);
        EXPECT_EQ(host, c.host) << c.file;
        EXPECT_EQ(port, c.port) << c.file;
        EXPECT_EQ(list, c.list) << c.file;
    }
    // Unreadable: nothing changes.
    unlink(Path("proxy_rules").c_str());
    std::string host = "kept";
    std::string port = "kept";
    std::string list = "kept";
    SysNetProxyManager::GetInstance().InitProxy(host, port, list);
    EXPECT_EQ(host + port + list, "keptkeptkept");
    EXPECT_TRUE(LoggedOnce("InitProxy", "Netproxy config change, get default http proxy from MV network failed"));
}

TEST_F(GlueIpcTest, ProxyFollowsChangeEvents)
{
    std::ofstream(Path("proxy")) << "host NONE\nport 8080\nexclusion NONE\nexclusion local.example\n";
    setenv("MIVO_HTTP_PROXY_FILE", Path("proxy").c_str(), 1);
    RegisterProxySubscriber();
    EXPECT_EQ(TakeString(GetHost()), "");
    EXPECT_EQ(TakeString(GetPort()), "8080");
    EXPECT_EQ(TakeString(GetExclusionList()), "NONE,local.example");
    EXPECT_TRUE(NothingLogged());

    // A second registration reads nothing again.
    std::ofstream(Path("proxy"), std::ios::trunc) << "host other\nport 1\n";
    RegisterProxySubscriber();
    EXPECT_TRUE(LoggedOnce("SubscriberEvent", "Common Event is already subscribered."));
    EXPECT_EQ(TakeString(GetPort()), "8080");

    using namespace MIVO::EventFwk;
    MIVO::TessRun::Want want;
    want.SetAction(CommonEventSupport::COMMON_EVENT_HTTP_PROXY_CHANGE);
    want.SetParam("HttpProxy", "NONE\t3128\ta.example,b.example");
    ASSERT_TRUE(CommonEventManager::PublishCommonEvent(CommonEventData(want)));
    EXPECT_TRUE(WaitUntil([] { return TakeString(GetPort()) == "3128"; }));
    EXPECT_EQ(TakeString(GetHost()), "NONE");
    EXPECT_EQ(TakeString(GetExclusionList()), "a.example,b.example");

    // From another process, through the bus.
    std::string proxy = "HttpProxy=cli.example\t9090\t";
    EXPECT_EQ(RunTool({CE_CLI, "publish", CommonEventSupport::COMMON_EVENT_HTTP_PROXY_CHANGE, "--param", proxy}), 0);
    EXPECT_TRUE(WaitUntil([] { return TakeString(GetHost()) == "cli.example"; }));
    EXPECT_EQ(TakeString(GetPort()), "9090");
    EXPECT_EQ(TakeString(GetExclusionList()), "");

    // Another action changes nothing.
    MIVO::TessRun::Want other;
    other.SetAction("mivo.event.OTHER");
    other.SetParam("HttpProxy", "h\t1\t");
    SysNetProxyManager::subscriber_->OnReceiveEvent(CommonEventData(other));
    EXPECT_TRUE(LoggedOnce("OnReceiveEvent", "Receive system proxy change, action error, action is mivo.event.OTHER"));
    EXPECT_EQ(TakeString(GetHost()), "cli.example");
}

namespace {
std::mutex g_calls_mutex;
std::vector<std::string> g_calls;

void Record(const char* who, int32_t uid, int32_t state)
{
    std::lock_guard<std::mutex> lock(g_calls_mutex);
    g_calls.push_back(std::string(who) + " " + std::to_string(uid) + " " + std::to_string(state));
}
void FirstCallback(int32_t uid, int32_t state) { Record("first", uid, state); }
void SecondCallback(int32_t uid, int32_t state) { Record("second", uid, state); }

std::vector<std::string> Calls()
{
    std::lock_guard<std::mutex> lock(g_calls_mutex);
    return g_calls;
}
}  // namespace

TEST_F(GlueIpcTest, ApplicationState)
{
    RegisterAPPStateCallback(FirstCallback);
    EXPECT_TRUE(LoggedOnce("RegisterAppStateChanged", "get SystemAbility failed."));

    // Registrations are kept by the service: a host of its own starts clean.
    pid_t host = StartHost({APP_MGR_SA}, 501);
    Lines();
    RegisterAPPStateCallback(FirstCallback);
    RegisterAPPStateCallback(SecondCallback);
    EXPECT_EQ(RunTool({APP_STATE_INJECT, "ability", "1000", "2"}), 0);
    EXPECT_EQ(RunTool({APP_STATE_INJECT, "died", "1001", "5"}), 0);
    EXPECT_EQ(RunTool({APP_STATE_INJECT, "created", "1002", "1"}), 0);
    EXPECT_TRUE(WaitUntil([] { return Calls().size() >= 4; }));
    std::vector<std::string> expected = {"second 1000 2", "second 1000 2", "second 1001 5", "second 1001 5"};
    EXPECT_EQ(Calls(), expected);
    EXPECT_TRUE(NothingLogged());
    StopHost(host, 501);
}

TEST_F(GlueIpcTest, NullApplicationCallbackIsLogged)
{
    pid_t host = StartHost({APP_MGR_SA}, 501);
    // A null function still registers; its notifications are dropped.
    RegisterAPPStateCallback(nullptr);
    EXPECT_EQ(RunTool({APP_STATE_INJECT, "ability", "1000", "2"}), 0);
    bool logged = WaitUntil([this] {
        for (const auto& line : Lines()) {
            if (line.find(" RunCallback ") != std::string::npos &&
                line.find("appStateObserver callback is nullptr") != std::string::npos) {
                return true;
            }
        }
        return false;
    });
    EXPECT_TRUE(logged);
    StopHost(host, 501);
}

TEST_F(GlueIpcTest, Roaming)
{
    using MIVO::Telephony::CoreServiceClient;
    NetworkAdapter& adapter = NetworkAdapter::GetInstance();
    const NetworkInfo* info = adapter.GetNetworkInfo();
    MIVO::NetManagerStandard::NetAllCapabilities cellular;
    cellular.netCaps_ = {MIVO::NetManagerStandard::NET_CAPABILITY_INTERNET};
    cellular.bearerTypes_ = {MIVO::NetManagerStandard::BEARER_CELLULAR};
    setenv("MIVO_TELEPHONY_FILE", Path("sims").c_str(), 1);

    pid_t host = StartHost({TELEPHONY_SA}, 4010);
    // Two active SIMs: one lookup, on the default data slot.
    std::ofstream(Path("sims"), std::ios::trunc) << "simcount 2\nactive 0 1\ndataslot 1\nroaming 1 1\n";
    CoreServiceClient::GetInstance().ClearQueries();
    adapter.UpdateNetworkInfoInner(cellular);
    EXPECT_TRUE(info->isRoaming);
    EXPECT_EQ(CoreServiceClient::GetInstance().NetworkStateQueries(), std::vector<int32_t>{1});
    EXPECT_EQ(info->networkType, 2);
    EXPECT_TRUE(info->isMetered);
    EXPECT_TRUE(NothingLogged());

    struct Case {
        std::string table;
        std::string error;  // empty: nothing logged at error level
    } kept[] = {
        {"simcount 2\n", ""},
        {"simcount 0\nactive 0\n", ""},
        {"simcount 2\nactive 1\ndataslot -1\n", "GetDefaultCellularDataSlotId InValidData"},
        {"simcount 2\nactive 1\ndataslot 0\nnostate 0\n", "networkState is nullptr"},
    };
    for (const auto& c : kept) {
        std::ofstream(Path("sims"), std::ios::trunc) << c.table;
        adapter.UpdateNetworkInfoInner(cellular);
        EXPECT_TRUE(info->isRoaming) << c.table;
        if (c.error.empty()) {
            EXPECT_TRUE(NothingLogged()) << c.table;
        } else {
            EXPECT_TRUE(LoggedOnce("UpdateRoaming", c.error)) << c.table;
        }
    }

    StopHost(host, 4010);
    adapter.UpdateNetworkInfoInner(cellular);
    EXPECT_FALSE(info->isRoaming);
    EXPECT_TRUE(LoggedOnce("UpdateRoaming", "Telephony SA not found"));
}

// Notifications on IPC threads racing re-registrations of the callable.
TEST_F(GlueIpcTest, ApplicationNotificationsRaceRegistrations)
{
    pid_t host = StartHost({APP_MGR_SA}, 501);
    RegisterAPPStateCallback(FirstCallback);
    std::atomic<bool> stop{false};
    std::thread registrar([&stop] {
        for (int i = 0; i < 20 && !stop; ++i) {
            RegisterAPPStateCallback(i % 2 == 0 ? SecondCallback : FirstCallback);
        }
    });
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(RunTool({APP_STATE_INJECT, "ability", std::to_string(2000 + i), "1"}), 0);
    }
    stop = true;
    registrar.join();
    size_t seen = 0;
    for (const auto& call : Calls()) {
        seen += call.find(" 20") != std::string::npos ? 1 : 0;
    }
    EXPECT_GE(seen, 10u);
    StopHost(host, 501);
    Lines();
}
