// policy_host serving the test policies over the IPC stand-in, with the
// registry and the access-token service as processes of their own and
// clients under other uids.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "func_code_utils.h"
#include "iservice_registry.h"
#include "mivo_testing/child_process.h"
#include "parameters.h"
#include "policy_host_protocol.h"
#include "policy_store.h"
#include "test_plugins.h"
#include "vulog/testing/log_capture.h"

namespace {

using namespace MIVO::ZAZ;
using namespace MIVO::ZAZ::test;
using MIVO::MessageParcel;
using MIVO::testing::SpawnChild;
using MIVO::testing::StopChild;
using MIVO::testing::WaitUntil;

// Both uids are written to the token table without permissions in SetUpTestSuite. This one then
// gets TEST_PERMISSION through token_cli, the other stays without.
constexpr uid_t GRANTED_UID = 10001;
constexpr uid_t REFUSED_UID = 10002;
const std::string PERMISSION_DENIED = "result: " + std::to_string(ZAZ_ERR_PERMISSION_DENIED);

using Outcome = MIVO::testing::ChildOutput;

// Runs argv, as uid unless it is 0, and collects its standard output.
Outcome RunProgram(std::vector<std::string> argv, uid_t uid = 0)
{
    // Changing the uid takes privileges, so the tests have to run as root. The supplementary
    // groups are cleared as well, or the child would keep those of the test process.
    if (uid != 0) {
        argv.insert(argv.begin(), {SETPRIV_PATH, "--reuid=" + std::to_string(uid), "--regid=" + std::to_string(uid),
                                   "--clear-groups"});
    }
    return MIVO::testing::RunChild(argv);
}

// Runs the client as a process of its own under the given uid, so the host checks that uid's token
// and not the one of the test process.
Outcome Cli(const std::vector<std::string>& args, uid_t uid = GRANTED_UID)
{
    std::vector<std::string> argv = {POLICY_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, uid);
}

// A file that cannot be opened reads as an empty string, so a missing golden file shows up as a
// failed comparison.
std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

// Answers null while the registry cannot be reached, which lets callers poll during start-up.
MIVO::sptr<MIVO::IRemoteObject> FetchHost()
{
    auto registry = MIVO::SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
    return registry == nullptr ? nullptr : registry->GetSystemAbility(POLICY_HOST_SERVICE_ID);
}

// The host of the running policy_host, fetched once per start: the
// clients' threads share one proxy.
std::mutex g_hostMutex;
// Read and written under g_hostMutex. StartHost clears it, because a proxy to the stopped process
// is of no use with the next one.
MIVO::sptr<MIVO::IRemoteObject> g_host;

MIVO::sptr<MIVO::IRemoteObject> Host()
{
    // The lock is held across the fetch, so threads that arrive together wait for one proxy
    // instead of each fetching their own.
    std::lock_guard<std::mutex> lock(g_hostMutex);
    if (g_host == nullptr || g_host->IsObjectDead()) {
        g_host = FetchHost();
    }
    return g_host;
}

// One request from this process; the result word, or -1 when it did not
// arrive. fill writes the value, reply receives the rest of the answer.
int32_t Send(uint32_t code, const PolicyRequestHeader& header, const std::function<void(MessageParcel&)>& fill,
             MessageParcel* replyOut = nullptr)
{
    auto host = Host();
    if (host == nullptr) {
        return -1;
    }
    MessageParcel data;
    WritePolicyRequestHeader(data, header);
    if (fill) {
        fill(data);
    }
    MessageParcel reply;
    MIVO::MessageOption option;
    // A failed transport ends in -1 just like a missing host or a reply without a result word. An
    // error decided by the host arrives as a normal reply and is returned as its own code.
    if (host->SendRequest(code, data, reply, option) != 0) {
        return -1;
    }
    int32_t result = -1;
    if (!reply.ReadInt32(result)) {
        return -1;
    }
    if (replyOut != nullptr) {
        // Reading the result word has moved the read position, so the copy starts behind it. It
        // takes raw bytes and adds no length or padding.
        replyOut->WriteUnpadBuffer(reinterpret_cast<const void*>(reply.GetData() + reply.GetReadPosition()),
                                   reply.GetReadableBytes());
    }
    return result;
}

// The processes and the directory are static and shared by the whole suite, so stored policies and
// grants carry over from one test to the next. A test that switches to another store has to
// restart the host on dir_ + "/store" before it ends.
class PolicyHostTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // mkdtemp writes the final name into its argument, so this must be a writable array and
        // not a string literal.
        char pattern[] = "/tmp/policy_host_XXXXXX";
        dir_ = mkdtemp(pattern);
        // mkdtemp creates the directory for its owner alone; clients under the other uids have to
        // get in as well.
        chmod(dir_.c_str(), 0777);
        // The children inherit the environment as it is when they are spawned, so the variables
        // have to be set before the first SpawnChild.
        setenv("MIVO_IPC_DIR", dir_.c_str(), 1);
        setenv("MIVO_PARAM_DIR", dir_.c_str(), 1);
        setenv("MIVO_ACCESS_TOKEN_TABLE", (dir_ + "/tokens").c_str(), 1);
        MIVO::system::SetParameter("persist.vulog.private", "false");
        // This process is the client of the concurrent runs; 10001 gets its
        // permission through token_cli.
        std::ofstream(dir_ + "/tokens") << "0 0 0 1 " << TEST_PERMISSION << " " << TEST_SET_PERMISSION << "\n"
                                        << GRANTED_UID << " " << GRANTED_UID << " " << GRANTED_UID << " 0\n"
                                        << REFUSED_UID << " " << REFUSED_UID << " " << REFUSED_UID << " 0\n";
        chmod((dir_ + "/tokens").c_str(), 0644);
        capture_ = new MIVO::testing::LogCapture();
        registry_ = SpawnChild({IPC_REGISTRYD_PATH});
        // The token service has to find the registry, so it is not spawned until the registry's
        // file exists.
        ASSERT_TRUE(WaitUntil([] { return access((dir_ + "/registry").c_str(), F_OK) == 0; }));
        tokenHost_ = SpawnChild({SA_HOST_PATH, ACCESS_TOKEN_SA_PATH});
        // A spawned process is not yet a registered service. Polling the registry until the
        // service is listed keeps the grant below from running too early.
        ASSERT_TRUE(WaitUntil([] {
            auto registry = MIVO::SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
            return registry != nullptr && registry->GetSystemAbility(3503) != nullptr;
        }));
        // Grants TEST_PERMISSION alone; the permission test relies on TEST_SET_PERMISSION still
        // being absent.
        ASSERT_EQ(RunProgram({TOKEN_CLI_PATH, "grant", std::to_string(GRANTED_UID), TEST_PERMISSION}).status, 0);
        StartHost(dir_ + "/store");
    }
    static void TearDownTestSuite()
    {
        // Stops the processes in the reverse order of their start, so the registry goes last, and
        // removes the directory once none of them uses it.
        StopHost();
        StopChild(tokenHost_, SIGKILL);
        StopChild(registry_, SIGTERM);
        delete capture_;
        std::error_code ignored;
        // The overload with an error code does not throw, so a failed clean-up cannot end the test
        // program.
        std::filesystem::remove_all(dir_, ignored);
    }

    // Starts policy_host on the given store directory and returns once it answers. The previous
    // host must have been stopped, since host_ is overwritten. The function is void because the
    // ASSERT macros return without a value.
    static void StartHost(const std::string& store)
    {
        setenv("MIVO_POLICY_STORE_DIR", store.c_str(), 1);
        {
            std::lock_guard<std::mutex> lock(g_hostMutex);
            g_host = nullptr;
        }
        host_ = SpawnChild({POLICY_HOST_PATH, "--serve", TEST_PLUGINS_PATH});
        // Until the new host is registered, Send answers -1 and the poll goes on. A list request
        // serves as the probe because it needs neither an administrator nor a value.
        ASSERT_TRUE(WaitUntil([] { return Send(POLICY_HOST_LIST, {}, nullptr) == 0; }));
    }
    // The host's exit status: 0 unless it failed (a sanitizer report among
    // other things).
    static int StopHost()
    {
        // SIGTERM gives the host the chance to exit by itself. An end by signal is reported as -1,
        // so a crash also fails the callers that expect 0.
        int status = StopChild(host_, SIGTERM);
        host_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The messages of tag that arrived since the last call.
    static std::vector<std::string> Lines(const std::string& tag)
    {
        std::vector<std::string> lines;
        // Take hands over everything captured so far, and records with other tags are dropped
        // here. Asking for one tag therefore loses the waiting lines of the others.
        for (const auto& record : capture_->Take()) {
            if (record.tag == tag) {
                lines.push_back(record.message);
            }
        }
        return lines;
    }
    static bool Contains(const std::vector<std::string>& lines, const std::string& text)
    {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }

    static std::string dir_;
    static MIVO::testing::LogCapture* capture_;
    static pid_t registry_;
    static pid_t tokenHost_;
    static pid_t host_;
};

