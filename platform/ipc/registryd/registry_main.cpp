// ipc_registryd: the system-service registry. Serves at the runtime
// directory's "registry" socket until SIGTERM or SIGINT.
#include <unistd.h>

#include <cstdio>

#include "ipc_log.h"
#include "ipc_runtime.h"
#include "registry_service.h"
#include "stop_signals.h"

// Installs a RegistryService as the runtime's context object, serves it at the registry socket,
// then sleeps until a stop signal and removes the socket files.
int main()
{
    MIVO::ipc::StopSignals stop;

    auto& runtime = MIVO::ipc::Runtime::Get();
    MIVO::sptr<MIVO::RegistryService> registry(new MIVO::RegistryService());
    // Set before the socket opens, so that the first client to connect already finds the registry
    // behind it.
    runtime.SetContextObject(registry);
    if (!runtime.Start() || !runtime.ListenAt(MIVO::ipc::REGISTRY_SOCKET)) {
        fprintf(stderr, "ipc_registryd: cannot serve in %s\n", runtime.Dir().c_str());
        return 1;
    }
    IPC_LOGI("registry serving in %{public}s", runtime.Dir().c_str());
    stop.Wait();
    unlink(runtime.SocketPath(MIVO::ipc::REGISTRY_SOCKET).c_str());
    unlink(runtime.SocketPath("p" + std::to_string(getpid())).c_str());
    fflush(nullptr);
    _exit(0);
}
