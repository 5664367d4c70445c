#include "src/body_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/logging.h"
#include "src/random_hex.h"

namespace cef_kit {
namespace {

constexpr size_t kReadBytes = 256u << 10;
constexpr size_t kMaxRequestHead = 64u << 10;
constexpr int kRequestTimeoutMs = 10000;

// The result of one read that finishes later; owns the buffer the handler
// writes into, so a late answer after a drop writes into live memory.
class PendingRead : public CefResourceReadCallback {
public:
    PendingRead() : buffer(kReadBytes) {}
    void Continue(int bytes_read) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        result_ = bytes_read;
        answered_ = true;
        cv_.notify_all();
    }
    void Reset()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        answered_ = false;
    }
    // True with the result once answered within the wait.
    bool Wait(std::chrono::milliseconds wait, int* result)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!cv_.wait_for(lock, wait, [this] { return answered_; })) return false;
        *result = result_;
        return true;
    }

    std::vector<char> buffer;

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool answered_ = false;
    int result_ = 0;
    IMPLEMENT_REFCOUNTING(PendingRead);
};

bool SendAll(int fd, const iovec* parts, int count)
{
    std::vector<iovec> left(parts, parts + count);
    size_t index = 0;
    while (index < left.size()) {
        msghdr msg{};
        msg.msg_iov = &left[index];
        msg.msg_iovlen = left.size() - index;
        ssize_t n = sendmsg(fd, &msg, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        size_t sent = static_cast<size_t>(n);
        while (index < left.size() && sent >= left[index].iov_len) {
            sent -= left[index].iov_len;
            ++index;
        }
        if (index < left.size()) {
            left[index].iov_base = static_cast<char*>(left[index].iov_base) + sent;
            left[index].iov_len -= sent;
        }
    }
    return true;
}

bool SendChunk(int fd, const char* data, size_t size)
{
    if (size == 0) return true;  // an empty chunk would end the body
    char head[24];
    int head_size = std::snprintf(head, sizeof(head), "%zx\r\n", size);
    iovec parts[3] = {{head, static_cast<size_t>(head_size)}, {const_cast<char*>(data), size},
                      {const_cast<char*>("\r\n"), 2}};
    return SendAll(fd, parts, 3);
}

bool SendText(int fd, const std::string& text)
{
    iovec part = {const_cast<char*>(text.data()), text.size()};
    return SendAll(fd, &part, 1);
}

// The peer closed or reset its end.
bool PeerGone(int fd)
{
    pollfd p = {fd, POLLRDHUP, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

const char* StandardPhrase(int status)
{
    switch (status) {
        case 200: return "OK";
        case 201: return "Created";
        case 202: return "Accepted";
        case 204: return "No Content";
        case 206: return "Partial Content";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        default: return "Status";
    }
}

// Framing is the server's own: the handler's length and encoding headers
// would contradict the chunked body.
bool FramingHeader(const std::string& name)
{
    return strcasecmp(name.c_str(), "content-length") == 0 || strcasecmp(name.c_str(), "transfer-encoding") == 0 ||
           strcasecmp(name.c_str(), "connection") == 0;
}

// Reads the request head (and a body of Content-Length, discarded); the
// request target, or empty on a malformed or slow request.
std::string ReadRequestTarget(int fd)
{
    std::string data;
    char buffer[4096];
    size_t end = std::string::npos;
    while ((end = data.find("\r\n\r\n")) == std::string::npos) {
        if (data.size() > kMaxRequestHead) return "";
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, kRequestTimeoutMs) <= 0) return "";
        ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return "";
        data.append(buffer, static_cast<size_t>(n));
    }
    size_t first_space = data.find(' ');
    size_t second_space = first_space == std::string::npos ? std::string::npos : data.find(' ', first_space + 1);
    if (second_space == std::string::npos || second_space > data.find("\r\n")) return "";
    std::string target = data.substr(first_space + 1, second_space - first_space - 1);
    // An uploaded body is not the handler's (it had the request already);
    // it is read so that closing the socket does not reset the response.
    size_t length_at = std::string::npos;
    for (size_t line = data.find("\r\n"); line < end; line = data.find("\r\n", line + 2)) {
        if (strncasecmp(data.c_str() + line + 2, "content-length:", 15) == 0) length_at = line + 2 + 15;
    }
    if (length_at != std::string::npos) {
        unsigned long long length = std::strtoull(data.c_str() + length_at, nullptr, 10);
        unsigned long long have = data.size() - (end + 4);
        while (have < length) {
            pollfd p = {fd, POLLIN, 0};
            if (poll(&p, 1, kRequestTimeoutMs) <= 0) return "";
            ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return "";
            have += static_cast<unsigned long long>(n);
        }
    }
    return target;
}

}  // namespace

BodyServer::BodyServer(std::chrono::milliseconds unclaimed_limit) : unclaimed_limit_(unclaimed_limit)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        LOG(ERROR) << "body server: no socket: " << errno;
        return;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(fd, 64) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        LOG(ERROR) << "body server: cannot listen on 127.0.0.1: " << errno;
        close(fd);
        return;
    }
    listen_fd_ = fd;
    port_ = ntohs(addr.sin_port);
    accept_thread_ = std::thread([this] { AcceptLoop(); });
}

