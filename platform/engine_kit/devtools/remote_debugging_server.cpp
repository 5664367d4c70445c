#include "devtools/remote_debugging_server.h"

#include <openssl/evp.h>
#include <openssl/sha.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "base/logging.h"
#include "src/kit_context.h"

namespace net {

UnixDomainServerSocket::UnixDomainServerSocket(AuthCallback auth_callback) : auth_callback_(std::move(auth_callback))
{
}

UnixDomainServerSocket::~UnixDomainServerSocket()
{
    if (fd_ >= 0) ::close(fd_);
}

bool UnixDomainServerSocket::BindAndListen(const std::string& name, int backlog, bool abstract)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    size_t room = sizeof(address.sun_path) - 1;
    if (name.empty() || name.size() > room) {
        LOG(ERROR) << "socket name too long: " << name;
        return false;
    }
    size_t offset = abstract ? 1 : 0;  // abstract names start with a NUL
    std::memcpy(address.sun_path + offset, name.data(), name.size());
    socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + name.size() + (abstract ? 0 : 1));
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, backlog) != 0) {
        LOG(ERROR) << "cannot listen on " << name << ": errno " << errno;
        if (fd >= 0) ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

int UnixDomainServerSocket::Accept()
{
    int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return -1;
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
        ::close(client);
        return -1;
    }
    Credentials peer{credentials.pid, credentials.uid, credentials.gid};
    if (!auth_callback_ || !auth_callback_(peer)) {
        ::close(client);
        return -1;
    }
    return client;
}

}  // namespace net

namespace content {
namespace {

using devtools::Json;

constexpr size_t kMaxRequest = 64 * 1024;
constexpr uint64_t kMaxFrame = 64ull * 1024 * 1024;

constexpr size_t kMaxPendingOutput = 256u * 1024 * 1024;

// Output is queued and sent by the server thread, so a client that does not
// read never blocks the threads that answer it (the IO and UI threads).
struct Client {
    int fd = -1;
    int flush_event = -1;  // the server's eventfd, told of new output
    std::string in;
    bool websocket = false;
    bool closing = false;  // no more reading: send what is queued, then close
    std::string session;
    std::string message;  // a fragmented text message being put together
    std::mutex write_lock;
    std::string out;                // guarded by write_lock
    std::atomic<bool> open{true};  // false: gone, nothing more is sent

