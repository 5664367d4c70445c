// The seven policy libraries served by policy_host beside the bundle-
// manager, OS-account, access-token and common-event services: the list,
// requests through policy_cli, the browser event seen by ce_cli, and
// clients sending overlapping requests.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "iservice_registry.h"
#include "mivo_testing/child_process.h"
#include "mivo_testing/wait_until.h"

namespace {

using MIVO::testing::SpawnChild;
using MIVO::testing::StopChild;
using MIVO::testing::WaitUntil;

const std::vector<std::string> LIBRARIES = {RESTRICT_LIB, SYSTEM_LIB, CLOCK_LOCK_LIB, SECURITY_LIB,
                                            DATETIME_LIB, BROWSER_LIB, ACCOUNT_LIB};

using Outcome = MIVO::testing::ChildOutput;

Outcome RunProgram(const std::vector<std::string>& argv)
{
    return MIVO::testing::RunChild(argv);
}

std::string Cli(std::vector<std::string> args)
{
    args.insert(args.begin(), POLICY_CLI_PATH);
    return RunProgram(args).out;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return "<unset>";
    }
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

class PolicyLibrariesHostTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        char pattern[] = "/tmp/policy_libs_XXXXXX";
        dir_ = mkdtemp(pattern);
        setenv("MIVO_IPC_DIR", dir_.c_str(), 1);
        setenv("MIVO_PARAM_DIR", (dir_ + "/params").c_str(), 1);
        setenv("MIVO_POLICY_STORE_DIR", (dir_ + "/store").c_str(), 1);
        setenv("MIVO_ACCESS_TOKEN_TABLE", (dir_ + "/tokens").c_str(), 1);
        setenv("MIVO_BUNDLE_TABLE", (dir_ + "/bundles").c_str(), 1);
        setenv("MIVO_OS_ACCOUNT_TABLE", (dir_ + "/accounts").c_str(), 1);
        std::filesystem::create_directories(dir_ + "/params");
        // This process and its children run as root: token 0 holds every
        // permission the seven libraries name.
        std::ofstream(dir_ + "/tokens")
            << "0 0 0 1 mivo.permission.ENTERPRISE_SET_BROWSER_POLICY mivo.permission.ENTERPRISE_RESTRICT_POLICY"
               " mivo.permission.ENTERPRISE_MANAGE_RESTRICTIONS mivo.permission.ENTERPRISE_MANAGE_SYSTEM"
               " mivo.permission.ENTERPRISE_MANAGE_SECURITY mivo.permission.ENTERPRISE_SET_DATETIME"
               " mivo.permission.ENTERPRISE_SET_ACCOUNT_POLICY\n";
        std::ofstream(dir_ + "/bundles") << "0 com.example.browser 10 app-browser\n";
        std::ofstream(dir_ + "/accounts") << "active 100\n";
        registry_ = SpawnChild({IPC_REGISTRYD_PATH});
        ASSERT_TRUE(WaitUntil([] { return access((dir_ + "/registry").c_str(), F_OK) == 0; }));
        services_ = SpawnChild({SA_HOST_PATH, ACCESS_TOKEN_SA_PATH, BUNDLE_MGR_SA_PATH, OS_ACCOUNT_SA_PATH,
                                COMMON_EVENT_SA_PATH});
        ASSERT_TRUE(WaitUntil([] {
            auto registry = MIVO::SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
            if (registry == nullptr) {
                return false;
            }
            for (int32_t id : {3503, 401, 200, 3299}) {
                if (registry->GetSystemAbility(id) == nullptr) {
                    return false;
                }
            }
            return true;
        }));
        std::vector<std::string> argv = {POLICY_HOST_PATH, "--serve"};
        argv.insert(argv.end(), LIBRARIES.begin(), LIBRARIES.end());
        host_ = SpawnChild(argv);
        ASSERT_TRUE(WaitUntil([] { return RunProgram({POLICY_CLI_PATH, "list"}).status == 0; }));
    }
    static void TearDownTestSuite()
    {
        int status = StopChild(host_, SIGTERM);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the host failed (a sanitizer report?)";
        StopChild(services_, SIGKILL);
        StopChild(registry_, SIGTERM);
        std::filesystem::remove_all(dir_);
    }
    static std::string Param(const std::string& key) { return ReadFile(dir_ + "/params/" + key); }
    static void RefuseParam(const std::string& key)
    {
        std::filesystem::remove_all(dir_ + "/params/" + key);
        std::filesystem::create_directory(dir_ + "/params/" + key);
    }
    static void ClearParam(const std::string& key) { std::filesystem::remove_all(dir_ + "/params/" + key); }
    static std::string dir_;
    static pid_t registry_;
    static pid_t services_;
    static pid_t host_;
};
std::string PolicyLibrariesHostTest::dir_;
pid_t PolicyLibrariesHostTest::registry_ = -1;
pid_t PolicyLibrariesHostTest::services_ = -1;
pid_t PolicyLibrariesHostTest::host_ = -1;

TEST_F(PolicyLibrariesHostTest, ListMatchesTheGoldenFile)
{
    std::vector<std::string> argv = {POLICY_HOST_PATH, "--list"};
    argv.insert(argv.end(), LIBRARIES.begin(), LIBRARIES.end());
    Outcome list = RunProgram(argv);
    ASSERT_EQ(list.status, 0);
    EXPECT_EQ(list.out, ReadFile(std::string(GOLDEN_DIR) + "/list.txt"));
    EXPECT_EQ(Cli({"list"}), "result: 0\n" + list.out);
}

