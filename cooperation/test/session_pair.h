// A client session over a real SOCK_SEQPACKET pair: the host's
// StreamSession on one end, the packets it sends read from the other.
#ifndef MIVO_COOPERATION_TEST_SESSION_PAIR_H
#define MIVO_COOPERATION_TEST_SESSION_PAIR_H

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "net_packet.h"
#include "stream_session.h"

namespace MIVO {
namespace testing {

class SessionPair {
public:
    SessionPair()
    {
        int fds[2] = {-1, -1};
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) == 0) {
            session = std::make_shared<Kovra::DeviceStatus::StreamSession>(fds[0]);
            clientFd_ = fds[1];
        }
    }
    ~SessionPair()
    {
        if (clientFd_ >= 0) {
            close(clientFd_);
        }
    }
    SessionPair(const SessionPair&) = delete;
    SessionPair& operator=(const SessionPair&) = delete;

    // Every packet waiting now, decoded; an undecodable one ends the list.
    std::vector<Kovra::NetPacket> Drain()
    {
        std::vector<Kovra::NetPacket> packets;
        std::vector<char> buffer(Kovra::MAX_STREAM_BUF_SIZE + Kovra::PACKET_HEADER_SIZE);
        while (true) {
            ssize_t got = recv(clientFd_, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (got <= 0) {
                return packets;
            }
            Kovra::NetPacket packet(Kovra::MessageId::INVALID);
            if (!Kovra::NetPacket::Decode(buffer.data(), static_cast<size_t>(got), packet)) {
                return packets;
            }
            packets.push_back(packet);
        }
    }
    void CloseClient()
    {
        close(clientFd_);
        clientFd_ = -1;
    }
    int clientFd() const { return clientFd_; }

    std::shared_ptr<Kovra::DeviceStatus::StreamSession> session;

private:
    int clientFd_ = -1;
};

}  // namespace testing
}  // namespace MIVO

#endif
