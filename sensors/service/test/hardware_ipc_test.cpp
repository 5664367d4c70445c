// The sensor service over the simulated hardware, every part a process of
// its own: ipc_registryd, sensor_hal_sim (killed and restarted by pid),
// sa_host with the access-token and sensor services, sensor_cli clients
// under application uids, vudumper for dumps.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "service_env.h"
#include "vulog/testing/log_capture.h"
#include "vusysevent/testing/sysevent_reader.h"

namespace {

using sensor_test::Background;
using sensor_test::ServiceEnv;

// A file that cannot be opened gives an empty string and no error, so callers that poll a log
// simply find no match yet.
std::string ReadFile(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The search moves on by one character after a match, so overlapping matches count too: "aa"
// occurs twice in "aaa".
size_t Occurrences(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

// The simulator as a child; its call log goes to a file per start.
class Simulator {
public:
    ~Simulator() { Kill(); }
    // Returns true once the log of this start shows the registration, and false if that does not
    // come in time. The new file name matters: in a reused log, the line of an earlier start could
    // end the wait too soon. Call Kill before starting again, because pid_ holds one child.
    bool Start(const std::string& sensors, const std::string& config = "")
    {
        ++starts_;
        log_ = ServiceEnv::Get().dir() + "/sim." + std::to_string(starts_) + ".log";
        std::vector<std::string> argv = {SENSOR_HAL_SIM_PATH, "--sensors", sensors};
        if (!config.empty()) {
            std::string path = ServiceEnv::Get().dir() + "/sim." + std::to_string(starts_) + ".conf";
            // The temporary stream is destroyed at the end of this statement, so the file is
            // written and closed before the child that reads it is spawned.
            std::ofstream(path) << config;
            argv.push_back("--config");
            argv.push_back(path);
        }
        int fd = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_ = MIVO::testing::SpawnChild(argv, fd);
        // The child has its own copy of the descriptor, so the parent gives up its own.
        close(fd);
        return MIVO::testing::WaitUntil([this] { return Log().find("registered pid") != std::string::npos; });
    }
    void Kill()
    {
        // SIGKILL cannot be caught, so the simulator gets no chance to unregister. The service has
        // to notice the death by itself.
        MIVO::testing::StopChild(pid_, SIGKILL);
        pid_ = -1;
    }
    std::string Log() const { return ReadFile(log_); }

private:
    pid_t pid_ = -1;
    int starts_ = 0;
    std::string log_;
};

// The ids of "sensor_cli list" in order.
std::vector<int> ListedIds(const std::string& output)
{
    std::vector<int> ids;
    // The number is captured up to the space that follows it, so "id=12 type=12 " gives 12 once. A
    // leading minus is accepted.
    std::regex line("id=(-?[0-9]+) ");
    for (auto it = std::sregex_iterator(output.begin(), output.end(), line); it != std::sregex_iterator(); ++it) {
        ids.push_back(std::stoi((*it)[1]));
    }
    return ids;
}

class HardwareIpcTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Skipping in the suite's setup skips its tests too, so a run without root does not report
        // failures.
        if (geteuid() != 0) {
            GTEST_SKIP() << "needs root to run clients under other uids";
        }
        ASSERT_TRUE(ServiceEnv::Get().EnsureRegistry());
    }
    void TearDown() override
    {
        // The host goes first, so the simulator's death cannot set off a reconnection while the
        // test is being cleaned up.
        ServiceEnv::Get().StopHost();
        sim_.Kill();
    }
    bool StartAll(const std::string& sensors, const std::string& config = "")
    {
        // The order matters: the host is started only after the simulator has registered, so its
        // first lookup can succeed. If the simulator does not come up, the host is not started.
        return sim_.Start(sensors, config) && ServiceEnv::Get().StartHost();
    }

    Simulator sim_;
};

TEST_F(HardwareIpcTest, ListsHardwareAndGeneratedSensorsAndRoutesEachRequest)
{
    ASSERT_TRUE(StartAll("1,12"));
    auto list = ServiceEnv::Get().RunCli(0, {"list"});
    // 1 and 12 come from the simulator. 14, 15 and 268 are added by the service because the
    // hardware does not offer them.
    EXPECT_EQ(ListedIds(list.output), (std::vector<int>{1, 12, 14, 15, 268})) << list.output;
    EXPECT_NE(list.output.find("id=1 type=1 name=sim_sensor_1 vendor=mivo_sim"), std::string::npos);
    EXPECT_NE(list.output.find("id=15 type=15 name=sensor_sar vendor=default_sar firmware=1.0.1"), std::string::npos);

    // 15 is generated: the mock serves it, the simulator never hears of it.
    auto sar = ServiceEnv::Get().RunCli(ServiceEnv::SYSTEM_APP, {"watch", "15", "100", "1"});
    EXPECT_NE(sar.output.find("sensor=15 "), std::string::npos) << sar.output;
    // The simulator logs calls as in "Enable(1)", so "(15" would match a call made for sensor 15.
    EXPECT_EQ(sim_.Log().find("(15"), std::string::npos) << sim_.Log();

    auto accelerometer = ServiceEnv::Get().RunCli(ServiceEnv::APP_WITH_ACCELEROMETER, {"watch", "1", "100", "2"});
    EXPECT_EQ(Occurrences(accelerometer.output, "sensor=1 "), 2u) << accelerometer.output;
    std::string log = sim_.Log();
    size_t batch = log.find("SetBatch(1, 100000000, 0) = 0");
    ASSERT_NE(batch, std::string::npos) << log;
    // Searching from the position of the batch call checks the order as well: the period of 100
    // ms, in nanoseconds, has to be set before the sensor is enabled.
    EXPECT_NE(log.find("Enable(1) = 0", batch), std::string::npos) << log;

    auto proximity = ServiceEnv::Get().RunCli(0, {"watch", "12", "100", "2"});
    EXPECT_EQ(Occurrences(proximity.output, "sensor=12 "), 2u) << proximity.output;
    EXPECT_EQ(Occurrences(proximity.output, " mode=2 "), 2u) << proximity.output;
}

TEST_F(HardwareIpcTest, WatchResumesAfterTheSimulatorIsKilledAndRestarted)
{
    MIVO::testing::LogCapture logs;
    ASSERT_TRUE(StartAll("1,12"));
    // The count is far more than the test will see, so the watcher keeps running through both
    // restarts.
    Background slow(ServiceEnv::APP_WITH_ACCELEROMETER, {"watch", "1", "100", "1000000"});
    ASSERT_TRUE(slow.WaitFor("sensor=1 "));
    std::unique_ptr<Background> fast;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "one watcher" : "a second, faster watcher joined");
        if (round == 1) {
            fast = std::make_unique<Background>(ServiceEnv::APP_WITH_ACCELEROMETER,
                                                std::vector<std::string>{"watch", "1", "50", "1000000"});
            ASSERT_TRUE(fast->WaitFor("sensor=1 "));
        }
        sim_.Kill();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // After the short pause, records that were still on their way from the old simulator are
        // read and counted. An increase beyond this number must come from the new one.
        slow.Drain();
        size_t before = Occurrences(slow.output, "sensor=1 ");
        size_t fastBefore = fast ? Occurrences(fast->output, "sensor=1 ") : 0;
        // Taken before the start, so the limit of 1.5 s covers the simulator's own start-up as
        // well as the reconnection.
        auto restart = std::chrono::steady_clock::now();
        ASSERT_TRUE(sim_.Start("1,12"));
        EXPECT_TRUE(MIVO::testing::WaitUntil(
            [&] {
                slow.Drain();
                return Occurrences(slow.output, "sensor=1 ") > before;
            },
            std::chrono::milliseconds(1500)))
            << "no record within 1.5 s of the restart";
        EXPECT_LT(std::chrono::steady_clock::now() - restart, std::chrono::milliseconds(1500));
        if (fast) {
            EXPECT_TRUE(MIVO::testing::WaitUntil(
                [&] {
                    fast->Drain();
                    return Occurrences(fast->output, "sensor=1 ") > fastBefore;
                },
                std::chrono::milliseconds(1500)));
        }
        // The reconnection waited for the restarted simulator to register:
        // its first lookup found it, without a failed attempt's pause.
        for (const auto& record : logs.Take()) {
            EXPECT_EQ(record.message.find("Connect zoqa service failed"), std::string::npos) << record.message;
        }
        std::string log = sim_.Log();
        // The second round has watchers at 100 ms and 50 ms, so the restored setting must be the
        // faster one. The log is new for this start, so the line cannot stem from the original
        // subscription.
        std::string batch = round == 0 ? "SetBatch(1, 100000000, 0) = 0" : "SetBatch(1, 50000000, 0) = 0";
        size_t at = log.find(batch);
        ASSERT_NE(at, std::string::npos) << log;
        EXPECT_NE(log.find("Enable(1) = 0", at), std::string::npos) << log;
    }
}

