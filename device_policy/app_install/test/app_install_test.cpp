// The install policies served by policy_host: the list policies driving the
// app-control rules, staging and installing packages, and uninstalling,
// against the bundle-manager stand-in in an sa_host of its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "func_code_utils.h"
#include "iservice_registry.h"
#include "mivo_testing/child_process.h"
#include "mivo_testing/temp_dir.h"
#include "parameters.h"
#include "policy_host_protocol.h"
#include "vulog/testing/log_capture.h"
#include "zaz_errors.h"

namespace {

using namespace MIVO::ZAZ;
using MIVO::MessageParcel;
using MIVO::testing::SpawnChild;
using MIVO::testing::StopChild;
using MIVO::testing::WaitUntil;
namespace fs = std::filesystem;

constexpr uid_t GRANTED_UID = 10001;
constexpr uid_t REFUSED_UID = 10002;
constexpr int32_t INSTALL_PATH_ERROR = 9201002;
constexpr const char* LIST_PERMISSION = "mivo.permission.ENTERPRISE_SET_BUNDLE_INSTALL_POLICY";
constexpr const char* INSTALL_PERMISSION = "mivo.permission.ENTERPRISE_INSTALL_BUNDLE";
constexpr int WAIT_LIMIT_MS = 1500;

using Outcome = MIVO::testing::ChildOutput;

// Runs argv, as uid unless it is 0, and collects its standard output.
Outcome RunProgram(std::vector<std::string> argv, uid_t uid = 0)
{
    if (uid != 0) {
        argv.insert(argv.begin(), {SETPRIV_PATH, "--reuid=" + std::to_string(uid), "--regid=" + std::to_string(uid),
                                   "--clear-groups"});
    }
    return MIVO::testing::RunChild(argv);
}

Outcome Cli(const std::vector<std::string>& args, uid_t uid = 0)
{
    std::vector<std::string> argv = {POLICY_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, uid);
}

std::string Dump()
{
    return RunProgram({VUDUMPER_PATH, "-s", "401"}).out;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

std::string Checksum(const std::string& bytes)
{
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char c : bytes) {
        hash = (hash ^ c) * 0x100000001b3ULL;
    }
    char text[17];
    snprintf(text, sizeof(text), "%016" PRIx64, hash);
    return text;
}

std::mutex g_hostMutex;
MIVO::sptr<MIVO::IRemoteObject> g_host;

// One proxy of the host for the whole test process.
MIVO::sptr<MIVO::IRemoteObject> Host()
{
    std::lock_guard<std::mutex> lock(g_hostMutex);
    if (g_host == nullptr || g_host->IsObjectDead()) {
        auto registry = MIVO::SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
        g_host = registry == nullptr ? nullptr : registry->GetSystemAbility(POLICY_HOST_SERVICE_ID);
    }
    return g_host;
}

// A request of this process: the result word (-1 when none came) and the
// reply read past it.
struct Answer {
    int32_t result = -1;
    std::unique_ptr<MessageParcel> reply = std::make_unique<MessageParcel>();
};

Answer Send(FuncOperateType type, uint32_t policy, const std::function<void(MessageParcel&)>& fill,
            const std::string& admin = "admin")
{
    Answer answer;
    auto host = Host();
    if (host == nullptr) {
        return answer;
    }
    PolicyRequestHeader header;
    header.adminName = admin;
    header.userId = 100;
    MessageParcel data;
    WritePolicyRequestHeader(data, header);
    if (fill) {
        fill(data);
    }
    MIVO::MessageOption option;
    int32_t result = -1;
    if (host->SendRequest(FuncCodeUtils::CreateFuncCode(type, policy), data, *answer.reply, option) == 0 &&
        answer.reply->ReadInt32(result)) {
        answer.result = result;
    }
    return answer;
}

// Stages name; the result, and on 0 the descriptor and path.
int32_t Stage(const std::string& name, int* fd = nullptr, std::string* path = nullptr, std::string* message = nullptr)
{
    Answer answer = Send(FuncOperateType::GET, 1028, [&](MessageParcel& data) { data.WriteString(name); });
    int32_t inner = -1;
    answer.reply->ReadInt32(inner);
    EXPECT_EQ(inner, answer.result);
    if (answer.result == 0) {
        int received = answer.reply->ReadFileDescriptor();
        std::string staged = answer.reply->ReadString();
        if (path != nullptr) {
            *path = staged;
        }
        if (fd != nullptr) {
            *fd = received;
        } else if (received >= 0) {
            close(received);
        }
    } else if (message != nullptr) {
        *message = answer.reply->ReadString();
    }
    return answer.result;
}

Answer Install(const std::vector<std::string>& paths, int32_t user = 100, int32_t flag = 0)
{
    return Send(FuncOperateType::SET, 1028, [&](MessageParcel& data) {
        data.WriteStringVector(paths);
        data.WriteInt32(user);
        data.WriteInt32(flag);
    });
}

Answer Uninstall(const std::string& name, bool keepData = false)
{
    return Send(FuncOperateType::SET, 1020, [&](MessageParcel& data) {
        data.WriteString(name);
        data.WriteInt32(100);
        data.WriteBool(keepData);
    });
}

Answer SetList(uint32_t code, const std::string& admin, const std::vector<std::string>& entries,
               FuncOperateType type = FuncOperateType::SET)
{
    return Send(type, code, [&](MessageParcel& data) { data.WriteStringVector(entries); }, admin);
}

std::vector<std::string> DirEntries(const std::string& dir)
{
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(dir, ignored)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class AppInstallTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        temp_ = new MIVO::testing::TempDir("app_install");
        dir_ = temp_->path();
        chmod(dir_.c_str(), 0777);
        staging_ = dir_ + "/staging";
        setenv("MIVO_IPC_DIR", dir_.c_str(), 1);
        setenv("MIVO_PARAM_DIR", dir_.c_str(), 1);
        setenv("MIVO_ACCESS_TOKEN_TABLE", (dir_ + "/tokens").c_str(), 1);
        setenv("MIVO_POLICY_STORE_DIR", (dir_ + "/store").c_str(), 1);
        setenv("MIVO_BUNDLE_SCRIPT", (dir_ + "/script").c_str(), 1);
        setenv("MIVO_ZAZ_STAGING_DIR", staging_.c_str(), 1);
        setenv("MIVO_ZAZ_STAGING_OWNER", std::to_string(getuid()).c_str(), 1);
        setenv("MIVO_ZAZ_INSTALLER_WAIT_MS", std::to_string(WAIT_LIMIT_MS).c_str(), 1);
        MIVO::system::SetParameter("persist.vulog.private", "false");
        std::ofstream(dir_ + "/tokens") << "0 0 0 1 " << LIST_PERMISSION << " " << INSTALL_PERMISSION << "\n"
                                        << GRANTED_UID << " " << GRANTED_UID << " " << GRANTED_UID << " 0\n"
                                        << REFUSED_UID << " " << REFUSED_UID << " " << REFUSED_UID << " 0\n";
        chmod((dir_ + "/tokens").c_str(), 0644);
        capture_ = new MIVO::testing::LogCapture();
        registry_ = SpawnChild({IPC_REGISTRYD_PATH});
        ASSERT_TRUE(WaitUntil([] { return access((dir_ + "/registry").c_str(), F_OK) == 0; }));
        tokens_ = SpawnChild({SA_HOST_PATH, ACCESS_TOKEN_SA_PATH});
        StartServices();
        ASSERT_EQ(RunProgram({TOKEN_CLI_PATH, "grant", std::to_string(GRANTED_UID), INSTALL_PERMISSION}).status, 0);
        host_ = SpawnChild({POLICY_HOST_PATH, "--serve", APP_INSTALL_PATH});
        ASSERT_TRUE(WaitUntil([] { return Send(FuncOperateType::GET, 1011, nullptr).result == 0; }));
    }
    static void TearDownTestSuite()
    {
        StopChild(host_, SIGTERM);
        StopChild(services_, SIGKILL);
        StopChild(tokens_, SIGKILL);
        StopChild(registry_, SIGTERM);
        delete capture_;
        delete temp_;
        temp_ = nullptr;
    }
    void SetUp() override { Script(""); }

