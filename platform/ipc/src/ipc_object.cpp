/*
 * Implements the two kinds of remote object on top of ipc::Runtime. A stub lives in this process
 * and answers requests; a proxy stands for an object of another process, known by owner pid and
 * object id. SendRequest() on a stub is dispatched locally on the same thread, while on a proxy it
 * goes over a socket. Destructors report to the runtime, which holds raw pointers to both kinds,
 * and a proxy also gives its references back to the owner.
 */
#include <unistd.h>

#include <atomic>

#include "ipc_log.h"
#include "ipc_object_proxy.h"
#include "ipc_object_stub.h"
#include "ipc_runtime.h"
#include "ipc_types.h"

namespace MIVO {

namespace {
// Starts at 1 because the runtime takes target 0 to be the context object.
std::atomic<uint64_t> g_nextObjectId{1};
}  // namespace

// ---- IRemoteObject ----------------------------------------------------------

IRemoteObject::IRemoteObject(std::u16string descriptor) : Parcelable(true), descriptor_(std::move(descriptor)) {}

std::u16string IRemoteObject::GetInterfaceDescriptor()
{
    return descriptor_;
}

bool IRemoteObject::AddDeathRecipient(const sptr<DeathRecipient>&)
{
    return false;
}

bool IRemoteObject::RemoveDeathRecipient(const sptr<DeathRecipient>&)
{
    return false;
}

int IRemoteObject::Dump(int, const std::vector<std::u16string>&)
{
    return ERR_NONE;
}

// Works for a MessageParcel; a plain Parcel has no place for objects, so the cast fails and false
// is returned.
bool IRemoteObject::Marshalling(Parcel& parcel) const
{
    auto* messageParcel = dynamic_cast<MessageParcel*>(&parcel);
    return messageParcel != nullptr &&
           messageParcel->WriteRemoteObject(sptr<IRemoteObject>(const_cast<IRemoteObject*>(this)));
}

sptr<IRemoteObject> IRemoteObject::Unmarshalling(Parcel& parcel)
{
    auto* messageParcel = dynamic_cast<MessageParcel*>(&parcel);
    return messageParcel == nullptr ? nullptr : messageParcel->ReadRemoteObject();
}

// ---- IPCObjectStub ----------------------------------------------------------

IPCObjectStub::IPCObjectStub(std::u16string descriptor, bool serialInvokeFlag)
    : IRemoteObject(std::move(descriptor)), objectId_(g_nextObjectId.fetch_add(1)), serialInvokeFlag_(serialInvokeFlag)
{
}

// Takes the stub out of the runtime's table of raw pointers. This locks the runtime's mutex, so
// the last reference must not be dropped while that mutex is held.
IPCObjectStub::~IPCObjectStub()
{
    ipc::Runtime::Get().Unexport(this);
}

int32_t IPCObjectStub::SendRequest(uint32_t code, MessageParcel& data, MessageParcel& reply, MessageOption& option)
{
    return ipc::Runtime::Get().LocalTransact(*this, code, data, reply, option);
}

namespace {
// Set while a local dump runs, so the default OnRemoteDump of a stub that
// overrides neither Dump nor OnRemoteDump ends instead of looping.
thread_local bool t_inLocalDump = false;
}  // namespace

int IPCObjectStub::Dump(int fd, const std::vector<std::u16string>& args)
{
    if (t_inLocalDump) {
        return ERR_NONE;
    }
    MessageParcel data;
    if (!data.WriteFileDescriptor(fd) || !data.WriteString16Vector(args)) {
        return ERR_INVALID_DATA;
    }
    MessageParcel reply;
    MessageOption option;
    // A thread-local flag is enough, because a local request runs on the calling thread. If
    // OnRemoteDump() comes back to Dump(), the check at the top ends it with ERR_NONE.
    t_inLocalDump = true;
    int result = SendRequest(DUMP_TRANSACTION, data, reply, option);
    t_inLocalDump = false;
    return result;
}

int IPCObjectStub::OnRemoteRequest(uint32_t code, MessageParcel&, MessageParcel&, MessageOption&)
{
    if (code == PING_TRANSACTION) {
        return ERR_NONE;
    }
    return ERR_UNKNOWN_TRANSACTION;
}

int IPCObjectStub::OnRemoteDump(uint32_t, MessageParcel& data, MessageParcel&, MessageOption&)
{
    int fd = data.ReadFileDescriptor();
    if (fd < 0) {
        return ERR_INVALID_DATA;
    }
    std::vector<std::u16string> args;
    data.ReadString16Vector(&args);
    // Reaches an overriding Dump() where there is one. The descriptor read from the parcel is
    // closed here, so Dump() must not keep it.
    int result = Dump(fd, args);
    close(fd);
    return result;
}

int IPCObjectStub::GetCallingPid()
{
    return ipc::Runtime::Get().CallingIdentity().pid;
}

int IPCObjectStub::GetCallingUid()
{
    return ipc::Runtime::Get().CallingIdentity().uid;
}

uint32_t IPCObjectStub::GetCallingTokenID()
{
    return static_cast<uint32_t>(ipc::Runtime::Get().CallingIdentity().tokenId);
}

uint64_t IPCObjectStub::GetCallingFullTokenID()
{
    return ipc::Runtime::Get().CallingIdentity().fullTokenId;
}

uint64_t IPCObjectStub::GetFirstFullTokenID()
{
    return ipc::Runtime::Get().CallingIdentity().firstTokenId;
}

// ---- IPCObjectProxy ---------------------------------------------------------

IPCObjectProxy::IPCObjectProxy(int32_t ownerPid, uint64_t objectId)
    : IRemoteObject(u""), ownerPid_(ownerPid), objectId_(objectId)
{
}

IPCObjectProxy::~IPCObjectProxy()
{
    // Leaves the table first, so the runtime has no pointer to a half-destroyed proxy. The
    // references are then returned in one message, unless the owner is dead and has nothing left
    // to count.
    ipc::Runtime::Get().ForgetProxy(this);
    uint32_t refs = ownerRefs_.load();
    if (refs != 0 && !dead_.load()) {
        ipc::Runtime::Get().Release(ownerPid_, objectId_, refs, onewaySent_.load());
    }
}

int32_t IPCObjectProxy::SendRequest(uint32_t code, MessageParcel& data, MessageParcel& reply, MessageOption& option)
{
    return ipc::Runtime::Get().Transact(*this, code, data, reply, option);
}

// Asks the owner once and caches the answer. The lock is not held during the request, so two
// threads may both ask and store the same result. A failed request is not cached, and the next
// call tries again.
std::u16string IPCObjectProxy::GetInterfaceDescriptor()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (descriptorKnown_) {
            return descriptorCache_;
        }
    }
    MessageParcel data;
    MessageParcel reply;
    MessageOption option;
    if (SendRequest(INTERFACE_TRANSACTION, data, reply, option) != ERR_NONE) {
        return u"";
    }
    std::u16string descriptor = reply.ReadString16();
    std::lock_guard<std::mutex> lock(mutex_);
    descriptorKnown_ = true;
    descriptorCache_ = descriptor;
    return descriptorCache_;
}

