/*
 * Runs two remote debugging front ends over the kit's single browser connection: an HTTP and
 * WebSocket server on a Unix socket, and a NUL-separated JSON channel on descriptors 3 and 4. Both
 * have one polling thread that reads commands, checks them against this engine's own pages and
 * sessions, and forwards them. Replies and events arrive on other threads, are queued under a
 * lock, and an eventfd wakes the polling thread to send them. Events find their client through the
 * shared session map. Stopping joins the thread before its eventfds are closed, because queuing
 * output writes to them.
 */
#include "devtools/remote_debugging_server.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "base/logging.h"
#include "devtools/framing.h"
#include "src/kit_context.h"

namespace net {

// The callback is asked once per accepted connection. An empty one makes Accept refuse every peer.
UnixDomainServerSocket::UnixDomainServerSocket(AuthCallback auth_callback) : auth_callback_(std::move(auth_callback))
{
}

UnixDomainServerSocket::~UnixDomainServerSocket()
{
    // BindAndListen stores the descriptor once listen has succeeded and closes it itself on
    // failure, so a failed attempt leaves nothing for this to close.
    if (fd_ >= 0) ::close(fd_);
}

bool UnixDomainServerSocket::BindAndListen(const std::string& name, int backlog, bool abstract)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // One byte stays reserved in both modes: for the leading NUL of an abstract name, or for the
    // trailing NUL of a path.
    size_t room = sizeof(address.sun_path) - 1;
    if (name.empty() || name.size() > room) {
        LOG(ERROR) << "socket name too long: " << name;
        return false;
    }
    size_t offset = abstract ? 1 : 0;  // abstract names start with a NUL
    std::memcpy(address.sun_path + offset, name.data(), name.size());
    // The length must be exact, since every byte within it belongs to an abstract name, padding
    // zeros included. With a two-byte family field, "kit" gives 2 + 1 + 3 = 6 as an abstract name
    // and 2 + 3 + 1 = 6 as a path with its terminator.
    socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + name.size() + (abstract ? 0 : 1));
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The chain stops at the first failure, so bind and listen are not tried on a bad descriptor,
    // and the cleanup below closes fd just when socket succeeded.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, backlog) != 0) {
        LOG(ERROR) << "cannot listen on " << name << ": errno " << errno;
        if (fd >= 0) ::close(fd);
        return false;
    }
    // The members change after the socket listens, so name() and fd() describe a working listener.
    fd_ = fd;
    name_ = name;
    return true;
}

// Returns a connected descriptor that the caller owns, or -1 both when accepting failed and when
// the peer was refused. A refused peer sees its connection closed without an answer.
int UnixDomainServerSocket::Accept()
{
    int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return -1;
    // The kernel fills these in, not the peer, so the callback judges the process that really
    // connected.
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
        ::close(client);
        return -1;
    }
    Credentials peer{credentials.pid, credentials.uid, credentials.gid};
    // The check comes before a byte is read, so a refused peer cannot get a request parsed.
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

// Limit for an HTTP request whose end has not arrived yet.
constexpr size_t kMaxRequest = 64 * 1024;
// Applies to one WebSocket frame, to a message assembled from fragments, and to one message on the
// pipe.
constexpr uint64_t kMaxFrame = 64ull * 1024 * 1024;

// Per client. Reaching it means the client has stopped reading, and it is dropped so that the
// queue does not grow without bound.
constexpr size_t kMaxPendingOutput = 256u * 1024 * 1024;

constexpr char kActivePortFile[] = "DevToolsActivePort";

// Whoever receives the events of relayed sessions.
class SessionSink {
public:
    virtual ~SessionSink() = default;
    // Any thread.
    virtual void OnSessionEvent(const devtools::Message& event) = 0;
};

class BrowserEndpoint;

// Output is queued and sent by the server thread, so a client that does not
// read never blocks the threads that answer it (the IO and UI threads).
struct Client : SessionSink {
    // Owned by the server thread, which closes it under write_lock and sets it back to -1.
    int fd = -1;
    int flush_event = -1;  // the server's eventfd, told of new output
    // Bytes read but not yet consumed: an HTTP request at first, WebSocket frames after the
    // upgrade. The websocket flag picks the parser.
    std::string in;
    bool websocket = false;
    bool closing = false;  // no more reading: send what is queued, then close
    // The browser session of a page-level client. It stays empty for a browser-level client, and
    // CloseClient empties it once the session is detached.
    std::string session;
    std::shared_ptr<BrowserEndpoint> endpoint;  // set for a browser-level client
    std::string message;  // a fragmented text message being put together
    std::mutex write_lock;
    std::string out;                // guarded by write_lock
    std::atomic<bool> open{true};  // false: gone, nothing more is sent