    static void StartServices()
    {
        services_ = SpawnChild({SA_HOST_PATH, BUNDLE_MGR_SA_PATH});
        ASSERT_TRUE(WaitUntil([] {
            auto registry = MIVO::SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
            return registry != nullptr && registry->GetSystemAbility(3503) != nullptr &&
                   registry->GetSystemAbility(401) != nullptr;
        }));
    }
    static void Script(const std::string& text) { std::ofstream(dir_ + "/script", std::ios::trunc) << text; }

    static std::vector<std::string> Lines(const std::string& tag = "ZAZ")
    {
        std::vector<std::string> lines;
        for (const auto& record : capture_->Take()) {
            if (record.tag == tag || tag.empty()) {
                lines.push_back(record.message);
            }
        }
        return lines;
    }
    // Waits for a line holding text among those arriving from now on.
    static bool SawLine(const std::string& text, std::vector<std::string>* all = nullptr)
    {
        std::vector<std::string> seen;
        bool found = WaitUntil([&] {
            auto lines = Lines(all != nullptr ? "" : "ZAZ");
            seen.insert(seen.end(), lines.begin(), lines.end());
            return std::any_of(seen.begin(), seen.end(),
                               [&](const std::string& line) { return line.find(text) != std::string::npos; });
        });
        if (all != nullptr) {
            *all = seen;
        }
        return found;
    }
    static std::string StageFile(const std::string& name, const std::string& content)
    {
        int fd = -1;
        std::string path;
        EXPECT_EQ(Stage(name, &fd, &path), 0);
        EXPECT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
        close(fd);
        return path;
    }

