// Remote debugging over the abstract socket: the peer check as a table,
// the socket names, and a same-user client that lists this engine's pages
// and evaluates script in one through the relay; the active-port file and
// the browser endpoint it names; the pipe handler on descriptors 3 and 4
// driven by a real child process (this binary run with --pipe-client).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "include/cef_command_line.h"
#include "kit/browser_host_base.h"
#include "src/kit_context.h"
#include "port/cef/libcef/browser/devtools/devtools_manager_delegate.h"
#include "support/kit_test_env.h"

namespace {

using engine_kit_test::CreateTestBrowser;
using engine_kit_test::RecordingClient;
using engine_kit_test::RunUntil;
using Json = nlohmann::json;

class Environment : public engine_kit_test::KitEnvironment {
public:
    void SetUp() override
    {
        CefBrowserHostBase::InstallBrowserHostBase();
        CefDevToolsManagerDelegate::Install();
        KitEnvironment::SetUp();
    }
};
::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);

TEST(RemoteDebuggingTest, PeersRunningAsRootShellOrTheEngineUserMayConnect)
{
    const uid_t own = 1000;
    std::map<uid_t, std::string> users = {{0, "root"}, {2000, "shell"}, {1000, "app"}, {3000, "other"}};
    auto lookup = [&](uid_t uid) { return users.count(uid) ? users[uid] : std::string(); };
    struct Case {
        uid_t uid;
        gid_t gid;
        bool allowed;
    } cases[] = {
        {0, 0, true},        // root
        {2000, 2000, true},  // shell
        {2000, 2001, false}, // shell, group differs from user
        {1000, 1000, true},  // the engine's own user
        {1000, 1001, false},
        {3000, 3000, false}, // another user
        {4000, 4000, false}, // no user entry
    };
    for (const Case& c : cases) {
        net::UnixDomainServerSocket::Credentials peer{1, c.uid, c.gid};
        EXPECT_EQ(CanUserConnectToDevTools(peer, lookup, own), c.allowed) << c.uid << "/" << c.gid;
    }
}

TEST(RemoteDebuggingTest, SocketNamesCarryTheProcessAndTetheringCount)
{
    EXPECT_EQ(UnixDomainServerSocketFactory::ServerSocketName(1234), "webview_devtools_remote_1234");
    UnixDomainServerSocketFactory factory("unused");
    std::string first, second;
    auto a = factory.CreateForTethering(&first);
    auto b = factory.CreateForTethering(&second);
    std::string prefix = "webview_devtools_tethering_" + std::to_string(getpid()) + "_";
    EXPECT_EQ(first, prefix + "1");
    EXPECT_EQ(second, prefix + "2");
    EXPECT_TRUE(a && b);
}

int ConnectAbstract(const std::string& name)
{
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        close(fd);
        return -1;
    }
    timeval timeout{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    return fd;
}

std::string ReadAll(int fd)
{
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
    return out;
}

std::string HttpGet(const std::string& socket_name, const std::string& path)
{
    int fd = ConnectAbstract(socket_name);
    if (fd < 0) return "";
    std::string request = "GET " + path + " HTTP/1.1\r\nHost: localhost\r\n\r\n";
    (void)!write(fd, request.data(), request.size());
    std::string response = ReadAll(fd);
    close(fd);
    size_t body = response.find("\r\n\r\n");
    return body == std::string::npos ? "" : response.substr(body + 4);
}

void SendMaskedText(int fd, const std::string& text)
{
    std::string frame(1, static_cast<char>(0x81));
    frame += static_cast<char>(0x80 | 126);
    frame += static_cast<char>(text.size() >> 8), frame += static_cast<char>(text.size() & 0xFF);
    const char mask[4] = {0x12, 0x34, 0x56, 0x78};
    frame.append(mask, 4);
    for (size_t i = 0; i < text.size(); ++i) frame += static_cast<char>(text[i] ^ mask[i % 4]);
    (void)!write(fd, frame.data(), frame.size());
}