    // May be called from any thread. It does no socket I/O: it appends to the queue and wakes the
    // server thread, which calls Flush.
    void Write(const std::string& bytes)
    {
        std::lock_guard<std::mutex> hold(write_lock);
        if (!open) return;
        // Tested before appending, so the queue cannot pass the limit even for one large message.
        // The wake below still happens after a drop, and that lets the server thread notice that
        // open is false and remove the client.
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
        // The lock is held across send, which is harmless to writers because MSG_DONTWAIT keeps it
        // from waiting.
        std::lock_guard<std::mutex> hold(write_lock);
        while (open && !out.empty()) {
            ssize_t n = ::send(fd, out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno == EINTR) continue;
            // The socket is full. The rest stays queued, and the server thread polls for POLLOUT
            // as long as HasOutput says so.
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            if (n <= 0) {
                open = false;
                return;
            }
            // send may take part of the queue: of 1000 queued bytes with n = 300, the last 700
            // move to the front and the loop tries again.
            out.erase(0, static_cast<size_t>(n));
        }
    }
    // Server frames go out unfragmented and unmasked. The default opcode 1 is text; HandleFrames
    // passes 8 for close and 10 for pong.
    void WriteFrame(const std::string& payload, uint8_t opcode = 1)
    {
        std::string frame(1, static_cast<char>(0x80 | opcode));
        // The length takes one of three forms. 125 bytes fit in the second byte itself; 300 bytes
        // become 126, 0x01, 0x2C; 65536 and above become 127 and eight bytes, highest first.
        if (payload.size() < 126) {
            frame += static_cast<char>(payload.size());
        } else if (payload.size() <= 0xFFFF) {
            frame += static_cast<char>(126);
            frame += static_cast<char>(payload.size() >> 8), frame += static_cast<char>(payload.size() & 0xFF);
        } else {
            frame += static_cast<char>(127);
            for (int shift = 56; shift >= 0; shift -= 8) frame += static_cast<char>((payload.size() >> shift) & 0xFF);
        }
        // Header and payload go in one Write, so frames from different threads cannot interleave.
        Write(frame + payload);
    }
    void OnSessionEvent(const devtools::Message& event) override
    {
        // A page-level client has one session, so the event carries no sessionId, unlike those a
        // BrowserEndpoint passes on.
        if (open) WriteFrame(Json({{"method", event.method}, {"params", event.body}}).dump());
    }
};

struct Server {
    std::unique_ptr<DevToolsSocketFactory> factory;
    std::string browser_path;      // "/devtools/browser/<id>"
    std::string active_port_file;  // "" when none was written
    std::unique_ptr<net::UnixDomainServerSocket> listener;
    std::thread thread;
    // Written once by StopLocked and not drained, so the poll in Serve cannot miss it.
    int wake = -1;   // stop
    int flush = -1;  // output queued
    std::atomic<bool> stop{false};
};

