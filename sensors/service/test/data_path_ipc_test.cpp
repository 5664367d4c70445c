// Sensor data end to end: sa_host with the access token and sensor
// services over the mock sensors, watchers run under application uids,
// native listeners for active-sensor reports, deaths by SIGKILL.
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "mivo_testing/thread_names.h"
#include "service_env.h"

namespace {

using sensor_test::ServiceEnv;

using sensor_test::Background;

// Looks at the host process from outside. The tests take the presence of OS_SenMock as the sign
// that some sensor is switched on in the service.
bool HostHasThread(const std::string& name)
{
    auto names = MIVO::testing::ThreadNamesOf(ServiceEnv::Get().host());
    return names.count(name) > 0;
}

// Writes the lowest byte first, two hex digits per byte: 0x1234 in 4 bytes becomes "34120000".
std::string LittleEndian(uint64_t value, int bytes)
{
    std::string hex;
    char digits[3];
    for (int i = 0; i < bytes; ++i) {
        snprintf(digits, sizeof(digits), "%02x", static_cast<unsigned>((value >> (8 * i)) & 0xff));
        hex += digits;
    }
    return hex;
}

// The tests share one host process, so each has to leave its sensors off and its channels closed
// for the next. The check for root is repeated in SetUp so that each test skips itself.
class DataPathIpcTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (geteuid() != 0) {
            GTEST_SKIP() << "clients run under other uids through setpriv: needs root";
        }
        ASSERT_TRUE(ServiceEnv::Get().StartHost());
    }
    static void TearDownTestSuite() { ServiceEnv::Get().StopHost(); }
    void SetUp() override
    {
        if (geteuid() != 0) {
            GTEST_SKIP() << "needs root";
        }
    }
};

TEST_F(DataPathIpcTest, WatcherReceivesAccelerometerRecords)
{
    // A record each 100 ms for 3 s makes about 30; the bounds of 27 and 33 below allow for 10
    // percent either way.
    auto cli = ServiceEnv::Get().RunCli(ServiceEnv::APP_WITH_ACCELEROMETER,
                                        {"watch", "1", "--period-ms", "100", "--seconds", "3"});
    ASSERT_EQ(cli.Result(), 0) << cli.output;
    std::istringstream lines(cli.output);
    std::string line;
    int records = 0;
    while (std::getline(lines, line)) {
        // The output also holds other lines, such as the closing "records" count, which is
        // compared with the number of lines counted here.
        if (line.rfind("sensor=", 0) != 0) {
            continue;
        }
        ++records;
        int sensor = 0;
        long long timestamp = 0;
        unsigned len = 0;
        float x = 0;
        float y = 0;
        float z = 0;
        ASSERT_EQ(sscanf(line.c_str(), "sensor=%d timestamp=%lld len=%u %f %f %f", &sensor, &timestamp, &len, &x, &y,
                         &z),
                  6)
            << line;
        EXPECT_EQ(sensor, 1);
        EXPECT_EQ(len, 12u);
        EXPECT_NEAR(x * x + y * y + z * z, 96.04, 0.01) << line;
    }
    EXPECT_GE(records, 27) << cli.output;
    EXPECT_LE(records, 33) << cli.output;
    EXPECT_NE(cli.output.find("records " + std::to_string(records)), std::string::npos);
    // The watcher disabled the sensor on its way out.
    EXPECT_TRUE(MIVO::testing::WaitUntil([] { return !HostHasThread("OS_SenMock"); }));
}