// The next text frame's payload that is the reply to id ("" on failure).
std::string ReadReply(int fd, std::string& pending, int id)
{
    char buffer[65536];
    for (;;) {
        while (pending.size() >= 2) {
            uint64_t length = static_cast<uint8_t>(pending[1]) & 0x7F;
            size_t header = 2;
            if (length == 126) {
                if (pending.size() < 4) break;
                length = (static_cast<uint8_t>(pending[2]) << 8) | static_cast<uint8_t>(pending[3]);
                header = 4;
            } else if (length == 127) {
                if (pending.size() < 10) break;
                length = 0;
                for (int i = 0; i < 8; ++i) length = (length << 8) | static_cast<uint8_t>(pending[2 + i]);
                header = 10;
            }
            if (pending.size() < header + length) break;
            std::string payload = pending.substr(header, static_cast<size_t>(length));
            pending.erase(0, header + static_cast<size_t>(length));
            Json message = Json::parse(payload, nullptr, false);
            if (message.is_object() && message.value("id", -1) == id) return payload;
        }
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return "";
        pending.append(buffer, static_cast<size_t>(n));
    }
}

// A WebSocket to path on the server: the descriptor, or -1 when the upgrade
// is refused; bytes after the handshake are left in pending.
int OpenWebSocket(const std::string& socket_name, const std::string& path, std::string& pending)
{
    int fd = ConnectAbstract(socket_name);
    if (fd < 0) return -1;
    std::string upgrade = "GET " + path +
                          " HTTP/1.1\r\nHost: localhost\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    (void)!write(fd, upgrade.data(), upgrade.size());
    char buffer[4096];
    while (pending.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        pending.append(buffer, static_cast<size_t>(n));
    }
    if (pending.find("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=") == std::string::npos) {
        close(fd);
        return -1;
    }
    pending.erase(0, pending.find("\r\n\r\n") + 4);
    return fd;
}

TEST(RemoteDebuggingTest, SameUserClientListsThePagesAndEvaluatesScript)
{
    CefRefPtr<RecordingClient> client = new RecordingClient(200, 100, 1.0f);
    CefRefPtr<CefBrowser> browser = CreateTestBrowser(client, "data:text/html,<title>debugged</title>");
    ASSERT_TRUE(browser);
    CefRefPtr<CefBrowserHostBase> host = CefBrowserHostBase::FromHost(browser->GetHost());
    ASSERT_TRUE(host);
    ASSERT_TRUE(RunUntil([&] { return !client->ends.empty(); }));
    std::string name = UnixDomainServerSocketFactory::ServerSocketName(getpid());
    EXPECT_EQ(ConnectAbstract(name), -1);
    host->SetWebDebuggingAccess(true);
    host->SetWebDebuggingAccess(true);  // already on: the server is not restarted
    EXPECT_TRUE(host->GetWebDebuggingAccess());
    EXPECT_TRUE(content::DevToolsAgentHost::IsRemoteDebuggingServerRunning());

    std::string target = host->target_id();
    std::atomic<bool> done{false};
    Json list, version;
    std::string evaluated, refused;
    std::thread peer([&] {
        version = Json::parse(HttpGet(name, "/json/version"), nullptr, false);
        list = Json::parse(HttpGet(name, "/json/list"), nullptr, false);
        std::string pending;
        int fd = OpenWebSocket(name, "/devtools/page/" + target, pending);
        if (fd >= 0) {
            SendMaskedText(fd, R"({"id":1,"method":"Runtime.evaluate","params":{"expression":"1+2"}})");
            evaluated = ReadReply(fd, pending, 1);
            SendMaskedText(fd, R"({"id":2,"method":"Target.getTargets"})");
            refused = ReadReply(fd, pending, 2);
            close(fd);
        }
        done = true;
    });
    EXPECT_TRUE(RunUntil([&] { return done.load(); }, std::chrono::seconds(30)));
    peer.join();

    EXPECT_TRUE(version.is_object() && !version.value("Browser", "").empty()) << version.dump();
    ASSERT_TRUE(list.is_array()) << list.dump();
    ASSERT_EQ(list.size(), 1u) << list.dump();
    EXPECT_EQ(list[0].value("id", ""), target);
    EXPECT_EQ(list[0].value("title", ""), "debugged");
    Json answer = Json::parse(evaluated, nullptr, false);
    ASSERT_TRUE(answer.is_object()) << evaluated;
    EXPECT_EQ(answer["result"]["result"]["value"], 3) << evaluated;
    EXPECT_TRUE(Json::parse(refused, nullptr, false).contains("error")) << refused;
    engine_kit_test::RunFor(std::chrono::milliseconds(300));
    EXPECT_EQ(client->closed, 0) << "the client's session leaving closed the page";

    host->SetWebDebuggingAccess(false);
    EXPECT_FALSE(content::DevToolsAgentHost::IsRemoteDebuggingServerRunning());
    EXPECT_EQ(ConnectAbstract(name), -1);
    browser->GetHost()->CloseBrowser(true);
    RunUntil([&] { return client->closed > 0; });
}

