// The service over real IPC: ipc_registryd and sa_host with the access
// token and sensor services, clients run as other uids with sensor_cli.
#include <gtest/gtest.h>

#include <fstream>

#include "accesstoken_kit.h"
#include "mivo_testing/thread_names.h"
#include "service_env.h"
#include "vulog/testing/log_capture.h"
#include "vusysevent/testing/sysevent_reader.h"

namespace {

using sensor_test::ServiceEnv;
using MIVO::Security::AccessToken::AccessTokenKit;

// Checks the sensor service across process boundaries: a test runs sensor_cli under a uid from the
// token table, then compares the printed result, the system-event file and the captured log. The
// suite starts one host that its tests share, apart from the event-limit test, which restarts it.
// SetUp empties the event file before each test, so the records read here belong to the current
// one. Lines that do not parse as events are dropped, so a count covers well-formed records alone.
// Without root the tests are skipped.
std::vector<MIVO::testing::SysEventRecord> Events()
{
    std::ifstream in(ServiceEnv::Get().eventFile());
    std::vector<MIVO::testing::SysEventRecord> records;
    std::string line;
    while (std::getline(in, line)) {
        MIVO::testing::SysEventRecord record;
        std::string error;
        if (MIVO::testing::ParseSysEventLine(line, &record, &error)) {
            records.push_back(record);
        }
    }
    return records;
}

class SensorServiceIpcTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Leaving here means no host is started. SetUp repeats the check so that each test is
        // skipped too.
        if (geteuid() != 0) {
            GTEST_SKIP() << "clients run under other uids through setpriv: needs root";
        }
        // The first Get builds the environment and sets the MIVO_ variables, which must be in
        // place before the host is spawned. The log capture also exists before the host can write
        // its first record.
        ServiceEnv::Get();
        logs_ = new MIVO::testing::LogCapture();
        ASSERT_TRUE(ServiceEnv::Get().StartHost());
    }
    static void TearDownTestSuite()
    {
        ServiceEnv::Get().StopHost();
        delete logs_;
        logs_ = nullptr;
    }
    void SetUp() override
    {
        if (geteuid() != 0) {
            GTEST_SKIP() << "needs root";
        }
        // The host outlives a single test, so refusals from an earlier test would otherwise add to
        // the counts of this one.
        ServiceEnv::Get().ClearEvents();
    }

    // True when a record of the stub with this text arrives.
    static bool StubLogged(const std::string& text)
    {
        // The record comes from another process and may arrive after the client has already
        // finished, so the search is repeated for up to five seconds. The tag filter keeps a
        // matching text from another component from passing.
        return MIVO::testing::WaitUntil(
            [&text] {
                for (const auto& record : logs_->Take()) {
                    if (record.tag == "SensorServiceStub" && record.message.find(text) != std::string::npos) {
                        return true;
                    }
                }
                return false;
            },
            std::chrono::seconds(5));
    }

    // Static because the suite-level functions and StubLogged are static; a pointer lets the
    // capture begin and end with the suite.
    static MIVO::testing::LogCapture* logs_;
};

MIVO::testing::LogCapture* SensorServiceIpcTest::logs_ = nullptr;

TEST_F(SensorServiceIpcTest, ListWithoutHardwareIsTheMockAccelerometer)
{
    // The plain application holds no permission, so this also shows that listing needs none.
    auto cli = ServiceEnv::Get().RunCli(ServiceEnv::APP, {"list"});
    ASSERT_EQ(cli.exitStatus, 0) << cli.output;
    EXPECT_EQ(cli.output,
              "count=1\n"
              "id=1 type=1 name=sensor_test vendor=default firmware=1.0.0 hardware=1.0.0 range=9999 "
              "resolution=1e-06 power=23 min_period=100000000 max_period=1000000000 fifo=0 flags=0\n");
    // No sensor is on: the generator thread has not started.
    EXPECT_EQ(MIVO::testing::ThreadNamesOf(ServiceEnv::Get().host()).count("OS_SenMock"), 0u);
}

