/*
 * Opens Unix sequenced-packet sockets and moves whole messages over them, with an optional
 * descriptor as ancillary data. Connect and Listen build their address through the same helper and
 * give the caller a descriptor to close. Send and Receive retry when a signal interrupts them and
 * otherwise report failure through the return value.
 */
#include "unix_socket.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace MIVO {
namespace Pexa {
namespace UnixSocket {
namespace {

bool Address(const std::string& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    // The path must leave room for its terminating zero: with the 108-byte sun_path of Linux, 107
    // characters fit and 108 do not. An empty path is refused with the same errno.
    if (path.empty() || path.size() >= sizeof(address.sun_path)) {
        errno = ENAMETOOLONG;
        return false;
    }
    // The memset above already supplies the terminating zero.
    std::memcpy(address.sun_path, path.c_str(), path.size());
    return true;
}

}  // namespace

int Connect(const std::string& path)
{
    sockaddr_un address;
    if (!Address(path, address)) {
        return -1;
    }
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        // close may change errno, so the cause of the failed connect is kept across it.
        int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

int Listen(const std::string& path)
{
    sockaddr_un address;
    if (!Address(path, address)) {
        return -1;
    }
    // Non-blocking, so accept returns at once with EAGAIN when no client waits; sockets from
    // Connect block.
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return -1;
    }
    // bind fails with EADDRINUSE if the path exists. The result is ignored because normally there
    // is nothing to remove.
    unlink(path.c_str());
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, 8) != 0) {
        int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

// The kernel passes a duplicate of passFd, so the caller still owns and closes its own.
bool Send(int fd, const std::string& message, int passFd)
{
    iovec vector {const_cast<char*>(message.data()), message.size()};
    msghdr header {};
    header.msg_iov = &vector;
    header.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    // Without a descriptor the control fields stay zero and only the data is sent.
    if (passFd >= 0) {
        header.msg_control = control;
        header.msg_controllen = sizeof(control);
        cmsghdr* item = CMSG_FIRSTHDR(&header);
        item->cmsg_level = SOL_SOCKET;
        item->cmsg_type = SCM_RIGHTS;
        item->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(item), &passFd, sizeof(int));
    }
    ssize_t sent;
    do {
        sent = sendmsg(fd, &header, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(message.size());
}

ssize_t Receive(int fd, char* buffer, size_t size, int* passedFd)
{
    *passedFd = -1;
    iovec vector {buffer, size};
    msghdr header {};
    header.msg_iov = &vector;
    header.msg_iovlen = 1;
    // Room for four descriptors although at most one is returned, so that extra ones can be
    // received and closed below.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)];
    header.msg_control = control;
    header.msg_controllen = sizeof(control);
    ssize_t got;
    do {
        // Received descriptors are close-on-exec from the start, leaving no moment in which a
        // concurrent spawn could inherit them.
        got = recvmsg(fd, &header, MSG_CMSG_CLOEXEC);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        return -1;
    }
    for (cmsghdr* item = CMSG_FIRSTHDR(&header); item != nullptr; item = CMSG_NXTHDR(&header, item)) {
        if (item->cmsg_level != SOL_SOCKET || item->cmsg_type != SCM_RIGHTS) {
            continue;
        }
        // The header is subtracted to leave the payload: on 64-bit Linux two descriptors give (24
        // - 16) / 4 = 2. The first is kept and the second closed.
        size_t count = (item->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t i = 0; i < count; ++i) {
            int passed;
            std::memcpy(&passed, CMSG_DATA(item) + i * sizeof(int), sizeof(int));
            if (*passedFd < 0) {
                *passedFd = passed;
            } else {
                close(passed);
            }
        }
    }
    // The kernel has discarded the tail, so the message is refused whole; its descriptor must be
    // closed too, as the caller sees only -1.
    if ((header.msg_flags & MSG_TRUNC) != 0) {
        // A message longer than any the format allows.
        if (*passedFd >= 0) {
            close(*passedFd);
            *passedFd = -1;
        }
        errno = EMSGSIZE;
        return -1;
    }
    return got;
}

}  // namespace UnixSocket
}  // namespace Pexa
}  // namespace MIVO
