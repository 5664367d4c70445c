// Process-wide state shared by main and the control socket's thread: the
// server, the controller reference and the stop request.
#ifndef VUEBPF_SERVER_H
#define VUEBPF_SERVER_H

#include <cstddef>
#include <memory>

#include "bpf_controller.h"
#include "ipc_unix_socket.h"

MIVO::Developtools::Vuebpf::IpcUnixSocketServer& VuebpfIpcServer();
// Replaces the controller reference under the lock that STOP takes.
void SetVuebpfController(std::unique_ptr<BPFController> controller);
bool VuebpfStopRequested();
// The server's message callback: CHECK and STOP answered with RET_OK.
void HandleIpcMessage(const void* data, size_t size);

#endif  // VUEBPF_SERVER_H