std::string PolicyHostTest::dir_;
MIVO::testing::LogCapture* PolicyHostTest::capture_ = nullptr;
pid_t PolicyHostTest::registry_ = -1;
pid_t PolicyHostTest::tokenHost_ = -1;
pid_t PolicyHostTest::host_ = -1;

// Checks the local listing against the golden files, then the served one against the local one.
// The client puts its result line first, so the served text is "result: 0\n" followed by the same
// rows.
TEST_F(PolicyHostTest, ListPrintsTheRecordsAsGolden)
{
    Outcome list = RunProgram({POLICY_HOST_PATH, "--list", TEST_PLUGINS_PATH});
    ASSERT_EQ(list.status, 0);
    EXPECT_EQ(list.out, ReadFile(std::string(GOLDEN_DIR) + "/list.txt"));
    Outcome order = RunProgram({POLICY_HOST_PATH, "--list", "--order", TEST_PLUGINS_PATH});
    ASSERT_EQ(order.status, 0);
    EXPECT_EQ(order.out, ReadFile(std::string(GOLDEN_DIR) + "/list_order.txt"));
    // The client sees the same rows.
    Outcome served = Cli({"list"});
    ASSERT_EQ(served.status, 0);
    EXPECT_EQ(served.out, "result: 0\n" + list.out);
}