TEST_F(DataPathIpcTest, KilledWatcherIsCleanedUp)
{
    {
        Background watcher(ServiceEnv::APP_WITH_ACCELEROMETER, {"watch", "1", "100", "1000000"});
        // The first record proves that the sensor is on; a kill before that would leave nothing to
        // clean up.
        ASSERT_TRUE(watcher.WaitFor("sensor=1 ")) << watcher.output;
        ASSERT_TRUE(HostHasThread("OS_SenMock"));
        // SIGKILL gives the watcher no chance to disable its sensor, so the host must notice the
        // death and do it.
        MIVO::testing::StopChild(watcher.pid, SIGKILL);
        // The process is gone and its number may be given to another one, so the object must not
        // keep it.
        watcher.pid = -1;
        auto killed = std::chrono::steady_clock::now();
        ASSERT_TRUE(MIVO::testing::WaitUntil([] { return !HostHasThread("OS_SenMock"); }));
        EXPECT_LT(std::chrono::steady_clock::now() - killed, std::chrono::milliseconds(300));
    }
    // A new watcher gets data.
    auto cli = ServiceEnv::Get().RunCli(ServiceEnv::APP_WITH_ACCELEROMETER, {"watch", "1", "100", "3"});
    EXPECT_EQ(cli.Result(), 0) << cli.output;

    // A killed watcher whose sensor another shares leaves it on.
    Background keeper(ServiceEnv::APP_WITH_ACCELEROMETER, {"watch", "1", "100", "1000000"});
    ASSERT_TRUE(keeper.WaitFor("sensor=1 "));
    {
        Background victim(ServiceEnv::APP_WITH_ACCELEROMETER, {"watch", "1", "50", "1000000"});
        ASSERT_TRUE(victim.WaitFor("sensor=1 "));
        MIVO::testing::StopChild(victim.pid, SIGKILL);
        victim.pid = -1;
    }
    // Waiting for more than 200 new characters, not just for matching text, shows that records
    // still arrive after the victim's death.
    size_t seen = keeper.output.size();
    EXPECT_TRUE(keeper.WaitFor(std::string("\n")) && MIVO::testing::WaitUntil([&keeper, seen] {
        keeper.WaitFor("sensor=");
        return keeper.output.size() > seen + 200;
    }));
    EXPECT_TRUE(HostHasThread("OS_SenMock"));
}

TEST_F(DataPathIpcTest, NativeListenerGetsActiveSensorReports)
{
    Background listener(0, {"active-info", "6"});
    // The listener must be registered before the app enables the sensor, or the report could be
    // sent with nobody to receive it.
    ASSERT_TRUE(listener.WaitFor("listening 0")) << listener.output;
    Background app(ServiceEnv::APP_WITH_ACCELEROMETER, {"watch", "1", "200", "2"});
    pid_t appPid = app.pid;
    app.Finish();
    ASSERT_TRUE(listener.WaitFor("packet id=")) << listener.output;
    // The body is 4 + 4 + 8 + 8 = 24 bytes, all little-endian: the watcher's pid, sensor 1, the
    // period and a zero. 00c2eb0b00000000 reads as 0x0bebc200, which is 200000000 ns, the 200 ms
    // given to the watcher.
    std::string expected = "packet id=1 size=24 body=" + LittleEndian(static_cast<uint32_t>(appPid), 4) + "01000000" +
                           "00c2eb0b00000000" + "0000000000000000";
    EXPECT_NE(listener.output.find(expected), std::string::npos) << listener.output << "\nexpected " << expected;
}

// The host's stream sockets: the server ends of socket channels (its IPC
// connections are packet sockets).
int HostStreamSockets()
{
    std::set<std::string> streams;
    std::ifstream table("/proc/net/unix");
    std::string line;
    // The first line of the table holds the column titles.
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string num, refs, protocol, flags, type, state, inode;
        fields >> num >> refs >> protocol >> flags >> type >> state >> inode;
        // Type 0001 is SOCK_STREAM. The table covers other processes too, so the inodes are
        // matched against the host's own descriptors below.
        if (type == "0001") {
            streams.insert(inode);
        }
    }
    int count = 0;
    std::string dir = "/proc/" + std::to_string(ServiceEnv::Get().host()) + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::error_code error;
        // A descriptor may close between the listing and this read. With the error code the call
        // then yields an empty path, which is not counted, where the other overload would throw.
        std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        // The link reads like "socket:[12345]". Skipping 8 characters and taking the length less 9
        // drops the prefix and the closing bracket: 14 - 9 leaves the five digits.
        if (target.rfind("socket:[", 0) == 0 && streams.count(target.substr(8, target.size() - 9)) > 0) {
            ++count;
        }
    }
    return count;
}

