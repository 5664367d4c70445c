// The service's side of the socket channels: one SOCK_STREAM pair per
// client process, the server end kept in a StreamSession, at most 101
// sessions.
#ifndef MIVO_SENSORS_STREAM_SERVER_H
#define MIVO_SENSORS_STREAM_SERVER_H

#include <map>
#include <memory>
#include <mutex>

#include "stream_session.h"

namespace MIVO {
namespace Sensors {

class StreamServer : public StreamSocket {
public:
    static constexpr size_t MAX_SESSION_NUM = 101;
    static constexpr int SOCKET_BUFFER_SIZE = 32768;

    StreamServer() = default;
    // Closes every session.
    ~StreamServer() override;

    // 0 with both ends set, the server end owned by a new session; -1 with
    // nothing left open.
    int32_t AddSocketPairInfo(int32_t uid, int32_t pid, int32_t tokenType, int32_t& serverFd, int32_t& clientFd);
    bool AddSession(std::shared_ptr<StreamSession> sess);
    void DelSession(int32_t pid);
    std::shared_ptr<StreamSession> GetSession(int32_t fd);
    std::shared_ptr<StreamSession> GetSessionByPid(int32_t pid);
    int32_t GetClientFd(int32_t pid);
    int32_t GetClientPid(int32_t fd);

private:
    std::mutex sessionMutex_;
    std::map<int32_t, int32_t> pidFdMap_;
    std::map<int32_t, std::shared_ptr<StreamSession>> fdSessionMap_;
};

}  // namespace Sensors
}  // namespace MIVO

#endif
