// The registry's root object: services by 32-bit id, and by name (the
// hardware interfaces).
#ifndef MIVO_PLATFORM_IPC_REGISTRY_SERVICE_H
#define MIVO_PLATFORM_IPC_REGISTRY_SERVICE_H

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

#include "ipc_object_stub.h"

namespace MIVO {

class RegistryService : public IPCObjectStub {
public:
    // A wait by name lasts at most longestWait, whatever it asks for.
    explicit RegistryService(std::chrono::milliseconds longestWait = std::chrono::seconds(10));
    ~RegistryService() override;

    // Code 3 registers (reply int32: 0, or SAMGR_ERR_ID_IN_USE), code 2
    // looks up (reply: the object, or nothing); codes 101 and 100 do the
    // same by name, and code 102 looks up by name waiting for a
    // registration. A request without the registry's token, with a short
    // body, with an empty or too long name or a negative wait is refused
    // with ERR_INVALID_DATA.
    int OnRemoteRequest(uint32_t code, MessageParcel& data, MessageParcel& reply, MessageOption& option) override;

    // Forgets every entry of a dead object.
    void Remove(IRemoteObject* object);
    size_t Size();

private:
    struct Entry {
        sptr<IRemoteObject> object;
        int32_t ownerPid;
    };
    int Add(MessageParcel& data, MessageParcel& reply);
    int Get(MessageParcel& data, MessageParcel& reply);
    int AddNamed(MessageParcel& data, MessageParcel& reply);
    int GetNamed(MessageParcel& data, MessageParcel& reply);
    int WaitNamed(MessageParcel& data, MessageParcel& reply);
    // Stores object under key for the caller unless another live process
    // holds it; the reply gets 0 or SAMGR_ERR_ID_IN_USE.
    template <typename Key>
    int Claim(std::map<Key, Entry>& entries, const Key& key, const sptr<IRemoteObject>& object,
              const std::string& label, MessageParcel& reply);
    template <typename Key>
    sptr<IRemoteObject> Find(std::map<Key, Entry>& entries, const Key& key);
    // Only a process's own objects: the entry lives as long as that process.
    bool OwnedByCaller(const sptr<IRemoteObject>& object, const std::string& label);

    std::mutex mutex_;
    // Told of every registration (waits by name).
    std::condition_variable added_;
    const std::chrono::milliseconds longestWait_;
    std::map<int32_t, Entry> entries_;
    std::map<std::u16string, Entry> named_;
    sptr<IRemoteObject::DeathRecipient> recipient_;
};

}  // namespace MIVO

#endif