TEST_F(HardwareIpcTest, ConnectRetriesUntilTheThirdLookup)
{
    MIVO::testing::LogCapture logs;
    ASSERT_TRUE(sim_.Start("1,12"));
    // The host inherits the variable when it is spawned. It is removed right after the start, so
    // hosts of later tests do not see it.
    setenv("MIVO_ZOQA_LOOKUP_FAILURES", "2", 1);
    auto start = std::chrono::steady_clock::now();
    bool up = ServiceEnv::Get().StartHost();
    auto took = std::chrono::steady_clock::now() - start;
    unsetenv("MIVO_ZOQA_LOOKUP_FAILURES");
    ASSERT_TRUE(up);
    // Two pauses of 200 ms before the service is published.
    EXPECT_GE(took, std::chrono::milliseconds(400));
    auto list = ServiceEnv::Get().RunCli(0, {"list"});
    EXPECT_EQ(ListedIds(list.output), (std::vector<int>{1, 12, 14, 15, 268})) << list.output;
    size_t warnings = 0;
    bool third = false;
    for (const auto& record : logs.Take()) {
        if (record.tag != "ZoqaConnection") {
            continue;
        }
        warnings += record.message.find("Connect zoqa service failed, retry:") != std::string::npos ? 1 : 0;
        third = third || record.message.find("retry:3") != std::string::npos;
    }
    // Lookups one and two fail and warn, and the third succeeds. A message with "retry:3" would
    // mean that it had failed too.
    EXPECT_EQ(warnings, 2u);
    EXPECT_FALSE(third);
}

