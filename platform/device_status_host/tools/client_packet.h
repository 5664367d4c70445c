// The client tools' reading of host packets and their connection.
#ifndef MIVO_PLATFORM_DEVICE_STATUS_CLIENT_PACKET_H
#define MIVO_PLATFORM_DEVICE_STATUS_CLIENT_PACKET_H

#include <cstddef>
#include <string>
#include <vector>

#include "net_packet.h"

namespace MIVO {
namespace Kovra {
namespace DeviceStatus {

// One line for one socket message (without the newline):
//   coordination msgId=<id> userData=<n> networkId="<id>" message=<n>
//   state msgId=<id> userData=<n> state=true|false
//   hotarea msgId=<id> x=<n> y=<n> type=<n> edge=true|false
//   reply result=<n> text="<text>"
//   packet msgId=<id> bytes=<n>             (an id the tools do not know)
//   malformed <reason>
// Texts are printed with control bytes, '"' and '\' escaped.
std::string DescribeClientPacket(const char* data, size_t size);

// A connected SOCK_SEQPACKET socket to the host, or -1.
int ConnectToHost(const std::string& path);

// Sends one packet; false on failure.
bool SendPacket(int fd, const NetPacket& packet);

}  // namespace DeviceStatus
}  // namespace Kovra
}  // namespace MIVO

#endif
