// Remote debugging over the abstract socket: the peer check as a table,
// the socket names, and a same-user client that lists this engine's pages
// and evaluates script in one through the relay.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "kit/browser_host_base.h"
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
        int fd = ConnectAbstract(name);
        if (fd >= 0) {
            std::string upgrade = "GET /devtools/page/" + target +
                                  " HTTP/1.1\r\nHost: localhost\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                  "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
            (void)!write(fd, upgrade.data(), upgrade.size());
            std::string pending;
            char buffer[4096];
            while (pending.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = read(fd, buffer, sizeof buffer);
                if (n <= 0) break;
                pending.append(buffer, static_cast<size_t>(n));
            }
            if (pending.find("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=") != std::string::npos) {
                pending.erase(0, pending.find("\r\n\r\n") + 4);
                SendMaskedText(fd, R"({"id":1,"method":"Runtime.evaluate","params":{"expression":"1+2"}})");
                evaluated = ReadReply(fd, pending, 1);
                SendMaskedText(fd, R"({"id":2,"method":"Target.getTargets"})");
                refused = ReadReply(fd, pending, 2);
            }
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

}  // namespace
