// A message of the device-status client protocol: a message id and a
// body of stream-buffer fields. On the socket: int32 message id, uint32
// body length, the body (../FORMAT.md).
#ifndef MIVO_PLATFORM_DEVICE_STATUS_NET_PACKET_H
#define MIVO_PLATFORM_DEVICE_STATUS_NET_PACKET_H

#include <cstdint>
#include <vector>

#include "stream_buffer.h"

namespace MIVO {
namespace Kovra {

// Message ids of the client protocol. 1 to 3 are the cooperation
// plug-in's replies; the rest belong to the host and its tools.
enum MessageId : int32_t {
    INVALID = 0,
    MSG_COORDINATION_LISTENER = 1,   // int32 user data, string network id, int32 message
    MSG_COORDINATION_RESULT = 2,     // the same
    MSG_COORDINATION_STATE = 3,      // int32 user data, bool state
    MSG_HOT_AREA = 4,                // int32 x, int32 y, int32 hot-area type, bool edge
    // Client requests to the host.
    MSG_REGISTER_COORDINATION_LISTENER = 100,    // (empty)
    MSG_UNREGISTER_COORDINATION_LISTENER = 101,  // (empty)
    MSG_COORDINATION_REQUEST = 102,              // int32 event type, int32 user data
    MSG_REGISTER_HOT_AREA_LISTENER = 103,        // (empty)
    MSG_UNREGISTER_HOT_AREA_LISTENER = 104,      // (empty)
    // The host's answer to every request: int32 result, string text.
    MSG_HOST_REPLY = 200,
    // Scenario steps (coop_ctl), taken only from the host's own user.
    MSG_CTL_COMMAND = 300,  // uint32 n, n strings: the command's words
};

class NetPacket : public StreamBuffer {
public:
    explicit NetPacket(MessageId msgId) : msgId_(msgId) {}
    MessageId GetMsgId() const { return msgId_; }

    // The socket form: header and body.
    std::vector<char> MakeData() const;
    // Parses one socket message: false for a short header, a length that is
    // not the rest of the message, or a body over MAX_STREAM_BUF_SIZE.
    static bool Decode(const char* data, size_t size, NetPacket& packet);

private:
    MessageId msgId_;
};

constexpr size_t PACKET_HEADER_SIZE = 8;

}  // namespace Kovra
}  // namespace MIVO

#endif
