#include "coop_host.h"

#include <signal.h>
#include <sys/epoll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "devicestatus_util.h"
#include "input_manager.h"
#include "vulog/log.h"

namespace MIVO {
namespace Kovra {
namespace DeviceStatus {
namespace {

constexpr VuviewDFX::VuLogLabel LABEL = {3, 0xD002220, "DeviceStatusHost"};
constexpr int MAX_SESSIONS = 64;

// Mirrors input_svc's devices into the host's device manager.
class InputMirror : public MIVO::ZOD::IInputDeviceListener {
public:
    explicit InputMirror(DeviceManager& devices) : devices_(devices) {}
    void OnDeviceAdded(const MIVO::ZOD::InputDeviceInfo& device) override
    {
        HostDeviceInfo info;
        info.id = device.id;
        info.name = device.name;
        info.product = device.product;
        info.vendor = device.vendor;
        info.phys = device.phys;
        info.uniq = device.uniq;
        info.keyboardType = device.keyboardType;
        info.isPointer = device.isPointer;
        info.isKeyboard = device.isKeyboard;
        devices_.AddDevice(std::make_shared<HostDevice>(info));
    }
    void OnDeviceRemoved(const MIVO::ZOD::InputDeviceInfo& device) override { devices_.RemoveDevice(device.id); }

private:
    DeviceManager& devices_;
};

int Listen(const std::string& path)
{
    sockaddr_un address = {};
    if (path.empty() || path.size() >= sizeof(address.sun_path)) {
        return -1;
    }
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return -1;
    }
    address.sun_family = AF_UNIX;
    memcpy(address.sun_path, path.c_str(), path.size());
    unlink(path.c_str());
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, 16) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void Reply(const StreamSession& session, int32_t result, const std::string& text)
{
    NetPacket reply(MessageId::MSG_HOST_REPLY);
    reply << result << text;
    if (!session.SendMsg(reply)) {
        VuviewDFX::VuLog::Warn(LABEL, "in %{public}s, reply to fd %{public}d failed", "Reply", session.GetFd());
    }
}

}  // namespace

int RunCoopHost(IHostPlugin& plugin)
{
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    signal(SIGPIPE, SIG_IGN);

    std::string path = HostSocketPath();
    int listenFd = Listen(path);
    if (listenFd < 0) {
        fprintf(stderr, "coop_host: cannot listen on \"%s\" (is MIVO_IPC_DIR set?)\n", path.c_str());
        return 1;
    }
    static HostContext context;
    auto mirror = std::make_shared<InputMirror>(context.Devices());
    if (MIVO::ZOD::InputManager::GetInstance()->RegisterDeviceListener(mirror) != 0) {
        VuviewDFX::VuLog::Warn(LABEL, "in %{public}s, no input service: the host has no devices", "RunCoopHost");
    }
    plugin.Start(context);

    int signalFd = signalfd(-1, &stop, SFD_CLOEXEC);
    int epollFd = epoll_create1(EPOLL_CLOEXEC);
    epoll_event event = {};
    event.events = EPOLLIN;
    event.data.fd = listenFd;
    epoll_ctl(epollFd, EPOLL_CTL_ADD, listenFd, &event);
    event.data.fd = signalFd;
    epoll_ctl(epollFd, EPOLL_CTL_ADD, signalFd, &event);
    printf("ready\n");
    fflush(stdout);

    std::map<int, std::shared_ptr<StreamSession>> sessions;
    std::vector<char> buffer(MAX_STREAM_BUF_SIZE + PACKET_HEADER_SIZE + 1);
    bool running = true;
    while (running) {
        epoll_event ready[16];
        int count = epoll_wait(epollFd, ready, 16, -1);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        for (int i = 0; i < count; ++i) {
            int fd = ready[i].data.fd;
            if (fd == signalFd) {
                running = false;
            } else if (fd == listenFd) {
                int client = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0) {
                    continue;
                }
                if (sessions.size() >= MAX_SESSIONS) {
                    VuviewDFX::VuLog::Error(LABEL, "in %{public}s, too many sessions", "RunCoopHost");
                    close(client);
                    continue;
                }
                sessions[client] = std::make_shared<StreamSession>(client);
                epoll_event clientEvent = {};
                clientEvent.events = EPOLLIN;
                clientEvent.data.fd = client;
                epoll_ctl(epollFd, EPOLL_CTL_ADD, client, &clientEvent);
            } else {
                auto found = sessions.find(fd);
                if (found == sessions.end()) {
                    continue;
                }
                std::shared_ptr<StreamSession> session = found->second;
                ssize_t got = recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
                if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
                    continue;
                }
                if (got <= 0) {
                    epoll_ctl(epollFd, EPOLL_CTL_DEL, fd, nullptr);
                    sessions.erase(found);
                    plugin.OnSessionLost(session);
                    continue;
                }
                NetPacket request(MessageId::INVALID);
                if (!NetPacket::Decode(buffer.data(), static_cast<size_t>(got), request)) {
                    VuviewDFX::VuLog::Error(LABEL, "in %{public}s, malformed packet of %{public}zd bytes from pid %{public}d",
                                            "RunCoopHost", got, session->GetPid());
                    Reply(*session, -1, "error: malformed packet");
                    continue;
                }
                if (request.GetMsgId() == MessageId::MSG_CTL_COMMAND && session->GetUid() != getuid()) {
                    VuviewDFX::VuLog::Error(LABEL, "in %{public}s, scenario step refused for uid %{public}u",
                                            "RunCoopHost", session->GetUid());
                    Reply(*session, -1, "error: refused");
                    continue;
                }
                std::string text;
                int32_t result = plugin.OnRequest(session, request, text);
                Reply(*session, result, text);
            }
        }
    }
    for (auto& entry : sessions) {
        plugin.OnSessionLost(entry.second);
    }
    unlink(path.c_str());
    fflush(nullptr);
    // IPC and host threads may still run: leave without static destructors.
    _exit(0);
}

}  // namespace DeviceStatus
}  // namespace Kovra
}  // namespace MIVO
