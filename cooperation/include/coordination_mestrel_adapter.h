// The peer link: one listening socket, one socket per peer over the mestrel
// socket API, and the seven JSON peer messages written and read on it.
// Format of the messages: PROTOCOL.md.
#ifndef MIVO_COOPERATION_COORDINATION_MESTREL_ADAPTER_H
#define MIVO_COOPERATION_COORDINATION_MESTREL_ADAPTER_H

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "coordination_util.h"
#include "parcel.h"
#include "socket.h"

namespace MIVO {
namespace Kovra {
namespace DeviceStatus {

class CoordinationMestrelAdapter {
public:
    using RecvDataCallback = std::function<void(const void* data, uint32_t dataLen)>;

    static constexpr const char* SESSION_NAME = "mivo.kovra.device_status.";
    static constexpr const char* PKG_NAME = "mivo.kovra.crossglide";
    static constexpr size_t MSG_MAX_SIZE = 45 * 1024;
    static constexpr int32_t FILTER_WAIT_TIMEOUT_SECOND = 1;

    // The one instance of the process.
    static std::shared_ptr<CoordinationMestrelAdapter> GetInstance();

    CoordinationMestrelAdapter() = default;
    virtual ~CoordinationMestrelAdapter();
    CoordinationMestrelAdapter(const CoordinationMestrelAdapter&) = delete;
    CoordinationMestrelAdapter& operator=(const CoordinationMestrelAdapter&) = delete;

    // Sets up the listening socket once per local session name. 0, -1 (no
    // local network id, a name too long) or the listen result.
    int32_t Init();
    // Shuts every peer socket and the listening socket; the table empties.
    void Release();
    // Opens the link to a peer unless one is recorded. 0, -1 or the bind
    // result; the bind runs without the lock.
    int32_t OpenInputMestrel(const std::string& remoteNetworkId);
    void CloseInputMestrel(const std::string& remoteNetworkId);
    // True when the peer has a link.
    bool CheckDeviceSessionState(const std::string& remoteNetworkId);
    // Records socket for the peer, then waits 5 s for nothing; always -1.
    int32_t WaitSessionOpend(const std::string& remoteNetworkId, int32_t socket);

    // 0 when source and its NUL fit in len bytes of dest, else -1.
    int32_t ChkAndCpyStr(char* dest, uint32_t len, const std::string& source);
    // 0 and the new socket id in socket, or -1 for a type other than 0
    // (listen) and 1 (bind).
    int32_t InitSocket(SocketInfo info, int32_t socketType, int32_t& socket);
    // Keep-alive of 10 s idle, 5 probes 1 s apart, 15 s user time-out.
    void ConfigTcpAlive(int32_t socket);
    // The peer recorded for socket; empty when none.
    std::string FindDevice(int32_t socket);

    // Listener callbacks.
    void OnBind(int32_t socket, PeerSocketInfo info);
    void OnShutdown(int32_t socket, ShutdownReason reason);
    void OnBytes(int32_t socket, const void* data, uint32_t dataLen);
    // JSON objects go to the message reader, everything else to the raw
    // callback.
    void HandleSessionData(int32_t socket, const std::string& message);

    // Sends text up to its first NUL; -1 over MSG_MAX_SIZE bytes.
    int32_t SendMsg(int32_t socket, const std::string& message);
    // Sends a parcel's bytes to a linked peer. 0 or -1.
    int32_t SendData(const std::string& remoteNetworkId, const Parcel& parcel);
    // Where received blocks that are not peer messages go.
    void RegisterRecvFunc(RecvDataCallback callback);

    // Peer-message writers (0 when sent, -1 otherwise). Command 1 with
    // button 0 held waits up to 1 s for the peer's command 7.
    int32_t StartRemoteCoordination(const std::string& localNetworkId, const std::string& remoteNetworkId,
                                    bool checkButtonStates);
    int32_t StartRemoteCoordinationResult(const std::string& remoteNetworkId, bool isSuccess,
                                          const std::string& startDeviceDhid, int32_t xPercent, int32_t yPercent);
    int32_t StopRemoteCoordination(const std::string& remoteNetworkId, bool isUnchained);
    int32_t StopRemoteCoordinationResult(const std::string& remoteNetworkId, bool isSuccess);
    int32_t StartCoordinationOtherResult(const std::string& originNetworkId, const std::string& remoteNetworkId);
    int32_t NotifyUnchainedResult(const std::string& localNetworkId, const std::string& remoteNetworkId, bool result);
    int32_t NotifyFilterAdded(const std::string& remoteNetworkId);

    // The reader of one received JSON object.
    void HandleCoordinationSessionData(int32_t socket, const JsonParser& parser);
    // A command 7 arrived on socket: ends the waits for that socket's peer.
    void ResponseNotifyFilterAdded(int32_t socket);

private:
    // One command-1 writer waiting for its peer's command 7.
    struct FilterWait {
        std::string networkId;
        bool added = false;
    };

    // Builds, prints and sends one message under operationMutex_; the
    // failure report runs when the send fails.
    int32_t SendJsonLocked(const char* writer, int32_t socket, cJSON* json, const std::function<void()>& onFailure);
    int32_t FindSocketLocked(const std::string& networkId, bool origin, const char* writer);
    std::string FindDeviceLocked(int32_t socket);
    bool CheckSender(const char* responder, int32_t socket, const std::string& named);

    void ResponseStartRemoteCoordination(int32_t socket, const JsonParser& parser);
    void ResponseStartRemoteCoordinationResult(const JsonParser& parser);
    void ResponseStopRemoteCoordination(const JsonParser& parser);
    void ResponseStopRemoteCoordinationResult(const JsonParser& parser);
    void ResponseStartCoordinationOtherResult(const JsonParser& parser);
    void ResponseNotifyUnchainedResult(int32_t socket, const JsonParser& parser);

    std::map<std::string, int32_t> sessionDevMap_;
    std::mutex operationMutex_;
    std::string localSessionName_;
    std::condition_variable waitCond_;
    RecvDataCallback onRecvDataCallback_;
    int32_t socketFd_ = -1;
    std::list<FilterWait*> filterWaits_;
};

}  // namespace DeviceStatus
}  // namespace Kovra
}  // namespace MIVO

#endif
