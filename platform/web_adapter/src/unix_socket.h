// Unix sequenced-packet sockets between the adapters and the simulators:
// one message per send, a descriptor riding along where asked.
#ifndef MIVO_PEXA_SRC_UNIX_SOCKET_H
#define MIVO_PEXA_SRC_UNIX_SOCKET_H

#include <sys/types.h>

#include <string>

namespace MIVO {
namespace Pexa {
namespace UnixSocket {

// A connected close-on-exec socket, or -1 (errno set).
int Connect(const std::string& path);
// A listening socket at path (an old socket file there is replaced), or -1.
int Listen(const std::string& path);
// False when the peer is gone or the message does not fit. Never raises
// SIGPIPE.
bool Send(int fd, const std::string& message, int passFd = -1);
// The message's length, 0 when the peer has closed, -1 on error. A passed
// descriptor lands in *passedFd (else -1); extra descriptors are closed.
ssize_t Receive(int fd, char* buffer, size_t size, int* passedFd);

}  // namespace UnixSocket
}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_SRC_UNIX_SOCKET_H