// One row per request: who calls, what, and the result the stub gives.
TEST_F(SensorServiceIpcTest, CallerChecksInTheirOrder)
{
    const int root = 0;
    // Rows with an incomplete request show which check comes first. Sensor 1 with only its id
    // gives 201 without the permission but 75628567 with it, so the permission is checked before
    // the periods are read. Sensor 15 with only its id gives 202 to an application, yet 75628567
    // to a system application, which gets past the system check and then lacks the periods.
    // Suspend without a pid gives 75628567 to root, while the same request with a pid that has no
    // sensors goes one step further, to 75628571.
    struct Case {
        const char* what;
        int uid;
        std::vector<std::string> args;
        int32_t result;
    } cases[] = {
        {"wrong interface token", ServiceEnv::APP, {"call", "0", "token=ISensorClient", "i32=1"}, 7},
        {"no interface token", ServiceEnv::APP, {"call", "2", "notoken"}, 7},
        {"code 13: default handling", ServiceEnv::APP, {"call", "13"}, -74},
        {"sensor list", ServiceEnv::APP, {"call", "2"}, 0},
        {"sensor 14 from an application", ServiceEnv::APP, {"call", "0", "i32=14", "i64=1", "i64=0"}, 202},
        {"sensor 15 from an application", ServiceEnv::APP_WITH_ACCELEROMETER, {"call", "1", "i32=15"}, 202},
        {"sensor 15 from a system application", ServiceEnv::SYSTEM_APP, {"call", "0", "i32=15"}, 75628567},
        {"sensor 14 from a native process", ServiceEnv::NATIVE_WITHOUT_MANAGE,
         {"call", "0", "i32=14", "i64=1", "i64=0"}, 19},
        {"no sensor id", ServiceEnv::APP, {"call", "0"}, 75628567},
        {"sensor 1 without the permission", ServiceEnv::APP, {"call", "0", "i32=1"}, 201},
        {"sensor 1 granted, only the id", ServiceEnv::APP_WITH_ACCELEROMETER, {"call", "0", "i32=1"}, 75628567},
        {"sensor 1 granted, one period", ServiceEnv::APP_WITH_ACCELEROMETER, {"call", "0", "i32=1", "i64=1"},
         75628567},
        {"sensor 1 granted, whole request", ServiceEnv::APP_WITH_ACCELEROMETER,
         {"call", "0", "i32=1", "i64=200000000", "i64=0"}, 0},
        {"suspend from an application", ServiceEnv::APP, {"call", "5", "i32=1"}, 201},
        {"suspend from a native without manage", ServiceEnv::NATIVE_WITHOUT_MANAGE, {"call", "5", "i32=1"}, 201},
        {"suspend from a manager, no pid", root, {"call", "5"}, 75628567},
        {"suspend from a manager, pid without sensors", root, {"call", "5", "i32=1"}, 75628571},
        {"resume from a system application", ServiceEnv::SYSTEM_APP, {"call", "6", "i32=1"}, 201},
        {"reset from a native without manage", ServiceEnv::NATIVE_WITHOUT_MANAGE, {"call", "12"}, 201},
        {"active infos from an application", ServiceEnv::APP, {"call", "7", "i32=1"}, 201},
        {"active infos from a native without manage", ServiceEnv::NATIVE_WITHOUT_MANAGE, {"call", "7", "i32=1"}, 0},
        {"socket channel from an application", ServiceEnv::APP, {"call", "8", "client"}, 201},
        {"socket channel without client", ServiceEnv::NATIVE_WITHOUT_MANAGE, {"call", "8"}, 75628561},
        {"destroy socket channel without client", root, {"call", "9"}, 75628561},
        {"active-info callbacks from an application", ServiceEnv::APP, {"call", "10"}, 201},
        {"data channel without channel", ServiceEnv::APP, {"call", "3", "client"}, 7},
        {"data channel with a plain descriptor", ServiceEnv::APP, {"call", "3", "i32=1398031153", "i32=32768", "fd", "client"}, 7},
        {"data channel without client", ServiceEnv::APP, {"call", "3", "channel"}, 7},
        {"data channel", ServiceEnv::APP, {"call", "3", "channel", "client"}, 0},
        {"destroy data channel without client", ServiceEnv::APP, {"call", "4"}, 7},
    };
    // Each row is a client process of its own. A client that prints no result yields INT32_MIN,
    // which equals no expected value, and a failed row does not stop the ones after it.
    for (const auto& c : cases) {
        auto cli = ServiceEnv::Get().RunCli(c.uid, c.args);
        EXPECT_EQ(cli.Result(), c.result) << c.what << "\n" << cli.output;
    }
}

