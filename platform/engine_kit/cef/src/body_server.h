// A loopback HTTP server that streams resource handler bodies to the
// browser: a request the kit cannot answer in one message is continued to
// this server's one-time URL, and the page sees the original URL with the
// handler's status, headers and body.
#ifndef ENGINE_KIT_CEF_SRC_BODY_SERVER_H
#define ENGINE_KIT_CEF_SRC_BODY_SERVER_H

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "include/cef_resource_handler.h"

namespace cef_kit {

struct StreamedBody {
    int status = 200;
    std::string phrase;  // empty: the standard one
    std::vector<std::pair<std::string, std::string>> headers;
    std::string first_bytes;  // read before the hand-over, sent first
    // Bytes in all (first_bytes included) when the handler announced them:
    // sent with a Content-Length, else chunked.
    int64_t length = -1;
    // Read until it reports the end; cancelled when the connection drops,
    // the read fails or the URL is never asked for.
    CefRefPtr<CefResourceHandler> handler;
};

class BodyServer {
public:
    // Listens on 127.0.0.1 on a port the system picks; ok() says whether it
    // could. unclaimed_limit: how long a registered body waits for the
    // browser before it is cancelled.
    explicit BodyServer(std::chrono::milliseconds unclaimed_limit = std::chrono::seconds(60));
    // Cancels what is still registered and waits for open connections.
    ~BodyServer();
    BodyServer(const BodyServer&) = delete;
    BodyServer& operator=(const BodyServer&) = delete;

    // The kit's server, started on first use; null when it cannot listen.
    static BodyServer* Shared();

    bool ok() const { return listen_fd_ >= 0; }
    int port() const { return port_; }
    // The URL that serves body once: "http://127.0.0.1:<port>/<32 hex>".
    std::string Add(StreamedBody body);
    // Bodies registered and not yet asked for.
    size_t pending();

private:
    struct Entry {
        StreamedBody body;
        std::chrono::steady_clock::time_point added;
    };
    void AcceptLoop();
    void Serve(int fd);
    bool Stream(int fd, StreamedBody& body);
    void DropExpired();

    int listen_fd_ = -1;
    int port_ = 0;
    std::chrono::milliseconds unclaimed_limit_;
    std::mutex mutex_;
    std::condition_variable idle_;
    std::map<std::string, Entry> entries_;  // by path
    std::set<int> connections_;
    bool stopping_ = false;
    std::thread accept_thread_;
};

}  // namespace cef_kit

#endif  // ENGINE_KIT_CEF_SRC_BODY_SERVER_H
