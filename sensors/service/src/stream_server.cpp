#include "stream_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "sensors_errors.h"

namespace MIVO {
namespace Sensors {
namespace {
constexpr VuviewDFX::VuLogLabel LABEL = {LOG_CORE, SENSOR_LOG_DOMAIN, "StreamServer"};
}  // namespace

StreamServer::~StreamServer()
{
    std::lock_guard<std::mutex> lock(sessionMutex_);
    pidFdMap_.clear();
    for (const auto& [fd, session] : fdSessionMap_) {
        if (session != nullptr) {
            session->Close();
        }
    }
    fdSessionMap_.clear();
}

int32_t StreamServer::AddSocketPairInfo(int32_t uid, int32_t pid, int32_t tokenType, int32_t& serverFd,
                                        int32_t& clientFd)
{
    int sockFds[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sockFds) != 0) {
        SEN_LOGE("Socketpair failed, errno:%{public}d", errno);
        return -1;
    }
    serverFd = sockFds[0];
    clientFd = sockFds[1];
    if (serverFd < 0 || clientFd < 0) {
        SEN_LOGE("ServerFd or clientFd is invalid");
        return -1;
    }
    const int bufferSize = SOCKET_BUFFER_SIZE;
    struct Step {
        int fd;
        int option;
        const char* message;
    } steps[] = {
        {serverFd, SO_SNDBUF, "Setsockopt serverFd send buffer size failed, errno:%{public}d"},
        {serverFd, SO_RCVBUF, "Setsockopt serverFd recv buffer size failed, errno:%{public}d"},
        {clientFd, SO_SNDBUF, "Setsockopt clientFd send buffer size failed, errno:%{public}d"},
        {clientFd, SO_RCVBUF, "Setsockopt clientFd recv buffer size failed, errno:%{public}d"},
    };
    for (const auto& step : steps) {
        if (setsockopt(step.fd, SOL_SOCKET, step.option, &bufferSize, sizeof(bufferSize)) != 0) {
            int error = errno;
            VuviewDFX::VuLog::Error(LABEL, (std::string("in %{public}s, ") + step.message).c_str(), __func__, error);
            close(serverFd);
            close(clientFd);
            serverFd = -1;
            clientFd = -1;
            return -1;
        }
    }
    auto session = std::make_shared<StreamSession>("", serverFd, uid, pid);
    session->SetTokenType(tokenType);
    if (!AddSession(session)) {
        SEN_LOGE("AddSession fail");
        // The session owns the server end: closing it closes that end once.
        session->Close();
        close(clientFd);
        serverFd = -1;
        clientFd = -1;
        return -1;
    }
    return 0;
}

bool StreamServer::AddSession(std::shared_ptr<StreamSession> sess)
{
    CHKPF(sess);
    int32_t fd = sess->GetFd();
    if (fd < 0) {
        SEN_LOGE("Fd is Invalid");
        return false;
    }
    int32_t pid = sess->GetPid();
    if (pid <= 0) {
        SEN_LOGE("Pid is invalid");
        return false;
    }
    std::lock_guard<std::mutex> lock(sessionMutex_);
    if (fdSessionMap_.size() >= MAX_SESSION_NUM) {
        SEN_LOGE("Too many clients, size:%{public}zu", fdSessionMap_.size());
        return false;
    }
    pidFdMap_[pid] = fd;
    fdSessionMap_[fd] = sess;
    return true;
}

void StreamServer::DelSession(int32_t pid)
{
    std::lock_guard<std::mutex> lock(sessionMutex_);
    auto pidIt = pidFdMap_.find(pid);
    if (pidIt == pidFdMap_.end()) {
        SEN_LOGW("Pid session not exist");
        return;
    }
    int32_t fd = pidIt->second;
    pidFdMap_.erase(pidIt);
    auto fdIt = fdSessionMap_.find(fd);
    if (fdIt != fdSessionMap_.end()) {
        std::shared_ptr<StreamSession> session = fdIt->second;
        fdSessionMap_.erase(fdIt);
        // Closed through the session, under its lock: a sender still holding
        // it sees -1 instead of a reused descriptor.
        if (session != nullptr && fd >= 0) {
            session->Close();
        }
    }
}

std::shared_ptr<StreamSession> StreamServer::GetSession(int32_t fd)
{
    std::lock_guard<std::mutex> lock(sessionMutex_);
    auto it = fdSessionMap_.find(fd);
    if (it == fdSessionMap_.end()) {
        SEN_LOGE("Session not found");
        return nullptr;
    }
    CHKPP(it->second);
    return it->second->GetSharedPtr();
}

std::shared_ptr<StreamSession> StreamServer::GetSessionByPid(int32_t pid)
{
    int32_t fd = -1;
    {
        std::lock_guard<std::mutex> lock(sessionMutex_);
        auto it = pidFdMap_.find(pid);
        if (it != pidFdMap_.end()) {
            fd = it->second;
        }
    }
    if (fd < 1) {
        SEN_LOGE("Session not found");
        return nullptr;
    }
    return GetSession(fd);
}

int32_t StreamServer::GetClientFd(int32_t pid)
{
    std::lock_guard<std::mutex> lock(sessionMutex_);
    auto it = pidFdMap_.find(pid);
    return it == pidFdMap_.end() ? -1 : it->second;
}

int32_t StreamServer::GetClientPid(int32_t fd)
{
    std::lock_guard<std::mutex> lock(sessionMutex_);
    auto it = fdSessionMap_.find(fd);
    return (it == fdSessionMap_.end() || it->second == nullptr) ? -1 : it->second->GetPid();
}

}  // namespace Sensors
}  // namespace MIVO