TEST_F(HardwareIpcTest, WithoutHardwareTheMockServesAfterOneFaultEvent)
{
    ServiceEnv::Get().ClearEvents();
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(ServiceEnv::Get().StartHost());
    // The host is published only after the attempts to connect have run out, which at 200 ms a
    // pause takes at least as long as five pauses.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    auto list = ServiceEnv::Get().RunCli(0, {"list"});
    EXPECT_NE(list.output.find("name=sensor_test"), std::string::npos) << list.output;
    std::istringstream lines(ReadFile(ServiceEnv::Get().eventFile()));
    std::string line;
    int faults = 0;
    while (std::getline(lines, line)) {
        MIVO::testing::SysEventRecord record;
        std::string error;
        if (MIVO::testing::ParseSysEventLine(line, &record, &error) && record.name == "YORX_SERVICE_EXCEPTION") {
            ++faults;
            EXPECT_EQ(record.String("PKG_NAME"), "ConnectZoqa");
            EXPECT_EQ(record.Int("ERROR_CODE"), 75628547);
        }
    }
    // However many lookups failed, the fault is written once for the whole connection attempt.
    EXPECT_EQ(faults, 1);
}

TEST_F(HardwareIpcTest, ManySensorsAreCutAt200)
{
    MIVO::testing::LogCapture logs;
    ASSERT_TRUE(StartAll("1-250"));
    auto list = ServiceEnv::Get().RunCli(0, {"list"});
    EXPECT_NE(list.output.find("count=200\n"), std::string::npos) << list.output.substr(0, 200);
    std::vector<int> ids = ListedIds(list.output);
    ASSERT_EQ(ids.size(), 200u);
    EXPECT_EQ(ids.front(), 1);
    EXPECT_EQ(ids.back(), 200);
    bool sized = false;
    for (const auto& record : logs.Take()) {
        sized = sized || record.message == "in GetSensorList, SensorInfos size:250";
    }
    // The log shows that the service received 250 sensors. The cut to 200 comes later, in the
    // reply to the client.
    EXPECT_TRUE(sized);
    // The generated head posture is kept past the 200 the reply carries.
    auto head = ServiceEnv::Get().RunCli(0, {"watch", "268", "100", "1"});
    EXPECT_NE(head.output.find("sensor=268 "), std::string::npos) << head.output;
    // The request for 268 was served without a call to the simulator, although the sensor is
    // missing from the reply.
    EXPECT_EQ(sim_.Log().find("(268"), std::string::npos);
}

