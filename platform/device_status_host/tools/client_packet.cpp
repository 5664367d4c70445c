#include "client_packet.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace MIVO {
namespace Kovra {
namespace DeviceStatus {
namespace {

std::string Quote(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            char escaped[8];
            snprintf(escaped, sizeof(escaped), "\\x%02x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// The packet read whole and exactly: no field missing, nothing left over.
bool Complete(const NetPacket& packet)
{
    return !packet.ChkRWError() && packet.UnreadSize() == 0;
}

}  // namespace

std::string DescribeClientPacket(const char* data, size_t size)
{
    NetPacket packet(MessageId::INVALID);
    if (!NetPacket::Decode(data, size, packet)) {
        return "malformed header";
    }
    const int32_t msgId = static_cast<int32_t>(packet.GetMsgId());
    const std::string id = "msgId=" + std::to_string(msgId);
    switch (packet.GetMsgId()) {
        case MessageId::MSG_COORDINATION_LISTENER:
        case MessageId::MSG_COORDINATION_RESULT: {
            int32_t userData = 0;
            std::string networkId;
            int32_t message = 0;
            packet >> userData >> networkId >> message;
            if (!Complete(packet)) {
                return "malformed coordination " + id;
            }
            return "coordination " + id + " userData=" + std::to_string(userData) + " networkId=" + Quote(networkId) +
                   " message=" + std::to_string(message);
        }
        case MessageId::MSG_COORDINATION_STATE: {
            int32_t userData = 0;
            bool state = false;
            packet >> userData >> state;
            if (!Complete(packet)) {
                return "malformed state " + id;
            }
            return "state " + id + " userData=" + std::to_string(userData) + " state=" + (state ? "true" : "false");
        }
        case MessageId::MSG_HOT_AREA: {
            int32_t x = 0;
            int32_t y = 0;
            int32_t type = 0;
            bool edge = false;
            packet >> x >> y >> type >> edge;
            if (!Complete(packet)) {
                return "malformed hotarea " + id;
            }
            return "hotarea " + id + " x=" + std::to_string(x) + " y=" + std::to_string(y) +
                   " type=" + std::to_string(type) + " edge=" + (edge ? "true" : "false");
        }
        case MessageId::MSG_HOST_REPLY: {
            int32_t result = 0;
            std::string text;
            packet >> result >> text;
            if (!Complete(packet)) {
                return "malformed reply";
            }
            return "reply result=" + std::to_string(result) + " text=" + Quote(text);
        }
        default:
            return "packet " + id + " bytes=" + std::to_string(packet.Size());
    }
}

int ConnectToHost(const std::string& path)
{
    sockaddr_un address = {};
    if (path.empty() || path.size() >= sizeof(address.sun_path)) {
        return -1;
    }
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    address.sun_family = AF_UNIX;
    memcpy(address.sun_path, path.c_str(), path.size());
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool SendPacket(int fd, const NetPacket& packet)
{
    if (packet.ChkRWError()) {
        return false;
    }
    std::vector<char> bytes = packet.MakeData();
    return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

}  // namespace DeviceStatus
}  // namespace Kovra
}  // namespace MIVO
