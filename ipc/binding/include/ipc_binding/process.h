// The process's IPC context and the service registry.
#ifndef MIVO_IPC_BINDING_PROCESS_H
#define MIVO_IPC_BINDING_PROCESS_H

#include <optional>

#include "ipc_binding/remote_obj.h"

namespace MIVO {
namespace ipc_binding {
namespace process {

// The registry's object; none when no registry answers.
std::optional<ipc::RemoteObj> get_context_object();
// Registers service under id (request 3). The registry's non-zero answer v
// becomes the error parse_status_code(v): 1 is the error Ok.
IpcOutcome<void> add_service(const ipc::RemoteObj& service, int32_t id);
// The service under id (request 2); Failed when the reply holds no object.
IpcOutcome<ipc::RemoteObj> get_service(int32_t id);

}  // namespace process
}  // namespace ipc_binding
}  // namespace MIVO

#endif
