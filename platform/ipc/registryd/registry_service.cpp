#include "registry_service.h"

#include "ipc_log.h"
#include "ipc_object_proxy.h"
#include "ipc_types.h"
#include "iservice_registry.h"

namespace MIVO {

namespace {
class EntryRecipient : public IRemoteObject::DeathRecipient {
public:
    explicit EntryRecipient(RegistryService* owner) : owner_(owner) {}
    void OnRemoteDied(const wptr<IRemoteObject>& object) override { owner_->Remove(object.GetRefPtr()); }

private:
    RegistryService* owner_;
};
}  // namespace

RegistryService::RegistryService() : IPCObjectStub(SAMGR_INTERFACE_TOKEN), recipient_(new EntryRecipient(this)) {}

RegistryService::~RegistryService() = default;

int RegistryService::OnRemoteRequest(uint32_t code, MessageParcel& data, MessageParcel& reply, MessageOption& option)
{
    if (code != SAMGR_GET_SYSTEM_ABILITY && code != SAMGR_ADD_SYSTEM_ABILITY) {
        return IPCObjectStub::OnRemoteRequest(code, data, reply, option);
    }
    if (data.ReadInterfaceToken() != SAMGR_INTERFACE_TOKEN) {
        IPC_LOGE("request %{public}u from pid %{public}d without the registry token", code, GetCallingPid());
        return ERR_INVALID_DATA;
    }
    return code == SAMGR_ADD_SYSTEM_ABILITY ? Add(data, reply) : Get(data, reply);
}

int RegistryService::Add(MessageParcel& data, MessageParcel& reply)
{
    int32_t id = 0;
    bool flag = false;
    int32_t number = 0;
    std::u16string first;
    std::u16string second;
    if (!data.ReadInt32(id)) {
        IPC_LOGE("add request without an id");
        return ERR_INVALID_DATA;
    }
    sptr<IRemoteObject> object = data.ReadRemoteObject();
    if (object == nullptr || !data.ReadBool(flag) || !data.ReadInt32(number) || !data.ReadString16(first) ||
        !data.ReadString16(second)) {
        IPC_LOGE("add request for %{public}d is incomplete", id);
        return ERR_INVALID_DATA;
    }
    int32_t caller = GetCallingPid();
    // Only a process's own objects: the entry lives as long as that process.
    if (!object->IsProxyObject() || static_cast<IPCObjectProxy*>(object.GetRefPtr())->GetOwnerPid() != caller) {
        IPC_LOGE("pid %{public}d may only register its own objects (id %{public}d)", caller, id);
        return ERR_INVALID_DATA;
    }
    sptr<IRemoteObject> replaced;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = entries_.find(id);
        if (it != entries_.end() && it->second.ownerPid != caller && !it->second.object->IsObjectDead()) {
            IPC_LOGW("id %{public}d is held by pid %{public}d; refused for pid %{public}d", id, it->second.ownerPid,
                     caller);
            return reply.WriteInt32(SAMGR_ERR_ID_IN_USE) ? ERR_NONE : ERR_INVALID_DATA;
        }
        if (it != entries_.end()) {
            replaced = it->second.object;
        }
        entries_[id] = Entry{object, caller};
    }
    if (replaced != object) {
        object->AddDeathRecipient(recipient_);
    }
    IPC_LOGI("service %{public}d registered by pid %{public}d", id, caller);
    return reply.WriteInt32(0) ? ERR_NONE : ERR_INVALID_DATA;
}

int RegistryService::Get(MessageParcel& data, MessageParcel& reply)
{
    int32_t id = 0;
    if (!data.ReadInt32(id)) {
        IPC_LOGE("get request without an id");
        return ERR_INVALID_DATA;
    }
    sptr<IRemoteObject> object;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = entries_.find(id);
        if (it != entries_.end() && !it->second.object->IsObjectDead()) {
            object = it->second.object;
        }
    }
    if (object != nullptr && !reply.WriteRemoteObject(object)) {
        return ERR_INVALID_DATA;
    }
    return ERR_NONE;
}

void RegistryService::Remove(IRemoteObject* object)
{
    std::vector<sptr<IRemoteObject>> dropped;  // released after the lock
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.object.GetRefPtr() == object) {
            IPC_LOGI("service %{public}d gone with pid %{public}d", it->first, it->second.ownerPid);
            dropped.push_back(it->second.object);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

size_t RegistryService::Size()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
}

}  // namespace MIVO
