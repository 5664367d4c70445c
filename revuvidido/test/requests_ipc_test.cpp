// The requests end to end: sa_host with the access-token and vibrator and
// light services, the simulators (or none), the tools under application
// uids, settings_cli for the settings and vudumper for the records.
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "message_option.h"
#include "message_parcel.h"
#include "parameters.h"
#include "revuvidido/i_revuvidido_service.h"
#include "revuvidido_env.h"
#include "vulog/testing/log_capture.h"

namespace {
using revuvidido_test::Env;
using revuvidido_test::ReadFile;
using revuvidido_test::Simulator;
using revuvidido_test::Vudumper;
using namespace std::chrono;

// Runs the services as real processes and compares four views of each request: the result a tool
// prints, the log records, the dumped vibration records and the simulator's trace. Every case
// starts its own host, after the log capture or simulator it uses, and TearDown stops both again.
// The registry, the directories and the settings database come from Env and are shared by the
// cases, so a case has to set the settings it depends on.
const std::vector<std::string> HOST_LIBRARIES = {ACCESS_TOKEN_SA_PATH, REVUVIDIDO_SA_PATH};
constexpr int32_t INVALID = 401;
constexpr int32_t NOT_SUPPORTED = 801;
constexpr int32_t LIGHT_INVALID = 75759616;

// Gives the last result the tool printed, not its exit status; INT32_MIN means that it printed
// none.
int32_t Vibrator(const std::vector<std::string>& args, int uid = Env::APP_VIBRATE)
{
    return Env::Get().RunCli(uid, VIBRATOR_CLI_PATH, args).Result();
}

int RunSettings(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {SETTINGS_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_t child = MIVO::testing::SpawnChild(argv);
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal has no exit status and counts as -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits until records of each (tag, exact message) have arrived; the
// records taken on the way are gone.
bool WaitForLogs(MIVO::testing::LogCapture& logs, std::vector<std::pair<std::string, std::string>> wanted)
{
    // The matches are struck off wanted itself, so they add up over the polls and the records may
    // come in any order.
    return MIVO::testing::WaitUntil([&] {
        for (const auto& record : logs.Take()) {
            for (auto it = wanted.begin(); it != wanted.end(); ++it) {
                if (record.tag == it->first && record.message == it->second) {
                    // One record strikes off one entry, so a message listed twice has to arrive
                    // twice. The erase invalidates the iterator, hence the break right after it.
                    wanted.erase(it);
                    break;
                }
            }
        }
        return wanted.empty();
    });
}

bool WaitForLog(MIVO::testing::LogCapture& logs, const std::string& tag, const std::string& message)
{
    return WaitForLogs(logs, {{tag, message}});
}

// One row of the simulator's trace.
struct Row {
    // Only differences between rows are used.
    int64_t ms;
    std::string call;
    std::string arguments;
};

std::vector<Row> Trace(const std::string& path)
{
    std::vector<Row> rows;
    std::stringstream lines(ReadFile(path));
    std::string line;
    while (std::getline(lines, line)) {
        std::stringstream fields(line);
        Row row;
        std::string ms;
        std::string state;
        std::getline(fields, ms, ',');
        std::getline(fields, row.call, ',');
        // Reads up to the next comma; whatever follows on the line is dropped.
        std::getline(fields, row.arguments, ',');
        row.ms = std::atoll(ms.c_str());
        // These queries would otherwise stand between a start and its stop, and the timing case
        // compares rows by their position.
        if (row.call != "IsVibratorRunning" && row.call != "GetEffectInfo") {
            rows.push_back(row);
        }
    }
    return rows;
}

// A request from this process (root: the table's native token with both
// permissions), for timing without a tool's start-up.
int32_t Send(uint32_t code, const std::function<void(MIVO::MessageParcel&)>& fields)
{
    auto service = Env::Service(3602);
    if (service == nullptr) {
        // Stands apart from the codes a request can give: the service is not registered.
        return INT32_MIN;
    }
    MIVO::MessageParcel data;
    MIVO::MessageParcel reply;
    MIVO::MessageOption option;
    data.WriteInterfaceToken(MIVO::Sensors::IRevuvididoService::GetDescriptor());
    // The callback writes only the request's own arguments, after the token and in the order of
    // the method's parameters.
    fields(data);
    // This is the status of the transaction; the contents of reply are not looked at.
    return service->SendRequest(code, data, reply, option);
}

class RequestsIpcTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (geteuid() != 0) {
            GTEST_SKIP() << "needs root to run clients under other uids";
        }
        ASSERT_TRUE(Env::Get().EnsureRegistry());
    }
    // Set anew for every case, because one of them switches to "phone" and the custom request
    // depends on the type.
    void SetUp() override { MIVO::system::SetParameter(MIVO::system::DEVICE_TYPE_KEY, "tablet"); }
    void TearDown() override
    {
        // The host goes first, so it never runs on with a simulator that has been killed. In cases
        // that started no simulator the Kill does nothing.
        Env::Get().StopHost();
        vibrator_.Kill();
    }
    std::string WriteFile(const std::string& name, const std::string& text)
    {
        std::string path = Env::Get().dir() + "/" + name;
        // The temporary stream is closed at the end of this statement, so the text is complete
        // before a tool opens the file.
        std::ofstream(path) << text;
        // The tools run under application uids and must be able to read a file that root created,
        // whatever the umask is.
        chmod(path.c_str(), 0644);
        return path;
    }

    Simulator vibrator_{VIBRATOR_HAL_SIM_PATH};
};

TEST_F(RequestsIpcTest, WithoutInterfacesVibrationsAreRecordedAndLightsSwitch)
{
    // Before the host: it inherits the capture's socket.
    MIVO::testing::LogCapture logs;
    ASSERT_TRUE(Env::Get().StartHost(HOST_LIBRARIES, {3503, 3602}));
    // Nothing plays yet, so there is nothing to stop.
    EXPECT_EQ(Vibrator({"stop"}), -1);
    EXPECT_EQ(Vibrator({"vibrate", "500", "--usage", "5"}), 0);
    std::string records = Vudumper({"-a", "-r"});
    // The uid and the package name are those of the token table's row for 10002, and usage 5 is
    // written as "touch".
    std::regex line(R"(^startTime:\d+-\d+-\d+ \d+:\d+:\d+\.\d+ \| uid:10002 \| pid:[1-9]\d* \| )"
                    R"(packageName:mivo\.app\.vibrate \| duration:500 \| usage:touch\n$)");
    EXPECT_TRUE(std::regex_search(records, line)) << records;

    Env& env = Env::Get();
    // The same request succeeds after "list" below: light 1 becomes valid only once the list has
    // been asked for. Each tool run is a process of its own, so it is the service that remembers
    // this.
    auto on = env.RunCli(Env::APP_LIGHT, LIGHT_CLI_PATH, {"on", "1"});
    EXPECT_EQ(on.Result(), LIGHT_INVALID) << on.output;
    EXPECT_TRUE(WaitForLog(logs, "RevuvididoService", "in TurnOn lightId is invalid, lightId:<private>"));
    auto list = env.RunCli(Env::APP_LIGHT, LIGHT_CLI_PATH, {"list"});
    EXPECT_NE(list.output.find("light lightId:1, lightName:light_test, lightNumber:3, lightType:1"),
              std::string::npos)
        << list.output;
    EXPECT_EQ(env.RunCli(Env::APP_LIGHT, LIGHT_CLI_PATH, {"on", "1"}).Result(), 0);
    // The list makes only the lights it names valid, and 2 is not among them.
    EXPECT_EQ(env.RunCli(Env::APP_LIGHT, LIGHT_CLI_PATH, {"on", "2"}).Result(), LIGHT_INVALID);
    EXPECT_EQ(env.RunCli(Env::APP_LIGHT, LIGHT_CLI_PATH, {"on", "1", "0", "3", "0", "0"}).Result(), LIGHT_INVALID);
    // The record awaited next gives the animation's times as the reason for a refusal.
    EXPECT_EQ(env.RunCli(Env::APP_LIGHT, LIGHT_CLI_PATH, {"on", "1", "0", "2", "-1", "0"}).Result(), LIGHT_INVALID);
    EXPECT_TRUE(WaitForLog(logs, "RevuvididoService",
                           "in IsLightAnimationValid animation onTime or offTime is invalid, onTime:<private>, "
                           "offTime:<private>"));
    EXPECT_EQ(env.RunCli(Env::APP_LIGHT, LIGHT_CLI_PATH, {"off", "1"}).Result(), 0);
    // The light is already off, which is answered with -1 and not with the code for an invalid
    // light.
    EXPECT_EQ(env.RunCli(Env::APP_LIGHT, LIGHT_CLI_PATH, {"off", "1"}).Result(), -1);
}

TEST_F(RequestsIpcTest, RequestsAreCheckedAtTheirBounds)
{
    ASSERT_TRUE(Env::Get().StartHost(HOST_LIBRARIES, {3503, 3602}));
    struct Case {
        std::vector<std::string> args;
        int32_t result;
    };
    // The rows share one host and run in order, so what one leaves playing decides the next:
    // "stop" gives 0 only while something plays. Moving or adding a row can change the results of
    // those after it. The accepted ranges are 1 to 1800000 ms and 1 to 1000 loops. The parameter
    // is checked before the capacity: the same pattern gives 401 with intensity 101 and 801 with
    // 100.
    const Case cases[] = {
        {{"vibrate", "0"}, INVALID},
        {{"vibrate", "1800001"}, INVALID},
        {{"vibrate", "-1"}, INVALID},
        {{"vibrate", "1"}, 0},
        {{"vibrate", "10", "--usage", "-1"}, INVALID},
        {{"vibrate", "10", "--usage", "9"}, INVALID},
        {{"effect", "haptic.fail", "--count", "0"}, INVALID},
        {{"effect", "haptic.fail", "--count", "1001"}, INVALID},
        {{"effect", "haptic.fail", "--count", "1"}, 0},
        {{"effect", "haptic.nothing"}, INVALID},
        // A loop plays before anything else; a stop ends it.
        {{"effect", "haptic.fail", "--count", "1000"}, 0},
        {{"vibrate", "10"}, -1},
        {{"stop"}, 0},
        // A "time" vibration is not stopped as "preset".
        {{"vibrate", "1800000"}, 0},
        {{"stop", "preset"}, -1},
        {{"stop", "time"}, 0},
        {{"stop", "time"}, -1},
        {{"vibrate", "5000"}, 0},
        {{"stop"}, 0},
        {{"stop"}, -1},
        // Not a phone: refused before the usage is looked at.
        {{"custom", "/dev/null", "--usage", "9"}, NOT_SUPPORTED},
        // The simulated vibrator has no capacity: a pattern would play
        // nothing.
        {{"9", "pattern:0;1,0,0,100,32,0", "i32:0", "param:100,0,0"}, NOT_SUPPORTED},
        {{"9", "pattern:0;1,0,0,100,32,0", "i32:0", "param:101,0,0"}, INVALID},
        {{"9", "pattern:0;1,0,-5,100,32,0", "i32:0", "param:100,0,0"}, INVALID},
        {{"support", "haptic.fail"}, 0},
        {{"delay"}, 0},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& arg : c.args) {
            joined += arg + " ";
        }
        EXPECT_EQ(Vibrator(c.args), c.result) << joined;
    }
    // Neither the refused pattern nor the 801 left a record.
    std::string records = Vudumper({"-a", "-r"});
    // The five are the accepted rows: 1 ms, the single effect, the loop of 1000, 1800000 ms and
    // 5000 ms. An accepted row added to the table raises this number.
    EXPECT_EQ(revuvidido_test::Occurrences(records, "startTime:"), 5u) << records;
    // A usage that is not given is recorded as "unknown".
    EXPECT_EQ(revuvidido_test::Occurrences(records, "| effect:haptic.fail | count:1000 | usage:unknown"), 1u);
}