    static MIVO::testing::TempDir* temp_;
    static std::string dir_;
    static std::string staging_;
    static MIVO::testing::LogCapture* capture_;
    static pid_t registry_;
    static pid_t tokens_;
    static pid_t services_;
    static pid_t host_;
};

MIVO::testing::TempDir* AppInstallTest::temp_ = nullptr;
std::string AppInstallTest::dir_;
std::string AppInstallTest::staging_;
MIVO::testing::LogCapture* AppInstallTest::capture_ = nullptr;
pid_t AppInstallTest::registry_ = -1;
pid_t AppInstallTest::tokens_ = -1;
pid_t AppInstallTest::services_ = -1;
pid_t AppInstallTest::host_ = -1;

TEST_F(AppInstallTest, ListShowsTheFivePolicies)
{
    Outcome list = RunProgram({POLICY_HOST_PATH, "--list", APP_INSTALL_PATH});
    ASSERT_EQ(list.status, 0);
    const std::string lists = std::string("\t") + LIST_PERMISSION + "\t1\t1\t1\tlibpolicy_app_install.so\n";
    const std::string commands = std::string("\t") + INSTALL_PERMISSION + "\t1\t0\t1\tlibpolicy_app_install.so\n";
    EXPECT_EQ(list.out, "1011\tallowed_install_bundles" + lists + "1017\tdisallowed_install_bundles" + lists +
                            "1019\tdisallowed_uninstall_bundles" + lists + "1020\tuninstall" + commands +
                            "1028\tinstall" + commands);
}

TEST_F(AppInstallTest, ListEntriesBecomeRulesOfThePolicysType)
{
    Outcome set = Cli({"set", "1017", "--admin", "A", "--strings", "com.a,com.b"});
    EXPECT_EQ(set.status, 0) << set.out;
    EXPECT_NE(Dump().find("rule type 3 user 100: com.a com.b\n"), std::string::npos) << Dump();
    Outcome get = Cli({"get", "1017", "--reply", "int,int,strings"});
    EXPECT_EQ(get.out, "result: 0\nint: 0\nint: 2\nstrings: 2\n  \"com.a\"\n  \"com.b\"\n");

    // An empty list changes nothing.
    Lines();
    EXPECT_EQ(SetList(1017, "A", {}).result, 0);
    EXPECT_TRUE(SawLine("BundleInstallPlugin OnSetPolicy data is empty."));
    EXPECT_EQ(Cli({"get", "1017", "--reply", "int,int,strings"}).out, get.out);
    EXPECT_EQ(SetList(1017, "A", {"com.a", "com.b"}, FuncOperateType::REMOVE).result, 0);
    EXPECT_EQ(Dump().find("rule type 3 "), std::string::npos);
}

