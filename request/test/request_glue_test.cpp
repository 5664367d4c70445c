// The glue functions that need no service process: the proxy splitter, the
// notification request, the service task handler, the network record
// rules, and the top bundle.
#include <gtest/gtest.h>
#include <pthread.h>
#include <stdlib.h>

#include <atomic>
#include <set>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "c_event_handler.h"
#include "c_request_glue.h"
#include "get_proxy.h"
#include "mivo_testing/temp_dir.h"
#include "mivo_testing/wait_until.h"
#include "network_adapter.h"
#include "request_log_fixture.h"

using namespace MIVO::Request;
using MIVO::NetManagerStandard::NetAllCapabilities;
using MIVO::NetManagerStandard::NetBearType;
using MIVO::NetManagerStandard::NetCap;

namespace {

std::string TakeString(CStringWrapper text)
{
    EXPECT_NE(text.cStr, nullptr);
    std::string out(text.cStr == nullptr ? "" : std::string(text.cStr, text.len));
    DeleteChar(text.cStr);
    return out;
}

std::string TempPath(const std::string& name)
{
    // Removed at exit.
    static const MIVO::testing::TempDir dir("request_glue");
    return dir.File(name);
}

CStringWrapper View(const std::string& text)
{
    return CStringWrapper{const_cast<char*>(text.data()), static_cast<uint32_t>(text.size())};
}

class GlueTest : public MIVO::RequestTest::RequestLogTest {};

}  // namespace

// Nothing has touched the adapter yet: the record is three zero bytes and
// reading it asks nobody.
TEST_F(GlueTest, NetworkInfoStartsZeroWithoutQuery)
{
    const NetworkInfo* info = GetNetworkInfo();
    EXPECT_EQ(info->networkType, 0);
    EXPECT_FALSE(info->isMetered);
    EXPECT_FALSE(info->isRoaming);
    EXPECT_TRUE(NothingLogged());
}

TEST(ProxySplit, Table)
{
    struct Case {
        std::string text;
        std::string host, port, list;
    } cases[] = {
        {"proxy.example\t8080\ta.example,b.example", "proxy.example", "8080", "a.example,b.example"},
        {"proxy.example\t8080", "proxy.example", "8080", "kept"},
        {"proxy.example\t8080\t", "proxy.example", "8080", ""},
        {"proxy.example", "proxy.example", "", "kept"},
        {"", "", "", "kept"},
        {"\t443\tx", "", "443", "x"},
        {"h\tp\ta\tb\tc", "h", "p", "a\tb\tc"},
        {"NONE\t0\tNONE", "NONE", "0", "NONE"},
    };
    for (const auto& c : cases) {
        std::string host = "old";
        std::string port = "old";
        std::string list = "kept";
        SysNetProxyManager::GetHttpProxy(c.text, host, port, list);
        EXPECT_EQ(host, c.host) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
        EXPECT_EQ(list, c.list) << c.text;
    }
}

TEST_F(GlueTest, NotificationRequestPerAction)
{
    std::string file = TempPath("notifications");
    setenv("MIVO_NOTIFICATION_FILE", file.c_str(), 1);
    unsetenv("MIVO_NOTIFICATION_ERRCODE");
    struct Case {
        uint32_t taskId;
        uint8_t action;
        int32_t percent;
        std::string fileName, text;
        std::string line;
    } cases[] = {
        {7, 0, 50, "a.txt", "to /data",
         R"({"id":7,"creatorUid":1000,"slotType":3,"template":{"name":"downloadTemplate","data":{"fileName":"a.txt","progressValue":50,"title":"Download"}},"content":{"type":"normal","title":"Download","text":"to /data"}})"},
        {8, 1, -5, "", "",
         R"({"id":8,"creatorUid":1000,"slotType":3,"template":{"name":"downloadTemplate","data":{"fileName":"","progressValue":-5,"title":"Upload"}},"content":{"type":"normal","title":"Upload","text":""}})"},
        {9, 2, 250, "b", "c",
         R"({"id":9,"creatorUid":1000,"slotType":3,"template":{"name":"downloadTemplate","data":{"fileName":"b","progressValue":250,"title":"Upload"}},"content":{"type":"normal","title":"Upload","text":"c"}})"},
        {2147483648u, 255, 100, "d", "e",
         R"({"id":-2147483648,"creatorUid":1000,"slotType":3,"template":{"name":"downloadTemplate","data":{"fileName":"d","progressValue":100,"title":"Upload"}},"content":{"type":"normal","title":"Upload","text":"e"}})"},
    };
    for (const auto& c : cases) {
        CTaskNotifyInfo info{c.taskId, 1000, c.action};
        RequestBackgroundNotify(info, View(c.fileName), View(c.text), c.percent);
    }
    std::ifstream in(file);
    std::string line;
    for (const auto& c : cases) {
        ASSERT_TRUE(std::getline(in, line));
        EXPECT_EQ(line, c.line);
    }
    EXPECT_FALSE(std::getline(in, line));
    EXPECT_TRUE(NothingLogged());

    // Only as many bytes as the view says are taken.
    std::string longer = "name.bin-and-more";
    CStringWrapper cut{longer.data(), 8};
    RequestBackgroundNotify(CTaskNotifyInfo{1, 1, 0}, cut, View("t"), 1);
    std::ifstream again(file);
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(std::getline(again, line));
    }
    EXPECT_NE(line.find(R"("fileName":"name.bin")"), std::string::npos) << line;
}