TEST_F(RequestsIpcTest, TheHardwareSeesStopsEffectsAndCompositeCustomVibrations)
{
    std::string trace = Env::Get().dir() + "/timing.trace";
    ASSERT_TRUE(vibrator_.Start({"--capacity", "preset", "--trace", trace}));
    ASSERT_TRUE(Env::Get().StartHost(HOST_LIBRARIES, {3503, 3602}));
    // The fields are those of Vibrate: vibrator 0, 2000 ms, usage 0. Code 1 below carries
    // PlayVibratorEffect with three loops.
    ASSERT_EQ(Send(0, [](MIVO::MessageParcel& data) {
                  data.WriteInt32(0);
                  data.WriteInt32(2000);
                  data.WriteInt32(0);
              }),
              0);
    // Lets the first vibration run for a moment but leaves most of its 2000 ms, so the next
    // request has to cut it short.
    std::this_thread::sleep_for(milliseconds(100));
    ASSERT_EQ(Send(1, [](MIVO::MessageParcel& data) {
                  data.WriteInt32(0);
                  data.WriteString("haptic.fail");
                  data.WriteInt32(3);
                  data.WriteInt32(0);
              }),
              0);
    // Three plays of 60 ms take about 180 ms, so all of them should be in the trace when it is
    // read.
    std::this_thread::sleep_for(milliseconds(400));
    std::vector<Row> rows = Trace(trace);
    size_t at = 0;
    while (at < rows.size() && rows[at].call != "StartOnce") {
        ++at;
    }
    // Eight rows are needed from here on: StartOnce and its Stop, then three pairs of Start and
    // Stop. The check keeps the indexing below inside the vector.
    ASSERT_LT(at + 7, rows.size()) << ReadFile(trace);
    EXPECT_EQ(rows[at].arguments, "2000");
    EXPECT_EQ(rows[at + 1].call, "Stop");
    // The stop of a timed vibration is traced with 0, that of an effect with 1.
    EXPECT_EQ(rows[at + 1].arguments, "0");
    int64_t stoppedAfter = rows[at + 1].ms - rows[at].ms;
    // Stopped by the next request (sent 100 ms in), long before its own
    // 2000 ms; a loaded machine delays the request, never the other way.
    EXPECT_GE(stoppedAfter, 90);
    EXPECT_LE(stoppedAfter, 1000);
    // Each step covers one loop of the effect, a Start at i and its Stop at i + 1.
    for (size_t i = at + 2; i < at + 8; i += 2) {
        EXPECT_EQ(rows[i].call, "Start");
        EXPECT_EQ(rows[i].arguments, "haptic.fail");
        EXPECT_EQ(rows[i + 1].call, "Stop");
        EXPECT_EQ(rows[i + 1].arguments, "1");
        // The effect's 60 ms; a loaded machine only makes the stop later.
        EXPECT_GE(rows[i + 1].ms - rows[i].ms, 55);
        EXPECT_LE(rows[i + 1].ms - rows[i].ms, 150);
    }

    std::string oneTransient = WriteFile("one_transient.json", R"({"patterns":[{"startTime":0,"events":[
        {"tag":1,"time":0,"intensity":100,"frequency":32}]}]})");
    // SetUp chose "tablet", where custom vibrations are refused with 801. The host is already
    // running, so it has to pick up the new type while it runs.
    MIVO::system::SetParameter(MIVO::system::DEVICE_TYPE_KEY, "phone");
    EXPECT_EQ(Vibrator({"custom", oneTransient}), 0);
    EXPECT_TRUE(MIVO::testing::WaitUntil(
        [&] { return ReadFile(trace).find("EnableCompositeEffect,1 2 delays=0;15 ids=80;0,") != std::string::npos; }));
    // The second point lies before the first, 10 after 50. Such a file fails with -1, not with the
    // code for an invalid parameter.
    std::string broken = WriteFile("broken.json", R"({"patterns":[{"startTime":0,"events":[
        {"tag":0,"time":0,"duration":100,"intensity":50,"frequency":0,
         "points":[{"time":50,"intensity":1,"frequency":1},{"time":10,"intensity":1,"frequency":1}]}]}]})");
    EXPECT_EQ(Vibrator({"custom", broken}), -1);
    // On a phone the usage is looked at and gives 401; the same usage on the tablet gives 801.
    EXPECT_EQ(Vibrator({"custom", oneTransient, "--usage", "9"}), INVALID);
    EXPECT_EQ(Vibrator({"custom", oneTransient, "--intensity", "101"}), INVALID);
    // A pattern with preset mapping plays as primitive effects.
    EXPECT_EQ(Vibrator({"9", "pattern:0;1,0,0,100,32,0", "i32:0", "param:100,0,0"}), 0);
    // One match comes from the custom file and one from this pattern. Had one of the refused
    // requests in between played as well, the count would pass 2.
    EXPECT_TRUE(MIVO::testing::WaitUntil([&] {
        return revuvidido_test::Occurrences(ReadFile(trace), "EnableCompositeEffect,1 2 delays=0;15 ids=80;0,") == 2;
    }));
}