    void Write(const std::string& bytes)
    {
        std::lock_guard<std::mutex> hold(write_lock);
        if (!open) return;
        if (out.size() + bytes.size() > kMaxPendingOutput) {
            LOG(WARNING) << "devtools client does not read; dropped";
            open = false;
        } else {
            out += bytes;
        }
        // Under the lock: the server closes the eventfd only after every
        // client is marked gone under its lock.
        uint64_t one = 1;
        (void)!::write(flush_event, &one, sizeof one);
    }
    bool HasOutput()
    {
        std::lock_guard<std::mutex> hold(write_lock);
        return !out.empty();
    }
    // Sends what the socket takes now (server thread).
    void Flush()
    {
        std::lock_guard<std::mutex> hold(write_lock);
        while (open && !out.empty()) {
            ssize_t n = ::send(fd, out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            if (n <= 0) {
                open = false;
                return;
            }
            out.erase(0, static_cast<size_t>(n));
        }
    }
    void WriteFrame(const std::string& payload, uint8_t opcode = 1)
    {
        std::string frame(1, static_cast<char>(0x80 | opcode));
        if (payload.size() < 126) {
            frame += static_cast<char>(payload.size());
        } else if (payload.size() <= 0xFFFF) {
            frame += static_cast<char>(126);
            frame += static_cast<char>(payload.size() >> 8), frame += static_cast<char>(payload.size() & 0xFF);
        } else {
            frame += static_cast<char>(127);
            for (int shift = 56; shift >= 0; shift -= 8) frame += static_cast<char>((payload.size() >> shift) & 0xFF);
        }
        Write(frame + payload);
    }
};

struct Server {
    std::unique_ptr<DevToolsSocketFactory> factory;
    std::unique_ptr<net::UnixDomainServerSocket> listener;
    std::thread thread;
    int wake = -1;   // stop
    int flush = -1;  // output queued
    std::atomic<bool> stop{false};
};

std::mutex& ServerLock()
{
    static std::mutex* lock = new std::mutex();
    return *lock;
}

std::unique_ptr<Server>& RunningServer()
{
    static std::unique_ptr<Server>* server = new std::unique_ptr<Server>();
    return *server;
}

// Relayed sessions and their clients (the IO and UI threads write to them).
std::mutex& SessionLock()
{
    static std::mutex* lock = new std::mutex();
    return *lock;
}

std::map<std::string, std::weak_ptr<Client>>& Sessions()
{
    static auto* sessions = new std::map<std::string, std::weak_ptr<Client>>();
    return *sessions;
}

std::shared_ptr<devtools::Connection> Browser()
{
    cef_kit::Context* context = cef_kit::Context::Get();
    return context ? context->SharedConnection() : nullptr;
}

std::string HttpResponse(int status, const std::string& reason, const std::string& body)
{
    return "HTTP/1.1 " + std::to_string(status) + " " + reason +
           "\r\nContent-Type: application/json; charset=UTF-8\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

std::string HeaderValue(const std::string& request, const std::string& name)
{
    std::string lower = request;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string key = "\r\n" + name + ":";
    size_t at = lower.find(key);
    if (at == std::string::npos) return "";
    size_t begin = at + key.size();
    size_t end = request.find("\r\n", begin);
    std::string value = request.substr(begin, end - begin);
    size_t first = value.find_first_not_of(" \t");
    size_t last = value.find_last_not_of(" \t");
    return first == std::string::npos ? "" : value.substr(first, last - first + 1);
}

std::string WebSocketAccept(const std::string& key)
{
    std::string text = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    unsigned char encoded[4 * ((SHA_DIGEST_LENGTH + 2) / 3) + 1];
    int length = EVP_EncodeBlock(encoded, digest, SHA_DIGEST_LENGTH);
    return std::string(reinterpret_cast<char*>(encoded), static_cast<size_t>(length));
}

// This engine's pages as the browser lists them.
Json PageTargets()
{
    Json list = Json::array();
    std::shared_ptr<devtools::Connection> browser = Browser();
    cef_kit::Context* context = cef_kit::Context::Get();
    if (!browser || !context) return list;
    std::set<std::string> pages = context->PageTargets();
    devtools::Reply reply = browser->Call("Target.getTargets");
    if (!reply.ok || !reply.result.contains("targetInfos")) return list;
    for (const Json& info : reply.result["targetInfos"]) {
        std::string id = info.value("targetId", "");
        if (!pages.count(id)) continue;
        list.push_back({{"id", id},
                        {"type", info.value("type", "page")},
                        {"title", info.value("title", "")},
                        {"url", info.value("url", "")},
                        {"webSocketDebuggerUrl", "ws://localhost/devtools/page/" + id}});
    }
    return list;
}

// Ends the client's relay; what is queued is still sent.
void CloseClient(const std::shared_ptr<Client>& client)
{
    client->closing = true;
    if (!client->session.empty()) {
        {
            std::lock_guard<std::mutex> hold(SessionLock());
            Sessions().erase(client->session);
        }
        std::shared_ptr<devtools::Connection> browser = Browser();
        if (browser) browser->Send("Target.detachFromTarget", {{"sessionId", client->session}}, "", nullptr);
        client->session.clear();
    }
}

// An HTTP request: false when the connection is to be closed.
bool HandleHttp(const std::shared_ptr<Client>& client)
{
    size_t end = client->in.find("\r\n\r\n");
    if (end == std::string::npos) return client->in.size() <= kMaxRequest;
    std::string request = client->in.substr(0, end + 2);
    client->in.erase(0, end + 4);
    std::string line = request.substr(0, request.find("\r\n"));
    size_t space = line.find(' ');
    size_t second = space == std::string::npos ? std::string::npos : line.find(' ', space + 1);
    std::string method = line.substr(0, space);
    std::string path = space == std::string::npos ? "" : line.substr(space + 1, second - space - 1);
    if (method != "GET") {
        client->Write(HttpResponse(404, "Not Found", "{}"));
        return false;
    }
    if (path == "/json/version") {
        std::shared_ptr<devtools::Connection> browser = Browser();
        devtools::Reply version = browser ? browser->Call("Browser.getVersion") : devtools::Reply();
        Json body = {{"Browser", version.ok ? version.result.value("product", "") : ""},
                     {"Protocol-Version", version.ok ? version.result.value("protocolVersion", "1.3") : "1.3"},
                     {"User-Agent", version.ok ? version.result.value("userAgent", "") : ""}};
        client->Write(HttpResponse(200, "OK", body.dump()));
        return false;
    }
    if (path == "/json/list" || path == "/json") {
        client->Write(HttpResponse(200, "OK", PageTargets().dump()));
        return false;
    }
    const std::string prefix = "/devtools/page/";
    std::string key = HeaderValue(request, "sec-websocket-key");
    if (path.rfind(prefix, 0) != 0 || key.empty()) {
        client->Write(HttpResponse(404, "Not Found", "{}"));
        return false;
    }
    std::string target = path.substr(prefix.size());
    cef_kit::Context* context = cef_kit::Context::Get();
    std::shared_ptr<devtools::Connection> browser = Browser();
    if (!context || !browser || !context->PageTargets().count(target)) {
        client->Write(HttpResponse(404, "Not Found", "{}"));
        return false;
    }
    devtools::Reply attached = browser->Call("Target.attachToTarget", {{"targetId", target}, {"flatten", true}});
    std::string session = attached.ok ? attached.result.value("sessionId", "") : "";
    if (session.empty()) {
        client->Write(HttpResponse(500, "Internal Server Error", "{}"));
        return false;
    }
    client->session = session;
    {
        std::lock_guard<std::mutex> hold(SessionLock());
        Sessions()[session] = client;
    }
    client->websocket = true;
    client->Write("HTTP/1.1 101 WebSocket Protocol Handshake\r\nUpgrade: WebSocket\r\nConnection: Upgrade\r\n"
                  "Sec-WebSocket-Accept: " + WebSocketAccept(key) + "\r\n\r\n");
    return true;
}

void HandleCommand(const std::shared_ptr<Client>& client, const std::string& text)
{
    Json command = Json::parse(text, nullptr, false);
    if (!command.is_object() || !command.contains("id") || !command["id"].is_number_integer() ||
        !command.contains("method") || !command["method"].is_string()) {
        client->WriteFrame(Json({{"id", command.is_object() && command.contains("id") ? command["id"] : Json()},
                                 {"error", {{"code", -32600}, {"message", "Invalid request"}}}})
                               .dump());
        return;
    }
    Json id = command["id"];
    std::string method = command["method"].get<std::string>();
    // A relayed client reaches its page only: no other targets, no browser.
    if (method.rfind("Target.", 0) == 0 || method.rfind("Browser.", 0) == 0) {
        client->WriteFrame(
            Json({{"id", id}, {"error", {{"code", -32601}, {"message", "'" + method + "' wasn't found"}}}}).dump());
        return;
    }
    std::shared_ptr<devtools::Connection> browser = Browser();
    if (!browser) return;
    Json params = command.contains("params") && command["params"].is_object() ? command["params"] : Json::object();
    std::weak_ptr<Client> weak = client;
    browser->Send(method, params, client->session, [weak, id](devtools::Reply reply) {
        std::shared_ptr<Client> to = weak.lock();
        if (!to || !to->open) return;
        Json answer = {{"id", id}};
        if (reply.ok) {
            answer["result"] = reply.result;
        } else {
            answer["error"] = {{"code", reply.code}, {"message", reply.error}};
        }
        to->WriteFrame(answer.dump());
    });
}

// WebSocket frames from the client: false when the connection is to be closed.
bool HandleFrames(const std::shared_ptr<Client>& client)
{
    std::string& in = client->in;
    while (in.size() >= 2) {
        uint8_t first = static_cast<uint8_t>(in[0]), second = static_cast<uint8_t>(in[1]);
        bool fin = first & 0x80;
        uint8_t opcode = first & 0x0F;
        bool masked = second & 0x80;
        uint64_t length = second & 0x7F;
        size_t header = 2;
        if (length == 126) {
            if (in.size() < 4) return true;
            length = (static_cast<uint8_t>(in[2]) << 8) | static_cast<uint8_t>(in[3]);
            header = 4;
        } else if (length == 127) {
            if (in.size() < 10) return true;
            length = 0;
            for (int i = 0; i < 8; ++i) length = (length << 8) | static_cast<uint8_t>(in[2 + i]);
            header = 10;
        }
        // Clients must mask their frames.
        if (!masked || length > kMaxFrame) return false;
        if (in.size() < header + 4 + length) return true;
        const char* mask = in.data() + header;
        std::string payload = in.substr(header + 4, static_cast<size_t>(length));
        for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(payload[i] ^ mask[i % 4]);
        in.erase(0, header + 4 + static_cast<size_t>(length));
        if (opcode == 8) {
            client->WriteFrame("", 8);
            return false;
        }
        if (opcode == 9) {
            client->WriteFrame(payload, 10);
            continue;
        }
        if (opcode == 1 || opcode == 0) {
            client->message += payload;
            if (client->message.size() > kMaxFrame) return false;
            if (fin) {
                std::string text = std::move(client->message);
                client->message.clear();
                HandleCommand(client, text);
            }
        }
    }
    return true;
}

void Serve(Server* server)
{
    std::vector<std::shared_ptr<Client>> clients;
    while (!server->stop) {
        std::vector<pollfd> fds = {{server->wake, POLLIN, 0}, {server->flush, POLLIN, 0},
                                   {server->listener->fd(), POLLIN, 0}};
        for (const auto& c : clients) {
            short events = static_cast<short>((c->closing ? 0 : POLLIN) | (c->HasOutput() ? POLLOUT : 0));
            fds.push_back({c->fd, events, 0});
        }
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents) break;
        if (fds[1].revents) {
            uint64_t count = 0;
            (void)!::read(server->flush, &count, sizeof count);
        }
        if (fds[2].revents & POLLIN) {
            int fd = server->listener->Accept();
            if (fd >= 0) {
                auto client = std::make_shared<Client>();
                client->fd = fd;
                client->flush_event = server->flush;
                clients.push_back(client);
            }
        }
        for (size_t i = 3; i < fds.size(); ++i) {
            std::shared_ptr<Client> client = clients[i - 3];
            short revents = fds[i].revents;
            if ((revents & POLLIN) && !client->closing) {
                char buffer[16384];
                ssize_t n = ::read(client->fd, buffer, sizeof buffer);
                bool keep = n > 0 && client->open;
                if (keep) {
                    client->in.append(buffer, static_cast<size_t>(n));
                    keep = client->websocket ? HandleFrames(client) : HandleHttp(client);
                    if (keep && client->websocket && !client->in.empty()) keep = HandleFrames(client);
                }
                if (!keep) CloseClient(client);
                if (n <= 0) client->open = false;  // the peer went: nothing to send to
            } else if (revents & (POLLHUP | POLLERR)) {
                CloseClient(client);
                client->open = false;
            }
        }
        // Output queued by any thread, including for clients polled above.
        for (const auto& client : clients) client->Flush();
        for (auto it = clients.begin(); it != clients.end();) {
            std::shared_ptr<Client> client = *it;
            if (client->open && !(client->closing && !client->HasOutput())) {
                ++it;
                continue;
            }
            CloseClient(client);
            {
                std::lock_guard<std::mutex> hold(client->write_lock);
                client->open = false;
                ::close(client->fd);
                client->fd = -1;
            }
            it = clients.erase(it);
        }
    }
    for (const auto& client : clients) {
        CloseClient(client);
        std::lock_guard<std::mutex> hold(client->write_lock);
        client->open = false;
        ::close(client->fd);
        client->fd = -1;
    }
}

void StopLocked()
{
    std::unique_ptr<Server>& running = RunningServer();
    if (!running) return;
    running->stop = true;
    uint64_t one = 1;
    (void)!::write(running->wake, &one, sizeof one);
    if (running->thread.joinable()) running->thread.join();
    ::close(running->wake);
    ::close(running->flush);
    running.reset();
}

}  // namespace

void DevToolsAgentHost::StartRemoteDebuggingServer(std::unique_ptr<DevToolsSocketFactory> factory,
                                                   const std::string& output_directory,
                                                   const std::string& frontend_directory)
{
    (void)output_directory, (void)frontend_directory;
    std::lock_guard<std::mutex> hold(ServerLock());
    StopLocked();
    if (!factory) return;
    auto server = std::make_unique<Server>();
    server->listener = factory->CreateForHttpServer();
    if (!server->listener) {
        LOG(ERROR) << "remote debugging server not started: no socket";
        return;
    }
    server->wake = ::eventfd(0, EFD_CLOEXEC);
    server->flush = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (server->wake < 0 || server->flush < 0) {
        if (server->wake >= 0) ::close(server->wake);
        if (server->flush >= 0) ::close(server->flush);
        return;
    }
    server->factory = std::move(factory);
    Server* raw = server.get();
    server->thread = std::thread([raw] { Serve(raw); });
    RunningServer() = std::move(server);
}

void DevToolsAgentHost::StopRemoteDebuggingServer()
{
    std::lock_guard<std::mutex> hold(ServerLock());
    StopLocked();
}

bool DevToolsAgentHost::IsRemoteDebuggingServerRunning()
{
    std::lock_guard<std::mutex> hold(ServerLock());
    return RunningServer() != nullptr;
}

bool RelayDevToolsEvent(const devtools::Message& message)
{
    std::shared_ptr<Client> client;
    {
        std::lock_guard<std::mutex> hold(SessionLock());
        auto it = Sessions().find(message.session_id);
        if (it == Sessions().end()) return false;
        client = it->second.lock();
    }
    if (client && client->open) client->WriteFrame(Json({{"method", message.method}, {"params", message.body}}).dump());
    return true;
}

}  // namespace content
