#include "vuebpf_server.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "vvlog.h"

using MIVO::Developtools::Vuebpf::IpcUnixSocketServer;

namespace {
std::unique_ptr<BPFController> g_bpfController;
std::mutex g_controllerMutex;
std::atomic<bool> g_stopRequested {false};
}  // namespace

IpcUnixSocketServer& VuebpfIpcServer()
{
    static IpcUnixSocketServer server;
    return server;
}

void SetVuebpfController(std::unique_ptr<BPFController> controller)
{
    std::unique_ptr<BPFController> old;
    {
        std::lock_guard<std::mutex> lk(g_controllerMutex);
        old = std::move(g_bpfController);
        g_bpfController = std::move(controller);
    }
}

bool VuebpfStopRequested()
{
    return g_stopRequested.load();
}

void HandleIpcMessage(const void* data, size_t size)
{
    if (data == nullptr || size != sizeof(VuebpfIpcCommand)) {
        VVLOGE("unknown command");
        return;
    }
    uint32_t cmd = 0;
    memcpy(&cmd, data, sizeof(cmd));
    VuebpfIpcCommand reply = RET_OK;
    if (cmd == CHECK) {
        if (!VuebpfIpcServer().SendMessage(&reply, sizeof(reply))) {
            VVLOGE("send reply(0x%x) failed\n", static_cast<unsigned>(reply));
        }
    } else if (cmd == STOP) {
        g_stopRequested = true;
        {
            std::lock_guard<std::mutex> lk(g_controllerMutex);
            if (g_bpfController != nullptr) {
                g_bpfController->Stop();
            }
        }
        if (!VuebpfIpcServer().SendMessage(&reply, sizeof(reply))) {
            VVLOGE("send reply(0x%x) failed", static_cast<unsigned>(reply));
        }
    } else {
        VVLOGW("the command(0x%x) don't support\n", cmd);
    }
}