TEST_F(RequestsIpcTest, HdHardwarePlaysPatternsItself)
{
    std::string trace = Env::Get().dir() + "/hd.trace";
    // The simulator is told to fail this one call with -7, so the result shows whether the
    // hardware's own code reaches the tool unchanged.
    ASSERT_TRUE(vibrator_.Start({"--capacity", "hd", "--trace", trace, "--fail", "PlayHapticPattern=-7"}));
    ASSERT_TRUE(Env::Get().StartHost(HOST_LIBRARIES, {3503, 3602}));
    EXPECT_EQ(Vibrator({"9", "pattern:10;1,0,0,100,32,0;0,20,100,50,10,0", "i32:3", "param:100,0,0"}), -7);
    EXPECT_NE(ReadFile(trace).find("PlayHapticPattern,10 2 2,"), std::string::npos) << ReadFile(trace);
    // Played with mode "butt": its record names neither duration nor effect.
    std::string records = Vudumper({"-a", "-r"});
    // The record is there although the play failed with -7, and usage 3 is written as
    // "notification".
    EXPECT_NE(records.find("| packageName:mivo.app.vibrate | usage:notification\n"), std::string::npos) << records;
}

TEST_F(RequestsIpcTest, PriorityFollowsTheSettings)
{
    // Before the host: it inherits the capture's socket.
    MIVO::testing::LogCapture logs;
    ASSERT_TRUE(Env::Get().StartHost(HOST_LIBRARIES, {3503, 3602}));
    // Both keys are removed so that the case starts from missing settings, whatever the shared
    // database holds.
    ASSERT_EQ(RunSettings({"del", "ringer_mode"}), 0);
    ASSERT_EQ(RunSettings({"del", "physic_navi_haptic_feedback_enabled"}), 0);
    EXPECT_EQ(Vibrator({"vibrate", "1"}), 0);
    // A missing key is read as -1.
    ASSERT_TRUE(WaitForLog(logs, "VibrationPriorityManager", "in operator() ringerMode:-1"));
    ASSERT_EQ(RunSettings({"put", "ringer_mode", "0"}), 0);
    // The host learns of a change on its own time. Without this wait the next vibration could
    // still be judged by the old mode.
    ASSERT_TRUE(WaitForLog(logs, "VibrationPriorityManager", "in operator() ringerMode:0"));
    EXPECT_EQ(Vibrator({"vibrate", "300", "--usage", "2"}), -1);
    // Both messages go into one wait, because two waits in a row could lose the second: the first
    // would take its record and throw it away.
    EXPECT_TRUE(WaitForLogs(logs, {{"VibrationPriorityManager",
                                    "in ShouldIgnoreVibrate Vibration is ignored for ringer mode:0"},
                                   {"RevuvididoService", "in Vibrate Vibration is ignored and high priority is vibrating"}}));

    // Lifts the silent mode again, so that the refusals below come from the feedback setting
    // alone.
    ASSERT_EQ(RunSettings({"put", "ringer_mode", "2"}), 0);
    ASSERT_EQ(RunSettings({"put", "physic_navi_haptic_feedback_enabled", "0"}), 0);
    ASSERT_TRUE(WaitForLog(logs, "VibrationPriorityManager", "in operator() feedback:0"));
    std::vector<int32_t> results;
    for (int usage = 0; usage <= 8; ++usage) {
        results.push_back(Vibrator({"vibrate", "1", "--usage", std::to_string(usage)}));
        // Each accepted one ends before the next: no playing record decides.
        std::this_thread::sleep_for(milliseconds(30));
    }
    // The index is the usage: with feedback off, 0 and 5 to 8 are refused and 1 to 4 still play.
    // The refusal is -1, since these usages are valid but ignored.
    EXPECT_EQ(results, (std::vector<int32_t>{-1, 0, 0, 0, 0, -1, -1, -1, -1}));
}

}  // namespace
