// The registry's root object: services by 32-bit id.
#ifndef MIVO_PLATFORM_IPC_REGISTRY_SERVICE_H
#define MIVO_PLATFORM_IPC_REGISTRY_SERVICE_H

#include <map>
#include <mutex>

#include "ipc_object_stub.h"

namespace MIVO {

class RegistryService : public IPCObjectStub {
public:
    RegistryService();
    ~RegistryService() override;

    // Code 3 registers (reply int32: 0, or SAMGR_ERR_ID_IN_USE), code 2
    // looks up (reply: the object, or nothing). A request without the
    // registry's token or with a short body is refused with ERR_INVALID_DATA.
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

    std::mutex mutex_;
    std::map<int32_t, Entry> entries_;
    sptr<IRemoteObject::DeathRecipient> recipient_;
};

}  // namespace MIVO

#endif