TEST_F(AppInstallTest, UnionOfTwoHundredPassesAndOneMoreIsRefusedUnsent)
{
    std::vector<std::string> first;
    std::vector<std::string> second;
    for (int i = 0; i < 200; ++i) {
        (i < 150 ? first : second).push_back("com.size" + std::to_string(i));
    }
    ASSERT_EQ(SetList(1011, "S", first).result, 0);
    // Entries already held do not count twice.
    second.push_back("com.size0");
    ASSERT_EQ(SetList(1011, "S", second).result, 0);
    std::string before = Dump();
    EXPECT_EQ(SetList(1011, "S", {"com.size200"}).result, ZAZ_ERR_PARAM);
    EXPECT_EQ(Dump(), before);
    ASSERT_EQ(SetList(1011, "S", first, FuncOperateType::REMOVE).result, 0);
    ASSERT_EQ(SetList(1011, "S", second, FuncOperateType::REMOVE).result, 0);
    EXPECT_EQ(Dump().find("rule type 2 "), std::string::npos);
}

TEST_F(AppInstallTest, RefusingAppControlKeepsTheStoredList)
{
    ASSERT_EQ(SetList(1017, "R", {"com.kept"}).result, 0);
    Script("appcontrol refuse 7\n");
    Answer set = SetList(1017, "R", {"com.new"});
    EXPECT_EQ(set.result, ZAZ_ERR_SYSTEM);
    EXPECT_EQ(SetList(1017, "R", {"com.kept"}, FuncOperateType::REMOVE).result, ZAZ_ERR_SYSTEM);
    Script("");
    EXPECT_EQ(Cli({"get", "1017", "--reply", "int,int,strings"}).out,
              "result: 0\nint: 0\nint: 1\nstrings: 1\n  \"com.kept\"\n");
    EXPECT_EQ(SetList(1017, "R", {"com.kept"}, FuncOperateType::REMOVE).result, 0);
}

// Administrators A and B both hold com.x: the rule stays while either does.
TEST_F(AppInstallTest, SharedEntryStaysUntilItsLastHolderGoes)
{
    struct Case {
        const char* name;
        std::function<int32_t()> dropFirst;
    };
    std::vector<Case> cases = {
        {"entries removed",
         [] { return SetList(1019, "A", {"com.x", "com.only_a"}, FuncOperateType::REMOVE).result; }},
        {"administrator removed",
         [] { return Cli({"remove-admin", "A"}).status; }},
    };
    const std::string rule = "rule type 1 user 100: com.x\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(SetList(1019, "A", {"com.x", "com.only_a"}).result, 0);
        ASSERT_EQ(SetList(1019, "B", {"com.x"}).result, 0);
        EXPECT_EQ(c.dropFirst(), 0);
        std::string dump = Dump();
        EXPECT_NE(dump.find(rule), std::string::npos) << dump;
        EXPECT_EQ(dump.find("com.only_a"), std::string::npos) << dump;
        EXPECT_EQ(Cli({"remove-admin", "A"}).status, 0);
        EXPECT_EQ(Cli({"remove-admin", "B"}).status, 0);
        EXPECT_EQ(Dump().find("rule type 1 "), std::string::npos) << Dump();
    }
}

TEST_F(AppInstallTest, StagedPackageInstallsAndOnlyItsFileGoes)
{
    const std::string package = dir_ + "/pkg.bin";
    std::string bytes;
    for (int i = 0; i < 100000; ++i) {
        bytes += static_cast<char>(i * 7 + 3);
    }
    std::ofstream(package, std::ios::binary) << bytes;
    chmod(package.c_str(), 0644);
    Outcome staged = Cli({"stage", "a.vexa", "--from", package}, GRANTED_UID);
    EXPECT_EQ(staged.out, "result: 0\npath: " + staging_ + "/a.vexa\n");
    EXPECT_EQ(ReadFile(staging_ + "/a.vexa"), bytes);
    StageFile("b.vexa", "other client");

    Answer installed = Install({staging_ + "/a.vexa"});
    EXPECT_EQ(installed.result, 0);
    EXPECT_EQ(installed.reply->GetReadableBytes(), 0u);
    EXPECT_NE(Dump().find("journal install " + fs::canonical(staging_).string() + "/a.vexa user 100 flag 0 size " +
                          std::to_string(bytes.size()) + " checksum " + Checksum(bytes)),
              std::string::npos)
        << Dump();
    EXPECT_EQ(DirEntries(staging_), std::vector<std::string>{"b.vexa"});

    // Staging again opens the file as it is.
    StageFile("b.vexa", "OTHER");
    EXPECT_EQ(ReadFile(staging_ + "/b.vexa"), "OTHER client");
    Outcome cli = Cli({"--user", "101", "set", "A", "1028", "--install", staging_ + "/b.vexa", "--flag", "2"},
                      GRANTED_UID);
    EXPECT_EQ(cli.out, "result: 0\nraw: 0 bytes\n");
    EXPECT_NE(Dump().find("/b.vexa user 101 flag 2 size 12 checksum " + Checksum("OTHER client")),
              std::string::npos);
    EXPECT_TRUE(DirEntries(staging_).empty());
    cli = Cli({"--user", "101", "set", "A", "1020", "--uninstall", "b", "--keep-data"}, GRANTED_UID);
    EXPECT_EQ(cli.out, "result: 0\nraw: 0 bytes\n");
    EXPECT_NE(Dump().find("journal uninstall b user 101 keepData 1"), std::string::npos);
}

