// Typed interfaces over remote objects: the broker base, the stub and proxy
// templates, the registry of proxy creators and the interface cast.
#ifndef MIVO_PLATFORM_IPC_IREMOTE_BROKER_H
#define MIVO_PLATFORM_IPC_IREMOTE_BROKER_H

#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "iremote_object.h"
#include "refbase.h"

namespace MIVO {

// Declares the interface's descriptor inside an IRemoteBroker subclass.
#define DECLARE_INTERFACE_DESCRIPTOR(DESCRIPTOR)                      \
    static inline const std::u16string metaDescriptor_ = DESCRIPTOR; \
    static inline const std::u16string& GetDescriptor()             \
    {                                                                 \
        return metaDescriptor_;                                       \
    }

class BrokerRegistration {
public:
    using Constructor = std::function<sptr<IRemoteBroker>(const sptr<IRemoteObject>& object)>;

    static BrokerRegistration& Get();
    // False when the descriptor already has a creator. owner identifies the
    // registering delegator so only it removes the entry.
    bool Register(const std::u16string& descriptor, const Constructor& creator, const void* owner);
    void Unregister(const std::u16string& descriptor);
    void Unregister(const std::u16string& descriptor, const void* owner);
    // A proxy made by the descriptor's creator, or null.
    sptr<IRemoteBroker> NewInstance(const std::u16string& descriptor, const sptr<IRemoteObject>& object);

private:
    BrokerRegistration() = default;
    std::mutex mutex_;
    std::map<std::u16string, std::pair<Constructor, const void*>> creators_;
};

// A static BrokerDelegator<XxxProxy> registers the proxy's creator under the
// interface descriptor at load and removes it at unload.
template <typename T>
class BrokerDelegator {
public:
    BrokerDelegator()
    {
        registered_ = BrokerRegistration::Get().Register(
            T::GetDescriptor(),
            [](const sptr<IRemoteObject>& object) -> sptr<IRemoteBroker> {
                return sptr<IRemoteBroker>(new (std::nothrow) T(object));
            },
            this);
    }
    ~BrokerDelegator()
    {
        if (registered_) {
            BrokerRegistration::Get().Unregister(T::GetDescriptor(), this);
        }
    }
    BrokerDelegator(const BrokerDelegator&) = delete;
    BrokerDelegator& operator=(const BrokerDelegator&) = delete;

private:
    bool registered_ = false;
};

// The object itself for a local stub of INTERFACE, else a proxy from the
// registered creator; null when neither fits.
template <typename INTERFACE>
inline sptr<INTERFACE> iface_cast(const sptr<IRemoteObject>& object)
{
    if (object == nullptr) {
        return nullptr;
    }
    sptr<IRemoteBroker> broker = object->AsInterface();
    if (broker == nullptr) {
        broker = BrokerRegistration::Get().NewInstance(INTERFACE::GetDescriptor(), object);
    }
    return sptr<INTERFACE>(static_cast<INTERFACE*>(broker.GetRefPtr()));
}

}  // namespace MIVO

#endif