TEST_F(SensorServiceIpcTest, SystemApiRefusalComesBeforeAnyPermissionCheck)
{
    // The count depends on what ran earlier against the shared host, so only the difference around
    // this one client is compared.
    int32_t before = AccessTokenKit::GetRequestCount();
    auto cli = ServiceEnv::Get().RunCli(ServiceEnv::APP, {"call", "0", "i32=14"});
    EXPECT_EQ(cli.Result(), 202);
    // One type query for the system check, no permission verification,
    // no event, and the periods were never read (the request has none).
    EXPECT_EQ(AccessTokenKit::GetRequestCount() - before, 1);
    // A refused permission would have left a record, as the next test shows; this refusal happens
    // before that point.
    EXPECT_TRUE(Events().empty());
    EXPECT_TRUE(StubLogged("in SensorEnableInner, Permission check failed. A non-system application uses the system API"));
}

TEST_F(SensorServiceIpcTest, PermissionRefusalWritesOneSecurityEvent)
{
    // The enable request is complete, so the missing permission is the only reason for the
    // refusal.
    auto cli = ServiceEnv::Get().RunCli(ServiceEnv::APP, {"call", "0", "i32=1", "i64=100000000", "i64=0"});
    EXPECT_EQ(cli.Result(), 201);
    auto cliDisable = ServiceEnv::Get().RunCli(ServiceEnv::APP, {"call", "1", "i32=1"});
    EXPECT_EQ(cliDisable.Result(), 201);
    auto events = Events();
    // Two refused calls make two records, one each. The check is fatal because the lines below
    // index both.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].domain, "SENSOR");
    EXPECT_EQ(events[0].name, "VERIFY_ACCESS_TOKEN_FAIL");
    EXPECT_EQ(events[0].type, 3);
    // The whole key list is compared in order, so an added or moved key fails too.
    EXPECT_EQ(events[0].Keys(), (std::vector<std::string>{"PKG_NAME", "ERROR_CODE"}));
    EXPECT_EQ(events[0].String("PKG_NAME"), "SensorEnableInner");
    // The event carries the -1 of the permission verification, not the 201 the client receives.
    EXPECT_EQ(events[0].Int("ERROR_CODE"), -1);
    EXPECT_EQ(events[1].String("PKG_NAME"), "SensorDisableInner");
    EXPECT_TRUE(StubLogged("in SensorEnableInner, sensorId:1 grant failed, result:-1"));
}

TEST_F(SensorServiceIpcTest, BothChannelKindsReachTheService)
{
    auto data = ServiceEnv::Get().RunCli(ServiceEnv::APP, {"channel", "data"});
    EXPECT_EQ(data.Result(), 0) << data.output;
    // The socket channel needs a native caller, though not the manage permission; the application
    // below is refused with 201.
    auto socket = ServiceEnv::Get().RunCli(ServiceEnv::NATIVE_WITHOUT_MANAGE, {"channel", "socket"});
    EXPECT_EQ(socket.Result(), 0) << socket.output;
    auto app = ServiceEnv::Get().RunCli(ServiceEnv::APP, {"channel", "socket"});
    EXPECT_EQ(app.Result(), 201) << app.output;
}

// A fresh host: the event limit of a call site counts from its start.
TEST_F(SensorServiceIpcTest, RefusalsBeyondTheLimitWriteNoEvent)
{
    // StartHost returns at once while a host is running, so the old one must be stopped first for
    // the limit to start afresh.
    ServiceEnv::Get().StopHost();
    ASSERT_TRUE(ServiceEnv::Get().StartHost());
    ServiceEnv::Get().ClearEvents();
    auto start = std::chrono::steady_clock::now();
    // A single client sends all 150 requests, which avoids starting a process for each and helps
    // keep them within one window.
    auto cli = ServiceEnv::Get().RunCli(ServiceEnv::APP, {"call", "--repeat", "150", "0", "i32=1"});
    auto elapsed = std::chrono::steady_clock::now() - start;
    auto results = cli.Results();
    ASSERT_EQ(results.size(), 150u);
    // The limit applies to events alone: each of the 150 callers' requests still gets its 201.
    EXPECT_EQ(std::count(results.begin(), results.end(), 201), 150);
    // The measured time includes starting the client, so it can only overstate how long the
    // requests took. Below five seconds, 100 of the 150 refusals are recorded.
    if (elapsed < std::chrono::seconds(5)) {
        EXPECT_EQ(Events().size(), 100u);
    } else {
        // A machine too slow for one window: each 5 s window allows 100.
        auto windows = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count() / 5 + 1;
        // The division drops the remainder and the extra one covers the window begun: 7 seconds
        // gives 7 / 5 + 1 = 2 windows and a bound of 200.
        EXPECT_LE(Events().size(), static_cast<size_t>(100 * windows));
    }
}

}  // namespace