TEST_F(GlueTest, NotificationFailureIsLogged)
{
    setenv("MIVO_NOTIFICATION_ERRCODE", "1600001", 1);
    RequestBackgroundNotify(CTaskNotifyInfo{1, 1, 0}, View("f"), View("t"), 10);
    unsetenv("MIVO_NOTIFICATION_ERRCODE");
    EXPECT_TRUE(LoggedOnce("RequestBackgroundNotify", "notification errCode: 1600001"));
}

namespace {
std::atomic<int> g_taskRuns{0};
std::atomic<int64_t> g_taskRanAtMs{0};
char g_taskThread[16] = {};

int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void CountTask()
{
    pthread_getname_np(pthread_self(), g_taskThread, sizeof(g_taskThread));
    g_taskRanAtMs = NowMs();
    ++g_taskRuns;
}
}  // namespace

TEST_F(GlueTest, PostTaskBeforeAndAfterInitialisation)
{
    RequestPostTask(CountTask);
    EXPECT_TRUE(LoggedOnce("RequestPostTask", "serviceHandler_ is null"));

    RequestInitServiceHandler();
    auto first = serviceHandler_;
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(NothingLogged());
    RequestInitServiceHandler();
    EXPECT_TRUE(LoggedOnce("RequestInitServiceHandler", "RequestInitServiceHandler already init."));
    EXPECT_EQ(serviceHandler_, first);

    int64_t postedAt = NowMs();
    RequestPostTask(CountTask);
    EXPECT_TRUE(LoggedOnce("RequestPostTask", "DownloadServiceAbility Init failed. Try again 5s later"));
    EXPECT_EQ(g_taskRuns.load(), 0);
    ASSERT_TRUE(MIVO::testing::WaitUntil([] { return g_taskRuns.load() > 0; }, std::chrono::milliseconds(7000)));
    int64_t delay = g_taskRanAtMs.load() - postedAt;
    // Five seconds; the upper bound leaves room for a loaded machine's
    // wake-up and still catches any other delay.
    EXPECT_GE(delay, 4900);
    EXPECT_LE(delay, 5500);
    EXPECT_STREQ(g_taskThread, "DownloadService");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(g_taskRuns.load(), 1);
}

// Notifications change the record only as the capability rules say; there
// is no service here, so the roaming check finds no registry.
TEST_F(GlueTest, CapabilityRules)
{
    unsetenv("MIVO_IPC_DIR");
    setenv("MIVO_IPC_DIR", TempPath("no_ipc").c_str(), 1);
    NetworkAdapter& adapter = NetworkAdapter::GetInstance();
    const NetworkInfo* info = adapter.GetNetworkInfo();
    struct Case {
        std::set<NetCap> caps;
        std::set<NetBearType> bearers;
        bool online;
        uint8_t type;
        bool metered;
    } cases[] = {
        {{MIVO::NetManagerStandard::NET_CAPABILITY_INTERNET}, {MIVO::NetManagerStandard::BEARER_WIFI}, true, 1, false},
        // Neither bearer: online, the rest kept.
        {{MIVO::NetManagerStandard::NET_CAPABILITY_INTERNET}, {MIVO::NetManagerStandard::BEARER_ETHERNET}, true, 1,
         false},
        // Cellular wins over Wi-Fi.
        {{MIVO::NetManagerStandard::NET_CAPABILITY_INTERNET},
         {MIVO::NetManagerStandard::BEARER_CELLULAR, MIVO::NetManagerStandard::BEARER_WIFI}, true, 2, true},
        // Without 12 only the flag drops.
        {{MIVO::NetManagerStandard::NET_CAPABILITY_VALIDATED}, {MIVO::NetManagerStandard::BEARER_WIFI}, false, 2,
         true},
    };
    for (const auto& c : cases) {
        NetAllCapabilities caps;
        caps.netCaps_ = c.caps;
        caps.bearerTypes_ = c.bearers;
        adapter.UpdateNetworkInfoInner(caps);
        EXPECT_EQ(adapter.IsOnline(), c.online);
        EXPECT_EQ(info->networkType, c.type);
        EXPECT_EQ(info->isMetered, c.metered);
        EXPECT_FALSE(info->isRoaming);
    }
    // The three online cases each looked for the registry; the last did not.
    auto lines = Lines();
    ASSERT_EQ(lines.size(), 3u);
    for (const auto& line : lines) {
        EXPECT_NE(line.find("GetSystemAbilityManager return null"), std::string::npos) << line;
    }

    NetworkAdapter::NetConnCallbackObserver observer(adapter);
    MIVO::sptr<MIVO::NetManagerStandard::NetHandle> handle(new MIVO::NetManagerStandard::NetHandle(5));
    EXPECT_EQ(observer.NetLost(handle), 0);
    EXPECT_FALSE(adapter.IsOnline());
    EXPECT_EQ(info->networkType, 0);
    EXPECT_FALSE(info->isMetered);
    EXPECT_TRUE(LoggedOnce("NetLost", "Observe bearer cellular lost"));

    // No net manager: IsOnline reads nothing and answers false.
    EXPECT_FALSE(IsOnline());
    EXPECT_TRUE(LoggedOnce("GetNetAllCapabilities", "get default net failed"));
    RegisterNetworkCallback(nullptr);
    EXPECT_TRUE(LoggedOnce("RegOnNetworkChange", "Failed to register the callback retcode= 2100002"));
}

