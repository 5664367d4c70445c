// Simulators' control sockets (SOCK_SEQPACKET, one command a message).
#ifndef MIVO_WEB_VIEW_TEST_SIM_CONTROL_H
#define MIVO_WEB_VIEW_TEST_SIM_CONTROL_H

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace web_view_test {

// One command to a simulator's control socket; its answer ("" on failure).
inline std::string Command(const std::string& socket_path, const std::string& message)
{
    // SOCK_SEQPACKET keeps message boundaries, so the one send below is one command and the one
    // recv takes one whole answer. SOCK_CLOEXEC closes the descriptor in any program this process
    // execs.
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", socket_path.c_str());
    std::string answer;
    // Each step runs only if the one before it worked. MSG_NOSIGNAL turns a peer that has gone
    // into a failed send instead of a SIGPIPE.
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        send(fd, message.data(), message.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(message.size())) {
        timeval wait {1, 0};  // a command without an answer gives ""
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
        char buffer[256];
        ssize_t got = recv(fd, buffer, sizeof(buffer), 0);
        // A closed peer (0) and a timeout or error (-1) both leave the answer empty.
        if (got > 0) answer.assign(buffer, static_cast<size_t>(got));
    }
    if (fd >= 0) close(fd);
    return answer;
}

// Connects and closes at once, sending no command. A socket file left behind by a dead process
// still exists but refuses the connection, so this gives false where a check for the file would
// not.
inline bool Connectable(const std::string& socket_path)
{
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", socket_path.c_str());
    bool ok = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    if (fd >= 0) close(fd);
    return ok;
}

}  // namespace web_view_test

#endif