TEST_F(PolicyLibrariesHostTest, BrowserEventAndCallerText)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t listener = SpawnChild({CE_CLI_PATH, "listen", "com.mivo.zaz.browserpolicychanged"}, fds[1]);
    close(fds[1]);
    FILE* events = fdopen(fds[0], "r");
    char line[256] = {};
    ASSERT_NE(fgets(line, sizeof(line), events), nullptr);
    EXPECT_STREQ(line, "listening\n");

    EXPECT_EQ(Cli({"set", "admin", "1024", "--map", "app-browser=p1"}), "result: 0\nraw: 0 bytes\n");
    ASSERT_NE(fgets(line, sizeof(line), events), nullptr);
    EXPECT_STREQ(line, "action=com.mivo.zaz.browserpolicychanged code=0 data= bundle=\n");
    // The listener ends by itself after its one event: its end of the pipe
    // closes before the status is taken.
    EXPECT_EQ(fgets(line, sizeof(line), events), nullptr);
    fclose(events);
    EXPECT_EQ(StopChild(listener, SIGTERM), 0) << "the listener ended after its one event";

    // Get needs no permission: an empty id means the caller's own app id.
    EXPECT_EQ(Cli({"get", "1024", "--string", "", "--reply", "int,string"}), "result: 0\nint: 0\nstring: \"p1\"\n");
    EXPECT_EQ(Cli({"get", "1024", "--string", "other", "--reply", "int,string"}), "result: 0\nint: 0\nstring: \"\"\n");
    std::ofstream(dir_ + "/bundles") << "0 com.example.browser 10\n";
    EXPECT_EQ(Cli({"get", "1024", "--string", "", "--reply", "int"}), "result: 9200007\n");
    std::ofstream(dir_ + "/bundles") << "0 com.example.browser 10 app-browser\n";
}

TEST_F(PolicyLibrariesHostTest, ParameterPoliciesThroughTheService)
{
    EXPECT_EQ(Cli({"set", "admin", "1022", "--bool", "true"}), "result: 0\nraw: 0 bytes\n");
    EXPECT_EQ(Param("persist.tavix.control"), "false");
    EXPECT_EQ(Cli({"get", "1022", "--reply", "int,bool"}), "result: 0\nint: 0\nbool: true\n");
    // No remove listener: answered 0, the restriction stays.
    EXPECT_EQ(Cli({"remove", "admin", "1022", "--bool", "true"}), "result: 0\nraw: 0 bytes\n");
    EXPECT_EQ(Param("persist.tavix.control"), "false");

    EXPECT_EQ(Cli({"set", "admin", "1030", "--string", "a.example,b.example"}), "result: 0\nraw: 0 bytes\n");
    EXPECT_EQ(Cli({"get", "1030", "--reply", "int,string"}), "result: 0\nint: 0\nstring: \"a.example,b.example\"\n");

    for (const auto& [code, key] : std::vector<std::pair<std::string, std::string>>{
             {"1022", "persist.tavix.control"},
             {"1049", "persist.useriam.enable.fingerprintauth"},
             {"1047", "persist.zaz.mic_disable"}}) {
        RefuseParam(key);
        EXPECT_EQ(Cli({"set", "admin", code, "--bool", "false"}), "result: 9200007\n") << code;
        ClearParam(key);
    }
    RefuseParam("persist.time.ntpserver_specific");
    EXPECT_EQ(Cli({"set", "admin", "1030", "--string", "c.example"}), "result: 9200007\n");
    ClearParam("persist.time.ntpserver_specific");

    EXPECT_EQ(Cli({"set", "admin", "1012", "--bool", "true"}), "result: 0\nraw: 0 bytes\n");
    EXPECT_EQ(Cli({"get", "1012", "--reply", "int,bool"}), "result: 0\nint: 0\nbool: true\n");
    EXPECT_EQ(Cli({"set", "admin", "1001", "--long", "1766102400000"}), "result: 0\nraw: 0 bytes\n");
}

TEST_F(PolicyLibrariesHostTest, OverlappingClients)
{
    const std::vector<std::vector<std::string>> requests = {
        {"set", "admin", "1021", "--bool", "true"},
        {"get", "1021", "--reply", "int,bool"},
        {"set", "admin", "1024", "--map", "app-x=t"},
        {"get", "1024", "--string", "app-x", "--reply", "int,string"},
        {"set", "admin", "1006", "--bool", "true"},
        {"set", "admin", "1038", "--map", "100=true"},
        {"get", "1038", "--int", "100", "--reply", "int,bool"},
        {"set", "admin", "1039", "--map", "k=x"},
        {"get", "1031"},
        {"get", "1032", "--reply", "int,bool"},
        {"set", "admin", "1049", "--bool", "true"},
        {"set", "admin", "1030", "--string", "n.example"},
        {"set", "admin", "1012", "--bool", "false"},
        {"set", "admin", "1001", "--long", "5"},
    };
    std::vector<std::thread> clients;
    std::vector<int> failures(8, 0);
    for (int client = 0; client < 8; ++client) {
        clients.emplace_back([&, client] {
            for (size_t i = 0; i < requests.size(); ++i) {
                std::string out = Cli(requests[(i + client) % requests.size()]);
                // Every answer is a well-formed result line; 1031 has no tag here.
                if (out.rfind("result: ", 0) != 0) {
                    ++failures[client];
                }
            }
        });
    }
    for (auto& thread : clients) {
        thread.join();
    }
    EXPECT_EQ(failures, std::vector<int>(8, 0));
    EXPECT_EQ(Cli({"get", "1021", "--reply", "int,bool"}), "result: 0\nint: 0\nbool: true\n");
    EXPECT_EQ(Cli({"get", "1038", "--int", "100", "--reply", "int,bool"}), "result: 0\nint: 0\nbool: true\n");
}

}  // namespace
