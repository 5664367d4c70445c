// The process's IPC runtime: its listening socket, the worker threads, the
// tables of exported stubs, of proxies and of references lent to peers, and
// the per-thread calling state.
#ifndef MIVO_PLATFORM_IPC_RUNTIME_H
#define MIVO_PLATFORM_IPC_RUNTIME_H

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "frame.h"
#include "ipc_object_proxy.h"
#include "ipc_object_stub.h"
#include "ipc_thread_skeleton.h"
#include "message_parcel.h"

namespace MIVO {
namespace ipc {

// Environment variable naming the runtime directory of the sockets.
constexpr const char* RUNTIME_DIR_ENV = "MIVO_IPC_DIR";
constexpr const char* DEFAULT_RUNTIME_DIR = "/run/mivo/ipc";
constexpr const char* REGISTRY_SOCKET = "registry";

struct Identity {
    int32_t pid = 0;
    int32_t uid = 0;
    uint64_t tokenId = 0;
    uint64_t firstTokenId = 0;
    // The 64-bit form of tokenId (attribute bits above the 32-bit token).
    uint64_t fullTokenId = 0;
};

class Runtime {
public:
    static Runtime& Get();

    std::string Dir() const;
    std::string SocketPath(const std::string& name) const;
    int32_t SelfPid() const { return selfPid_; }
    Identity SelfIdentity() const;
    // The uid's token; *fullToken, when given, gets its full token.
    uint64_t TokenOfUid(uint32_t uid, uint64_t* fullToken = nullptr) const;

    // Opens the listening socket and starts the workers; idempotent.
    bool Start();
    // Also accepts connections at name (the registry's well-known socket).
    bool ListenAt(const std::string& name);
    void SetContextObject(const sptr<IRemoteObject>& object);
    sptr<IRemoteObject> GetContextObject();

    // Calls on proxies and local stubs.
    int32_t Transact(IPCObjectProxy& proxy, uint32_t code, MessageParcel& data, MessageParcel& reply,
                     const MessageOption& option);
    int32_t LocalTransact(IPCObjectStub& stub, uint32_t code, MessageParcel& data, MessageParcel& reply,
                          MessageOption& option);

    void Export(IPCObjectStub* stub);
    void Unexport(IPCObjectStub* stub);
    void ForgetProxy(IPCObjectProxy* proxy);
    // Gives count references of an object back to its owner, after the
    // onewaySent one-way calls this process made on it.
    void Release(int32_t pid, uint64_t id, uint32_t count, uint64_t onewaySent);

    bool SetMaxThreads(int count);
    void JoinWorkThread();
    void StopWorkThread();

    // Per-thread calling state.
    Identity CallingIdentity();
    void SetCallingIdentity(const Identity& identity);
    IPC_SINGLE::IRemoteInvoker* ActiveInvoker();

    // Fills parcel (empty or not) from a received frame sent by peerPid.
    // False (descriptors closed) when a record cannot be resolved.
    bool FillParcel(MessageParcel& parcel, Frame& frame, int32_t peerPid, std::string& error);

private:
    struct Connection {
        int fd = -1;
        int32_t pid = 0;
        uint32_t uid = 0;
        bool listener = false;
        bool control = false;
    };
    // References a peer holds. Each thread of the peer has a link of its
    // own, served apart, so a release can arrive before one-way calls sent
    // earlier on other links: the entry stays, with no references, until
    // the one-way calls the releases counted have been served.
    struct Lent {
        sptr<IRemoteObject> object;
        uint64_t count = 0;
        uint64_t onewayServed = 0;
        uint64_t onewayReleased = 0;  // one-way calls the releases counted
        bool Done() const { return count == 0 && onewayServed >= onewayReleased; }
    };
    // REQUIRES: mutex_ held (both). The peer's entry for id, or null.
    Lent* FindLent(int32_t peerPid, uint64_t id);
    // Drops the peer's entry for id once it is done; the object comes back
    // for the caller to let go of outside the lock.
    sptr<IRemoteObject> DropIfDone(int32_t peerPid, uint64_t id);

    Runtime();
    void WorkerLoop(bool joined);
    void HandleEvent(Connection* conn, uint32_t events);
    void Accept(Connection* listener);
    // Serves one caller's link on its own thread until it hangs up.
    void ConnectionLoop(Connection* conn);
    void Register(std::unique_ptr<Connection> conn);
    void Drop(Connection* conn);
    void PeerDied(int32_t pid);
    // Serves one request-like frame that arrived on fd from peer.
    void Serve(int fd, int32_t peerPid, uint32_t peerUid, Frame& frame);
    int32_t Dispatch(IPCObjectStub& stub, uint32_t code, MessageParcel& data, MessageParcel& reply,
                     MessageOption& option, const Identity& caller, int incomingFd, int32_t incomingPeer);
    int LinkTo(int32_t pid, bool* incoming);
    void DropLink(int32_t pid, int fd);
    int Connect(const std::string& path, int32_t* pid, uint32_t* uid);
    bool EnsureControl(int32_t pid);
    // Sends a frame built from parcel to the owner of a link and, unless
    // one-way, waits for the reply (serving nested requests meanwhile).
    int32_t SendAndWait(int32_t pid, FrameHeader header, MessageParcel* data, MessageParcel* reply);
    int SendParcel(int fd, int32_t peerPid, FrameHeader header, MessageParcel* parcel);
    void Lend(int32_t pid, const sptr<IRemoteObject>& object, uint64_t id);
    sptr<IRemoteObject> FindExported(uint64_t id);
    sptr<IRemoteObject> Resolve(const FlatObject& record, int32_t peerPid);
    // A made proxy starts pending when pending is set (its owner's
    // reference is still to be asked for).
    sptr<IPCObjectProxy> FindOrCreateProxy(int32_t pid, uint64_t id, bool* created, bool pending = false);
    // Waits until another thread has asked for the proxy's reference; false
    // when the owner refused it.
    bool WaitAcquired(IPCObjectProxy* proxy);
    void SetAcquired(IPCObjectProxy* proxy, bool held);

    const int32_t selfPid_;
    mutable std::mutex mutex_;
    std::condition_variable acquired_;  // a pending proxy's acquire ended
    bool started_ = false;
    int epollFd_ = -1;
    std::atomic<int> workers_{0};
    std::atomic<bool> stopJoined_{false};
    std::map<int, std::unique_ptr<Connection>> connections_;
    std::map<int32_t, int> controlLinks_;
    // Raw entries: each object removes its own entry (under mutex_) in its
    // destructor, so an entry is valid memory while the lock is held.
    std::map<uint64_t, IPCObjectStub*> exported_;
    std::map<std::pair<int32_t, uint64_t>, IPCObjectProxy*> proxies_;
    std::map<int32_t, std::map<uint64_t, Lent>> lent_;
    sptr<IRemoteObject> contextObject_;
    std::atomic<uint64_t> nextTxId_{1};
};

}  // namespace ipc
}  // namespace MIVO

#endif