// Installs running at once each get their own outcome and remove only
// their own package.
TEST_F(AppInstallTest, ConcurrentInstallsKeepApart)
{
    constexpr int CLIENTS = 6;
    std::vector<std::string> paths;
    for (int i = 0; i < CLIENTS; ++i) {
        paths.push_back(StageFile("c" + std::to_string(i) + ".vexa", "package " + std::to_string(i)));
    }
    StageFile("bystander.vexa", "pending");
    std::vector<int32_t> results(CLIENTS, -1);
    std::vector<std::thread> clients;
    for (int i = 0; i < CLIENTS; ++i) {
        clients.emplace_back([&, i] { results[i] = Install({paths[i]}, 100 + i).result; });
    }
    for (auto& client : clients) {
        client.join();
    }
    std::string dump = Dump();
    for (int i = 0; i < CLIENTS; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(results[i], 0);
        EXPECT_NE(dump.find("/c" + std::to_string(i) + ".vexa user " + std::to_string(100 + i) + " flag 0 size " +
                            std::to_string(8 + std::to_string(i).size()) + " checksum " +
                            Checksum("package " + std::to_string(i))),
                  std::string::npos);
    }
    EXPECT_EQ(DirEntries(staging_), std::vector<std::string>{"bystander.vexa"});
    fs::remove(staging_ + "/bystander.vexa");
}

TEST_F(AppInstallTest, StagedNamesThatLeaveOrCutTheDirectoryAreRefused)
{
    ASSERT_EQ(Stage("probe"), 0);
    ASSERT_TRUE(fs::remove(staging_ + "/probe"));
    size_t room = 4096 - staging_.size() - 1;
    struct Case {
        std::string name;
        int32_t result;
    };
    std::vector<Case> cases = {
        {"x/y", INSTALL_PATH_ERROR},
        {"./a", INSTALL_PATH_ERROR},
        {"../a", INSTALL_PATH_ERROR},
        {"..", ZAZ_ERR_SYSTEM},  // the parent itself cannot be opened as a file
        {std::string("a\0b", 3), INSTALL_PATH_ERROR},
        {std::string(room + 1, 'n'), INSTALL_PATH_ERROR},
        {std::string(room, 'n'), ZAZ_ERR_SYSTEM},  // passes the length check, too long to open
        {"", ZAZ_ERR_SYSTEM},                      // the directory itself
    };
    StageFile("pending.vexa", "pending");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 20) + " (" + std::to_string(c.name.size()) + ")");
        std::string message;
        EXPECT_EQ(Stage(c.name, nullptr, nullptr, &message), c.result);
        if (c.result == INSTALL_PATH_ERROR) {
            EXPECT_EQ(message, "invalid vexaFilePath");
        }
        EXPECT_EQ(DirEntries(staging_), std::vector<std::string>{"pending.vexa"});
        EXPECT_FALSE(fs::exists(dir_ + "/a"));
    }
    ASSERT_TRUE(fs::remove(staging_ + "/pending.vexa"));
}