TEST_F(PolicyHostTest, DuplicateCodeInASecondLibraryIsRefused)
{
    // Discards the lines of earlier tests, so that a match further down stems from this run.
    Lines("ZAZ");
    Outcome list = RunProgram({POLICY_HOST_PATH, "--list", TEST_PLUGINS_PATH, DUPLICATE_PLUGINS_PATH});
    ASSERT_EQ(list.status, 0);
    // Refusing one code does not reject the library: its other policy, 9021, still gets its row
    // after those of the first library.
    EXPECT_EQ(list.out, ReadFile(std::string(GOLDEN_DIR) + "/list.txt") +
                            "9021\ttest_second_library\t" + TEST_PERMISSION +
                            "\t1\t0\t1\tlibpolicy_test_duplicate.so\n");
    ASSERT_TRUE(WaitUntil([&] {
        // Each poll drains the capture, so the lines are gathered in a static that survives from
        // one call of the lambda to the next.
        static std::vector<std::string> seen;
        auto lines = Lines("ZAZ");
        seen.insert(seen.end(), lines.begin(), lines.end());
        return Contains(seen, "RegisterPlugin: code 9002 of test_duplicate already taken by test_form_b");
    }));
}

TEST_F(PolicyHostTest, CallerWithoutThePermissionIsRefusedBeforeAnyPlugin)
{
    capture_->Take();
    // The same request succeeds for GRANTED_UID at the end of this test, so the refusal is down to
    // the caller and not to the request.
    Outcome refused = Cli({"set", "admin", std::to_string(FORM_B_CODE), "--string", "x"}, REFUSED_UID);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, PERMISSION_DENIED + "\n");
    // The per-operate-type entry is asked, not the record's own permission.
    Outcome map = Cli({"set", "admin", std::to_string(MAP_CODE), "--map", "k=v"}, GRANTED_UID);
    EXPECT_EQ(map.out, PERMISSION_DENIED + "\n");
    ASSERT_TRUE(WaitUntil([] {
        // Two messages are awaited and may arrive in different polls, so both are searched for in
        // everything gathered so far.
        static std::vector<std::string> seen;
        auto lines = Lines("ZazPolicyHost");
        seen.insert(seen.end(), lines.begin(), lines.end());
        return Contains(seen, "token 10002 refused operate 1 of test_form_b") &&
               Contains(seen, std::string("token 10001 refused operate 1 of test_map: lacks \"") +
                                  TEST_SET_PERMISSION + "\"");
    }));
    EXPECT_FALSE(Contains(Lines("ZAZ"), "IPluginTemplate::"));

    // Verdicts the host keeps follow grants and revocations at once.
    const std::vector<std::string> setMap = {"set", "admin", std::to_string(MAP_CODE), "--map", "k=v"};
    // Grant, revoke and grant again, each followed by the same request. A verdict kept from the
    // request before would give the wrong answer at one of these steps.
    ASSERT_EQ(RunProgram({TOKEN_CLI_PATH, "grant", std::to_string(GRANTED_UID), TEST_SET_PERMISSION}).status, 0);
    EXPECT_EQ(Cli(setMap).out, "result: 0\nraw: 0 bytes\n");
    ASSERT_EQ(RunProgram({TOKEN_CLI_PATH, "revoke", std::to_string(GRANTED_UID), TEST_SET_PERMISSION}).status, 0);
    EXPECT_EQ(Cli(setMap).out, PERMISSION_DENIED + "\n");
    // The token service runs for the whole suite, so this grant stays in force after the test.
    ASSERT_EQ(RunProgram({TOKEN_CLI_PATH, "grant", std::to_string(GRANTED_UID), TEST_SET_PERMISSION}).status, 0);
    EXPECT_EQ(Cli(setMap).status, 0);
    EXPECT_EQ(Cli({"set", "admin", std::to_string(FORM_B_CODE), "--string", "x"}).status, 0);
}

