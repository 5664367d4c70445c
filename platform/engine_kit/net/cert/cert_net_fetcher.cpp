/*
 * Downloads a certificate over plain HTTP with non-blocking sockets, waiting in poll for each
 * step. The URL is split and checked first, then the host is resolved and its addresses are tried
 * in order until one connects. The request is sent in full before anything is read, and the
 * response is collected until the peer closes. One deadline, fixed at the start, supplies the
 * timeout of each poll. The body reaches the caller only after the status and size checks pass.
 */
#include "net/cert/cert_net_fetcher.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "base/logging.h"
#include "base/scoped_fd.h"
#include "net/base/net_errors.h"

namespace net {
namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left, never below 0, because poll takes a negative timeout as "wait forever". At 0
// a poll still reports a socket that is ready at once.
int RemainingMs(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// http://host[:port]/path only; nothing that could change the request line.
bool ParseHttpUrl(const std::string& url, std::string* host, std::string* port, std::string* path)
{
    static const std::string kPrefix = "http://";
    if (url.compare(0, kPrefix.size(), kPrefix) != 0) return false;
    // Refuses spaces and control characters, CR and LF among them, since the path and host are
    // later pasted into the request text.
    for (char c : url) {
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
    }
    std::string rest = url.substr(kPrefix.size());
    size_t slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    *path = slash == std::string::npos ? "/" : rest.substr(slash);
    size_t hash = path->find('#');
    if (hash != std::string::npos) path->resize(hash);
    if (authority.empty() || authority.find('@') != std::string::npos) return false;
    *port = "80";
    // An IPv6 literal contains colons itself, so the port is looked for only after the closing
    // bracket.
    if (authority[0] == '[') {
        size_t close = authority.find(']');
        if (close == std::string::npos) return false;
        *host = authority.substr(1, close - 1);
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') return false;
            *port = authority.substr(close + 2);
        }
    } else {
        size_t colon = authority.find(':');
        *host = authority.substr(0, colon);
        if (colon != std::string::npos) *port = authority.substr(colon + 1);
    }
    if (host->empty() || port->empty() || port->size() > 5 || port->find_first_not_of("0123456789") != std::string::npos)
        return false;
    // At most five digits get this far, so stoi neither throws nor overflows; the range check
    // still has to drop 0 and values such as 70000.
    int p = std::stoi(*port);
    return p >= 1 && p <= 65535;
}

}  // namespace

int CertNetFetcherHttp::FetchCaIssuers(const std::string& url, int timeout_ms, size_t max_bytes,
                                       std::vector<uint8_t>* body)
{
    // Emptied first, so a failed fetch leaves no bytes of an earlier one behind.
    body->clear();
    std::string host, port, path;
    if (!ParseHttpUrl(url, &host, &port, &path)) {
        LOG(ERROR) << "AIA fetch refused for URL " << url;
        return url.compare(0, 7, "http://") == 0 ? ERR_INVALID_URL : ERR_DISALLOWED_URL_SCHEME;
    }
    // Fixed before the lookup, so time spent resolving is taken from what connecting and reading
    // may use. A timeout of zero or less makes the deadline now.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms > 0 ? timeout_ms : 0);
    struct addrinfo hints {};
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo* addresses = nullptr;
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &addresses) != 0 || !addresses) return ERR_NAME_NOT_RESOLVED;
    base::ScopedFD fd;
    // The result when every address fails; only running out of time replaces it.
    int rv = ERR_CONNECTION_REFUSED;
    for (struct addrinfo* a = addresses; a && !fd.is_valid(); a = a->ai_next) {
        base::ScopedFD s(::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
        if (!s.is_valid()) continue;
        if (::connect(s.get(), a->ai_addr, a->ai_addrlen) != 0 && errno != EINPROGRESS) continue;
        struct pollfd p {
            s.get(), POLLOUT, 0
        };
        int n = ::poll(&p, 1, RemainingMs(deadline));
        // The deadline is shared by all addresses, so there is no time left to try the next one.
        if (n == 0) {
            rv = ERR_TIMED_OUT;
            break;
        }
        // A socket also turns writable when its connect fails; SO_ERROR tells the two apart.
        int error = 0;
        socklen_t len = sizeof(error);
        if (n < 0 || ::getsockopt(s.get(), SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0) continue;
        fd = std::move(s);
    }
    ::freeaddrinfo(addresses);
    if (!fd.is_valid()) return rv;

    // HTTP/1.0 with Connection: close makes the end of the stream mark the end of the body, so no
    // length or chunk parsing is needed.
    std::string request = "GET " + path + " HTTP/1.0\r\nHost: " + host + "\r\nAccept: */*\r\nConnection: close\r\n\r\n";
    size_t sent = 0;
    std::string response;
    const size_t kMaxHeaders = 16 * 1024;
    while (true) {
        struct pollfd p {
            // Wait for room to write until the whole request is out, and only then for data.
            fd.get(), static_cast<short>(sent < request.size() ? POLLOUT : POLLIN), 0
        };
        int n = ::poll(&p, 1, RemainingMs(deadline));
        if (n == 0) return ERR_TIMED_OUT;
        if (n < 0) {
            if (errno == EINTR) continue;
            return ERR_CONNECTION_CLOSED;
        }
        if (sent < request.size()) {
            ssize_t w = ::send(fd.get(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (w < 0 && errno != EAGAIN && errno != EINTR) return ERR_CONNECTION_CLOSED;
            if (w > 0) sent += static_cast<size_t>(w);
            continue;
        }
        char buf[8192];
        ssize_t r = ::recv(fd.get(), buf, sizeof(buf), 0);
        if (r < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            return ERR_CONNECTION_CLOSED;
        }
        if (r == 0) break;
        response.append(buf, static_cast<size_t>(r));
        // Bounds memory while reading. With max_bytes 65536 the limit is 16384 + 65536 = 81920
        // bytes, headers included; the body alone is measured after the loop.
        if (response.size() > kMaxHeaders + max_bytes) return ERR_FILE_TOO_BIG;
    }
    size_t end = response.find("\r\n\r\n");
    if (end == std::string::npos || response.compare(0, 5, "HTTP/") != 0) return ERR_INVALID_RESPONSE;
    // In "HTTP/1.1 200 OK" the first space is at 8, so the code is compared from 9. A space beyond
    // the headers does not count.
    size_t space = response.find(' ');
    if (space == std::string::npos || space > end || response.compare(space + 1, 3, "200") != 0)
        return ERR_HTTP_RESPONSE_CODE_FAILURE;
    // The 4 skips the blank line's "\r\n\r\n". Short headers could have let a body above max_bytes
    // through the limit in the loop.
    if (response.size() - (end + 4) > max_bytes) return ERR_FILE_TOO_BIG;
    body->assign(response.begin() + static_cast<long>(end + 4), response.end());
    return OK;
}

}  // namespace net