TEST(RemoteDebuggingTest, ClientThatDoesNotReadHoldsUpNoOneElse)
{
    CefRefPtr<RecordingClient> client = new RecordingClient(200, 100, 1.0f);
    CefRefPtr<CefBrowser> browser = CreateTestBrowser(client, "data:text/html,<title>slow</title>");
    ASSERT_TRUE(browser);
    CefRefPtr<CefBrowserHostBase> host = CefBrowserHostBase::FromHost(browser->GetHost());
    ASSERT_TRUE(RunUntil([&] { return !client->ends.empty(); }));
    host->SetWebDebuggingAccess(true);
    std::string name = UnixDomainServerSocketFactory::ServerSocketName(getpid());
    int fd = ConnectAbstract(name);
    ASSERT_GE(fd, 0);
    std::string upgrade = "GET /devtools/page/" + host->target_id() +
                          " HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
    (void)!write(fd, upgrade.data(), upgrade.size());
    // Replies of 4 MiB, never read: about twenty times the socket's default
    // send buffer, and little enough for the kit to relay them quickly even
    // under a sanitizer.
    for (int id = 1; id <= 8; ++id) {
        SendMaskedText(fd, R"({"id":)" + std::to_string(id) +
                               R"J(,"method":"Runtime.evaluate","params":{"expression":"'x'.repeat(524288)"}})J");
    }
    engine_kit_test::RunFor(std::chrono::milliseconds(1500));
    bool answered = false;
    host->EvaluateScript("1+1", [&](CefRefPtr<CefValue>, const std::string&) { answered = true; });
    EXPECT_TRUE(RunUntil([&] { return answered; }, std::chrono::seconds(30)));
    close(fd);
    host->SetWebDebuggingAccess(false);
    browser->GetHost()->CloseBrowser(true);
    RunUntil([&] { return client->closed > 0; });
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

CefRefPtr<CefBrowser> CreateBrowserIn(CefRefPtr<RecordingClient> client, const std::string& cache_path,
                                      const std::string& url)
{
    CefWindowInfo window;
    window.SetAsWindowless(nullptr);
    CefRequestContextSettings settings;
    settings.cache_path = cache_path;
    CefRefPtr<CefRequestContext> context = CefRequestContext::CreateContext(settings);
    if (!CefBrowserHost::CreateBrowser(window, client, url, CefBrowserSettings(), nullptr, context)) return nullptr;
    RunUntil([&] { return client->browser() != nullptr; });
    return client->browser();
}

TEST(RemoteDebuggingTest, ActivePortFileNamesTheSocketAndABrowserEndpointReachingOnlyThisEnginesPages)
{
    char directory[] = "/tmp/devtools_port.XXXXXX";
    ASSERT_TRUE(mkdtemp(directory));
    std::string port_file = std::string(directory) + "/DevToolsActivePort";
    CefRefPtr<RecordingClient> client = new RecordingClient(200, 100, 1.0f);
    CefRefPtr<CefBrowser> browser = CreateBrowserIn(client, directory, "data:text/html,<title>ported</title>");
    ASSERT_TRUE(browser);
    CefRefPtr<CefBrowserHostBase> host = CefBrowserHostBase::FromHost(browser->GetHost());
    ASSERT_TRUE(RunUntil([&] { return !client->ends.empty(); }));
    host->SetWebDebuggingAccess(true);

    std::string name = UnixDomainServerSocketFactory::ServerSocketName(getpid());
    std::string contents = ReadFile(port_file);
    size_t line_end = contents.find('\n');
    ASSERT_NE(line_end, std::string::npos) << contents;
    EXPECT_EQ(contents.substr(0, line_end), name);
    std::string path = contents.substr(line_end + 1);
    EXPECT_EQ(path.rfind("/devtools/browser/", 0), 0u) << contents;
    EXPECT_EQ(path.size(), std::string("/devtools/browser/").size() + 36) << contents;
    struct stat info {};
    ASSERT_EQ(stat(port_file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    std::string target = host->target_id();
    std::atomic<bool> done{false};
    Json version, listed, refused, wrong_path;
    std::thread peer([&] {
        version = Json::parse(HttpGet(name, "/json/version"), nullptr, false);
        std::string pending;
        std::string unknown;
        int stale = OpenWebSocket(name, "/devtools/browser/00000000-0000-4000-8000-000000000000", unknown);
        wrong_path = stale < 0;
        if (stale >= 0) close(stale);
        int fd = OpenWebSocket(name, path, pending);
        if (fd >= 0) {
            SendMaskedText(fd, R"({"id":1,"method":"Target.getTargets"})");
            listed = Json::parse(ReadReply(fd, pending, 1), nullptr, false);
            SendMaskedText(fd, R"({"id":2,"method":"Browser.close"})");
            refused = Json::parse(ReadReply(fd, pending, 2), nullptr, false);
            close(fd);
        }
        done = true;
    });
    EXPECT_TRUE(RunUntil([&] { return done.load(); }, std::chrono::seconds(30)));
    peer.join();

    EXPECT_EQ(version.value("webSocketDebuggerUrl", ""), "ws://localhost" + path) << version.dump();
    EXPECT_EQ(wrong_path, true);
    ASSERT_TRUE(listed.is_object()) << listed.dump();
    Json infos = listed["result"]["targetInfos"];
    ASSERT_EQ(infos.size(), 1u) << listed.dump();
    EXPECT_EQ(infos[0].value("targetId", ""), target);
    EXPECT_TRUE(refused.contains("error")) << refused.dump();

    host->SetWebDebuggingAccess(false);
    EXPECT_NE(access(port_file.c_str(), F_OK), 0) << "a stopped server leaves no active-port file";
    browser->GetHost()->CloseBrowser(true);
    RunUntil([&] { return client->closed > 0; });
    rmdir(directory);
}

// The client's ends of the pipe the test process gives itself as 3 and 4
// before the kit starts, as a parent starting the engine would.
int g_client_commands = -1;
int g_client_replies = -1;
std::string g_pipe_fault;

// Puts the engine's ends of two pipes on descriptors 3 (commands in) and 4
// (replies out); the client's ends stay above them, close-on-exec.
void GiveThisProcessADebuggingPipe()
{
    if (fcntl(3, F_GETFD) != -1 || fcntl(4, F_GETFD) != -1) {
        g_pipe_fault = "descriptors 3 and 4 are already open";
        return;
    }
    int commands[2], replies[2];
    if (pipe2(commands, O_CLOEXEC) != 0 || pipe2(replies, O_CLOEXEC) != 0) {
        g_pipe_fault = "no pipes";
        return;
    }
    int moved[4];
    int original[4] = {commands[0], commands[1], replies[0], replies[1]};
    for (int i = 0; i < 4; ++i) moved[i] = fcntl(original[i], F_DUPFD_CLOEXEC, 10);
    for (int fd : original) close(fd);
    dup2(moved[0], 3);
    dup2(moved[3], 4);
    close(moved[0]);
    close(moved[3]);
    g_client_commands = moved[1];
    g_client_replies = moved[2];
}

TEST(RemoteDebuggingPipeTest, DescriptorsThatAreNotTheClientsPipeAreRefused)
{
    if (!g_pipe_fault.empty()) GTEST_SKIP() << g_pipe_fault;
    int other[2];
    ASSERT_EQ(pipe2(other, O_CLOEXEC), 0);
    int null_device = open("/dev/null", O_RDWR | O_CLOEXEC);
    struct Case {
        const char* what;
        int fd;           // placed on target for the call; -1 closes target
        int target;
        std::string mode;
    } cases[] = {
        {"the binary protocol", 3, 3, "cbor"},
        {"a device, not a pipe", null_device, 3, ""},
        {"the writing end as input", other[1], 3, ""},
        {"the reading end as output", other[0], 4, ""},
        {"no input", -1, 3, ""},
        {"no output", -1, 4, ""},
    };
    for (const Case& c : cases) {
        int saved = fcntl(c.target, F_DUPFD_CLOEXEC, 10);
        if (c.fd < 0) {
            close(c.target);
        } else if (c.fd != c.target) {
            dup2(c.fd, c.target);
        }
        EXPECT_FALSE(content::DevToolsAgentHost::StartRemoteDebuggingPipeHandler(c.mode)) << c.what;
        EXPECT_FALSE(content::DevToolsAgentHost::IsRemoteDebuggingPipeHandlerRunning()) << c.what;
        dup2(saved, c.target);
        close(saved);
    }
    close(other[0]);
    close(other[1]);
    close(null_device);
}

// The next message from the replies pipe (without its NUL); "" at the end.
std::string ReadPipeMessage(int fd, std::string& pending)
{
    char buffer[65536];
    for (;;) {
        size_t end = pending.find('\0');
        if (end != std::string::npos) {
            std::string message = pending.substr(0, end);
            pending.erase(0, end + 1);
            return message;
        }
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 20000) <= 0) return "";
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return "";
        pending.append(buffer, static_cast<size_t>(n));
    }
}

// The child: commands on its descriptor 3, replies and events on 4; every
// message it receives is printed as one line.
int RunPipeClient(const std::string& foreign_target)
{
    std::string pending;
    bool context_seen = false;
    auto print = [&](const std::string& message) {
        std::cout << message << "\n";
        Json parsed = Json::parse(message, nullptr, false);
        context_seen |= parsed.is_object() && parsed.value("method", "") == "Runtime.executionContextCreated";
        return parsed;
    };
    auto call = [&](const Json& command) {
        std::string text = command.is_string() ? command.get<std::string>() : command.dump();
        text += '\0';
        if (write(3, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return Json();
        Json id = command.is_object() ? command["id"] : Json();
        for (;;) {
            std::string message = ReadPipeMessage(4, pending);
            if (message.empty()) return Json();
            Json parsed = print(message);
            if (parsed.is_object() && parsed.contains("id") && parsed["id"] == id) return parsed;
        }
    };
    call({{"id", 1}, {"method", "Browser.getVersion"}});
    Json targets = call({{"id", 2}, {"method", "Target.getTargets"}});
    std::string target;
    if (targets.is_object() && targets["result"]["targetInfos"].is_array() && !targets["result"]["targetInfos"].empty()) {
        target = targets["result"]["targetInfos"][0].value("targetId", "");
    }
    Json attached = call({{"id", 3}, {"method", "Target.attachToTarget"}, {"params", {{"targetId", target}}}});
    std::string session = attached.is_object() ? attached["result"].value("sessionId", "") : "";
    call({{"id", 4}, {"sessionId", session}, {"method", "Runtime.evaluate"}, {"params", {{"expression", "1+2"}}}});
    Json enabled = call({{"id", 5}, {"sessionId", session}, {"method", "Runtime.enable"}});
    // Events reach the client after the UI thread has seen them, so maybe
    // after the reply: wait for the one Runtime.enable brings.
    while (enabled.is_object() && !context_seen) {
        std::string message = ReadPipeMessage(4, pending);
        if (message.empty()) break;
        print(message);
    }
    call({{"id", 6}, {"method", "Browser.close"}});
    call({{"id", 7}, {"sessionId", session}, {"method", "Target.getTargets"}});
    call({{"id", 8}, {"method", "Target.attachToTarget"}, {"params", {{"targetId", foreign_target}}}});
    call({{"id", 9}, {"sessionId", "not-mine"}, {"method", "Runtime.evaluate"}, {"params", {{"expression", "1"}}}});
    call(Json("not json"));
    call({{"id", 10}, {"method", "Target.detachFromTarget"}, {"params", {{"sessionId", session}}}});
    call({{"id", 11}, {"sessionId", session}, {"method", "Runtime.evaluate"}, {"params", {{"expression", "1"}}}});
    std::cout.flush();
    return 0;
}

TEST(RemoteDebuggingPipeTest, ChildProcessOnThePipeReachesOnlyThisEnginesPagesAndItsOwnSessions)
{
    if (!g_pipe_fault.empty()) GTEST_SKIP() << g_pipe_fault;
    ASSERT_GE(g_client_commands, 0) << "the pipe is given to one client only";
    CefRefPtr<RecordingClient> client = new RecordingClient(200, 100, 1.0f);
    CefRefPtr<CefBrowser> browser = CreateTestBrowser(client, "data:text/html,<title>piped</title>");
    ASSERT_TRUE(browser);
    CefRefPtr<CefBrowserHostBase> host = CefBrowserHostBase::FromHost(browser->GetHost());
    ASSERT_TRUE(RunUntil([&] { return !client->ends.empty(); }));
    // A page of the kit's own, as its hidden helper pages are.
    std::shared_ptr<devtools::Connection> kit_browser = cef_kit::Context::Get()->SharedConnection();
    devtools::Reply foreign = kit_browser->Call("Target.createTarget", {{"url", "about:blank"}});
    ASSERT_TRUE(foreign.ok) << foreign.error;
    std::string foreign_target = foreign.result.value("targetId", "");
    CefCommandLine::GetGlobalCommandLine()->AppendSwitch("remote-debugging-pipe");
    host->SetWebDebuggingAccess(true);
    ASSERT_TRUE(content::DevToolsAgentHost::IsRemoteDebuggingPipeHandlerRunning());
    EXPECT_TRUE(fcntl(3, F_GETFD) & FD_CLOEXEC) << "no child of the engine inherits the client's pipe";
    EXPECT_TRUE(fcntl(4, F_GETFD) & FD_CLOEXEC);

    int output[2];
    ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, g_client_commands, 3);
    posix_spawn_file_actions_adddup2(&actions, g_client_replies, 4);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    char program[] = "/proc/self/exe";
    char flag[] = "--pipe-client";
    char* argv[] = {program, flag, &foreign_target[0], nullptr};
    pid_t child = -1;
    ASSERT_EQ(posix_spawn(&child, program, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // Only the child holds the client's ends now, so its exit ends the pipe.
    close(g_client_commands);
    close(g_client_replies);
    g_client_commands = g_client_replies = -1;
    close(output[1]);

    std::string printed;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        char buffer[4096];
        ssize_t n;
        while ((n = read(output[0], buffer, sizeof buffer)) > 0) printed.append(buffer, static_cast<size_t>(n));
        done = true;
    });
    EXPECT_TRUE(RunUntil([&] { return done.load(); }, std::chrono::seconds(60)));
    reader.join();
    close(output[0]);
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    std::map<int, Json> replies;
    Json invalid;
    std::vector<Json> events;
    std::istringstream lines(printed);
    for (std::string line; std::getline(lines, line);) {
        Json message = Json::parse(line, nullptr, false);
        if (!message.is_object()) continue;
        if (message.contains("method")) {
            events.push_back(message);
        } else if (message["id"].is_number_integer()) {
            replies[message["id"].get<int>()] = message;
        } else {
            invalid = message;
        }
    }
    EXPECT_FALSE(replies[1]["result"].value("product", "").empty()) << replies[1].dump();
    Json infos = replies[2]["result"]["targetInfos"];
    ASSERT_EQ(infos.size(), 1u) << "the kit's own pages are not listed: " << replies[2].dump();
    EXPECT_EQ(infos[0].value("targetId", ""), host->target_id());
    std::string session = replies[3]["result"].value("sessionId", "");
    ASSERT_FALSE(session.empty()) << replies[3].dump();
    EXPECT_EQ(replies[4]["result"]["result"]["value"], 3) << replies[4].dump();
    EXPECT_EQ(replies[4].value("sessionId", ""), session);
    EXPECT_TRUE(replies[5].contains("result")) << replies[5].dump();
    bool context_event = false;
    for (const Json& event : events) {
        context_event |= event.value("method", "") == "Runtime.executionContextCreated" &&
                         event.value("sessionId", "") == session;
    }
    EXPECT_TRUE(context_event) << printed;
    struct Refused {
        int id;
        const char* what;
    } refused[] = {{6, "the browser itself"}, {7, "targets from inside a session"}, {8, "the kit's own page"},
                   {9, "a session it did not attach"}, {11, "a session it detached"}};
    for (const Refused& r : refused) EXPECT_TRUE(replies[r.id].contains("error")) << r.what << ": " << replies[r.id].dump();
    EXPECT_EQ(invalid["error"].value("code", 0), -32600) << invalid.dump();
    EXPECT_TRUE(replies[10].contains("result")) << replies[10].dump();

    // The client went: the handler ends, the engine and its page stay.
    EXPECT_TRUE(RunUntil([] { return !content::DevToolsAgentHost::IsRemoteDebuggingPipeHandlerRunning(); }));
    EXPECT_EQ(client->closed, 0) << "the client's detach closed the page";
    CefRefPtr<CefValue> two;
    bool answered = false;
    host->EvaluateScript("1+1", [&](CefRefPtr<CefValue> value, const std::string&) {
        two = value;
        answered = true;
    });
    EXPECT_TRUE(RunUntil([&] { return answered; }, std::chrono::seconds(30)));
    EXPECT_TRUE(two && two->GetInt() == 2);
    host->SetWebDebuggingAccess(false);
    kit_browser->Call("Target.closeTarget", {{"targetId", foreign_target}});
    ASSERT_TRUE(browser->GetHost());
    browser->GetHost()->CloseBrowser(true);
    RunUntil([&] { return client->closed > 0; });
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::string(argv[1]) == "--pipe-client") return RunPipeClient(argv[2]);
    GiveThisProcessADebuggingPipe();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
