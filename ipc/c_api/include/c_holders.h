// The C++ classes behind the C handles.
#ifndef MIVO_IPC_C_HOLDERS_H
#define MIVO_IPC_C_HOLDERS_H

#include "ashmem.h"
#include "c_process.h"
#include "c_remote_object.h"
#include "ipc_object_stub.h"
#include "iremote_object.h"
#include "message_parcel.h"
#include "refbase.h"

// What a CParcel handle points to in C++. The reference count belongs to this holder, not to the
// parcel inside it.
class MessageParcelHolder : public virtual MIVO::RefBase {
public:
    // With a parcel: borrowed, never deleted. Without: a new parcel (null
    // when the allocation fails), deleted with the holder.
    explicit MessageParcelHolder(MIVO::MessageParcel* parcel = nullptr);
    ~MessageParcelHolder() override;

    // A borrowed parcel must outlive every use of the holder, since no reference keeps it alive.
    MIVO::MessageParcel* msgParcel_;
    // Tells the destructor whether the parcel is its own to delete.
    bool borrowed_;
};

// What a CRemoteObject handle points to. Handle references count this holder, which in turn keeps
// the object alive through its sptr.
class CRemoteObjectHolder : public virtual MIVO::RefBase {
public:
    CRemoteObjectHolder();
    ~CRemoteObjectHolder() override;

    MIVO::sptr<MIVO::IRemoteObject> remoteObject_;
};

// Turns the C++ death notice into a plain C call. DeathNotifyFn receives only the user data, so a
// callback that must know which object died has to find that there.
class CDeathRecipient : public MIVO::IRemoteObject::DeathRecipient {
public:
    CDeathRecipient(DeathNotifyFn onDeathRecipient, DeathRecipientDestroyFn onDestroy, const void* userData);
    ~CDeathRecipient() override;
    void OnRemoteDied(const MIVO::wptr<MIVO::IRemoteObject>& object) override;

private:
    // A raw pointer that the caller must keep valid as long as a callback can receive it.
    const void* context_;
    DeathNotifyFn diedCallback_;
    DeathRecipientDestroyFn destroyCallback_;
};

// Wraps the shared region so that C callers can count references on the handle, apart from the
// sptr to the region.
class CAshmem : public MIVO::RefBase {
public:
    explicit CAshmem(MIVO::sptr<MIVO::Ashmem> ashmem);
    ~CAshmem();

    MIVO::sptr<MIVO::Ashmem> region_;
};

// Takes calls from the IPC stub base class through its virtual methods and carries the C callbacks
// they are meant for. desc is a non-const reference, so the constructor needs a named string.
class RemoteServiceHolderStub : public MIVO::IPCObjectStub {
public:
    RemoteServiceHolderStub(std::u16string& desc, RemoteRequestFn callback, const void* userData,
                            RemoteObjectDestroyFn destroy, RemoteDumpFn dumpCallback);
    ~RemoteServiceHolderStub() override;

    int OnRemoteRequest(uint32_t code, MIVO::MessageParcel& data, MIVO::MessageParcel& reply,
                        MIVO::MessageOption& option) override;
    int OnRemoteDump(uint32_t code, MIVO::MessageParcel& data, MIVO::MessageParcel& reply,
                     MIVO::MessageOption& option) override;

private:
    RemoteRequestFn requestCallback_;
    // May be null, so it has to be tested before a call.
    RemoteDumpFn dumpCallback_;
    const void* context_;
    RemoteObjectDestroyFn destroyCallback_;
};

bool IsValidParcel(const CParcel* parcel, const char* promot);
bool IsValidCAshmem(const CAshmem* ashmem, const char* promot);
// Takes the holder type directly, which in C++ is the same type as CRemoteObject.
bool IsValidRemoteObject(const CRemoteObjectHolder* object, const char* promot);

#endif