TEST_F(PolicyHostTest, ClientValueFormsAndUsageErrors)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* out;
    };
    const std::string flag = std::to_string(FLAG_CODE);
    const std::string nothing = std::to_string(NOTHING_CODE);
    // The rows run in order against one host: the get in the second row reads the flag that the
    // first row set. Status 0 means success, 1 an error answered by the host, and 2 a usage error,
    // which leaves standard output empty.
    const Case cases[] = {
        {{"set", "cli", flag, "--bool", "true"}, 0, "result: 0\nraw: 0 bytes\n"},
        {{"get", flag, "--reply", "bool"}, 0, "result: 0\nbool: true\n"},
        {{"set", "cli", nothing, "--int", "-7"}, 0, "result: 0\nraw: 0 bytes\n"},
        {{"set", "cli", nothing, "--long", "7"}, 0, "result: 0\nraw: 0 bytes\n"},  // the int reads 4 of the 8
        {{"set", "cli", nothing}, 1, "result: 100925444\n"},                        // no value
        {{"set", "cli", flag, "--bool", "yes"}, 2, ""},
        {{"set", "cli", nothing, "--int", "4294967296"}, 2, ""},
        {{"set", "cli", "0", "--int", "1"}, 2, ""},
        {{"set", "cli", flag, "--map", "novalue"}, 2, ""},
        {{"get", flag, "--user", "-1"}, 2, ""},
        {{"frobnicate"}, 2, ""},
    };
    for (const Case& c : cases) {
        // Joins the arguments into a label, so that a failure names the command it belongs to.
        std::string line;
        for (const auto& arg : c.args) {
            line += arg + " ";
        }
        SCOPED_TRACE(line);
        Outcome outcome = Cli(c.args);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.out, c.out);
    }
}

TEST_F(PolicyHostTest, FormCReplyReachesTheClientWithItsDescriptor)
{
    // The client decodes the reply in the order given by --reply: first the string "C:hi", then
    // the descriptor, whose content is the bare value "hi".
    Outcome set = Cli({"set", "admin", std::to_string(FORM_C_CODE), "--string", "hi", "--reply", "string,fd"});
    EXPECT_EQ(set.status, 0);
    EXPECT_EQ(set.out, "result: 0\nstring: \"C:hi\"\nfd: \"hi\"\n");
}