TEST_F(GlueTest, TopBundleFromAbilityManager)
{
    std::string file = TempPath("top");
    std::ofstream(file) << "mivo.example.browser EntryAbility\n";
    setenv("MIVO_TOP_ABILITY_FILE", file.c_str(), 1);
    CStringWrapper top = GetTopBundleName();
    EXPECT_EQ(top.len, 20u);
    EXPECT_EQ(TakeString(top), "mivo.example.browser");
    std::ofstream(file, std::ios::trunc) << "";
    CStringWrapper empty = GetTopBundleName();
    EXPECT_EQ(empty.len, 0u);
    EXPECT_EQ(TakeString(empty), "");
    unsetenv("MIVO_TOP_ABILITY_FILE");
}

namespace {
std::atomic<int> g_changes{0};
void CountChange()
{
    ++g_changes;
}
}  // namespace

// Notifications (as IPC threads deliver them) racing re-registrations,
// IsOnline and readers of the record: the tsan preset checks this one.
TEST_F(GlueTest, NotificationsRaceRegistrationsAndReads)
{
    setenv("MIVO_IPC_DIR", TempPath("no_ipc").c_str(), 1);
    NetworkAdapter& adapter = NetworkAdapter::GetInstance();
    MIVO::sptr<NetworkAdapter::NetConnCallbackObserver> observer(new NetworkAdapter::NetConnCallbackObserver(adapter));
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&observer, &stop, t] {
            MIVO::sptr<MIVO::NetManagerStandard::NetHandle> handle(new MIVO::NetManagerStandard::NetHandle(t));
            MIVO::sptr<NetAllCapabilities> caps(new NetAllCapabilities());
            caps->netCaps_ = {MIVO::NetManagerStandard::NET_CAPABILITY_INTERNET};
            caps->bearerTypes_ = {t == 0 ? MIVO::NetManagerStandard::BEARER_WIFI : MIVO::NetManagerStandard::BEARER_CELLULAR};
            while (!stop) {
                observer->NetCapabilitiesChange(handle, caps);
                observer->NetLost(handle);
            }
        });
    }
    threads.emplace_back([&stop] {
        while (!stop) {
            RegisterNetworkCallback(CountChange);
            RegisterNetworkCallback(nullptr);
        }
    });
    threads.emplace_back([&stop] {
        while (!stop) {
            const NetworkInfo* info = GetNetworkInfo();
            uint8_t type = __atomic_load_n(&info->networkType, __ATOMIC_RELAXED);
            EXPECT_LE(type, 2);
            IsOnline();
        }
    });
    threads.emplace_back([&stop] {
        MIVO::EventFwk::MatchingSkills skills;
        skills.AddEvent(MIVO::EventFwk::CommonEventSupport::COMMON_EVENT_HTTP_PROXY_CHANGE);
        SysNetProxySubscriber subscriber{MIVO::EventFwk::CommonEventSubscribeInfo(skills)};
        MIVO::TessRun::Want want;
        want.SetAction(MIVO::EventFwk::CommonEventSupport::COMMON_EVENT_HTTP_PROXY_CHANGE);
        want.SetParam("HttpProxy", "race.example\t1\tx");
        while (!stop) {
            subscriber.OnReceiveEvent(MIVO::EventFwk::CommonEventData(want));
        }
    });
    std::string host;
    for (int i = 0; i < 2000; ++i) {
        host = TakeString(GetHost());
        EXPECT_TRUE(host.empty() || host == "race.example") << host;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop = true;
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_GT(g_changes.load(), 0);
    Lines();
}
