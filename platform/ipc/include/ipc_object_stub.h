// Base of local IPC objects. Requests arrive on IPC threads.
#ifndef MIVO_PLATFORM_IPC_OBJECT_STUB_H
#define MIVO_PLATFORM_IPC_OBJECT_STUB_H

#include <atomic>

#include "iremote_object.h"
#include "ipc_types.h"

namespace MIVO {

class IPCObjectStub : public IRemoteObject {
public:
    explicit IPCObjectStub(std::u16string descriptor = u"", bool serialInvokeFlag = false);
    ~IPCObjectStub() override;

    // Calls on a stub of this process run on the calling thread through a
    // copy of the data, as a call from another process would.
    int32_t SendRequest(uint32_t code, MessageParcel& data, MessageParcel& reply, MessageOption& option) override;
    bool IsProxyObject() const override { return false; }
    std::u16string GetInterfaceDescriptor() override { return descriptor_; }
    // A dump asked in this process goes to OnRemoteDump as a request would.
    int Dump(int fd, const std::vector<std::u16string>& args) override;

    // One request; the default answers ERR_UNKNOWN_TRANSACTION for every
    // code except PING_TRANSACTION (0).
    virtual int OnRemoteRequest(uint32_t code, MessageParcel& data, MessageParcel& reply, MessageOption& option);
    // One dump request: the default reads a descriptor and a UTF-16 string
    // vector and calls Dump.
    virtual int OnRemoteDump(uint32_t code, MessageParcel& data, MessageParcel& reply, MessageOption& option);

    // The identity of the request the calling thread serves (the process's
    // own outside a request).
    int GetCallingPid();
    int GetCallingUid();
    uint32_t GetCallingTokenID();
    uint64_t GetCallingFullTokenID();
    uint64_t GetFirstFullTokenID();

    // The id under which the object is known to other processes.
    uint64_t GetObjectId() const { return objectId_; }
    bool IsSerialInvoke() const { return serialInvokeFlag_; }

private:
    const uint64_t objectId_;
    const bool serialInvokeFlag_;
};

}  // namespace MIVO

#endif
