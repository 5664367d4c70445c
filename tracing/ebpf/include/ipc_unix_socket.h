// Local stream socket through which a running tracer answers CHECK and STOP.
// One message is the 4 bytes of a VuebpfIpcCommand in host byte order.
#ifndef VUEBPF_IPC_UNIX_SOCKET_H
#define VUEBPF_IPC_UNIX_SOCKET_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

enum VuebpfIpcCommand : uint32_t {
    STOP = 1,
    CHECK = 2,
    RET_OK = 0x10000,
};

namespace MIVO {
namespace Developtools {
namespace Vuebpf {
class IpcUnixSocketServer {
public:
    IpcUnixSocketServer() = default;
    ~IpcUnixSocketServer();
    IpcUnixSocketServer(const IpcUnixSocketServer&) = delete;
    IpcUnixSocketServer& operator=(const IpcUnixSocketServer&) = delete;

    // Binds path (mode 0600) and serves one peer at a time; peers that are
    // neither root nor this process's user are logged and dropped.
    bool Start(const std::string& path);
    bool Stop();
    bool SendMessage(const void* buf, size_t size);
    void SetHandleCallback(std::function<void(const void*, size_t)> callback) { handleCallback_ = std::move(callback); }

private:
    void handleThreadLoop();
    bool PeerAllowed(int fd);

    std::string path_;
    std::thread handleThread_;
    std::function<void(const void*, size_t)> handleCallback_;
    std::atomic<int> serverFd_ {-1};
    std::atomic<int> clientFd_ {-1};
    std::atomic<bool> isRunning_ {false};
};

class IpcUnixSocketClient {
public:
    IpcUnixSocketClient() = default;
    ~IpcUnixSocketClient();
    IpcUnixSocketClient(const IpcUnixSocketClient&) = delete;
    IpcUnixSocketClient& operator=(const IpcUnixSocketClient&) = delete;

    bool Connect(const std::string& path);
    void Disconnect();
    bool SendMessage(const void* buf, size_t size);
    // size: capacity in, bytes received out (0 on time-out).
    bool RecvMessage(void* buf, size_t& size, uint32_t timeout);

private:
    int sockFd_ {-1};
};
}  // namespace Vuebpf
}  // namespace Developtools
}  // namespace MIVO

// True only when the server replied RET_OK within timeout milliseconds.
bool SendIpcCommand(MIVO::Developtools::Vuebpf::IpcUnixSocketClient& client, VuebpfIpcCommand cmd,
                    uint32_t timeout = 1000);

#endif  // VUEBPF_IPC_UNIX_SOCKET_H