TEST_F(AppInstallTest, PackagePathsOutsideStagingAreRefused)
{
    const std::string outside = dir_ + "/outside.vexa";
    std::ofstream(outside) << "secret";
    const std::string staged = StageFile("good.vexa", "good");
    ASSERT_EQ(Stage("link.vexa"), 0);
    fs::remove(staging_ + "/link.vexa");
    fs::create_symlink(outside, staging_ + "/link.vexa");
    for (const std::string& path : {outside, staging_ + "/link.vexa", staging_ + "/../outside.vexa",
                                    staging_ + "/missing.vexa", std::string(4096, 'p')}) {
        SCOPED_TRACE(path.substr(0, 60));
        Answer answer = Install({path});
        EXPECT_EQ(answer.result, INSTALL_PATH_ERROR);
        EXPECT_EQ(answer.reply->ReadInt32(), INSTALL_PATH_ERROR);
        EXPECT_EQ(answer.reply->ReadString(), "invalid vexa file path");
        EXPECT_EQ(ReadFile(outside), "secret");
    }
    EXPECT_EQ(Dump().find("outside.vexa"), std::string::npos);
    // The good path named with a bad one goes with the refusal.
    EXPECT_EQ(Install({staged, outside}).result, INSTALL_PATH_ERROR);
    EXPECT_FALSE(fs::exists(staged));
    fs::remove(staging_ + "/link.vexa");
}

TEST_F(AppInstallTest, InstallerOutcomesReachTheReply)
{
    struct Case {
        std::string script;
        int32_t result;
        std::string message;  // "" for an empty reply
    };
    std::vector<Case> cases = {
        {"install finish 5 bad package\n", INSTALL_PATH_ERROR, "bad package"},
        {"install refuse 3\n", INSTALL_PATH_ERROR, "invalid vexa file path"},
        {"install silent\n", ZAZ_ERR_SYSTEM, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const std::string path = StageFile("o.vexa", "x");
        Script(c.script);
        Lines();
        Answer answer = Install({path});
        EXPECT_EQ(answer.result, c.result);
        if (c.message.empty()) {
            EXPECT_EQ(answer.reply->GetReadableBytes(), 0u);
            EXPECT_TRUE(SawLine("StreamInstall gave no result within " + std::to_string(WAIT_LIMIT_MS) + " ms"));
        } else {
            EXPECT_EQ(answer.reply->ReadInt32(), INSTALL_PATH_ERROR);
            EXPECT_EQ(answer.reply->ReadString(), c.message);
        }
        EXPECT_FALSE(fs::exists(path));
    }
}

TEST_F(AppInstallTest, UninstallReportsTheInstallersOutcome)
{
    ASSERT_EQ(Install({StageFile("gone.vexa", "x")}).result, 0);
    Answer done = Uninstall("gone", true);
    EXPECT_EQ(done.result, 0);
    EXPECT_EQ(done.reply->GetReadableBytes(), 0u);
    EXPECT_NE(Dump().find("journal uninstall gone user 100 keepData 1"), std::string::npos);

    Answer unknown = Uninstall("gone");
    EXPECT_EQ(unknown.result, ZAZ_ERR_PARAM);
    EXPECT_EQ(unknown.reply->ReadInt32(), ZAZ_ERR_PARAM);
    EXPECT_EQ(unknown.reply->ReadString(), "bundle gone is not installed");

    // A refused call is not waited for; a silent installer only up to the limit.
    Script("uninstall refuse 9\n");
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Uninstall("x").result, ZAZ_ERR_SYSTEM);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(WAIT_LIMIT_MS));
    Script("uninstall silent\n");
    Lines();
    EXPECT_EQ(Uninstall("x").result, ZAZ_ERR_SYSTEM);
    EXPECT_TRUE(SawLine("Uninstall gave no result within"));
}

TEST_F(AppInstallTest, ShortRequestsAreParcelErrors)
{
    EXPECT_EQ(Send(FuncOperateType::SET, 1028, nullptr).result, ZAZ_ERR_PARCEL);
    EXPECT_EQ(Send(FuncOperateType::SET, 1028, [](MessageParcel& data) {
                  data.WriteStringVector({staging_ + "/a"});
                  data.WriteInt32(100);
              }).result,
              ZAZ_ERR_PARCEL);
    EXPECT_EQ(Send(FuncOperateType::SET, 1020, [](MessageParcel& data) { data.WriteString("a"); }).result,
              ZAZ_ERR_PARCEL);
    EXPECT_EQ(Dump().find("journal uninstall a "), std::string::npos);
}

