// A reference-counted IPC object: a local stub or a proxy of an object in
// another process.
#ifndef MIVO_PLATFORM_IPC_IREMOTE_OBJECT_H
#define MIVO_PLATFORM_IPC_IREMOTE_OBJECT_H

#include <string>
#include <vector>

#include "message_option.h"
#include "message_parcel.h"
#include "parcel.h"
#include "refbase.h"

namespace MIVO {

class IRemoteObject;

// A typed interface over a remote object.
class IRemoteBroker : public virtual RefBase {
public:
    IRemoteBroker() = default;
    ~IRemoteBroker() override = default;
    virtual sptr<IRemoteObject> AsObject() = 0;
};

class IRemoteObject : public Parcelable {
public:
    class DeathRecipient : public virtual RefBase {
    public:
        // Called once, on an IPC thread, when a proxy's peer process dies.
        virtual void OnRemoteDied(const wptr<IRemoteObject>& object) = 0;
    };

    explicit IRemoteObject(std::u16string descriptor = u"");
    ~IRemoteObject() override = default;

    // 0 on success, else an IPC error code (ipc_types.h).
    virtual int32_t SendRequest(uint32_t code, MessageParcel& data, MessageParcel& reply, MessageOption& option) = 0;
    virtual bool IsProxyObject() const { return false; }
    virtual bool IsObjectDead() const { return false; }
    virtual std::u16string GetInterfaceDescriptor();
    // Only proxies can be watched: stubs answer false.
    virtual bool AddDeathRecipient(const sptr<DeathRecipient>& recipient);
    virtual bool RemoveDeathRecipient(const sptr<DeathRecipient>& recipient);
    // Asks the object to write its state to fd.
    virtual int Dump(int fd, const std::vector<std::u16string>& args);
    virtual sptr<IRemoteBroker> AsInterface() { return nullptr; }
    virtual int32_t GetObjectRefCount() { return GetSptrRefCount(); }

    bool Marshalling(Parcel& parcel) const override;
    static sptr<IRemoteObject> Unmarshalling(Parcel& parcel);

    const std::u16string descriptor_;
};

}  // namespace MIVO

#endif
