// Per-thread IPC state: the invoker serving the thread's current request.
#ifndef MIVO_PLATFORM_IPC_THREAD_SKELETON_H
#define MIVO_PLATFORM_IPC_THREAD_SKELETON_H

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace MIVO {
namespace IPC_SINGLE {

// The caller's identity of one request.
class IRemoteInvoker {
public:
    virtual ~IRemoteInvoker() = default;
    virtual int32_t GetCallerPid() const = 0;
    virtual int32_t GetCallerUid() const = 0;
    virtual uint64_t GetCallerTokenID() const = 0;
    virtual uint64_t GetFirstCallerTokenID() const = 0;
    virtual void SetCaller(int32_t pid, int32_t uid, uint64_t tokenId, uint64_t firstTokenId) = 0;
};

// Protocol 0: requests over local sockets.
class BinderInvoker : public IRemoteInvoker {
public:
    int32_t GetCallerPid() const override { return pid_; }
    int32_t GetCallerUid() const override { return uid_; }
    uint64_t GetCallerTokenID() const override { return tokenId_; }
    uint64_t GetFirstCallerTokenID() const override { return firstTokenId_; }
    void SetCaller(int32_t pid, int32_t uid, uint64_t tokenId, uint64_t firstTokenId) override
    {
        pid_ = pid;
        uid_ = uid;
        tokenId_ = tokenId;
        firstTokenId_ = firstTokenId;
    }

private:
    int32_t pid_ = 0;
    int32_t uid_ = 0;
    uint64_t tokenId_ = 0;
    uint64_t firstTokenId_ = 0;
};

class InvokerFactory {
public:
    using InvokerCreator = std::function<IRemoteInvoker*()>;
    static InvokerFactory& Get();
    // False when the protocol already has a creator.
    bool Register(int protocol, InvokerCreator creator);
    void Unregister(int protocol);
    // A new invoker from the protocol's creator (a BinderInvoker when
    // protocol 0 has none), owned by the caller.
    IRemoteInvoker* newInstance(int protocol);

private:
    std::mutex mutex_;
    std::map<int, InvokerCreator> creators_;
};

class IPCThreadSkeleton {
public:
    // Null while the calling thread serves no request.
    static IRemoteInvoker* GetActiveInvoker();
};

}  // namespace IPC_SINGLE
}  // namespace MIVO

#endif
