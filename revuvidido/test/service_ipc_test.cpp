// The service over real IPC, every part a process of its own:
// ipc_registryd, the simulators (killed and restarted by pid), sa_host with
// the access-token and vibrator and light services, the client tools under
// application uids, vudumper for dumps.
#include <dirent.h>
#include <gtest/gtest.h>

#include <thread>

#include "ipc_types.h"
#include "revuvidido_env.h"
#include "vulog/testing/log_capture.h"
#include "vusysevent/testing/sysevent_reader.h"

namespace {
using revuvidido_test::Env;
using revuvidido_test::Occurrences;
using revuvidido_test::ReadFile;
using revuvidido_test::Simulator;

// Each test starts the host process through Env, sends it requests with client programs run under
// chosen uids, and judges the outcome by the client's result, the captured log records and the
// event file that Events parses. The event file keeps growing within a test, so ClearEvents has to
// come before the step whose events are counted. A LogCapture has to exist before StartHost when
// the connection attempts at start-up are to be checked. Simulators have to be started before the
// host too, or the services fall back to working without hardware.
std::vector<MIVO::testing::SysEventRecord> Events()
{
    std::vector<MIVO::testing::SysEventRecord> records;
    std::stringstream lines(ReadFile(Env::Get().eventFile()));
    std::string line;
    while (std::getline(lines, line)) {
        MIVO::testing::SysEventRecord record;
        // A line that does not parse is skipped without an error, so the result can be shorter
        // than the file.
        if (MIVO::testing::ParseSysEventLine(line, &record, nullptr)) {
            records.push_back(record);
        }
    }
    return records;
}

// The tag has to match in full but the text may stand anywhere in the message, so one call can
// cover a whole family of lines, such as every "retry:" line of a connection.
size_t Count(const std::vector<MIVO::testing::LogRecord>& records, const std::string& tag, const std::string& text)
{
    size_t n = 0;
    for (const auto& record : records) {
        if (record.tag == tag && record.message.find(text) != std::string::npos) {
            ++n;
        }
    }
    return n;
}

// Compares the whole message. The numbered retry lines need this: a substring search for "retry:1"
// would also count "retry:10" and give 2 where 1 is meant.
size_t CountExact(const std::vector<MIVO::testing::LogRecord>& records, const std::string& tag,
                  const std::string& message)
{
    size_t n = 0;
    for (const auto& record : records) {
        n += record.tag == tag && record.message == message ? 1 : 0;
    }
    return n;
}

// The descriptors of pid open on path.
int DescriptorsOn(pid_t pid, const std::string& path)
{
    int count = 0;
    std::string fdDir = "/proc/" + std::to_string(pid) + "/fd";
    // opendir gives null when the process is gone, and the count is then 0, the same as for a live
    // process without such a descriptor.
    DIR* dir = opendir(fdDir.c_str());
    while (dir != nullptr) {
        struct dirent* entry = readdir(dir);
        if (entry == nullptr) {
            break;
        }
        char target[512] = {};
        // readlink adds no terminating zero, so the string is built from the returned length. The
        // entries "." and ".." are not links, fail with -1 and are not counted. The path has to be
        // spelled the way the kernel resolves it, as the comparison is plain text.
        ssize_t n = readlink((fdDir + "/" + entry->d_name).c_str(), target, sizeof(target) - 1);
        count += n > 0 && path == std::string(target, static_cast<size_t>(n)) ? 1 : 0;
    }
    if (dir != nullptr) {
        closedir(dir);
    }
    return count;
}

// The access-token service (id 3503) answers the permission questions behind the 201 results, so
// it is loaded together with the service under test (id 3602).
const std::vector<std::string> HOST_LIBRARIES = {ACCESS_TOKEN_SA_PATH, REVUVIDIDO_SA_PATH};

// Googletest builds a new fixture for each test, so both simulators begin unstarted and a test
// that never calls Start runs without hardware.
class ServiceIpcTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (geteuid() != 0) {
            GTEST_SKIP() << "needs root to run clients under other uids";
        }
        // The registry is brought up once for the whole suite and TearDown leaves it running; the
        // host is started anew by each test.
        ASSERT_TRUE(Env::Get().EnsureRegistry());
    }
    void TearDown() override
    {
        // The host goes first. Were the vibrator killed under a running host, the host would begin
        // its reconnect attempts and could still write events for a test that has ended.
        Env::Get().StopHost();
        vibrator_.Kill();
        light_.Kill();
    }

    Simulator vibrator_{VIBRATOR_HAL_SIM_PATH};
    Simulator light_{LIGHT_HAL_SIM_PATH};
};

