// A remote object of another process. One proxy per object per process.
#ifndef MIVO_PLATFORM_IPC_OBJECT_PROXY_H
#define MIVO_PLATFORM_IPC_OBJECT_PROXY_H

#include <atomic>
#include <mutex>
#include <vector>

#include "iremote_object.h"

namespace MIVO {

class IPCObjectProxy : public IRemoteObject {
public:
    IPCObjectProxy(int32_t ownerPid, uint64_t objectId);
    ~IPCObjectProxy() override;

    int32_t SendRequest(uint32_t code, MessageParcel& data, MessageParcel& reply, MessageOption& option) override;
    bool IsProxyObject() const override { return true; }
    bool IsObjectDead() const override { return dead_.load(std::memory_order_acquire); }
    // Asked from the owner once, then kept.
    std::u16string GetInterfaceDescriptor() override;
    bool AddDeathRecipient(const sptr<DeathRecipient>& recipient) override;
    bool RemoveDeathRecipient(const sptr<DeathRecipient>& recipient) override;
    int Dump(int fd, const std::vector<std::u16string>& args) override;

    int32_t GetOwnerPid() const { return ownerPid_; }
    uint64_t GetObjectId() const { return objectId_; }

    // ---- For the transport ---------------------------------------------
    // One more reference the owner holds for this process.
    void AddOwnerRef() { ownerRefs_.fetch_add(1, std::memory_order_relaxed); }
    // One more one-way call sent; the release carries the count, so the
    // owner serves it only after every one of them, whatever link each took.
    void AddOnewaySent() { onewaySent_.fetch_add(1, std::memory_order_relaxed); }
    // Whether the owner's reference for an object of a third process has
    // been asked for: pending while the thread that made the proxy asks,
    // then held or refused. Guarded by the runtime's lock.
    enum class Acquire { kHeld, kPending, kRefused };
    Acquire acquire_ = Acquire::kHeld;
    // Marks the proxy dead and runs each recipient once.
    void NotifyDeath();

private:
    const int32_t ownerPid_;
    const uint64_t objectId_;
    std::atomic<bool> dead_{false};
    std::atomic<uint32_t> ownerRefs_{0};
    std::atomic<uint64_t> onewaySent_{0};
    std::mutex mutex_;
    bool descriptorKnown_ = false;
    std::u16string descriptorCache_;
    std::vector<sptr<DeathRecipient>> recipients_;
};

}  // namespace MIVO

#endif
