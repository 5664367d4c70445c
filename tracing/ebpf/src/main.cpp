/*
 * Entry point of the tracer, which runs in the foreground, starts a background server, or stops
 * one that is running. Starting forks: the child opens the command socket and traces, while the
 * parent asks over that socket whether the child answers and reports the outcome. Stopping is a
 * client exchange over the same socket. Once logging is up, each way out of main passes through
 * Finish, which shuts down the shared server, controller and logger.
 */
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
#include "vuebpf_server.h"
#include "vuebpf_utils.h"
#include "vvlog.h"

using namespace MIVO::Developtools::Vuebpf;

#ifndef VUEBPF_SOCKET_PATH
#define VUEBPF_SOCKET_PATH "/dev/unix/socket/vuebpf"
#endif

namespace {
const std::string g_socketPath = RootedPath(VUEBPF_SOCKET_PATH);

#define CONSOLE_ERROR(msg) std::cout << "[ERROR] " << __FILE__ << ":" << __FUNCTION__ << ":" << __LINE__ << ": " << (msg) << std::endl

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
        // The server is taken to be gone as soon as a CHECK gets no proper answer, so a closed
        // connection, a timeout and an unexpected reply all end the wait.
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
        // Gives a freshly forked child a second to open its socket. The quiet form looks for an
        // existing server and need not wait.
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
    // Ownership moves to the shared holder, where the command handler can reach the controller, so
    // a plain pointer is kept for Start. It must not be used after SetVuebpfController(nullptr).
    BPFController* raw = controller.get();
    SetVuebpfController(std::move(controller));
    // The command socket opens before the controller exists, so a stop request may already have
    // come in. It is tested only after the controller is published, which leaves no gap between
    // the two.
    if (VuebpfStopRequested()) {
        SetVuebpfController(nullptr);
        return 0;
    }
    int ret = raw->Start();
    SetVuebpfController(nullptr);
    if (ret != 0) {
        CONSOLE_ERROR("failed to start BPFEvent loop");
        return -1;
    }
    return 0;
}

int Finish(int ret)
{
    // The command thread ends first, so that no handler runs while the controller is released; the
    // logger goes last so the earlier steps can still log. In a process that never started the
    // server, Stop does nothing and leaves another process's socket file in place.
    VuebpfIpcServer().Stop();
    SetVuebpfController(nullptr);
    VVLogger::GetInstance().Stop();
    return ret;
}
}  // namespace

int main(int argc, char** argv)
{
    std::string cmd;
    for (int i = 0; i < argc; ++i) {
        // Collected before parsing, because ParseFlags receives pointers to argc and argv and can
        // change both.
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
            // The duplicate does not inherit O_CLOEXEC, so standard output stays open across an
            // exec.
            dup2(devNull, STDOUT_FILENO);
            close(devNull);
        }
        // Set before Start, whose thread may receive a command immediately.
        VuebpfIpcServer().SetHandleCallback(HandleIpcMessage);
        if (!VuebpfIpcServer().Start(g_socketPath)) {
            VVLOGE("ipc server start failed");
            return Finish(0);
        }
    }
    return Finish(RunTrace(cmd));
}
