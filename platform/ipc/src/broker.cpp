/*
 * Maps interface descriptors to functions that wrap a remote object in its typed broker.
 * Registrations and lookups share one map under mutex_; the first registration of a descriptor
 * stays, and a later one gets false.
 */
#include "iremote_broker.h"

namespace MIVO {

BrokerRegistration& BrokerRegistration::Get()
{
    static BrokerRegistration* registration = new BrokerRegistration();
    return *registration;
}

bool BrokerRegistration::Register(const std::u16string& descriptor, const Constructor& creator, const void* owner)
{
    if (descriptor.empty() || !creator) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    return creators_.emplace(descriptor, std::make_pair(creator, owner)).second;
}

void BrokerRegistration::Unregister(const std::u16string& descriptor)
{
    std::lock_guard<std::mutex> lock(mutex_);
    creators_.erase(descriptor);
}

void BrokerRegistration::Unregister(const std::u16string& descriptor, const void* owner)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = creators_.find(descriptor);
    // The owner must match, so a library that leaves cannot remove an entry registered by another
    // one.
    if (it != creators_.end() && it->second.second == owner) {
        creators_.erase(it);
    }
}

sptr<IRemoteBroker> BrokerRegistration::NewInstance(const std::u16string& descriptor, const sptr<IRemoteObject>& object)
{
    if (object == nullptr) {
        return nullptr;
    }
    Constructor creator;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = creators_.find(descriptor);
        if (it == creators_.end()) {
            return nullptr;
        }
        // Copied so that it runs without the lock; a constructor that uses the registry would
        // otherwise deadlock on mutex_.
        creator = it->second.first;
    }
    return creator(object);
}

}  // namespace MIVO