TEST_F(HardwareIpcTest, ScriptedEventsAreConvertedOnTheWay)
{
    const std::string config =
        "event 268 delay=300 floats=0.5,3.7,9.9,1,2,3,4\n"
        "event 268 delay=50 floats=0.5,-1.5,9.9,1,2,3,4\n"
        "event 268 delay=50\n"
        "event 268 delay=50 floats=0,5,0,1,1,1,1\n"
        "event 1 delay=300 bytes=0102030405060708090a0b0c len=16\n";
    ASSERT_TRUE(StartAll("1,12,268", config));
    auto head = ServiceEnv::Get().RunCli(0, {"watch", "268", "100", "3"});
    std::vector<std::string> lines;
    std::istringstream stream(head.output);
    for (std::string line; std::getline(stream, line);) {
        // rfind with position 0 looks at the start of the line only, so this is a prefix test.
        if (line.rfind("sensor=268 ", 0) == 0) {
            lines.push_back(line);
        }
    }
    ASSERT_EQ(lines.size(), 3u) << head.output;
    // The payload is printed as 64 bytes in hex. Five 4-byte values use the first 20, and the
    // other 44 bytes make 88 digits.
    const std::string tail(88, '0');  // bytes 20 to 63
    EXPECT_NE(lines[0].find(" len=20 "), std::string::npos);
    // The second float becomes an integer with its fraction cut off, so 3.7 gives 3. The last four
    // floats, 1 to 4, follow unchanged. 0.5 and 9.9 do not appear, which leaves five values and a
    // length of 20.
    EXPECT_NE(lines[0].find("raw=03000000" "0000803f" "00000040" "00004040" "00008040" + tail), std::string::npos)
        << lines[0];
    // Conversion cuts towards zero: -1.5 becomes -1, which is ffffffff, and not -2.
    EXPECT_NE(lines[1].find("raw=ffffffff" "0000803f"), std::string::npos) << lines[1];
    // The empty event was dropped with 22; the next one still arrives.
    EXPECT_NE(lines[2].find("raw=05000000"), std::string::npos) << lines[2];
    EXPECT_NE(sim_.Log().find("OnDataEvent(268, 0 bytes, len 0) = 22"), std::string::npos) << sim_.Log();

    auto raw = ServiceEnv::Get().RunCli(ServiceEnv::APP_WITH_ACCELEROMETER, {"watch", "1", "100", "1"});
    EXPECT_NE(raw.output.find(" len=16 "), std::string::npos) << raw.output;
    // Sensor 1 is passed on unconverted. The 12 bytes given are followed by 52 zero bytes, or 104
    // digits, while the length stays at the 16 that the script states.
    EXPECT_NE(raw.output.find("raw=0102030405060708090a0b0c" + std::string(104, '0')), std::string::npos)
        << raw.output;
}

TEST_F(HardwareIpcTest, AFailingHardwareCallIsReportedOnce)
{
    ServiceEnv::Get().ClearEvents();
    // The script makes one Enable call fail with -3, so the first watch is refused and the second
    // is served.
    ASSERT_TRUE(StartAll("1,12", "fail Enable -3 1\n"));
    auto refused = ServiceEnv::Get().RunCli(0, {"watch", "12", "100", "1"});
    EXPECT_EQ(refused.Result(), 75628549) << refused.output;  // SR_ENABLE_FAILED
    auto served = ServiceEnv::Get().RunCli(0, {"watch", "12", "100", "1"});
    EXPECT_NE(served.output.find("sensor=12 "), std::string::npos) << served.output;
    std::istringstream lines(ReadFile(ServiceEnv::Get().eventFile()));
    std::vector<std::pair<std::string, int64_t>> faults;
    for (std::string line; std::getline(lines, line);) {
        MIVO::testing::SysEventRecord record;
        std::string error;
        if (MIVO::testing::ParseSysEventLine(line, &record, &error) && record.name == "YORX_SERVICE_EXCEPTION") {
            faults.emplace_back(record.String("PKG_NAME"), record.Int("ERROR_CODE"));
        }
    }
    // The client gets the service's own error code, while the event keeps the hardware's -3. The
    // successful second call adds no event.
    EXPECT_EQ(faults, (std::vector<std::pair<std::string, int64_t>>{{"EnableSensor", -3}}));
}

// Puts the service selection in front of the arguments and returns what the tool printed to
// standard output.
std::string Vudumper(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {VUDUMPER_PATH, "-s", "3601"};
    argv.insert(argv.end(), args.begin(), args.end());
    return MIVO::testing::RunChild(argv).out;
}