TEST_F(ServiceIpcTest, WithoutHardwareBothFallBackAndTheStubChecksEveryCode)
{
    MIVO::testing::LogCapture logs;
    Env::Get().ClearEvents();
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Env::Get().StartHost(HOST_LIBRARIES, {3503, 3602}));
    auto took = std::chrono::steady_clock::now() - start;
    // Without hardware the start sits through the waits between the failed attempts before both
    // ids are available, which gives the lower bound. The upper bound catches a start that hangs
    // or goes through the attempts too many times.
    EXPECT_GE(took, std::chrono::milliseconds(1800));
    EXPECT_LT(took, std::chrono::seconds(6));
    // The lines come from another process and may arrive after StartHost has returned, so they are
    // waited for.
    auto records = logs.WaitFor(30, std::chrono::seconds(3));
    for (int retry = 1; retry <= 10; ++retry) {
        std::string line = "in ConnectZoqa Connect zoqa service failed, retry:" + std::to_string(retry);
        // Both connections log the same text, so only the tag tells whose attempt it was. Exactly
        // one of each number means that neither ran a second round.
        EXPECT_EQ(CountExact(records, "ZoqaConnection", line), 1u) << retry;
        EXPECT_EQ(CountExact(records, "ZoqaLightConnection", line), 1u) << retry;
    }
    EXPECT_EQ(Count(records, "VibratorZoqaConnection", "in ConnectZoqa Zoqa direct failed"), 1u);
    auto events = Events();
    // Two connections failed but one event is expected: falling back on the vibrator side is
    // reported, on the light side it is only logged.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].String("PKG_NAME"), "ConnectZoqa");
    EXPECT_EQ(events[0].Int("ERROR_CODE"), 75694085);

    Env& env = Env::Get();
    // Wrong token: 7 whatever the code.
    for (int code = 0; code <= 10; ++code) {
        // This uid lacks the permissions, and with the right token code 0 gives it 201. Getting 7
        // here shows that the token is checked before the permission.
        EXPECT_EQ(env.RunCli(Env::APP, VIBRATOR_CLI_PATH, {"--token", "IOther", std::to_string(code)}).Result(), 7)
            << code;
    }
    // Each permission code refused, one record each with the table's name.
    struct Refusal {
        int code;
        int uid;
        const char* event;
        const char* packageName;
    };
    // The rows do not only use callers without any permission. Code 7 is sent by APP_VIBRATE,
    // which passes the check for code 0 further down, so a permission for the vibrator must not
    // open the light.
    const Refusal refusals[] = {
        {0, Env::APP, "VIBRATOR_PERMISSIONS_EXCEPTION", "VibrateStub"},
        {1, Env::APP_LIGHT, "VIBRATOR_PERMISSIONS_EXCEPTION", "PlayVibratorEffectStub"},
        {2, Env::APP, "VIBRATOR_PERMISSIONS_EXCEPTION", "PlayVibratorCustomStub"},
        {3, Env::APP, "VIBRATOR_PERMISSIONS_EXCEPTION", "StopVibratorStub"},
        {4, Env::APP_LIGHT, "VIBRATOR_PERMISSIONS_EXCEPTION", "StopVibratorByModeStub"},
        {7, Env::APP_VIBRATE, "LIGHT_PERMISSIONS_EXCEPTION", "turnOnStub"},
        {8, Env::APP, "LIGHT_PERMISSIONS_EXCEPTION", "TurnOffStub"},
        {9, Env::APP, "VIBRATOR_PERMISSIONS_EXCEPTION", "PlayPatternStub"},
    };
    for (const auto& refusal : refusals) {
        // Cleared for each row, so the single record found below belongs to this code and not to
        // the row before.
        env.ClearEvents();
        EXPECT_EQ(env.RunCli(refusal.uid, VIBRATOR_CLI_PATH, {std::to_string(refusal.code)}).Result(), 201)
            << refusal.code;
        // The client can have its answer before the record is in the file, hence the polling.
        ASSERT_TRUE(MIVO::testing::WaitUntil([] { return !Events().empty(); })) << refusal.code;
        auto refused = Events();
        ASSERT_EQ(refused.size(), 1u) << refusal.code;
        EXPECT_EQ(refused[0].domain, "REVUVIDIDO");
        EXPECT_EQ(refused[0].name, refusal.event) << refusal.code;
        EXPECT_EQ(refused[0].type, 3) << refusal.code;
        EXPECT_EQ(refused[0].String("PKG_NAME"), refusal.packageName) << refusal.code;
        EXPECT_NE(refused[0].Int("ERROR_CODE"), 0) << refusal.code;
    }
    // Codes past the table get the IPC library's default answer.
    for (const char* code : {"11", "12"}) {
        EXPECT_EQ(env.RunCli(Env::APP, VIBRATOR_CLI_PATH, {code}).Result(), MIVO::ERR_UNKNOWN_TRANSACTION) << code;
    }
    // Codes 5, 6 and 10 need no permission.
    EXPECT_NE(env.RunCli(Env::APP, VIBRATOR_CLI_PATH, {"5", "str:haptic.fail"}).Result(), 201);
    auto list = env.RunCli(Env::APP, LIGHT_CLI_PATH, {"list"});
    EXPECT_EQ(list.Result(), 0) << list.output;
    // The one light listed comes from the fallback, as no light simulator runs in this test.
    EXPECT_NE(list.output.find("count 1"), std::string::npos) << list.output;
    EXPECT_NE(env.RunCli(Env::APP, VIBRATOR_CLI_PATH, {"10"}).Result(), 201);
    // Granted callers get past the check to the request's fields.
    EXPECT_EQ(env.RunCli(Env::APP_VIBRATE, VIBRATOR_CLI_PATH, {"0", "i32:0"}).Result(), -1);
    EXPECT_EQ(env.RunCli(Env::APP_BOTH, LIGHT_CLI_PATH, {"7", "i32:1", "i32:5"}).Result(), -1);
}

