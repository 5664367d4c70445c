// Crossing between hardware-interface objects and IPC objects.
//
// An interface class T (derived from ZoqaBase, with DECLARE_ZOQA_DESCRIPTOR)
// names two static factories, defined beside its stub and proxy:
//   static sptr<IRemoteObject> NewStub(const sptr<T>& impl);
//   static sptr<T> NewProxy(const sptr<IRemoteObject>& remote);
// ZoqaObjCast turns an object into what goes into a parcel; ZoqaFaceCast
// turns what came out of one back into the interface.
#ifndef MIVO_PLATFORM_ZOQA_OBJECT_H
#define MIVO_PLATFORM_ZOQA_OBJECT_H

#include <functional>
#include <map>
#include <mutex>

#include "ipc_object_stub.h"
#include "iremote_object.h"
#include "zoqa/zoqa_base.h"

namespace MIVO {
namespace ZOQA {

// Base of the stubs: the local object they serve.
class ZoqaStubBase : public IPCObjectStub {
public:
    ZoqaStubBase(const std::u16string& descriptor, const sptr<ZoqaBase>& impl);
    // Forgets the object's entry in the collector.
    ~ZoqaStubBase() override;
    sptr<ZoqaBase> GetImpl() const { return impl_; }

private:
    const sptr<ZoqaBase> impl_;
};

// Base of the proxies: the remote object they call.
class ZoqaProxyBase {
public:
    explicit ZoqaProxyBase(const sptr<IRemoteObject>& remote) : remote_(remote) {}
    virtual ~ZoqaProxyBase() = default;
    sptr<IRemoteObject> AsObject() const { return remote_; }

protected:
    sptr<IRemoteObject> Remote() const { return remote_; }

private:
    const sptr<IRemoteObject> remote_;
};

// Keeps one stub per local object while the stub lives, so that an object
// sent twice (registered, then unregistered) is the same object to the peer.
class ObjectCollector {
public:
    using StubFactory = std::function<sptr<IRemoteObject>()>;
    static ObjectCollector& GetInstance();

    // The live stub of impl, or a new one from factory.
    sptr<IRemoteObject> GetOrNewStub(ZoqaBase* impl, const StubFactory& factory);
    // Drops impl's entry when it names stub.
    void RemoveStub(ZoqaBase* impl, IRemoteObject* stub);

private:
    ObjectCollector() = default;
    std::mutex mutex_;
    std::map<ZoqaBase*, wptr<IRemoteObject>> stubs_;
};

// A proxy's remote object, or the stub serving a local object; null for null.
template <typename T>
sptr<IRemoteObject> ZoqaObjCast(const sptr<T>& object)
{
    if (object == nullptr) {
        return nullptr;
    }
    if (object->IsProxy()) {
        auto* proxy = dynamic_cast<ZoqaProxyBase*>(object.GetRefPtr());
        return proxy == nullptr ? nullptr : proxy->AsObject();
    }
    return ObjectCollector::GetInstance().GetOrNewStub(object.GetRefPtr(), [&object] { return T::NewStub(object); });
}

// The local object behind a stub of this process, or a proxy of a remote
// object; null for null and for a stub of another interface.
template <typename T>
sptr<T> ZoqaFaceCast(const sptr<IRemoteObject>& remote)
{
    if (remote == nullptr) {
        return nullptr;
    }
    if (!remote->IsProxyObject()) {
        auto* stub = dynamic_cast<ZoqaStubBase*>(remote.GetRefPtr());
        return stub == nullptr ? nullptr : sptr<T>(dynamic_cast<T*>(stub->GetImpl().GetRefPtr()));
    }
    return T::NewProxy(remote);
}

}  // namespace ZOQA
}  // namespace MIVO

#endif