TEST_F(PolicyHostTest, BadRequestsGetAnErrorAndALogLine)
{
    std::string junk = dir_ + "/junk";
    std::ofstream(junk) << "abc";
    // The three bytes "abc" take the place of the value and cannot be read as a list of strings,
    // so the host reports a parcel error. The unknown code 7777 below is a parameter error
    // instead.
    Outcome raw = Cli({"set", "admin", std::to_string(LIST_CODE), "--raw", junk});
    EXPECT_EQ(raw.out, "result: " + std::to_string(ZAZ_ERR_PARCEL) + "\n");
    EXPECT_EQ(Cli({"get", "7777"}).out, "result: " + std::to_string(ZAZ_ERR_PARAM) + "\n");

    capture_->Take();
    // These requests go out without Send, which puts a well-formed header in front of whatever
    // fill writes. Here fill writes the whole parcel, so the header itself can be wrong.
    auto host = Host();
    ASSERT_NE(host, nullptr);
    struct Case {
        const char* name;
        uint32_t code;
        std::function<void(MessageParcel&)> fill;
        ErrCode result;
        const char* logged;
    };
    const uint32_t set = FuncCodeUtils::CreateFuncCode(FuncOperateType::SET, LIST_CODE);
    const Case cases[] = {
        {"empty parcel", set, [](MessageParcel&) {}, ZAZ_ERR_PARCEL, "wrong interface token"},
        {"negative user", set,
         [](MessageParcel& data) {
             // Writes the header field by field: token and administrator are in order, so the
             // check that fails is the one on the user id.
             data.WriteInterfaceToken(POLICY_HOST_DESCRIPTOR);
             data.WriteString("admin");
             data.WriteInt32(-4);
         },
         ZAZ_ERR_PARAM, "negative user id"},
        {"no administrator", set,
         [](MessageParcel& data) {
             // User and value are valid here, which leaves the empty administrator as the reason
             // for the error.
             WritePolicyRequestHeader(data, {"", 100});
             data.WriteStringVector({"a"});
         },
         ZAZ_ERR_PARAM, "names no administrator"},
        {"operate type 3", FuncCodeUtils::CreateFuncCode(static_cast<FuncOperateType>(3), LIST_CODE),
         [](MessageParcel& data) { WritePolicyRequestHeader(data, {"admin", 100}); }, ZAZ_ERR_PARAM,
         "is no function code"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageParcel data;
        c.fill(data);
        MessageParcel reply;
        MIVO::MessageOption option;
        // The transport answers 0 even for a bad request; the error is in the reply's result word.
        ASSERT_EQ(host->SendRequest(c.code, data, reply, option), 0);
        EXPECT_EQ(reply.ReadInt32(), c.result);
        // Each case waits for a single line, so draining the capture on every poll is no problem:
        // the poll that takes the line also ends the wait.
        EXPECT_TRUE(WaitUntil([&] { return Contains(Lines("ZazPolicyHost"), c.logged); }));
    }
}

// Picks the entries out of the client's printed list; the result line and others without the
// indent and quote are skipped.
std::vector<std::string> ListOf(const Outcome& outcome)
{
    std::vector<std::string> entries;
    std::istringstream lines(outcome.out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("  \"", 0) == 0) {
            // Cuts off two spaces and the opening quote in front and one quote at the end. The
            // line   "abc" has 7 characters, so substr(3, 3) gives abc.
            entries.push_back(line.substr(3, line.size() - 4));
        }
    }
    return entries;
}