TEST_F(HardwareIpcTest, DumpDuringAWatch)
{
    ASSERT_TRUE(StartAll("1,12,999"));
    Background watcher(ServiceEnv::APP_WITH_ACCELEROMETER, {"watch", "1", "100", "1000000"});
    ASSERT_TRUE(watcher.WaitFor("sensor=1 "));
    std::string open = Vudumper({"-a", "-o"});
    EXPECT_NE(open.find("Opening sensors:\nsensorId:        1 | sensorType: ACCELEROMETER | channelSize: 1\n"),
              std::string::npos)
        << open;
    std::string list = Vudumper({"-a", "-l"});
    EXPECT_EQ(list.rfind("Current time: ", 0), 0u) << list;
    // 999 is listed but has no name: counted, no line.
    EXPECT_NE(list.find("\nTotal sensor:6, Sensor list:\nsensorId:       1 | sensorType:ACCELEROMETER"),
              std::string::npos)
        << list;
    EXPECT_EQ(list.find("sensorId:     999"), std::string::npos);
    std::string both = Vudumper({"-a", "-lc"});
    // Two options in one argument are both carried out, with the list printed ahead of the
    // channels.
    EXPECT_LT(both.find("Total sensor:"), both.find("Sensor channel info:\n"));
    EXPECT_NE(both.find("| sensorId:       1 | sensorType:ACCELEROMETER | samplingPeriodNs:100000000| fifoCount:"),
              std::string::npos)
        << both;
    std::string data = Vudumper({"-a", "-d"});
    EXPECT_EQ(data.rfind("Last 10 packages sensor data:\n", 0), 0u) << data;
    EXPECT_NE(data.find("sensorId:        1 | sensorType: ACCELEROMETER:\n       1 (ts="), std::string::npos) << data;
    // 33 option letters are one more than the limit, and the message replaces the whole dump.
    EXPECT_EQ(Vudumper({"-a", "-" + std::string(33, 'l')}), "Cmd param number not more than 32\n");
    // Both options arrive as one argument with a space inside. The unknown x brings the error line
    // first, and the usage text follows.
    std::string unknown = Vudumper({"-a", "-x -h"});
    EXPECT_EQ(unknown.rfind("Unrecognized option, More info with: \"vudumper -s 3601 -a -h\"\nUsage:\n", 0), 0u)
        << unknown;
    std::string none = Vudumper({});
    EXPECT_EQ(none,
              "param cannot be empty\n"
              "Usage:\n"
              "      -h, --help: dump help\n"
              "      -l, --list: dump the sensor list\n"
              "      -c, --channel: dump the sensor data channel info\n"
              "      -o, --open: dump the opening sensors\n"
              "      -d, --data: dump the last 10 packages sensor data\n");
}

// The uid is passed where the tool expects the token. A child that did not exit normally gives -1.
int TokenCli(const std::string& verb, int uid, const std::string& permission)
{
    pid_t child = MIVO::testing::SpawnChild({TOKEN_CLI_PATH, verb, std::to_string(uid), permission});
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(HardwareIpcTest, RevokingActivityMotionStopsEveryProcessOfTheUid)
{
    ASSERT_TRUE(StartAll("1,265"));
    const std::string permission = "mivo.permission.ACTIVITY_MOTION";
    // Granted before the watchers start, so both can subscribe and the revocation later has
    // something to stop.
    ASSERT_EQ(TokenCli("grant", ServiceEnv::APP, permission), 0);
    Background first(ServiceEnv::APP, {"watch", "265", "50", "1000000"});
    Background second(ServiceEnv::APP, {"watch", "265", "50", "1000000"});
    ASSERT_TRUE(first.WaitFor("sensor=265 "));
    ASSERT_TRUE(second.WaitFor("sensor=265 "));
    ASSERT_EQ(TokenCli("revoke", ServiceEnv::APP, permission), 0);
    // Leaves time for the revocation to reach the service and for records already sent to arrive.
    // The counts taken after it are the baseline.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    first.Drain();
    second.Drain();
    size_t firstCount = Occurrences(first.output, "sensor=265 ");
    size_t secondCount = Occurrences(second.output, "sensor=265 ");
    // At a period of 50 ms, a running watcher would add about ten records in this time, so an
    // unchanged count shows that it has stopped.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    first.Drain();
    second.Drain();
    EXPECT_EQ(Occurrences(first.output, "sensor=265 "), firstCount);
    EXPECT_EQ(Occurrences(second.output, "sensor=265 "), secondCount);
    ASSERT_EQ(TokenCli("grant", ServiceEnv::APP, permission), 0);
    // The same two processes must get records again without subscribing anew, so the service has
    // to remember what the revocation took from them.
    EXPECT_TRUE(MIVO::testing::WaitUntil([&] {
        first.Drain();
        second.Drain();
        return Occurrences(first.output, "sensor=265 ") > firstCount &&
               Occurrences(second.output, "sensor=265 ") > secondCount;
    }));
    // Takes the permission away again, so that it does not remain granted to this uid after the
    // test.
    TokenCli("revoke", ServiceEnv::APP, permission);
}

}  // namespace
