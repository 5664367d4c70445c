// Arbitrary received blocks into the peer link's receive path with the
// recording state machine: types, huge numbers, nesting, spoofed senders,
// non-JSON. Each block makes at most one state-machine call, and only a
// well-formed command from the socket's own peer names that peer.
//
// Input: one byte choosing the socket (0: the recorded peer's, 1: a socket
// with no peer, 2: a negative id), then the block.
#include <cstddef>
#include <cstdint>
#include <string>

#include "call_journal.h"
#include "coordination_mestrel_adapter.h"

using namespace MIVO::Kovra::DeviceStatus;

namespace {

constexpr int32_t PEER_SOCKET = 7;
char g_peerId[] = "PEERNETWORKID";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool linked = [] {
        PeerSocketInfo info = {nullptr, g_peerId, nullptr, DATA_TYPE_BYTES};
        CoordinationMestrelAdapter::GetInstance()->OnBind(PEER_SOCKET, info);
        CoordinationMestrelAdapter::GetInstance()->RegisterRecvFunc([](const void* bytes, uint32_t length) {
            if (length == 0 || bytes == nullptr) {
                __builtin_trap();
            }
        });
        return true;
    }();
    static_cast<void>(linked);
    if (size == 0) {
        return 0;
    }
    const int32_t sockets[] = {PEER_SOCKET, 8, -3};
    int32_t socket = sockets[data[0] % 3];
    MIVO::CallJournal::Reset();
    CoordinationMestrelAdapter::GetInstance()->OnBytes(socket, data + 1, static_cast<uint32_t>(size - 1));
    auto lines = MIVO::CallJournal::Lines();
    if (lines.size() > 1) {
        __builtin_trap();
    }
    // Commands 1 and 6 reach the state machine only from the socket's peer.
    for (const auto& line : lines) {
        bool named = line.rfind("CoordinationSM StartRemoteCoordination ", 0) == 0 ||
                     line.rfind("CoordinationSM NotifyUnchainedResult ", 0) == 0;
        if (named && (socket != PEER_SOCKET || line.find(std::string(" ") + g_peerId + " ") == std::string::npos)) {
            __builtin_trap();
        }
    }
    return 0;
}
