// sa_host LIB...: loads service libraries, starts their run-on-create
// services, serves, and stops them on SIGTERM.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "ipc_log.h"
#include "ipc_runtime.h"
#include "stop_signals.h"
#include "system_ability.h"

// Runs service libraries in one process: loading them lets their services register, then main
// collects these, starts the run-on-create ones and waits for a stop signal.
int main(int argc, char* argv[])
{
    if (argc < 2) {
        fprintf(stderr, "usage: sa_host LIB...\n");
        return 2;
    }
    // Comes before dlopen, since a library's initializers may start threads, which inherit only a
    // mask already set.
    MIVO::ipc::StopSignals stop;

    for (int i = 1; i < argc; ++i) {
        if (dlopen(argv[i], RTLD_NOW | RTLD_LOCAL) == nullptr) {
            fprintf(stderr, "sa_host: cannot load %s: %s\n", argv[i], dlerror());
            IPC_LOGE("cannot load %{public}s", argv[i]);
            return 1;
        }
    }
    auto& runtime = MIVO::ipc::Runtime::Get();
    if (!runtime.Start()) {
        fprintf(stderr, "sa_host: cannot serve in %s\n", runtime.Dir().c_str());
        return 1;
    }
    // Has to follow the load loop, because services register while their library loads.
    std::vector<MIVO::SystemAbility*> services = MIVO::SystemAbility::TakeRegistered();
    for (MIVO::SystemAbility* service : services) {
        if (service->IsRunOnCreate()) {
            IPC_LOGI("starting %{public}s (%{public}d)", service->GetClassName().c_str(),
                     service->GetSystemAbilityId());
            service->Start();
        }
    }
    stop.Wait();
    // Goes backwards, so a service stops before those collected ahead of it. Stop is also called
    // on services that were not started above.
    for (auto it = services.rbegin(); it != services.rend(); ++it) {
        IPC_LOGI("stopping %{public}s (%{public}d)", (*it)->GetClassName().c_str(), (*it)->GetSystemAbilityId());
        (*it)->Stop();
    }
    unlink(runtime.SocketPath("p" + std::to_string(getpid())).c_str());
    fflush(nullptr);
    // Worker threads may still run: leave without static destructors.
    _exit(0);
}
