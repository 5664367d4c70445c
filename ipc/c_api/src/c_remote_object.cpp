/*
 * Gives plain C callers reference-counted handles to C++ remote objects and death recipients. On
 * the serving side, CreateRemoteStub builds a stub that passes incoming requests and dumps to the
 * caller's function pointers, together with the caller's context. On the calling side, the
 * functions check the handle first and then forward to the remoteObject_ inside it. A handle from
 * a create function already carries one strong reference, which the caller gives back through the
 * matching DecStrongRef function. Liveness, descriptor and death-notice calls need a proxy and
 * return false for a local object.
 */
#include <new>
#include <string>
#include <vector>

#include "c_hand_out.h"
#include "c_holders.h"
#include "c_log.h"
#include "string_ex.h"

using namespace MIVO;
using namespace MIVO::capi;

// userData is kept untyped and handed unchanged to all three callbacks. dumpCallback may be null;
// CreateRemoteStub refuses a null in the other two.
RemoteServiceHolderStub::RemoteServiceHolderStub(std::u16string& desc, RemoteRequestFn callback,
                                                 const void* userData, RemoteObjectDestroyFn destroy,
                                                 RemoteDumpFn dumpCallback)
    : IPCObjectStub(desc, false),
      requestCallback_(callback),
      dumpCallback_(dumpCallback),
      context_(userData),
      destroyCallback_(destroy)
{
}

RemoteServiceHolderStub::~RemoteServiceHolderStub()
{
    // The context is released with the stub, not with the C handle: another strong reference can
    // keep the stub alive, and taking requests, after the handle is gone.
    if (destroyCallback_ != nullptr) {
        destroyCallback_(context_);
        destroyCallback_ = nullptr;
    }
}

int RemoteServiceHolderStub::OnRemoteRequest(uint32_t code, MessageParcel& data, MessageParcel& reply,
                                             MessageOption&)
{
    if (requestCallback_ == nullptr) {
        CAPI_LOGE(LABEL_REMOTE, "%{public}s: callback is null for code: %u\n", __func__, code);
        return -1;
    }
    // These holders live on the stack and borrow the parcels, so the callback may use both handles
    // only until it returns.
    MessageParcelHolder dataHolder(&data);
    MessageParcelHolder replyHolder(&reply);
    // The cast makes codes above INT32_MAX negative: 0xFFFFFFFF arrives as -1.
    return requestCallback_(context_, static_cast<int>(code), &dataHolder, &replyHolder);
}

int RemoteServiceHolderStub::OnRemoteDump(uint32_t code, MessageParcel& data, MessageParcel&, MessageOption&)
{
    if (dumpCallback_ == nullptr) {
        CAPI_LOGE(LABEL_REMOTE, "%{public}s: dumpCallback_ is null for code: %u\n", __func__, code);
        return -1;
    }
    MessageParcelHolder dataHolder(&data);
    return dumpCallback_(context_, &dataHolder);
}