TEST_F(PolicyHostTest, StoreKeepsTextsAcrossRestarts)
{
    const std::string code = std::to_string(LIST_CODE);
    const std::vector<std::string> get = {"get", code, "--reply", "strings"};
    // Both administrators hold "b", which the merged list shows once. The set for user 101 must
    // not appear in the get below, which asks for the default user.
    ASSERT_EQ(Cli({"set", "first", code, "--strings", "a,b"}).status, 0);
    ASSERT_EQ(Cli({"set", "second", code, "--strings", "b,c"}).status, 0);
    ASSERT_EQ(Cli({"set", "first", code, "--strings", "a,b", "--user", "101"}).status, 0);
    EXPECT_EQ(ListOf(Cli(get)), (std::vector<std::string>{"a", "b", "c"}));

    // A restart on the same directory empties the host's memory, so the next get has to be
    // answered from the files.
    ASSERT_EQ(StopHost(), 0);
    StartHost(dir_ + "/store");
    EXPECT_EQ(ListOf(Cli(get)), (std::vector<std::string>{"a", "b", "c"}));

    // Only "a" goes, since "b" is also held by the second administrator. The restart that follows
    // shows that the removal reached the files too.
    ASSERT_EQ(Cli({"remove-admin", "first"}).out, "result: 0\n");
    EXPECT_EQ(ListOf(Cli(get)), (std::vector<std::string>{"b", "c"}));
    ASSERT_EQ(StopHost(), 0);
    StartHost(dir_ + "/store");
    EXPECT_EQ(ListOf(Cli(get)), (std::vector<std::string>{"b", "c"}));
    // The other user keeps its own.
    std::vector<std::string> get101 = get;
    get101.insert(get101.end(), {"--user", "101"});
    EXPECT_EQ(ListOf(Cli(get101)), (std::vector<std::string>{"a", "b"}));

    // Whole files only, each readable.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_ + "/store")) {
        std::string name = entry.path().filename();
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
        std::map<std::string, std::string> admins;
        std::string merged;
        std::string error;
        EXPECT_TRUE(PolicyStore::Decode(ReadFile(entry.path()), admins, merged, error)) << name << ": " << error;
        // The list of the default user, 100. The first administrator must be gone from the file
        // altogether, and the merged text equals the one left.
        if (name == "policy_9011_user_100") {
            EXPECT_EQ(admins, (std::map<std::string, std::string>{{"second", "[\"b\",\"c\"]"}}));
            EXPECT_EQ(merged, "[\"b\",\"c\"]");
        }
        ++files;
    }
    // A lower bound, as the store is shared with other tests: the list files of users 100 and 101
    // are certain, and more may be present.
    EXPECT_GE(files, 2u);

    ASSERT_EQ(Cli({"remove", "second", code, "--strings", "b"}).status, 0);
    EXPECT_EQ(ListOf(Cli(get)), (std::vector<std::string>{"c"}));
}

TEST_F(PolicyHostTest, HostDrivesTheRecordInOrder)
{
    const std::string code = std::to_string(FORM_D_CODE);
    // The ZAZ lines of the host until count arrived.
    std::vector<std::string> lines;
    // Starts with an empty list on each call and polls until count lines are there. The result of
    // WaitUntil is not checked, so after a timeout the caller's comparison shows which lines did
    // arrive.
    auto collect = [&](size_t count) {
        lines.clear();
        WaitUntil([&] {
            auto more = Lines("ZAZ");
            lines.insert(lines.end(), more.begin(), more.end());
            return lines.size() >= count;
        });
        return lines;
    };
    capture_->Take();
    ASSERT_EQ(Cli({"set", "dadmin", code, "--string", "v1"}).status, 0);
    EXPECT_EQ(collect(3), (std::vector<std::string>{
                              "IPluginTemplate::OnHandlePolicy operate: 1, res: 0",
                              "IPluginTemplate::MergePolicyData test_form_d value size 0.",
                              "IPluginTemplate::OnHandlePolicyDone operate: 1, isGlobalChanged: 1, res: 0"}));
    // Sets the same value again: the same three steps run, but the merged value stays as it was,
    // so isGlobalChanged is 0 this time.
    ASSERT_EQ(Cli({"set", "dadmin", code, "--string", "v1"}).status, 0);
    EXPECT_EQ(collect(3), (std::vector<std::string>{
                              "IPluginTemplate::OnHandlePolicy operate: 1, res: 0",
                              "IPluginTemplate::MergePolicyData test_form_d value size 1.",
                              "IPluginTemplate::OnHandlePolicyDone operate: 1, isGlobalChanged: 0, res: 0"}));
    EXPECT_EQ(Cli({"get", code, "--reply", "string"}).out, "result: 0\nstring: \"v1\"\n");
    EXPECT_EQ(collect(1), std::vector<std::string>{"IPluginTemplate::OnGetPolicy"});
    // Removing the administrator runs the listener before the rest is merged. With nobody left the
    // policy reads as an empty string with result 0, not as an error.
    ASSERT_EQ(Cli({"remove-admin", "dadmin"}).out, "result: 0\n");
    EXPECT_EQ(collect(2), (std::vector<std::string>{"IPluginTemplate::OnAdminRemove admin:dadmin, res: 0",
                                                    "IPluginTemplate::MergePolicyData test_form_d value size 1."}));
    EXPECT_EQ(Cli({"get", code, "--reply", "string"}).out, "result: 0\nstring: \"\"\n");
}

