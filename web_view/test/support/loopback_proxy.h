// An HTTP proxy on the loopback link: answers every request with a small
// page titled "via proxy" and keeps the request lines.
#ifndef MIVO_WEB_VIEW_TEST_LOOPBACK_PROXY_H
#define MIVO_WEB_VIEW_TEST_LOOPBACK_PROXY_H

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "loopback_listener.h"

namespace web_view_test {

// Serves one connection at a time on its own thread, from construction to destruction. If
// listening fails, no thread starts and port() stays 0.
class LoopbackProxy {
public:
    LoopbackProxy()
    {
        listener_ = ListenOnLoopback(&port_);
        if (listener_ < 0) return;
        thread_ = std::thread([this] { Serve(); });
    }
    // The order matters: shutdown wakes the thread blocked in accept4, join waits for it to leave,
    // and only then is the descriptor closed, so its number cannot be reused while Serve still
    // holds it.
    ~LoopbackProxy()
    {
        stop_ = true;
        shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        close(listener_);
    }
    int port() const { return port_; }
    std::vector<std::string> Requests()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return requests_;
    }

private:
    void Serve()
    {
        while (!stop_) {
            int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) return;
            std::string head;
            char buffer[4096];
            while (head.find("\r\n\r\n") == std::string::npos) {
                ssize_t got = recv(fd, buffer, sizeof(buffer), 0);
                if (got <= 0) break;
                head.append(buffer, static_cast<size_t>(got));
            }
            {
                std::lock_guard<std::mutex> guard(mutex_);
                // Stored before the reply is sent, so a client that has the page finds its line in
                // Requests(). Without a line break, everything received is kept.
                requests_.push_back(head.substr(0, head.find("\r\n")));
            }
            std::string body = "<title>via proxy</title>";
            // The body is 24 bytes long, and the length is computed so that it follows changes to
            // the text.
            std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
            // MSG_NOSIGNAL turns a client that has gone away into an error return instead of a
            // SIGPIPE that would end the test process.
            send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
            close(fd);
        }
    }

    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_ {false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> requests_;
};

}  // namespace web_view_test

#endif  // MIVO_WEB_VIEW_TEST_LOOPBACK_PROXY_H