extern "C" {

CRemoteObject* CreateRemoteStub(const char* descriptor, RemoteRequestFn callback, RemoteObjectDestroyFn destroy,
                                const void* userData, RemoteDumpFn dumpCallback)
{
    // A missing dumpCallback is accepted because OnRemoteDump answers -1 without one. userData may
    // be null too, as it is only passed through.
    if (descriptor == nullptr || callback == nullptr || destroy == nullptr) {
        return nullptr;
    }
    auto* holder = new (std::nothrow) CRemoteObjectHolder();
    if (holder == nullptr) {
        CAPI_LOGE(LABEL_REMOTE, "%{public}s: new CRemoteObjectHolder failed\n", __func__);
        return nullptr;
    }
    std::u16string desc = Str8ToStr16(std::string(descriptor));
    sptr<IRemoteObject> stub(new (std::nothrow)
                                 RemoteServiceHolderStub(desc, callback, userData, destroy, dumpCallback));
    if (stub == nullptr) {
        CAPI_LOGE(LABEL_REMOTE, "%{public}s: new RemoteServiceHolderStub failed\n", __func__);
        // No strong reference has been taken on the holder yet, so it is deleted directly. No stub
        // was built either, so destroy has not run and userData stays with the caller.
        delete holder;
        return nullptr;
    }
    holder->remoteObject_ = stub;
    // This is the caller's reference, to be dropped with RemoteObjectDecStrongRef.
    holder->IncStrongRef(nullptr);
    return holder;
}

void RemoteObjectIncStrongRef(CRemoteObject* object)
{
    if (object == nullptr) {
        CAPI_LOGE(LABEL_REMOTE, "%{public}s: unexpected CRemoteObject\n", __func__);
        return;
    }
    object->IncStrongRef(nullptr);
}

void RemoteObjectDecStrongRef(CRemoteObject* object)
{
    if (object == nullptr) {
        CAPI_LOGE(LABEL_REMOTE, "%{public}s: unexpected CRemoteObject\n", __func__);
        return;
    }
    object->DecStrongRef(nullptr);
}

int RemoteObjectSendRequest(const CRemoteObject* object, uint32_t code, const CParcel* data, CParcel* reply,
                            bool isAsync)
{
    // reply is required even when isAsync is true, because SendRequest takes the parcel behind it
    // in both modes.
    if (!IsValidRemoteObject(object, __func__) || data == nullptr || reply == nullptr) {
        CAPI_LOGE(LABEL_REMOTE, "%{public}s: object and data must be not null\n", __func__);
        return -22;
    }
    // A parcel handle whose own parcel could not be made is refused too.
    if (!IsValidParcel(data, __func__) || !IsValidParcel(reply, __func__)) {
        return -22;
    }
    MessageOption option(isAsync ? MessageOption::TF_ASYNC : MessageOption::TF_SYNC, MessageOption::TF_WAIT_TIME);
    return object->remoteObject_->SendRequest(code, *data->msgParcel_, *reply->msgParcel_, option);
}

bool RemoteObjectLessThan(const CRemoteObject* lhs, const CRemoteObject* rhs)
{
    if (!IsValidRemoteObject(lhs, __func__) || !IsValidRemoteObject(rhs, __func__)) {
        return false;
    }
    // Compares the addresses of the held objects, not of the handles, so two handles on one object
    // are equivalent keys in an ordered container.
    return lhs->remoteObject_.GetRefPtr() < rhs->remoteObject_.GetRefPtr();
}

bool IsProxyObject(CRemoteObject* object)
{
    if (!IsValidRemoteObject(object, __func__)) {
        return false;
    }
    return object->remoteObject_->IsProxyObject();
}

bool IsObjectDead(CRemoteObject* object)
{
    if (!IsValidRemoteObject(object, __func__)) {
        return false;
    }
    // A local object reports false, as do a bad handle and a live proxy, so false alone does not
    // prove that a remote peer is there.
    if (!object->remoteObject_->IsProxyObject()) {
        return false;
    }
    return object->remoteObject_->IsObjectDead();
}

bool GetInterfaceDescriptor(CRemoteObject* object, void* value, CParcelU16AllocFn allocator)
{
    if (!IsValidRemoteObject(object, __func__)) {
        return false;
    }
    if (!object->remoteObject_->IsProxyObject()) {
        return false;
    }
    if (allocator == nullptr) {
        CAPI_LOGE(LABEL_REMOTE, "%{public}s: allocator is null\n", __func__);
        return false;
    }
    // The local string must live until HandOut has copied from it. Its size counts 16-bit units,
    // not bytes, so a character outside the basic plane counts as 2.
    std::u16string descriptor = object->remoteObject_->GetInterfaceDescriptor();
    return HandOut({LABEL_REMOTE, __func__, __func__, "allocate string buffer is null\n", "memcpy string failed\n"},
                   value, allocator, descriptor.data(), descriptor.size());
}

int Dump(CRemoteObject* object, int32_t fd, const CParcel* parcel)
{
    if (!IsValidRemoteObject(object, __func__)) {
        return -1;
    }
    if (parcel == nullptr) {
        return -1;
    }
    if (fd < 0) {
        CAPI_LOGE(LABEL_REMOTE, "%{public}s: fd is invalid", __func__);
        return -1;
    }
    if (!IsValidParcel(parcel, __func__)) {
        return -1;
    }
    std::vector<std::u16string> list;
    // The arguments are read from the parcel's current read position. The const on the handle does
    // not stop the read from moving that position.
    parcel->msgParcel_->ReadString16Vector(&list);
    return object->remoteObject_->Dump(fd, list);
}

CDeathRecipient* CreateDeathRecipient(DeathNotifyFn onDeathRecipient, DeathRecipientDestroyFn onDestroy,
                                      const void* userData)
{
    // Unlike CreateRemoteStub, this also refuses a null userData.
    if (onDeathRecipient == nullptr || onDestroy == nullptr || userData == nullptr) {
        CAPI_LOGE(LABEL_REMOTE, "%{public}s: args must not be null\n", __func__);
        return nullptr;
    }
    CDeathRecipient* recipient = new (std::nothrow) CDeathRecipient(onDeathRecipient, onDestroy, userData);
    if (recipient == nullptr) {
        CAPI_LOGE(LABEL_REMOTE, "%{public}s: create CDeathRecipient object failed\n", __func__);
        return nullptr;
    }
    recipient->IncStrongRef(nullptr);
    return recipient;
}

void DeathRecipientIncStrongRef(CDeathRecipient* recipient)
{
    if (recipient == nullptr) {
        CAPI_LOGE(LABEL_REMOTE, "%{public}s: unexpected CDeathRecipient\n", __func__);
        return;
    }
    recipient->IncStrongRef(nullptr);
}

void DeathRecipientDecStrongRef(CDeathRecipient* recipient)
{
    if (recipient == nullptr) {
        CAPI_LOGE(LABEL_REMOTE, "%{public}s: unexpected CDeathRecipient\n", __func__);
        return;
    }
    recipient->DecStrongRef(nullptr);
}

bool AddDeathRecipient(CRemoteObject* object, CDeathRecipient* recipient)
{
    if (!IsValidRemoteObject(object, __func__)) {
        return false;
    }
    if (recipient == nullptr) {
        return false;
    }
    if (!object->remoteObject_->IsProxyObject()) {
        CAPI_LOGE(LABEL_REMOTE, "%{public}s: this is not a proxy object", __func__);
        return false;
    }
    // The temporary strong pointer takes its own reference and drops it on return, so the caller's
    // count on the handle is unchanged.
    sptr<IRemoteObject::DeathRecipient> callback(recipient);
    return object->remoteObject_->AddDeathRecipient(callback);
}

bool RemoveDeathRecipient(CRemoteObject* object, CDeathRecipient* recipient)
{
    if (!IsValidRemoteObject(object, __func__) || recipient == nullptr) {
        CAPI_LOGE(LABEL_REMOTE, "%{public}s: recipient is null\n", __func__);
        return false;
    }
    if (!object->remoteObject_->IsProxyObject()) {
        CAPI_LOGE(LABEL_REMOTE, "%{public}s: this is not a proxy object\n", __func__);
        return false;
    }
    sptr<IRemoteObject::DeathRecipient> callback(recipient);
    return object->remoteObject_->RemoveDeathRecipient(callback);
}

CRemoteObject* CreateCRemoteObject(void* object)
{
    if (object == nullptr) {
        return nullptr;
    }
    auto* holder = new (std::nothrow) CRemoteObjectHolder();
    if (holder == nullptr) {
        CAPI_LOGE(LABEL_REMOTE, "%{public}s: create proxy holder failed\n", __func__);
        return nullptr;
    }
    // A cast from void* adjusts no address, so the caller must have passed an IRemoteObject
    // pointer, not one to a derived class. The holder then keeps its own strong reference.
    holder->remoteObject_ = static_cast<IRemoteObject*>(object);
    holder->IncStrongRef(nullptr);
    return holder;
}

void* GetCIRemoteObject(CRemoteObject* object)
{
    if (!IsValidRemoteObject(object, __func__)) {
        return nullptr;
    }
    // The pointer is borrowed: no reference is added for the caller, so it is valid only while the
    // handle or another owner keeps the object alive.
    return object->remoteObject_.GetRefPtr();
}

}  // extern "C"