TEST_F(PolicyHostTest, DamagedStoreFileIsRefusedAndKept)
{
    const std::string store = dir_ + "/damaged_store";
    std::filesystem::create_directories(store);
    const std::string file = store + "/policy_9011_user_100";
    std::ofstream(file) << "MIVOPOLICY 1\nmerged 4\n[\"a\"";  // cut short
    ASSERT_EQ(StopHost(), 0);
    // The damaged file does not keep the host from starting: StartHost returns after the host has
    // answered a list request. The error appears when this policy is asked for.
    StartHost(store);
    Outcome get = Cli({"get", std::to_string(LIST_CODE), "--reply", "strings"});
    EXPECT_EQ(get.out, "result: " + std::to_string(ZAZ_ERR_DATA) + "\n");
    // A set must fail as well; accepting it would replace the damaged text, which the comparison
    // below expects byte for byte.
    Outcome set = Cli({"set", "admin", std::to_string(LIST_CODE), "--strings", "x"});
    EXPECT_EQ(set.out, "result: " + std::to_string(ZAZ_ERR_DATA) + "\n");
    EXPECT_EQ(ReadFile(file), "MIVOPOLICY 1\nmerged 4\n[\"a\"");
    ASSERT_EQ(StopHost(), 0);
    // Goes back to the shared store, which the other tests count on.
    StartHost(dir_ + "/store");
}

// One client's requests: sets and removes of list entries, sets of the
// flag and gets, from a seeded generator.
struct Request {
    // Operate type and policy code combined. Play takes the policy code out again to choose
    // between entries and flag.
    uint32_t code;
    std::vector<std::string> entries;
    bool flag = false;
};

// Builds one client's requests. The seed depends on the client alone (1 for client 0, 7920 for
// client 1) and mt19937 is fixed by the standard, so each run of the test gets the same scripts.
std::vector<Request> Script(int client, int count)
{
    std::mt19937 random(static_cast<uint32_t>(client) * 7919u + 1u);
    std::vector<Request> script;
    for (int i = 0; i < count; ++i) {
        // The pick sets the mix: 0 to 3 add list entries, 4 and 5 remove one, 6 and 7 set the
        // flag, 8 reads the list and 9 the flag.
        uint32_t pick = random() % 10;
        Request request;
        std::string entry = "e" + std::to_string(random() % 24);
        if (pick < 4) {
            request.code = FuncCodeUtils::CreateFuncCode(FuncOperateType::SET, LIST_CODE);
            // The entries e0 to e23 are shared by all clients and collide on purpose of the merge;
            // the second entry, such as "c3", names the client and is never removed by a script.
            request.entries = {entry, "c" + std::to_string(client)};
        } else if (pick < 6) {
            request.code = FuncCodeUtils::CreateFuncCode(FuncOperateType::REMOVE, LIST_CODE);
            request.entries = {entry};
        } else if (pick < 8) {
            request.code = FuncCodeUtils::CreateFuncCode(FuncOperateType::SET, FLAG_CODE);
            request.flag = random() % 2 == 0;
        } else {
            request.code = FuncCodeUtils::CreateFuncCode(FuncOperateType::GET, pick == 8 ? LIST_CODE : FLAG_CODE);
        }
        script.push_back(request);
    }
    return script;
}

// Runs the script; the number of requests that did not answer 0.
int Play(int client, const std::vector<Request>& script)
{
    int failures = 0;
    // Each client is an administrator of its own, so its stored text is changed by one thread in
    // script order, however the threads interleave.
    PolicyRequestHeader header{"client" + std::to_string(client), 100};
    for (const Request& request : script) {
        int32_t result = Send(request.code, header, [&](MessageParcel& data) {
            // Gets take this path too and send an empty list or false, which the OnGetPolicy
            // members do not read.
            if (FuncCodeUtils::GetPolicyCode(request.code) == LIST_CODE) {
                data.WriteStringVector(request.entries);
            } else {
                data.WriteBool(request.flag);
            }
        });
        // Counts each failure but reports just the first, so a broken host does not flood the
        // output with a thousand messages per client.
        if (result != 0 && failures++ == 0) {
            ADD_FAILURE() << "client " << client << ": first failed request answered " << result;
        }
    }
    return failures;
}

