// The device-status host program's core: it builds the host context,
// mirrors input_svc's devices into its device manager, serves client
// sessions on a SOCK_SEQPACKET socket and hands every request to the
// plug-in glue. Socket: $MIVO_IPC_DIR/device_status.sock (../FORMAT.md).
#ifndef MIVO_PLATFORM_DEVICE_STATUS_COOP_HOST_H
#define MIVO_PLATFORM_DEVICE_STATUS_COOP_HOST_H

#include <memory>
#include <string>

#include "host_context.h"
#include "net_packet.h"
#include "stream_session.h"

namespace MIVO {
namespace Kovra {
namespace DeviceStatus {

// What the host needs of the plug-in it serves.
class IHostPlugin {
public:
    virtual ~IHostPlugin() = default;
    // Once, before any session: the context outlives the plug-in's use.
    virtual void Start(HostContext& context) = 0;
    // One request of a session (ctl commands only from the host's own
    // user); the answer goes back as MSG_HOST_REPLY (result, text).
    virtual int32_t OnRequest(const std::shared_ptr<StreamSession>& session, NetPacket& request,
                              std::string& text) = 0;
    // The session's client hung up.
    virtual void OnSessionLost(const std::shared_ptr<StreamSession>& session) = 0;
};

// Runs the host until SIGTERM or SIGINT; the process's exit status.
int RunCoopHost(IHostPlugin& plugin);

}  // namespace DeviceStatus
}  // namespace Kovra
}  // namespace MIVO

#endif
