// The host's session with one client: its end of a SOCK_SEQPACKET
// connection. Sessions compare by identity.
#ifndef MIVO_PLATFORM_DEVICE_STATUS_STREAM_SESSION_H
#define MIVO_PLATFORM_DEVICE_STATUS_STREAM_SESSION_H

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "net_packet.h"

namespace MIVO {
namespace Kovra {
namespace DeviceStatus {

// The socket the host serves its clients on:
// $MIVO_IPC_DIR/device_status.sock, or "" when MIVO_IPC_DIR is not set.
std::string HostSocketPath();

class StreamSession {
public:
    // Takes ownership of fd; the peer's credentials are read from it.
    explicit StreamSession(int fd);
    ~StreamSession();
    StreamSession(const StreamSession&) = delete;
    StreamSession& operator=(const StreamSession&) = delete;

    // Sends one packet without blocking: false when the socket is closed,
    // its buffer is full or the packet cannot be encoded.
    bool SendMsg(const NetPacket& packet) const;
    bool SendMsg(const char* data, size_t size) const;

    int GetFd() const { return fd_; }
    pid_t GetPid() const { return pid_; }
    uid_t GetUid() const { return uid_; }
    // Shuts the connection down; later sends fail.
    void Close();

private:
    int fd_;
    pid_t pid_ = -1;
    uid_t uid_ = static_cast<uid_t>(-1);
};

}  // namespace DeviceStatus
}  // namespace Kovra
}  // namespace MIVO

#endif