// A plain socket channel and an active-info listener, each ended by its
// client's death.
void RunSocketClients()
{
    auto cli = ServiceEnv::Get().RunCli(ServiceEnv::NATIVE_WITHOUT_MANAGE, {"channel", "socket"});
    EXPECT_EQ(cli.Result(), 0) << cli.output;
    EXPECT_NE(cli.output.find("socket fd received"), std::string::npos);
    Background listener(0, {"active-info", "1"});
    EXPECT_TRUE(listener.WaitFor("listening 0"));
    listener.Finish();
}

// The count once it has held still for 200 ms: channels of earlier tests
// may still be closing.
int SettledHostStreamSockets()
{
    // Gives up after 25 rounds of 200 ms, about 5 s, and then returns the latest count even if it
    // is still changing.
    int count = HostStreamSockets();
    for (int tries = 0; tries < 25; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        int again = HostStreamSockets();
        if (again == count) {
            break;
        }
        count = again;
    }
    return count;
}

// One listener stays open while others come and go, so the host is closing channels with another
// still in use. A single descriptor left behind per round would end at before + 3.
TEST_F(DataPathIpcTest, SocketChannelsLeaveNoDescriptorBehind)
{
    int before = SettledHostStreamSockets();
    Background listener(0, {"active-info", "2"});
    ASSERT_TRUE(listener.WaitFor("listening 0"));
    EXPECT_TRUE(MIVO::testing::WaitUntil([before] { return HostStreamSockets() == before + 1; }))
        << HostStreamSockets() << " stream sockets, " << before << " before";
    for (int round = 0; round < 3; ++round) {
        RunSocketClients();
    }
    listener.Finish();
    EXPECT_TRUE(MIVO::testing::WaitUntil([before] { return HostStreamSockets() == before; }))
        << HostStreamSockets() << " stream sockets, " << before << " before";
}

// Call 5 with the watcher's pid stops the generator's thread and call 6 brings it back, while the
// watcher itself keeps running. Call 12 takes no pid; the sensor is suspended once more before it,
// so that it has something to resume.
TEST_F(DataPathIpcTest, SuspendResumeAndActiveInfoOfAWatcher)
{
    Background app(ServiceEnv::APP_WITH_ACCELEROMETER, {"watch", "1", "200", "1000000"});
    ASSERT_TRUE(app.WaitFor("sensor=1 "));
    std::string pid = "i32=" + std::to_string(app.pid);
    auto active = ServiceEnv::Get().RunCli(0, {"call", "7", pid});
    EXPECT_EQ(active.Result(), 0) << active.output;
    EXPECT_NE(active.output.find("reply 28 bytes"), std::string::npos) << active.output;
    EXPECT_EQ(ServiceEnv::Get().RunCli(0, {"call", "5", pid}).Result(), 0);
    EXPECT_TRUE(MIVO::testing::WaitUntil([] { return !HostHasThread("OS_SenMock"); }));
    EXPECT_EQ(ServiceEnv::Get().RunCli(0, {"call", "6", pid}).Result(), 0);
    EXPECT_TRUE(MIVO::testing::WaitUntil([] { return HostHasThread("OS_SenMock"); }));
    EXPECT_EQ(ServiceEnv::Get().RunCli(0, {"call", "5", pid}).Result(), 0);
    EXPECT_EQ(ServiceEnv::Get().RunCli(0, {"call", "12"}).Result(), 0);
    EXPECT_TRUE(MIVO::testing::WaitUntil([] { return HostHasThread("OS_SenMock"); }));
}

}  // namespace