TEST_F(ServiceIpcTest, CustomVibrationDescriptorsDoNotLeakInTheHost)
{
    MIVO::testing::LogCapture logs;
    ASSERT_TRUE(Env::Get().StartHost(HOST_LIBRARIES, {3503, 3602}));
    Env& env = Env::Get();
    // Everything code 2 reads except the descriptor, in reading order. Sent alone it fails at the
    // last field; with "fd:" added it is complete.
    std::vector<std::string> head = {"2", "i32:0", "i32:0", "param:100,0,0", "i64:0", "i64:64"};
    EXPECT_EQ(env.RunCli(Env::APP_VIBRATE, VIBRATOR_CLI_PATH, head).Result(), -1);
    EXPECT_TRUE(MIVO::testing::WaitUntil([&logs] {
        return Count(logs.Take(), "RevuvididoServiceStub", "in PlayVibratorCustomStub Parcel ReadFileDescriptor failed") > 0;
    }));
    // A hundred complete requests (refused with 801: the device is not a
    // phone): none leaves the custom file open in the host.
    std::string custom = env.dir() + "/custom.vib";
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before a client opens it.
    std::ofstream(custom) << "custom vibration";
    // The client runs under another uid and has to be able to read the file whatever the umask
    // left.
    chmod(custom.c_str(), 0644);
    std::vector<std::string> repeated = {"--repeat", "100"};
    repeated.insert(repeated.end(), head.begin(), head.end());
    repeated.push_back("fd:" + custom);
    auto result = env.RunCli(Env::APP_VIBRATE, VIBRATOR_CLI_PATH, repeated);
    // Only the number of answers is checked: all hundred requests were served, so a leak on this
    // path would have had a hundred chances to show.
    EXPECT_EQ(result.Results().size(), 100u);
    // The host answers before it drops the request holding the last one.
    EXPECT_TRUE(MIVO::testing::WaitUntil([&] { return DescriptorsOn(env.host(), custom) == 0; }))
        << DescriptorsOn(env.host(), custom) << " left open";
}

