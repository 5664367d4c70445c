#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "bpf_controller.h"
#include "command_line_flags.h"
#include "ipc_unix_socket.h"
#include "vuebpf_utils.h"
#include "vvlog.h"

using namespace MIVO::Developtools::Vuebpf;

#ifndef VUEBPF_SOCKET_PATH
#define VUEBPF_SOCKET_PATH "/dev/unix/socket/vuebpf"
#endif

namespace {
const std::string g_socketPath = RootedPath(VUEBPF_SOCKET_PATH);
IpcUnixSocketServer g_ipcServer;
std::unique_ptr<BPFController> g_bpfController;
std::mutex g_controllerMutex;
std::atomic<bool> g_stopRequested {false};

#define CONSOLE_ERROR(msg) std::cout << "[ERROR] " << __FILE__ << ":" << __FUNCTION__ << ":" << __LINE__ << ": " << (msg) << std::endl

void HandleIpcMessage(const void* data, size_t size)
{
    if (size != sizeof(VuebpfIpcCommand)) {
        VVLOGE("unknown command");
        return;
    }
    uint32_t cmd = 0;
    memcpy(&cmd, data, sizeof(cmd));
    VuebpfIpcCommand reply = RET_OK;
    if (cmd == CHECK) {
        if (!g_ipcServer.SendMessage(&reply, sizeof(reply))) {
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
        if (!g_ipcServer.SendMessage(&reply, sizeof(reply))) {
            VVLOGE("send reply(0x%x) failed", static_cast<unsigned>(reply));
        }
    } else {
        VVLOGW("the command(0x%x) don't support\n", cmd);
    }
}

bool StopVuebpfServer()
{
    IpcUnixSocketClient client;
    if (!client.Connect(g_socketPath)) {
        std::cout << "ipc client connect failed" << std::endl;
        return false;
    }
    if (!SendIpcCommand(client, STOP)) {
        std::cout << "send STOP command to vuebpf server failed" << std::endl;
        client.Disconnect();
        return false;
    }
    std::cout << "send STOP command to vuebpf server sucess";
    while (true) {
        std::cout.flush();
        if (!SendIpcCommand(client, CHECK)) {
            break;
        }
        sleep(1);
        std::cout << ".";
    }
    std::cout << std::endl;
    client.Disconnect();
    return true;
}

bool CheckVuebpfServer(bool quiet = false)
{
    if (!quiet) {
        sleep(1);
    }
    IpcUnixSocketClient client;
    if (!client.Connect(g_socketPath)) {
        if (!quiet) {
            std::cout << "ipc client connect failed" << std::endl;
        }
        return false;
    }
    bool ok = SendIpcCommand(client, CHECK);
    client.Disconnect();
    return ok;
}

int RunTrace(const std::string& cmd)
{
    VVLogger::GetInstance().LogSaver();
    BPFConfig config = GenBPFConfigFromFlags(cmd);
    auto controller = BPFController::MakeUnique(config);
    if (controller == nullptr) {
        CONSOLE_ERROR("failed to init BPFController");
        return -1;
    }
    BPFController* raw = controller.get();
    {
        std::lock_guard<std::mutex> lk(g_controllerMutex);
        g_bpfController = std::move(controller);
    }
    if (g_stopRequested) {
        std::lock_guard<std::mutex> lk(g_controllerMutex);
        g_bpfController.reset();
        return 0;
    }
    int ret = raw->Start();
    {
        std::lock_guard<std::mutex> lk(g_controllerMutex);
        g_bpfController.reset();
    }
    if (ret != 0) {
        CONSOLE_ERROR("failed to start BPFEvent loop");
        return -1;
    }
    return 0;
}

int Finish(int ret)
{
    g_ipcServer.Stop();
    {
        std::lock_guard<std::mutex> lk(g_controllerMutex);
        g_bpfController.reset();
    }
    VVLogger::GetInstance().Stop();
    return ret;
}
}  // namespace

int main(int argc, char** argv)
{
    std::string cmd;
    for (int i = 0; i < argc; ++i) {
        cmd += std::string(argv[i]) + " ";
    }
    if (CommandLineFlags::ParseFlags(&argc, &argv, true) != 0) {
        CONSOLE_ERROR("failed to parse command line flags");
        return -1;
    }
    if (CommandHelper::GetInstance().Start(&argc, &argv, FLAGS_help) != 0) {
        return 0;
    }
    if (VVLogger::GetInstance().Start(GetVVLogLevelFromFlag(), FLAGS_vvlog_file) != 0) {
        CONSOLE_ERROR("failed to start VVLogger");
        return -1;
    }
    if (FLAGS_stop) {
        return Finish(StopVuebpfServer() ? 0 : -1);
    }
    if (FLAGS_start) {
        // A running server keeps its socket: refuse instead of stealing it.
        if (CheckVuebpfServer(true)) {
            std::cout << "vuebpf server start failed" << std::endl;
            return Finish(-1);
        }
        pid_t pid = fork();
        if (pid < 0) {
            printf("fork failed. %d:%s\n", errno, strerror(errno));
            return Finish(-1);
        }
        if (pid > 0) {
            bool started = CheckVuebpfServer();
            std::cout << (started ? "vuebpf server has started." : "vuebpf server start failed") << std::endl;
            return Finish(started ? 0 : -1);
        }
        std::cout.flush();
        int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (devNull >= 0) {
            dup2(devNull, STDOUT_FILENO);
            close(devNull);
        }
        g_ipcServer.SetHandleCallback(HandleIpcMessage);
        if (!g_ipcServer.Start(g_socketPath)) {
            VVLOGE("ipc server start failed");
            return Finish(0);
        }
    }
    return Finish(RunTrace(cmd));
}
