// A TCP listener on 127.0.0.1 at a port the kernel picks, and the request
// head a client sends it, for the tests' own servers and proxies the
// browser talks to.
#ifndef MIVO_WEB_VIEW_TEST_LOOPBACK_LISTENER_H
#define MIVO_WEB_VIEW_TEST_LOOPBACK_LISTENER_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace web_view_test {

// The listening descriptor, its port in *port; -1 (and port 0) when the
// socket cannot be made, bound or listened on.
inline int ListenOnLoopback(uint16_t* port, int backlog = 16)
{
    *port = 0;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, backlog) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

// What a client sent up to the end of its request's head (all it sent when
// it stopped before that).
inline std::string ReadRequestHead(int fd)
{
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
    }
    return request;
}

}  // namespace web_view_test

#endif  // MIVO_WEB_VIEW_TEST_LOOPBACK_LISTENER_H