bool IPCObjectProxy::AddDeathRecipient(const sptr<DeathRecipient>& recipient)
{
    if (recipient == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Checked under the lock under which NotifyDeath() sets dead_ and takes the list: a recipient
    // is either in that list or refused here, and cannot be added unnoticed.
    if (dead_.load()) {
        return false;
    }
    recipients_.push_back(recipient);
    return true;
}

bool IPCObjectProxy::RemoveDeathRecipient(const sptr<DeathRecipient>& recipient)
{
    sptr<DeathRecipient> removed;  // released after the lock
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = recipients_.begin(); it != recipients_.end(); ++it) {
        if (*it == recipient) {
            removed = std::move(*it);
            recipients_.erase(it);
            return true;
        }
    }
    return false;
}

// exchange() lets the first call through and ends later ones, so recipients are told once. They
// are called without the lock, since OnRemoteDied() may add or remove recipients on this proxy.
void IPCObjectProxy::NotifyDeath()
{
    std::vector<sptr<DeathRecipient>> recipients;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (dead_.exchange(true)) {
            return;
        }
        recipients.swap(recipients_);
    }
    wptr<IRemoteObject> self(static_cast<IRemoteObject*>(this));
    for (auto& recipient : recipients) {
        recipient->OnRemoteDied(self);
    }
}

int IPCObjectProxy::Dump(int fd, const std::vector<std::u16string>& args)
{
    MessageParcel data;
    if (!data.WriteFileDescriptor(fd) || !data.WriteString16Vector(args)) {
        return ERR_INVALID_DATA;
    }
    MessageParcel reply;
    MessageOption option;
    return SendRequest(DUMP_TRANSACTION, data, reply, option);
}

}  // namespace MIVO