TEST_F(ServiceIpcTest, DumpWithoutArgumentsAnswersTheParameterError)
{
    ASSERT_TRUE(Env::Get().StartHost(HOST_LIBRARIES, {3503, 3602}));
    std::string output =
        MIVO::testing::RunChild({"/bin/sh", "-c", std::string(VUDUMPER_PATH) + " -s 3602 2>&1"}).out;
    EXPECT_NE(output.find("args cannot be empty"), std::string::npos) << output;
    EXPECT_NE(output.find("75694091"), std::string::npos) << output;
}

TEST_F(ServiceIpcTest, HardwareIsUsedAndTheVibratorReconnects)
{
    std::string trace = Env::Get().dir() + "/vibrator.trace";
    // Started before the host, so that the first connection attempt already finds the hardware.
    ASSERT_TRUE(vibrator_.Start({"--capacity", "preset", "--trace", trace}));
    ASSERT_TRUE(light_.Start({"--lights", "1:led:3:1"}));
    MIVO::testing::LogCapture logs;
    Env::Get().ClearEvents();
    ASSERT_TRUE(Env::Get().StartHost(HOST_LIBRARIES, {3503, 3602}, std::chrono::seconds(2)));
    std::vector<MIVO::testing::LogRecord> records;
    ASSERT_TRUE(MIVO::testing::WaitUntil([&] {
        auto more = logs.Take();
        // The lines are gathered over all polls because the checks below count over the whole
        // start, not just over the last batch.
        records.insert(records.end(), more.begin(), more.end());
        return Count(records, "LightZoqaConnection", "Connect light zoqa success") > 0;
    }));
    size_t capacityDumps = 0;
    for (const auto& record : records) {
        if (record.message.find("isSupportPresetMapping:true") != std::string::npos &&
            record.message.find("isSupportHdHaptic:false") != std::string::npos) {
            ++capacityDumps;
        }
    }
    // The capacity is logged once per start and has to reflect the simulator's "preset" setting:
    // preset true, HD false.
    EXPECT_EQ(capacityDumps, 1u);
    EXPECT_EQ(Count(records, "VibratorZoqaConnection", "Zoqa direct failed"), 0u);
    EXPECT_EQ(Count(records, "ZoqaConnection", "retry:"), 0u);
    EXPECT_NE(ReadFile(trace).find("GetHapticCapacity"), std::string::npos);

    // Killed and back within the ten attempts: reconnected, no record.
    logs.Take();
    vibrator_.Kill();
    // Waiting for the second failed attempt makes sure that the host has noticed the loss and is
    // inside its retry loop when the simulator returns.
    ASSERT_TRUE(MIVO::testing::WaitUntil([&logs] {
        return Count(logs.Take(), "ZoqaConnection", "in ConnectZoqa Connect zoqa service failed, retry:2") > 0;
    }));
    ASSERT_TRUE(vibrator_.Start({"--capacity", "preset", "--trace", trace}));
    // A missing event cannot be polled for, so a fixed pause gives a late one time to appear. It
    // also lets the reconnect finish before the next kill.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_TRUE(Events().empty());

    // Killed for good: ten attempts, the connect's own record, then the
    // "Reconnect" record.
    logs.Take();
    vibrator_.Kill();
    ASSERT_TRUE(MIVO::testing::WaitUntil([] { return Events().size() >= 2; }, std::chrono::seconds(5)));
    auto events = Events();
    // The file was last cleared before the host started, so these two are all the events of the
    // whole test.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].String("PKG_NAME"), "ConnectZoqa");
    EXPECT_EQ(events[1].name, "VIBRATOR_YORX_SERVICE_EXCEPTION");
    EXPECT_EQ(events[1].String("PKG_NAME"), "Reconnect");
    EXPECT_EQ(events[1].Int("ERROR_CODE"), 22);
    // One "retry:10" means that a single round of attempts was made after the final kill.
    EXPECT_EQ(Count(logs.Take(), "ZoqaConnection", "retry:10"), 1u);
}

}  // namespace