struct StoreState {
    // Keyed by bare file name, so the states of two stores in different directories can be
    // compared directly.
    std::map<std::string, std::map<std::string, std::string>> admins;  // file -> admin -> text
    std::map<std::string, std::string> merged;                         // file -> merged, list entries sorted
};

// Reads a whole store into maps, which makes the order of the directory listing irrelevant. The
// callers stop the host first, so the files no longer change.
StoreState ReadStore(const std::string& store)
{
    StoreState state;
    for (const auto& entry : std::filesystem::directory_iterator(store)) {
        std::string name = entry.path().filename();
        std::map<std::string, std::string> admins;
        std::string merged;
        std::string error;
        EXPECT_TRUE(PolicyStore::Decode(ReadFile(entry.path()), admins, merged, error)) << name << ": " << error;
        std::vector<std::string> entries;
        if (!merged.empty() && merged[0] == '[') {
            // The union's order follows the last writer; its content does not.
            std::string inner = merged.substr(1, merged.size() - 2);
            std::stringstream parts(inner);
            std::string part;
            // Splitting at commas is enough because the scripted entries contain none. The quotes
            // stay on: ["e2","c1"] becomes "c1","e2", with a trailing comma.
            while (std::getline(parts, part, ',')) {
                entries.push_back(part);
            }
            std::sort(entries.begin(), entries.end());
            merged.clear();
            for (const auto& item : entries) {
                merged += item + ",";
            }
        }
        state.admins[name] = admins;
        state.merged[name] = merged;
    }
    return state;
}

// Plays the same scripts twice, once from eight threads and once client after client, each time
// into an empty store, and expects the same final state. Intermediate answers to gets may differ
// and are not compared.
TEST_F(PolicyHostTest, ConcurrentClientsEndAsASequentialReplay)
{
    constexpr int CLIENTS = 8;
    constexpr int REQUESTS = 1000;
    std::vector<std::vector<Request>> scripts;
    for (int client = 0; client < CLIENTS; ++client) {
        scripts.push_back(Script(client, REQUESTS));
    }
    const std::string concurrentStore = dir_ + "/concurrent";
    ASSERT_EQ(StopHost(), 0);
    StartHost(concurrentStore);
    // Sized before the threads start, and each thread writes its own element, so no lock is
    // needed.
    std::vector<int> failures(CLIENTS, 0);
    std::vector<std::thread> threads;
    for (int client = 0; client < CLIENTS; ++client) {
        // client is captured by value because the loop goes on changing it; scripts and failures
        // are captured by reference and outlive the threads, which are joined below.
        threads.emplace_back([&, client] { failures[client] = Play(client, scripts[client]); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (int client = 0; client < CLIENTS; ++client) {
        EXPECT_EQ(failures[client], 0) << "client " << client;
    }

    // The host must have ended before its files are read, and the exit status shows that it came
    // through the load without failing.
    ASSERT_EQ(StopHost(), 0);

    const std::string sequentialStore = dir_ + "/sequential";
    StartHost(sequentialStore);
    for (int client = 0; client < CLIENTS; ++client) {
        EXPECT_EQ(Play(client, scripts[client]), 0);
    }
    ASSERT_EQ(StopHost(), 0);

    StoreState concurrent = ReadStore(concurrentStore);
    StoreState sequential = ReadStore(sequentialStore);
    // One file for the list and one for the flag, since every request is for user 100.
    EXPECT_EQ(concurrent.admins.size(), 2u);
    EXPECT_EQ(concurrent.admins, sequential.admins);
    // Equality here means that the merged values follow from what the administrators hold and not
    // from who wrote last.
    EXPECT_EQ(concurrent.merged, sequential.merged);
    StartHost(dir_ + "/store");
}

}  // namespace
