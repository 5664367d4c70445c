// Stub template: the local object of an interface.
#ifndef MIVO_PLATFORM_IPC_IREMOTE_STUB_H
#define MIVO_PLATFORM_IPC_IREMOTE_STUB_H

#include "iremote_broker.h"
#include "ipc_object_stub.h"

namespace MIVO {

// Joins the IPC object and the typed interface in one local object, so that iface_cast on it gets
// this very object through AsInterface and makes no proxy.
template <typename INTERFACE>
class IRemoteStub : public IPCObjectStub, public INTERFACE {
public:
    explicit IRemoteStub(bool serialInvokeFlag = false) : IPCObjectStub(INTERFACE::GetDescriptor(), serialInvokeFlag) {}
    ~IRemoteStub() override = default;

    sptr<IRemoteObject> AsObject() override { return this; }
    sptr<IRemoteBroker> AsInterface() override { return this; }
};

}  // namespace MIVO

#endif
