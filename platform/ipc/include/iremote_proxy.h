// Proxy template: the client side of an interface over a remote object.
#ifndef MIVO_PLATFORM_IPC_IREMOTE_PROXY_H
#define MIVO_PLATFORM_IPC_IREMOTE_PROXY_H

#include "iremote_broker.h"

namespace MIVO {

template <typename INTERFACE>
class IRemoteProxy : public INTERFACE {
public:
    explicit IRemoteProxy(const sptr<IRemoteObject>& object) : remoteObject_(object) {}
    ~IRemoteProxy() override = default;

    sptr<IRemoteObject> AsObject() override { return remoteObject_; }

protected:
    sptr<IRemoteObject> Remote() { return remoteObject_; }

private:
    const sptr<IRemoteObject> remoteObject_;
};

}  // namespace MIVO

#endif