TEST_F(AppInstallTest, StagingLeavesNoDescriptorOpenInTheHost)
{
    auto count = [] { return std::distance(fs::directory_iterator("/proc/" + std::to_string(host_) + "/fd"),
                                           fs::directory_iterator()); };
    ASSERT_EQ(Stage("fd.vexa"), 0);
    // Links of earlier clients may still be closing: a leak never does.
    auto before = count();
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(Stage("fd.vexa"), 0);
    }
    EXPECT_TRUE(WaitUntil([&] { return count() <= before; })) << count() << " descriptors, " << before << " before";
    fs::remove(staging_ + "/fd.vexa");
}

TEST_F(AppInstallTest, AbandonedStagedFilesGoAtTheNextStaging)
{
    const std::string old = StageFile("old.vexa", "x");
    const std::string fresh = StageFile("fresh.vexa", "y");
    struct timespec times[2] = {{time(nullptr) - 2 * 24 * 3600, 0}, {time(nullptr) - 2 * 24 * 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, old.c_str(), times, 0), 0);
    ASSERT_EQ(Stage("new.vexa"), 0);
    EXPECT_EQ(DirEntries(staging_), (std::vector<std::string>{"fresh.vexa", "new.vexa"}));
    fs::remove(fresh);
    fs::remove(staging_ + "/new.vexa");
}

TEST_F(AppInstallTest, CallerWithoutThePermissionIsRefusedBeforeAnyPlugin)
{
    Lines();
    Outcome refused = Cli({"stage", "r.vexa", "--from", "/dev/null"}, REFUSED_UID);
    EXPECT_EQ(refused.out, "result: " + std::to_string(ZAZ_ERR_PERMISSION_DENIED) + "\n");
    std::vector<std::string> lines;
    EXPECT_TRUE(SawLine("refused operate 0 of install: lacks \"" + std::string(INSTALL_PERMISSION), &lines));
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("InstallPlugin"), std::string::npos) << line;
    }
    EXPECT_FALSE(fs::exists(staging_ + "/r.vexa"));
    Outcome uninstall = Cli({"set", "A", "1020", "--uninstall", "x"}, REFUSED_UID);
    EXPECT_EQ(uninstall.out, "result: " + std::to_string(ZAZ_ERR_PERMISSION_DENIED) + "\n");
}

// The bundle manager's installed copies go when it is stopped.
TEST_F(AppInstallTest, StoppedBundleManagerLeavesNoCopies)
{
    auto trees = [] {
        std::vector<std::string> found;
        for (const std::string& name : DirEntries(dir_)) {
            if (name.rfind("bundle_install_", 0) == 0) {
                found.push_back(name);
            }
        }
        return found;
    };
    const std::string path = StageFile("c.vexa", "copy");
    ASSERT_EQ(Install({path}).result, 0);
    EXPECT_EQ(trees().size(), 1u);
    StopChild(services_, SIGTERM);
    EXPECT_TRUE(trees().empty()) << trees().front();
    StartServices();
}

// Last: the services are restarted.
TEST_F(AppInstallTest, UnreachableBundleManagerIsASystemError)
{
    ASSERT_EQ(SetList(1017, "K", {"com.k"}).result, 0);
    const std::string path = StageFile("k.vexa", "k");
    StopChild(services_, SIGKILL);
    ASSERT_TRUE(WaitUntil([] {
        auto registry = MIVO::SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
        return registry != nullptr && registry->GetSystemAbility(401) == nullptr;
    }));
    EXPECT_EQ(SetList(1017, "K", {"com.l"}).result, ZAZ_ERR_SYSTEM);
    EXPECT_EQ(Install({path}).result, ZAZ_ERR_SYSTEM);
    EXPECT_EQ(Uninstall("k").result, ZAZ_ERR_SYSTEM);
    EXPECT_FALSE(fs::exists(path));
    StartServices();
    EXPECT_EQ(SetList(1017, "K", {"com.l"}).result, 0);
    EXPECT_NE(Dump().find("rule type 3 user 100: com.l\n"), std::string::npos);
}

}  // namespace
