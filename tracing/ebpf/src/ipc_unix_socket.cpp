/*
 * Carries short commands between a controlling process and a running server over a Unix stream
 * socket. The server owns one thread that accepts a peer, checks its credentials, and hands
 * received bytes to a callback until that peer leaves, so clients are served one after another.
 * Replies go through the descriptor that thread publishes in clientFd_, and Stop uses the same
 * shared descriptors to wake the thread before joining it. The client side is synchronous:
 * SendIpcCommand sends one command, waits for one reply of the same size, and accepts only RET_OK.
 */
#include "ipc_unix_socket.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "bounds_checked.h"
#include "vvlog.h"

namespace MIVO {
namespace Developtools {
namespace Vuebpf {
namespace {
bool MakeAddress(const std::string& path, struct sockaddr_un& addr)
{
    memset(&addr, 0, sizeof(addr));
    addr.sun_family = AF_UNIX;
    // The path needs room for its terminating zero. With the 108-byte sun_path of Linux, 107
    // characters fit and 108 are refused.
    if (path.size() >= sizeof(addr.sun_path)) {
        return false;
    }
    return strcpy_s(addr.sun_path, sizeof(addr.sun_path), path.c_str()) == EOK;
}
}  // namespace

IpcUnixSocketServer::~IpcUnixSocketServer()
{
    Stop();
}

// Binds, listens and starts the thread. Each failure resets serverFd_ to -1, so Start can be tried
// again.
bool IpcUnixSocketServer::Start(const std::string& path)
{
    CHECK_TRUE(serverFd_ == -1, false, "Unix Socket Server is running");
    serverFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    CHECK_TRUE(serverFd_ != -1, false, "create Unix Socket Server failed, %d: %s", errno, strerror(errno));
    // bind fails if the path exists, even when it is only a leftover from a dead server. This
    // would also remove the socket of a live one, so callers have to check for that first, as main
    // does.
    unlink(path.c_str());
    struct sockaddr_un addr;
    // Only the owner may connect; the peer check below covers root.
    mode_t oldMask = umask(0177);
    bool bound = MakeAddress(path, addr) && ::bind(serverFd_.load(), reinterpret_cast<struct sockaddr*>(&addr), sizeof(addr)) == 0;
    // Saved at once, because the calls before the log line could change errno.
    int bindErr = errno;
    umask(oldMask);
    if (!bound) {
        VVLOGE("bind failed, Unix Socket(%s), %d: %s", path.c_str(), bindErr, strerror(bindErr));
        close(serverFd_.load());
        serverFd_ = -1;
        return false;
    }
    chmod(path.c_str(), 0600);
    if (listen(serverFd_.load(), 1) != 0) {
        VVLOGE("listen failed, Unix Socket(%s), %d: %s", path.c_str(), errno, strerror(errno));
        close(serverFd_.load());
        serverFd_ = -1;
        unlink(path.c_str());
        return false;
    }
    path_ = path;
    // Must be set before the thread starts, since handleThreadLoop ends as soon as it sees false.
    isRunning_ = true;
    handleThread_ = std::thread([this] { handleThreadLoop(); });
    return true;
}

// Accepts root and the server's own effective user. If the credentials cannot be read, the peer is
// refused.
bool IpcUnixSocketServer::PeerAllowed(int fd)
{
    struct ucred cred;
    socklen_t len = sizeof(cred);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
        VVLOGE("failed to read peer credentials, %d: %s", errno, strerror(errno));
        return false;
    }
    if (cred.uid == 0 || cred.uid == geteuid()) {
        return true;
    }
    VVLOGW("peer pid %d uid %u refused", static_cast<int>(cred.pid), static_cast<unsigned>(cred.uid));
    return false;
}

void IpcUnixSocketServer::handleThreadLoop()
{
    while (isRunning_) {
        struct pollfd pfd = {serverFd_.load(), POLLIN, 0};
        // The one-second limit makes the loop look at isRunning_ regularly even when nobody
        // connects.
        int ret = poll(&pfd, 1, 1000);
        if (!isRunning_) {
            break;
        }
        if (ret < 0 && errno == EINTR) {
            continue;
        }
        if (ret == 0) {
            continue;
        }
        if (ret < 0 || (pfd.revents & POLLIN) == 0) {
            VVLOGE("poll failed, Unix Socket(%d), %d: %s", serverFd_.load(), errno, strerror(errno));
            return;
        }
        int fd = accept4(serverFd_.load(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (isRunning_) {
                VVLOGE("accept failed, Unix Socket(%d), %d: %s", serverFd_.load(), errno, strerror(errno));
            }
            continue;
        }
        if (!PeerAllowed(fd)) {
            close(fd);
            continue;
        }
        // Published so that SendMessage can answer this peer and Stop can interrupt the recv
        // below, which otherwise blocks without a limit.
        clientFd_ = fd;
        while (isRunning_) {
            char buf[64] = {0};
            ssize_t n = recv(fd, buf, sizeof(buf), 0);
            if (n > 0) {
                if (handleCallback_) {
                    handleCallback_(buf, static_cast<size_t>(n));
                }
                continue;
            }
            if (!isRunning_) {
                break;
            }
            if (n == 0) {
                VVLOGE("recv failed, peer has closed");
            } else {
                VVLOGE("recv failed, Unix Socket(%d), %d: %s", fd, errno, strerror(errno));
            }
            break;
        }
        // Stop closes the connection itself once this thread has ended.
        if (isRunning_) {
            // Cleared before the close, so that a SendMessage starting afterwards is refused
            // instead of using a closed descriptor.
            clientFd_ = -1;
            close(fd);
        }
    }
}

bool IpcUnixSocketServer::SendMessage(const void* buf, size_t size)
{
    CHECK_TRUE(clientFd_ != -1, false, "no available Unix Socket");
    // MSG_NOSIGNAL turns a vanished peer into an error return; otherwise SIGPIPE would by default
    // end the process.
    CHECK_TRUE(send(clientFd_.load(), buf, size, MSG_NOSIGNAL) != -1, false, "send failed, Unix Socket(%d) %zu bytes, %d: %s",
               clientFd_.load(), size, errno, strerror(errno));
    return true;
}

// Can be called repeatedly, or without a successful Start, because each step checks its own state.
// It must not run on the handler thread, which cannot join itself.
bool IpcUnixSocketServer::Stop()
{
    isRunning_ = false;
    int server = serverFd_;
    int client = clientFd_;
    if (server != -1) {
        // shutdown wakes a blocked poll or recv but keeps the descriptor number taken. Closing
        // waits until after the join, since a closed number could be reused while the thread still
        // works with it.
        shutdown(server, SHUT_RDWR);
    }
    if (client != -1) {
        shutdown(client, SHUT_RDWR);
    }
    if (handleThread_.joinable()) {
        handleThread_.join();
    }
    if (serverFd_ != -1) {
        close(serverFd_.load());
        serverFd_ = -1;
    }
    // Read again rather than taken from the copy above: the thread may have accepted a peer after
    // that copy was made, and on shutdown it leaves the descriptor for this close.
    if (clientFd_ != -1) {
        close(clientFd_.load());
        clientFd_ = -1;
    }
    if (!path_.empty()) {
        unlink(path_.c_str());
        path_.clear();
    }
    return true;
}

IpcUnixSocketClient::~IpcUnixSocketClient()
{
    Disconnect();
}

bool IpcUnixSocketClient::Connect(const std::string& path)
{
    CHECK_TRUE(sockFd_ == -1, false, "Unix Socket has connected");
    sockFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    CHECK_TRUE(sockFd_ != -1, false, "create Unix Socket failed, %d: %s", errno, strerror(errno));
    struct sockaddr_un addr;
    if (!MakeAddress(path, addr) || connect(sockFd_, reinterpret_cast<struct sockaddr*>(&addr), sizeof(addr)) != 0) {
        VVLOGE("connect failed, %d: %s", errno, strerror(errno));
        close(sockFd_);
        sockFd_ = -1;
        return false;
    }
    return true;
}

void IpcUnixSocketClient::Disconnect()
{
    if (sockFd_ != -1) {
        close(sockFd_);
        sockFd_ = -1;
    }
}

bool IpcUnixSocketClient::SendMessage(const void* buf, size_t size)
{
    CHECK_TRUE(sockFd_ != -1, false, "Unix Socket disconnected");
    if (send(sockFd_, buf, size, MSG_NOSIGNAL) == -1) {
        VVLOGE("send failed, Unix Socket(%d), %d: %s", sockFd_, errno, strerror(errno));
        return false;
    }
    return true;
}

// size is the buffer's capacity on entry and the number of bytes received on return. A timeout, in
// milliseconds, returns true with size 0, so callers have to test size as well as the result; a
// closed peer returns false.
bool IpcUnixSocketClient::RecvMessage(void* buf, size_t& size, uint32_t timeout)
{
    CHECK_TRUE(sockFd_ != -1, false, "Unix Socket disconnected");
    struct pollfd pfd = {sockFd_, POLLIN | POLLERR | POLLHUP, 0};
    int ret = poll(&pfd, 1, static_cast<int>(timeout));
    if (ret == 0) {
        size = 0;
        return true;
    }
    if (ret < 0 || (pfd.revents & POLLIN) == 0) {
        VVLOGE("poll failed, Unix Socket(%d), %d: %s", sockFd_, errno, strerror(errno));
        return false;
    }
    ssize_t n = recv(sockFd_, buf, size, 0);
    if (n > 0) {
        size = static_cast<size_t>(n);
        return true;
    }
    if (n == 0) {
        VVLOGE("recv failed, peer has closed");
    } else {
        VVLOGE("recv failed, Unix Socket(%d), %d: %s", sockFd_, errno, strerror(errno));
    }
    return false;
}
}  // namespace Vuebpf
}  // namespace Developtools
}  // namespace MIVO

bool SendIpcCommand(MIVO::Developtools::Vuebpf::IpcUnixSocketClient& client, VuebpfIpcCommand cmd, uint32_t timeout)
{
    CHECK_TRUE(client.SendMessage(&cmd, sizeof(VuebpfIpcCommand)), false, "send request(0x%x) failed\n",
               static_cast<unsigned>(cmd));
    // Larger than a command, so an overlong reply shows up as a wrong size instead of being cut to
    // a valid one.
    char buf[64] = {0};
    size_t size = sizeof(buf);
    CHECK_TRUE(client.RecvMessage(buf, size, timeout), false, "recv reply failed\n");
    if (size == 0) {
        VVLOGE("recv reply timeout(%dms)\n", static_cast<int>(timeout));
        return false;
    }
    if (size != sizeof(VuebpfIpcCommand)) {
        VVLOGE("recv reply size error(%zu)\n", size);
        return false;
    }
    uint32_t reply = 0;
    memcpy(&reply, buf, sizeof(reply));
    CHECK_TRUE(reply == VuebpfIpcCommand::RET_OK, false, "recv unknown reply: 0x%x\n", reply);
    return true;
}