BodyServer::~BodyServer()
{
    std::map<std::string, Entry> left;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        stopping_ = true;
        left.swap(entries_);
        for (int fd : connections_) shutdown(fd, SHUT_RDWR);
    }
    if (listen_fd_ >= 0) shutdown(listen_fd_, SHUT_RDWR);
    if (accept_thread_.joinable()) accept_thread_.join();
    if (listen_fd_ >= 0) close(listen_fd_);
    for (auto& entry : left) entry.second.body.handler->Cancel();
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return connections_.empty(); });
}

BodyServer* BodyServer::Shared()
{
    // Lives until the process ends: connections may still be streaming
    // while static objects are destroyed.
    static BodyServer* server = new BodyServer();
    return server->ok() ? server : nullptr;
}

std::string BodyServer::Add(StreamedBody body)
{
    std::string path;
    if (!ok() || !RandomHex(16, "/", &path)) return "";
    {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_[path] = Entry{std::move(body), std::chrono::steady_clock::now()};
    }
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

size_t BodyServer::pending()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
}

void BodyServer::DropExpired()
{
    std::vector<CefRefPtr<CefResourceHandler>> expired;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto now = std::chrono::steady_clock::now();
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (now - it->second.added < unclaimed_limit_) {
                ++it;
                continue;
            }
            expired.push_back(it->second.body.handler);
            it = entries_.erase(it);
        }
    }
    for (auto& handler : expired) {
        LOG(WARNING) << "body server: a body was never asked for, cancelled";
        handler->Cancel();
    }
}

void BodyServer::AcceptLoop()
{
    for (;;) {
        pollfd p = {listen_fd_, POLLIN, 0};
        int ready = poll(&p, 1, 250);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) return;
        }
        DropExpired();
        if (ready <= 0) continue;
        int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED) continue;
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) {
                close(fd);
                return;
            }
            connections_.insert(fd);
        }
        std::thread([this, fd] { Serve(fd); }).detach();
    }
}

void BodyServer::Serve(int fd)
{
    std::string target = ReadRequestTarget(fd);
    StreamedBody body;
    bool found = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = target.empty() ? entries_.end() : entries_.find(target);
        if (it != entries_.end()) {
            // One time only: the path is gone before a byte is sent.
            body = std::move(it->second.body);
            entries_.erase(it);
            found = true;
        }
    }
    if (!found) {
        LOG(WARNING) << "body server: refused a request for an unknown or used path";
        SendText(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    } else if (!Stream(fd, body)) {
        body.handler->Cancel();
    }
    body.handler = nullptr;
    shutdown(fd, SHUT_WR);
    close(fd);
    std::lock_guard<std::mutex> lock(mutex_);
    connections_.erase(fd);
    idle_.notify_all();
}

// False when the body did not reach the browser whole.
bool BodyServer::Stream(int fd, StreamedBody& body)
{
    const bool sized = body.length >= 0;
    std::string head = "HTTP/1.1 " + std::to_string(body.status) + " " +
                       (body.phrase.empty() ? std::string(StandardPhrase(body.status)) : body.phrase) + "\r\n";
    for (const auto& header : body.headers) {
        if (FramingHeader(header.first)) continue;
        head += header.first + ": " + header.second + "\r\n";
    }
    head += sized ? "Content-Length: " + std::to_string(body.length) + "\r\n" : "Transfer-Encoding: chunked\r\n";
    head += "Connection: close\r\n\r\n";
    uint64_t left = sized ? static_cast<uint64_t>(body.length) : UINT64_MAX;
    // Sends what the handler gave, never past the announced length.
    auto send_body = [&](const char* data, size_t size) {
        size = static_cast<size_t>(std::min<uint64_t>(size, left));
        if (sized) left -= size;
        if (!sized) return SendChunk(fd, data, size);
        iovec part = {const_cast<char*>(data), size};
        return size == 0 || SendAll(fd, &part, 1);
    };
    if (!SendText(fd, head) || !send_body(body.first_bytes.data(), body.first_bytes.size())) {
        LOG(WARNING) << "body server: connection dropped";
        return false;
    }
    body.first_bytes.clear();
    CefRefPtr<PendingRead> read = new PendingRead();
    while (left > 0) {
        read->Reset();
        int bytes_read = 0;
        bool more = body.handler->Read(read->buffer.data(), static_cast<int>(read->buffer.size()), bytes_read, read);
        if (more && bytes_read == 0) {
            // Answered later: wait, watching for a browser that went away.
            while (!read->Wait(std::chrono::milliseconds(100), &bytes_read)) {
                if (PeerGone(fd)) {
                    LOG(WARNING) << "body server: connection dropped";
                    return false;
                }
                std::lock_guard<std::mutex> lock(mutex_);
                if (stopping_) return false;
            }
            more = bytes_read > 0;
        }
        if (!more) {
            if (bytes_read < 0) {
                // Ending short (no last chunk, or under the length) tells
                // the browser the body is incomplete.
                LOG(ERROR) << "body server: the body failed with " << bytes_read;
                return false;
            }
            if (sized) {
                LOG(ERROR) << "body server: the body ended " << left << " bytes short of its length";
                return false;
            }
            return SendText(fd, "0\r\n\r\n");
        }
        size_t n = std::min(static_cast<size_t>(bytes_read), read->buffer.size());
        if (!send_body(read->buffer.data(), n)) {
            LOG(WARNING) << "body server: connection dropped";
            return false;
        }
    }
    return true;
}

}  // namespace cef_kit