// Held for a whole start or stop, including the join, so the server thread must not take it.
std::mutex& ServerLock()
{
    // Allocated once and not freed, so the lock stays usable by threads that still run while
    // statics are destroyed at exit. The other function-local statics here work the same way.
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

// Maps a browser session id to whoever receives its events. The pointers are weak, so an entry
// does not keep a client alive; access needs SessionLock.
std::map<std::string, std::weak_ptr<SessionSink>>& Sessions()
{
    static auto* sessions = new std::map<std::string, std::weak_ptr<SessionSink>>();
    return *sessions;
}

// Null when there is no context or no connection. Callers ask again for each use and test the
// result instead of keeping it.
std::shared_ptr<devtools::Connection> Browser()
{
    cef_kit::Context* context = cef_kit::Context::Get();
    return context ? context->SharedConnection() : nullptr;
}

// The header announces that the connection closes, and the callers keep to that by returning false
// right after writing the response. The length counts bytes, not characters.
std::string HttpResponse(int status, const std::string& reason, const std::string& body)
{
    return "HTTP/1.1 " + std::to_string(status) + " " + reason +
           "\r\nContent-Type: application/json; charset=UTF-8\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// name must be given in lower case, because it is searched for in a lower-cased copy while the
// value is cut from the original. The base64 key of a handshake would be ruined by lower-casing.
std::string HeaderValue(const std::string& request, const std::string& name)
{
    std::string lower = request;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The leading line break ties the match to the start of a header line, so the name inside
    // another header's value is not taken for it.
    std::string key = "\r\n" + name + ":";
    size_t at = lower.find(key);
    if (at == std::string::npos) return "";
    size_t begin = at + key.size();
    // HandleHttp leaves the line break after the last header in request, so this also finds the
    // end of that header.
    size_t end = request.find("\r\n", begin);
    std::string value = request.substr(begin, end - begin);
    size_t first = value.find_first_not_of(" \t");
    size_t last = value.find_last_not_of(" \t");
    // A header with nothing but blanks counts as absent. For " abc " first is 1 and last is 3,
    // which gives the three characters "abc".
    return first == std::string::npos ? "" : value.substr(first, last - first + 1);
}

// Computes the handshake answer that proves to the client that the server speaks WebSocket: SHA-1
// over the key and the protocol's fixed GUID, then base64.
std::string WebSocketAccept(const std::string& key)
{
    std::string text = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    // A 20-byte digest needs 4 * ((20 + 2) / 3) = 28 characters, and EVP_EncodeBlock adds a NUL,
    // hence 29 bytes. The returned length of 28 leaves the NUL out of the string.
    unsigned char encoded[4 * ((SHA_DIGEST_LENGTH + 2) / 3) + 1];
    int length = EVP_EncodeBlock(encoded, digest, SHA_DIGEST_LENGTH);
    return std::string(reinterpret_cast<char*>(encoded), static_cast<size_t>(length));
}

// Looked up anew on each call, so a target is judged by the pages that exist now. Without a
// context nothing matches.
bool IsEnginePage(const std::string& target_id)
{
    cef_kit::Context* context = cef_kit::Context::Get();
    return context && context->PageTargets().count(target_id) > 0;
}

// The id is echoed as received so the client can match the answer; it is null when the command had
// no readable one.
Json ErrorAnswer(const Json& id, int code, const std::string& message)
{
    return {{"id", id}, {"error", {{"code", code}, {"message", message}}}};
}

Json ReplyAnswer(const Json& id, const devtools::Reply& reply)
{
    Json answer = {{"id", id}};
    if (reply.ok) {
        answer["result"] = reply.result;
    } else {
        answer["error"] = {{"code", reply.code}, {"message", reply.error}};
    }
    return answer;
}

// A command as a client sent it; false when it is not one.
bool ParseCommand(const std::string& text, Json* id, std::string* method, Json* params, std::string* session)
{
    // With exceptions off, bad JSON gives a discarded value that is not an object. It then fails
    // the test below with a null id.
    Json command = Json::parse(text, nullptr, false);
    *id = command.is_object() && command.contains("id") ? command["id"] : Json();
    // An integer id and a string method are required. Params or a sessionId of the wrong type do
    // not fail the command; they are replaced by an empty object and an empty string.
    if (!command.is_object() || !command.contains("id") || !command["id"].is_number_integer() ||
        !command.contains("method") || !command["method"].is_string()) {
        return false;
    }
    *method = command["method"].get<std::string>();
    *params = command.contains("params") && command["params"].is_object() ? command["params"] : Json::object();
    *session = command.contains("sessionId") && command["sessionId"].is_string() ? command["sessionId"].get<std::string>()
                                                                                  : "";
    return true;
}

// Inside a relayed session a client reaches its page only: no other
// targets, no browser.
bool IsSessionCommandAllowed(const std::string& method)
{
    // rfind from position 0 tests for a prefix: "Target.createTarget" gives 0 and is refused,
    // "Page.navigate" gives npos and passes.
    return method.rfind("Target.", 0) != 0 && method.rfind("Browser.", 0) != 0;
}

// A browser-level client: it may ask the version, list this engine's pages,
// attach to one (a flat session of its own) and detach, and command the
// sessions it attached; everything else of the browser is refused, since the
// browser also carries the kit's own pages and state. Replies and events go
// to send as one JSON text each.
class BrowserEndpoint : public SessionSink, public std::enable_shared_from_this<BrowserEndpoint> {
public:
    explicit BrowserEndpoint(std::function<void(const std::string&)> send) : send_(std::move(send)) {}

    // Refusals are sent at once from the calling thread; forwarded commands are answered later
    // through Deliver. Both owners call this and Close from one thread, which is why the direct
    // send_ calls need no look at closed_.
    void HandleText(const std::string& text)
    {
        Json id, params;
        std::string method, session;
        if (!ParseCommand(text, &id, &method, &params, &session)) {
            send_(ErrorAnswer(id, -32600, "Invalid request").dump());
            return;
        }
        std::shared_ptr<devtools::Connection> browser = Browser();
        if (!browser) {
            send_(ErrorAnswer(id, -32000, "browser not available").dump());
            return;
        }
        // Replies can come after the client has gone. The weak pointer lets the callbacks find
        // that out and keeps them from extending the endpoint's life.
        std::weak_ptr<BrowserEndpoint> weak = shared_from_this();
        if (!session.empty()) {
            // Ownership comes first: a session id of the kit or of another client is answered as
            // unknown, even if the browser knows it.
            if (!Owns(session) || !IsSessionCommandAllowed(method)) {
                Json answer = ErrorAnswer(id, -32601, Owns(session) ? "'" + method + "' wasn't found"
                                                                    : "Session with given id not found.");
                answer["sessionId"] = session;
                send_(answer.dump());
                return;
            }
            browser->Send(method, params, session, [weak, id, session](devtools::Reply reply) {
                Json answer = ReplyAnswer(id, reply);
                answer["sessionId"] = session;
                if (auto self = weak.lock()) self->Deliver(answer);
            });
            return;
        }
        if (method == "Browser.getVersion") {
            // The client's own params are not forwarded here or for the target list.
            browser->Send(method, Json::object(), "", [weak, id](devtools::Reply reply) {
                if (auto self = weak.lock()) self->Deliver(ReplyAnswer(id, reply));
            });
        } else if (method == "Target.getTargets") {
            browser->Send(method, Json::object(), "", [weak, id](devtools::Reply reply) {
                if (reply.ok) {
                    Json kept = Json::array();
                    // The browser lists every target it has, and those that are not this engine's
                    // pages are dropped. If it reports three and one is ours, the client sees a
                    // list of one.
                    for (const Json& info : reply.result.value("targetInfos", Json::array())) {
                        if (info.is_object() && IsEnginePage(info.value("targetId", ""))) kept.push_back(info);
                    }
                    reply.result = {{"targetInfos", kept}};
                }
                if (auto self = weak.lock()) self->Deliver(ReplyAnswer(id, reply));
            });
        } else if (method == "Target.attachToTarget") {
            // A missing targetId becomes an empty string, which goes through the same page check.
            std::string target = params.value("targetId", "");
            if (!IsEnginePage(target)) {
                send_(ErrorAnswer(id, -32602, "No target with given id found").dump());
                return;
            }
            // flatten is set here whatever the client asked for. The session's traffic then comes
            // over the shared connection tagged with its sessionId, which is what the session map
            // relies on.
            browser->Send(method, {{"targetId", target}, {"flatten", true}}, "", [weak, id](devtools::Reply reply) {
                auto self = weak.lock();
                std::string attached = reply.ok ? reply.result.value("sessionId", "") : "";
                // The client left while the browser was attaching. Nobody owns the new session, so
                // it is detached here or it would stay attached.
                if (!self) {
                    std::shared_ptr<devtools::Connection> to = Browser();
                    if (to && !attached.empty()) to->Send("Target.detachFromTarget", {{"sessionId", attached}}, "", nullptr);
                    return;
                }
                // Adopted before the client learns the id; otherwise its first command on the
                // session could be refused as not owned.
                if (!attached.empty()) self->Adopt(attached);
                self->Deliver(ReplyAnswer(id, reply));
            });
        } else if (method == "Target.detachFromTarget") {
            std::string attached = params.value("sessionId", "");
            if (!Owns(attached)) {
                send_(ErrorAnswer(id, -32602, "No session with given id").dump());
                return;
            }
            // Dropped before the browser is told, so later events are no longer routed here and a
            // second detach of the same id is refused.
            Forget(attached);
            browser->Send(method, {{"sessionId", attached}}, "", [weak, id](devtools::Reply reply) {
                if (auto self = weak.lock()) self->Deliver(ReplyAnswer(id, reply));
            });
        } else {
            send_(ErrorAnswer(id, -32601, "'" + method + "' wasn't found").dump());
        }
    }

    // Detaches every session it attached; nothing more is sent.
    void Close()
    {
        std::set<std::string> sessions;
        {
            // The set is taken out under the lock and worked through after it is released, so
            // neither SessionLock nor a browser call is nested inside lock_. A repeated Close
            // finds an empty set and detaches nothing.
            std::lock_guard<std::mutex> hold(lock_);
            closed_ = true;
            sessions.swap(sessions_);
        }
        std::shared_ptr<devtools::Connection> browser = Browser();
        for (const std::string& session : sessions) {
            {
                std::lock_guard<std::mutex> hold(SessionLock());
                Sessions().erase(session);
            }
            if (browser) browser->Send("Target.detachFromTarget", {{"sessionId", session}}, "", nullptr);
        }
    }

    void OnSessionEvent(const devtools::Message& event) override
    {
        Deliver({{"method", event.method}, {"params", event.body}, {"sessionId", event.session_id}});
    }

private:
    // Under the lock: once Close returns, send_'s owner may be gone.
    void Deliver(const Json& message)
    {
        // Serialised before locking, so a large message does not hold up Owns or Close.
        std::string text = message.dump();
        std::lock_guard<std::mutex> hold(lock_);
        if (!closed_) send_(text);
    }
    bool Owns(const std::string& session)
    {
        std::lock_guard<std::mutex> hold(lock_);
        return sessions_.count(session) > 0;
    }
    // Makes a new session usable: the set lets the client's commands through, and the shared map
    // brings the session's events here.
    void Adopt(const std::string& session)
    {
        {
            std::lock_guard<std::mutex> hold(lock_);
            // Close can run between the callback's weak.lock() and this point. It has then already
            // emptied the set, so a session added now would have nobody to detach it.
            if (closed_) {
                std::shared_ptr<devtools::Connection> browser = Browser();
                if (browser) browser->Send("Target.detachFromTarget", {{"sessionId", session}}, "", nullptr);
                return;
            }
            sessions_.insert(session);
        }
        std::lock_guard<std::mutex> hold(SessionLock());
        Sessions()[session] = shared_from_this();
    }
    void Forget(const std::string& session)
    {
        {
            std::lock_guard<std::mutex> hold(lock_);
            sessions_.erase(session);
        }
        std::lock_guard<std::mutex> hold(SessionLock());
        Sessions().erase(session);
    }

    std::function<void(const std::string&)> send_;
    std::mutex lock_;
    std::set<std::string> sessions_;  // guarded by lock_
    bool closed_ = false;             // guarded by lock_
};

// This engine's pages as the browser lists them.
Json PageTargets()
{
    Json list = Json::array();
    std::shared_ptr<devtools::Connection> browser = Browser();
    cef_kit::Context* context = cef_kit::Context::Get();
    // An empty list stands for no browser, no context or a failed query alike, so the HTTP caller
    // can send it as it is.
    if (!browser || !context) return list;
    std::set<std::string> pages = context->PageTargets();
    devtools::Reply reply = browser->Call("Target.getTargets");
    if (!reply.ok || !reply.result.contains("targetInfos")) return list;
    for (const Json& info : reply.result["targetInfos"]) {
        std::string id = info.value("targetId", "");
        // Keeps the browser's order and details but admits only ids the context knows as its own
        // pages.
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
    // Serve stops polling this client for input and removes it once its queue is empty.
    client->closing = true;
    if (client->endpoint) client->endpoint->Close();
    if (!client->session.empty()) {
        {
            std::lock_guard<std::mutex> hold(SessionLock());
            Sessions().erase(client->session);
        }
        std::shared_ptr<devtools::Connection> browser = Browser();
        if (browser) browser->Send("Target.detachFromTarget", {{"sessionId", client->session}}, "", nullptr);
        // Makes repeated calls harmless. Serve calls this when a client ends and again when it
        // removes it, and the session is detached just once.
        client->session.clear();
    }
}

// An HTTP request: false when the connection is to be closed.
bool HandleHttp(Server* server, const std::shared_ptr<Client>& client)
{
    size_t end = client->in.find("\r\n\r\n");
    // The request is incomplete. It stays buffered for the next read, and the connection is kept
    // until more than kMaxRequest bytes have gathered.
    if (end == std::string::npos) return client->in.size() <= kMaxRequest;
    // Keeps the first of the two closing line breaks, which HeaderValue needs. For "GET /json
    // HTTP/1.1" and a blank line, end is 18: request gets 20 characters and 22 are consumed.
    // Anything behind that stays in the buffer.
    std::string request = client->in.substr(0, end + 2);
    client->in.erase(0, end + 4);
    std::string line = request.substr(0, request.find("\r\n"));
    size_t space = line.find(' ');
    size_t second = space == std::string::npos ? std::string::npos : line.find(' ', space + 1);
    std::string method = line.substr(0, space);
    // In "GET /json HTTP/1.1" the spaces are at 3 and 9, so the path is 9 - 3 - 1 = 5 characters
    // from position 4. Without a second space the count is huge and substr cuts it at the end of
    // the line.
    std::string path = space == std::string::npos ? "" : line.substr(space + 1, second - space - 1);
    if (method != "GET") {
        client->Write(HttpResponse(404, "Not Found", "{}"));
        return false;
    }
    if (path == "/json/version") {
        std::shared_ptr<devtools::Connection> browser = Browser();
        devtools::Reply version = browser ? browser->Call("Browser.getVersion") : devtools::Reply();
        // A missing browser or a failed call still gives a 200 with empty names and version "1.3",
        // so the client learns the WebSocket address either way.
        Json body = {{"Browser", version.ok ? version.result.value("product", "") : ""},
                     {"Protocol-Version", version.ok ? version.result.value("protocolVersion", "1.3") : "1.3"},
                     {"User-Agent", version.ok ? version.result.value("userAgent", "") : ""},
                     {"webSocketDebuggerUrl", "ws://localhost" + server->browser_path}};
        client->Write(HttpResponse(200, "OK", body.dump()));
        return false;
    }
    if (path == "/json/list" || path == "/json") {
        client->Write(HttpResponse(200, "OK", PageTargets().dump()));
        return false;
    }
    const std::string prefix = "/devtools/page/";
    std::string key = HeaderValue(request, "sec-websocket-key");
    const std::string upgraded = "HTTP/1.1 101 WebSocket Protocol Handshake\r\nUpgrade: WebSocket\r\n"
                                 "Connection: Upgrade\r\nSec-WebSocket-Accept: ";
    // Without a key header even the right browser path falls through to the 404 below, since it
    // does not begin with the page prefix.
    if (path == server->browser_path && !key.empty()) {
        // The client owns the endpoint, so a strong pointer in the endpoint's callback would form
        // a cycle and neither would be freed.
        std::weak_ptr<Client> weak = client;
        client->endpoint = std::make_shared<BrowserEndpoint>([weak](const std::string& text) {
            if (auto to = weak.lock()) to->WriteFrame(text);
        });
        // Switches the parser for whatever comes next, including frames that arrived in the same
        // read as the request.
        client->websocket = true;
        client->Write(upgraded + WebSocketAccept(key) + "\r\n\r\n");
        return true;
    }
    if (path.rfind(prefix, 0) != 0 || key.empty()) {
        client->Write(HttpResponse(404, "Not Found", "{}"));
        return false;
    }
    std::string target = path.substr(prefix.size());
    cef_kit::Context* context = cef_kit::Context::Get();
    std::shared_ptr<devtools::Connection> browser = Browser();
    // The target must be a page of this engine. Other targets get the same 404 as an unknown path,
    // so the answer does not reveal that they exist.
    if (!context || !browser || !context->PageTargets().count(target)) {
        client->Write(HttpResponse(404, "Not Found", "{}"));
        return false;
    }
    devtools::Reply attached = browser->Call("Target.attachToTarget", {{"targetId", target}, {"flatten", true}});
    std::string session = attached.ok ? attached.result.value("sessionId", "") : "";
    // A failed attach is reported while the connection is still HTTP; no session has been
    // recorded, so CloseClient has nothing to detach.
    if (session.empty()) {
        client->Write(HttpResponse(500, "Internal Server Error", "{}"));
        return false;
    }
    client->session = session;
    {
        std::lock_guard<std::mutex> hold(SessionLock());
        Sessions()[session] = std::static_pointer_cast<SessionSink>(client);
    }
    client->websocket = true;
    client->Write(upgraded + WebSocketAccept(key) + "\r\n\r\n");
    return true;
}

// A browser-level client's commands go to its endpoint, which picks the session from the message.
// For a page-level client a sessionId in the message is ignored and its own session is used.
void HandleCommand(const std::shared_ptr<Client>& client, const std::string& text)
{
    if (client->endpoint) {
        client->endpoint->HandleText(text);
        return;
    }
    Json id, params;
    std::string method, session;
    if (!ParseCommand(text, &id, &method, &params, &session)) {
        client->WriteFrame(ErrorAnswer(id, -32600, "Invalid request").dump());
        return;
    }
    if (!IsSessionCommandAllowed(method)) {
        client->WriteFrame(ErrorAnswer(id, -32601, "'" + method + "' wasn't found").dump());
        return;
    }
    std::shared_ptr<devtools::Connection> browser = Browser();
    if (!browser) return;
    std::weak_ptr<Client> weak = client;
    // The reply may come on another thread and after the client is gone, hence the weak pointer
    // and the check of open.
    browser->Send(method, params, client->session, [weak, id](devtools::Reply reply) {
        std::shared_ptr<Client> to = weak.lock();
        if (to && to->open) to->WriteFrame(ReplyAnswer(id, reply).dump());
    });
}

// WebSocket frames from the client: false when the connection is to be closed.
bool HandleFrames(const std::shared_ptr<Client>& client)
{
    std::string& in = client->in;
    // Takes as many complete frames as the buffer holds. Returning true with a partial frame left
    // over means it waits there for more input, since nothing is erased until the whole frame is
    // present.
    while (in.size() >= 2) {
        uint8_t first = static_cast<uint8_t>(in[0]), second = static_cast<uint8_t>(in[1]);
        bool fin = first & 0x80;
        uint8_t opcode = first & 0x0F;
        bool masked = second & 0x80;
        uint64_t length = second & 0x7F;
        size_t header = 2;
        if (length == 126) {
            if (in.size() < 4) return true;
            // The length is sent with the high byte first: 0x01 and 0x00 mean 256, and the
            // complete frame is then 4 + 4 + 256 = 264 bytes.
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
        // Needs the length limit above to come first: with length at most 64 MiB the sum cannot
        // wrap around. The 4 is the mask.
        if (in.size() < header + 4 + length) return true;
        const char* mask = in.data() + header;
        std::string payload = in.substr(header + 4, static_cast<size_t>(length));
        // mask points into in, so unmasking has to finish before the erase below.
        for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(payload[i] ^ mask[i % 4]);
        in.erase(0, header + 4 + static_cast<size_t>(length));
        if (opcode == 8) {
            // The close frame is just queued. Returning false sets closing, which still lets the
            // queue drain before the socket is closed.
            client->WriteFrame("", 8);
            return false;
        }
        if (opcode == 9) {
            // A ping is answered with its own payload. It may come between the fragments of a
            // message and leaves client->message untouched.
            client->WriteFrame(payload, 10);
            continue;
        }
        if (opcode == 1 || opcode == 0) {
            // Opcode 0 continues the message that opcode 1 began. Frames of 3 and 4 bytes become
            // one command of 7 when the second has fin set. Other opcodes are consumed and
            // ignored.
            client->message += payload;
            // Each fragment may be within the limit while their sum is not, so the total is tested
            // as well.
            if (client->message.size() > kMaxFrame) return false;
            if (fin) {
                std::string text = std::move(client->message);
                // A moved-from string has an unspecified value, so it is emptied explicitly for
                // the next message.
                client->message.clear();
                HandleCommand(client, text);
            }
        }
    }
    return true;
}

// The server thread. The client list is local to it, so connections are added and removed without
// a lock; other threads reach a client through weak pointers and touch its queue under write_lock.
void Serve(Server* server)
{
    std::vector<std::shared_ptr<Client>> clients;
    while (!server->stop) {
        // Rebuilt each round: three fixed entries, then one per client in list order, so the entry
        // at i belongs to clients[i - 3].
        std::vector<pollfd> fds = {{server->wake, POLLIN, 0}, {server->flush, POLLIN, 0},
                                   {server->listener->fd(), POLLIN, 0}};
        for (const auto& c : clients) {
            // POLLOUT is requested just while something is queued. An idle socket is nearly always
            // writable, and poll would then return at once, round after round.
            short events = static_cast<short>((c->closing ? 0 : POLLIN) | (c->HasOutput() ? POLLOUT : 0));
            fds.push_back({c->fd, events, 0});
        }
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents) break;
        if (fds[1].revents) {
            // Reading resets the counter before the queues are flushed below, so output queued
            // later raises it again and is not overlooked.
            uint64_t count = 0;
            (void)!::read(server->flush, &count, sizeof count);
        }
        if (fds[2].revents & POLLIN) {
            int fd = server->listener->Accept();
            if (fd >= 0) {
                auto client = std::make_shared<Client>();
                client->fd = fd;
                client->flush_event = server->flush;
                // Has no entry in fds yet. The loop below therefore runs to fds.size(), and the
                // new client is first read in the next round.
                clients.push_back(client);
            }
        }
        for (size_t i = 3; i < fds.size(); ++i) {
            std::shared_ptr<Client> client = clients[i - 3];
            short revents = fds[i].revents;
            // Input is tested before a hangup, so the last bytes of a peer that has already gone
            // are still read.
            if ((revents & POLLIN) && !client->closing) {
                char buffer[16384];
                ssize_t n = ::read(client->fd, buffer, sizeof buffer);
                bool keep = n > 0 && client->open;
                if (keep) {
                    client->in.append(buffer, static_cast<size_t>(n));
                    keep = client->websocket ? HandleFrames(client) : HandleHttp(server, client);
                    // A first frame may come in the same read as the handshake. No further POLLIN
                    // would announce it, so what HandleHttp left over is parsed now. For a client
                    // already upgraded this repeats the parse and stops at the same partial frame.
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
        // A client stays while it is open and is not merely closing with an empty queue. One that
        // got a plain HTTP response is thus removed as soon as the response has gone out.
        for (auto it = clients.begin(); it != clients.end();) {
            std::shared_ptr<Client> client = *it;
            if (client->open && !(client->closing && !client->HasOutput())) {
                ++it;
                continue;
            }
            CloseClient(client);
            {
                // Taken so that a Write on another thread either finishes first or finds open
                // false. Past this point no thread uses the client's flush_event.
                std::lock_guard<std::mutex> hold(client->write_lock);
                client->open = false;
                ::close(client->fd);
                client->fd = -1;
            }
            it = clients.erase(it);
        }
    }
    // On a stop, sessions are detached and sockets closed without waiting for output that is still
    // queued.
    for (const auto& client : clients) {
        CloseClient(client);
        std::lock_guard<std::mutex> hold(client->write_lock);
        client->open = false;
        ::close(client->fd);
        client->fd = -1;
    }
}

// The caller holds ServerLock. Does nothing when no server runs.
void StopLocked()
{
    std::unique_ptr<Server>& running = RunningServer();
    if (!running) return;
    running->stop = true;
    uint64_t one = 1;
    (void)!::write(running->wake, &one, sizeof one);
    // The join must precede closing the eventfds: the thread polls them, and on its way out it
    // marks its clients gone, after which no Write touches flush.
    if (running->thread.joinable()) running->thread.join();
    ::close(running->wake);
    ::close(running->flush);
    if (!running->active_port_file.empty()) ::unlink(running->active_port_file.c_str());
    // Also destroys the listener, whose destructor closes the listening socket.
    running.reset();
}

// Returns a random UUID in text form, or an empty string when no random bytes could be had. The
// caller then does not start the server.
std::string NewBrowserId()
{
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return "";
    // Sets the version digit to 4 and, below, the variant bits: 0xFF becomes 0x4F in byte 6 and
    // 0xBF in byte 8.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    // 32 hex digits, 4 dashes and the closing NUL.
    char text[37];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                  bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

// Written whole under a temporary name, so a reader never sees half a file.
bool WriteActivePortFile(const std::string& path, const std::string& contents)
{
    std::string temporary = path + ".tmp";
    // The file names the socket and the browser path, so it is readable by its owner alone.
    // O_NOFOLLOW makes the open fail when the temporary name is a symbolic link.
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    // A short write counts as failure. close is called in either case, and its result counts too,
    // as it can report a late write error.
    bool ok = ::write(fd, contents.data(), contents.size()) == static_cast<ssize_t>(contents.size());
    ok = ::close(fd) == 0 && ok;
    // rename replaces an existing file in one step, so the old contents stay in place until the
    // new ones are complete.
    if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

// The pipe handler: one thread reads descriptor 3 and writes descriptor 4,
// output queued so that a client that does not read holds up no other
// thread.
constexpr int kPipeIn = 3;
constexpr int kPipeOut = 4;

// The endpoint's callback holds a raw pointer to this object, so it must outlive the thread, which
// closes the endpoint before it returns.
struct PipeHandler {
    std::shared_ptr<BrowserEndpoint> endpoint;
    std::thread thread;
    int wake = -1;  // output queued, or stop
    std::atomic<bool> stop{false};
    std::atomic<bool> ended{false};  // the client went
    std::mutex out_lock;
    std::string out;  // guarded by out_lock

    // Callable from any thread. After ended is set, text is dropped without a word.
    void Queue(const std::string& text)
    {
        std::lock_guard<std::mutex> hold(out_lock);
        if (ended) return;
        if (out.size() + text.size() + 1 > kMaxPendingOutput) {
            LOG(WARNING) << "devtools pipe client does not read; dropped";
            ended = true;
        } else {
            out += text;
            // Messages on the pipe are separated by a NUL: "{}" is queued as three bytes, which is
            // the + 1 in the size test above.
            out += '\0';
        }
        uint64_t one = 1;
        (void)!::write(wake, &one, sizeof one);
    }
};

// Held across the join in StopPipeLocked, so the pipe thread must not take it.
std::mutex& PipeLock()
{
    static std::mutex* lock = new std::mutex();
    return *lock;
}

std::unique_ptr<PipeHandler>& RunningPipe()
{
    static std::unique_ptr<PipeHandler>* pipe = new std::unique_ptr<PipeHandler>();
    return *pipe;
}

// Writes what fits now; false when the client can no longer be written to.
bool FlushPipe(PipeHandler* pipe, bool is_socket)
{
    std::lock_guard<std::mutex> hold(pipe->out_lock);
    // A socket is written until it is empty or full, as MSG_DONTWAIT keeps send from blocking. A
    // pipe gets one chunk per call.
    while (!pipe->out.empty()) {
        // POLLOUT on a pipe promises room for PIPE_BUF bytes, no more.
        size_t chunk = std::min(pipe->out.size(), static_cast<size_t>(PIPE_BUF));
        ssize_t n = is_socket ? ::send(kPipeOut, pipe->out.data(), chunk, MSG_NOSIGNAL | MSG_DONTWAIT)
                              : ::write(kPipeOut, pipe->out.data(), chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (n <= 0) return false;
        pipe->out.erase(0, static_cast<size_t>(n));
        // The descriptor may be in blocking mode, and a second write without a new POLLOUT could
        // block the thread while it holds out_lock, stalling everyone who calls Queue.
        if (!is_socket) return true;  // wait for POLLOUT again
    }
    return true;
}

void ServePipe(PipeHandler* pipe)
{
    // A client that closed its reading end raises SIGPIPE on our write: taken
    // here as EPIPE instead, never by the host.
    sigset_t sigpipe;
    sigemptyset(&sigpipe);
    sigaddset(&sigpipe, SIGPIPE);
    // Changes the mask of this thread alone; the host's other threads keep their handling of the
    // signal.
    pthread_sigmask(SIG_BLOCK, &sigpipe, nullptr);
    struct stat out_stat {};
    bool is_socket = ::fstat(kPipeOut, &out_stat) == 0 && S_ISSOCK(out_stat.st_mode);
    devtools::MessageSplitter splitter(kMaxFrame);
    bool reading = true;
    while (!pipe->stop) {
        bool has_output;
        {
            std::lock_guard<std::mutex> hold(pipe->out_lock);
            has_output = !pipe->out.empty();
        }
        // Once input has ended, the loop goes on until the queued output is written, so the last
        // answers are not lost.
        if (!reading && !has_output) break;
        // poll skips entries with a negative descriptor. That switches off a closed input and an
        // idle output, which would otherwise wake the loop continually.
        pollfd fds[3] = {{pipe->wake, POLLIN, 0}, {reading ? kPipeIn : -1, POLLIN, 0},
                         {has_output ? kPipeOut : -1, POLLOUT, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents) {
            uint64_t count = 0;
            (void)!::read(pipe->wake, &count, sizeof count);
        }
        if (fds[1].revents) {
            char buffer[65536];
            ssize_t n = ::read(kPipeIn, buffer, sizeof buffer);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) {
                LOG(INFO) << "devtools pipe closed by the client";
                reading = false;
                // Detaches the client's sessions and stops further replies and events, so the
                // queue can only shrink from here on.
                pipe->endpoint->Close();
            } else {
                // A read may end in the middle of a message or hold several. The splitter keeps
                // the remainder between calls and hands over complete texts; false means a message
                // passed kMaxFrame.
                bool fits = splitter.FeedEach(buffer, static_cast<size_t>(n), [pipe](const char* text, size_t size) {
                    pipe->endpoint->HandleText(std::string(text, size));
                    return true;
                });
                if (!fits) {
                    LOG(ERROR) << "devtools pipe message too long; pipe closed";
                    reading = false;
                    pipe->endpoint->Close();
                }
            }
        }
        // Error and hangup also lead into FlushPipe, whose write then fails and shows that the
        // client is gone.
        if ((fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) && !FlushPipe(pipe, is_socket)) {
            LOG(INFO) << "devtools pipe client stopped reading";
            reading = false;
            pipe->endpoint->Close();
            std::lock_guard<std::mutex> hold(pipe->out_lock);
            // What is left can no longer be delivered. With reading false, the empty queue ends
            // the loop.
            pipe->out.clear();
        }
    }
    // Set before the thread ends, so a later start sees that this handler is finished and replaces
    // it.
    pipe->ended = true;
    // Needed for exits that did not pass a Close above, such as a stop. Deliver sends under the
    // endpoint's lock, so once this returns no other thread can reach Queue through the raw
    // pointer.
    pipe->endpoint->Close();
    // Drop the EPIPE's pending signal so it never reaches anyone.
    timespec none{0, 0};
    while (sigtimedwait(&sigpipe, nullptr, &none) == SIGPIPE) {
    }
}

// Why fd cannot be the client's end of the pipe, or "".
std::string PipeDescriptorFault(int fd, bool for_reading)
{
    // F_GETFL fails on a closed descriptor and otherwise gives the access mode tested below.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return "not open";
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !(S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode))) {
        return "not a pipe or socket";
    }
    int mode = flags & O_ACCMODE;
    // Read-write is accepted for either direction, since a socket is open both ways.
    if (mode != O_RDWR && mode != (for_reading ? O_RDONLY : O_WRONLY)) return "open the wrong way";
    std::shared_ptr<devtools::Connection> browser = Browser();
    // The kit's own connection could sit on the same number, and reading from it here would take
    // messages away from the browser connection.
    if (browser && browser->UsesDescriptor(fd)) return "the kit's own browser descriptor";
    return "";
}

void StopPipeLocked()
{
    std::unique_ptr<PipeHandler>& running = RunningPipe();
    if (!running) return;
    running->stop = true;
    uint64_t one = 1;
    (void)!::write(running->wake, &one, sizeof one);
    // As with the server, the eventfd is closed after the join, when neither the thread nor the
    // closed endpoint can write to it.
    if (running->thread.joinable()) running->thread.join();
    ::close(running->wake);
    running.reset();
}

}  // namespace

void DevToolsAgentHost::StartRemoteDebuggingServer(std::unique_ptr<DevToolsSocketFactory> factory,
                                                   const std::string& output_directory,
                                                   const std::string& frontend_directory)
{
    (void)frontend_directory;
    std::lock_guard<std::mutex> hold(ServerLock());
    // Comes first, so a new start replaces the running server and a null factory amounts to a
    // stop.
    StopLocked();
    if (!factory) return;
    auto server = std::make_unique<Server>();
    server->listener = factory->CreateForHttpServer();
    if (!server->listener) {
        LOG(ERROR) << "remote debugging server not started: no socket";
        return;
    }
    server->wake = ::eventfd(0, EFD_CLOEXEC);
    // Non-blocking, so reading or signalling it cannot block a thread. wake can do without, since
    // Serve polls it but does not read it.
    server->flush = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (server->wake < 0 || server->flush < 0) {
        if (server->wake >= 0) ::close(server->wake);
        if (server->flush >= 0) ::close(server->flush);
        return;
    }
    server->factory = std::move(factory);
    std::string id = NewBrowserId();
    if (id.empty()) {
        LOG(ERROR) << "remote debugging server not started: no random id";
        ::close(server->wake);
        ::close(server->flush);
        return;
    }
    server->browser_path = "/devtools/browser/" + id;
    if (!output_directory.empty()) {
        std::string path = output_directory + "/" + kActivePortFile;
        // Two lines: the socket's name and the browser path. Failure to write them is logged, and
        // the server starts regardless.
        if (WriteActivePortFile(path, server->listener->name() + "\n" + server->browser_path)) {
            // Remembered just when the file was written, so StopLocked does not unlink a file this
            // server did not create.
            server->active_port_file = path;
        } else {
            LOG(ERROR) << "cannot write " << path << ": errno " << errno;
        }
    }
    // Moving the unique_ptr below does not move the Server itself, so the thread's pointer stays
    // valid until StopLocked has joined it.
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

bool DevToolsAgentHost::StartRemoteDebuggingPipeHandler(const std::string& mode)
{
    std::lock_guard<std::mutex> hold(PipeLock());
    std::unique_ptr<PipeHandler>& running = RunningPipe();
    // Starting twice is harmless while the client is connected. A handler whose client has gone is
    // joined and released first.
    if (running && !running->ended) return true;
    StopPipeLocked();
    if (!mode.empty()) {
        LOG(ERROR) << "devtools pipe not started: only JSON is spoken, not " << mode;
        return false;
    }
    // Both descriptors are checked before anything is created or changed, so a refusal leaves them
    // as they were.
    for (auto [fd, reading] : {std::pair<int, bool>{kPipeIn, true}, {kPipeOut, false}}) {
        std::string fault = PipeDescriptorFault(fd, reading);
        if (!fault.empty()) {
            LOG(ERROR) << "devtools pipe not started: descriptor " << fd << " is " << fault;
            return false;
        }
    }
    auto pipe = std::make_unique<PipeHandler>();
    pipe->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (pipe->wake < 0) return false;
    // The client's pipe is for this process alone, not its children.
    for (int fd : {kPipeIn, kPipeOut}) ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
    PipeHandler* raw = pipe.get();
    // The endpoint has to exist before the thread starts, since the thread uses it without a
    // check.
    pipe->endpoint = std::make_shared<BrowserEndpoint>([raw](const std::string& text) { raw->Queue(text); });
    pipe->thread = std::thread([raw] { ServePipe(raw); });
    running = std::move(pipe);
    return true;
}

void DevToolsAgentHost::StopRemoteDebuggingPipeHandler()
{
    std::lock_guard<std::mutex> hold(PipeLock());
    StopPipeLocked();
}

bool DevToolsAgentHost::IsRemoteDebuggingPipeHandlerRunning()
{
    std::lock_guard<std::mutex> hold(PipeLock());
    // False as soon as the client has gone, although the finished handler is kept until the next
    // start or stop.
    return RunningPipe() && !RunningPipe()->ended;
}

// Returns false when no client relays the event's session, and true when one is registered, even
// if that client has just gone.
bool RelayDevToolsEvent(const devtools::Message& message)
{
    std::shared_ptr<SessionSink> sink;
    {
        std::lock_guard<std::mutex> hold(SessionLock());
        auto it = Sessions().find(message.session_id);
        if (it == Sessions().end()) return false;
        sink = it->second.lock();
    }
    // Called after SessionLock is released, because the sink takes its own locks and may have a
    // large message to serialise. The strong pointer keeps it alive meanwhile.
    if (sink) sink->OnSessionEvent(message);
    return true;
}

}  // namespace content
