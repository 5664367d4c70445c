#include "stream_session.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace MIVO {
namespace Kovra {
namespace DeviceStatus {

std::string HostSocketPath()
{
    const char* dir = getenv("MIVO_IPC_DIR");
    return dir == nullptr || dir[0] == '\0' ? std::string() : std::string(dir) + "/device_status.sock";
}

StreamSession::StreamSession(int fd) : fd_(fd)
{
    struct ucred cred = {};
    socklen_t length = sizeof(cred);
    if (fd_ >= 0 && getsockopt(fd_, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0) {
        pid_ = cred.pid;
        uid_ = cred.uid;
    }
}

StreamSession::~StreamSession()
{
    if (fd_ >= 0) {
        close(fd_);
    }
}

bool StreamSession::SendMsg(const NetPacket& packet) const
{
    if (packet.ChkRWError()) {
        return false;
    }
    std::vector<char> bytes = packet.MakeData();
    return SendMsg(bytes.data(), bytes.size());
}

bool StreamSession::SendMsg(const char* data, size_t size) const
{
    if (fd_ < 0 || data == nullptr || size == 0) {
        return false;
    }
    ssize_t sent;
    do {
        // Never blocks: a client that stops reading fails only its own sends.
        sent = send(fd_, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(size);
}

void StreamSession::Close()
{
    if (fd_ >= 0) {
        shutdown(fd_, SHUT_RDWR);
    }
}

}  // namespace DeviceStatus
}  // namespace Kovra
}  // namespace MIVO
