/*
 * Answers registrations and lookups over two maps, one keyed by id and one by name, both guarded
 * by mutex_. OnRemoteRequest checks the token and picks a handler; the add handlers go through
 * OwnedByCaller to Claim, the plain lookups go to Find, and WaitNamed sleeps on added_ until Claim
 * signals it. When a registered object dies, EntryRecipient calls Remove, which clears it from
 * both maps. Until that has run, lookups treat the dead object as absent and Claim lets another
 * process take its key.
 */
#include "registry_service.h"

#include <algorithm>

#include "ipc_log.h"
#include "ipc_object_proxy.h"
#include "ipc_types.h"
#include "iservice_registry.h"
#include "string_ex.h"

namespace MIVO {

namespace {
// Holds a plain pointer because the service owns this recipient through recipient_, and a counted
// one would form a cycle. The service must therefore outlive every death notice.
class EntryRecipient : public IRemoteObject::DeathRecipient {
public:
    explicit EntryRecipient(RegistryService* owner) : owner_(owner) {}
    void OnRemoteDied(const wptr<IRemoteObject>& object) override { owner_->Remove(object.GetRefPtr()); }

private:
    RegistryService* owner_;
};

// Accepts names of 1 to SAMGR_MAX_NAME_LENGTH units: 256 pass, 257 are refused. After false, name
// may hold the refused text, so callers return without using it.
bool ReadName(MessageParcel& data, std::u16string& name)
{
    if (!data.ReadString16(name)) {
        IPC_LOGE("named request without a name");
        return false;
    }
    if (name.empty() || name.size() > SAMGR_MAX_NAME_LENGTH) {
        IPC_LOGE("named request with a name of %{public}zu units refused", name.size());
        return false;
    }
    return true;
}

// Erases every entry that holds object, as one object may sit under several keys. Each reference
// is copied to dropped first, so that erasing never releases the last one under the caller's lock.
template <typename Map>
void Forget(Map& entries, IRemoteObject* object, std::vector<sptr<IRemoteObject>>& dropped)
{
    for (auto it = entries.begin(); it != entries.end();) {
        if (it->second.object.GetRefPtr() == object) {
            dropped.push_back(it->second.object);
            it = entries.erase(it);
        } else {
            ++it;
        }
    }
}
}  // namespace

// One recipient serves all entries, since the death notice itself says which object died.
RegistryService::RegistryService(std::chrono::milliseconds longestWait)
    : IPCObjectStub(SAMGR_INTERFACE_TOKEN), longestWait_(longestWait), recipient_(new EntryRecipient(this))
{
}

RegistryService::~RegistryService() = default;

// Foreign codes go to the base class before anything is read, so data arrives there with its read
// position unmoved. For the registry's own codes the token is consumed here, and the handlers
// start at the first argument.
int RegistryService::OnRemoteRequest(uint32_t code, MessageParcel& data, MessageParcel& reply, MessageOption& option)
{
    if (code != SAMGR_GET_SYSTEM_ABILITY && code != SAMGR_ADD_SYSTEM_ABILITY && code != SAMGR_GET_NAMED_SERVICE &&
        code != SAMGR_ADD_NAMED_SERVICE && code != SAMGR_WAIT_NAMED_SERVICE) {
        return IPCObjectStub::OnRemoteRequest(code, data, reply, option);
    }
    if (data.ReadInterfaceToken() != SAMGR_INTERFACE_TOKEN) {
        IPC_LOGE("request %{public}u from pid %{public}d without the registry token", code, GetCallingPid());
        return ERR_INVALID_DATA;
    }
    switch (code) {
        case SAMGR_ADD_SYSTEM_ABILITY:
            return Add(data, reply);
        case SAMGR_GET_SYSTEM_ABILITY:
            return Get(data, reply);
        case SAMGR_ADD_NAMED_SERVICE:
            return AddNamed(data, reply);
        case SAMGR_WAIT_NAMED_SERVICE:
            return WaitNamed(data, reply);
        // Only SAMGR_GET_NAMED_SERVICE gets here, thanks to the filter at the top. A new code
        // needs both an entry in that filter and a case of its own.
        default:
            return GetNamed(data, reply);
    }
}

// Object must not be null. The proxy test comes before the cast, because a stub living in this
// process has no owner pid to compare. If pid 200 sends an object owned by pid 100, it is refused.
bool RegistryService::OwnedByCaller(const sptr<IRemoteObject>& object, const std::string& label)
{
    int32_t caller = GetCallingPid();
    if (!object->IsProxyObject() || static_cast<IPCObjectProxy*>(object.GetRefPtr())->GetOwnerPid() != caller) {
        IPC_LOGE("pid %{public}d may only register its own objects (%{public}s)", caller, label.c_str());
        return false;
    }
    return true;
}

// A key can be taken when it has no entry, when the caller already holds it, or when the held
// object is dead. With id 7 held by live pid 100, pid 200 reads SAMGR_ERR_ID_IN_USE from the reply
// although the call itself returns ERR_NONE, while pid 100 may replace its own object.
template <typename Key>
int RegistryService::Claim(std::map<Key, Entry>& entries, const Key& key, const sptr<IRemoteObject>& object,
                           const std::string& label, MessageParcel& reply)
{
    int32_t caller = GetCallingPid();
    // Lives outside the locked block, so the old object's reference is let go only after mutex_ is
    // free.
    sptr<IRemoteObject> replaced;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = entries.find(key);
        if (it != entries.end() && it->second.ownerPid != caller && !it->second.object->IsObjectDead()) {
            IPC_LOGW("%{public}s is held by pid %{public}d; refused for pid %{public}d", label.c_str(),
                     it->second.ownerPid, caller);
            return reply.WriteInt32(SAMGR_ERR_ID_IN_USE) ? ERR_NONE : ERR_INVALID_DATA;
        }
        if (it != entries.end()) {
            replaced = it->second.object;
        }
        entries[key] = Entry{object, caller};
    }
    // Wakes all waiters, as they may be waiting for different names; each checks its own name
    // again.
    added_.notify_all();
    // An object registered again under the same key got its recipient the first time. This runs
    // without mutex_, which the recipient's callback takes in Remove.
    if (replaced != object) {
        object->AddDeathRecipient(recipient_);
    }
    IPC_LOGI("service %{public}s registered by pid %{public}d", label.c_str(), caller);
    return reply.WriteInt32(0) ? ERR_NONE : ERR_INVALID_DATA;
}

// The reference is copied under the lock, so the caller's object stays valid even if Remove erases
// the entry right after.
template <typename Key>
sptr<IRemoteObject> RegistryService::Find(std::map<Key, Entry>& entries, const Key& key)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = entries.find(key);
    if (it != entries.end() && !it->second.object->IsObjectDead()) {
        return it->second.object;
    }
    return nullptr;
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
    // Reads run left to right in the order of the fields in the parcel. The last four must be
    // present, but their values are not stored.
    if (object == nullptr || !data.ReadBool(flag) || !data.ReadInt32(number) || !data.ReadString16(first) ||
        !data.ReadString16(second)) {
        IPC_LOGE("add request for %{public}d is incomplete", id);
        return ERR_INVALID_DATA;
    }
    std::string label = std::to_string(id);
    if (!OwnedByCaller(object, label)) {
        return ERR_INVALID_DATA;
    }
    return Claim(entries_, id, object, label, reply);
}

int RegistryService::Get(MessageParcel& data, MessageParcel& reply)
{
    int32_t id = 0;
    if (!data.ReadInt32(id)) {
        IPC_LOGE("get request without an id");
        return ERR_INVALID_DATA;
    }
    sptr<IRemoteObject> object = Find(entries_, id);
    // An unknown id is no error: the reply stays empty and the call returns ERR_NONE.
    if (object != nullptr && !reply.WriteRemoteObject(object)) {
        return ERR_INVALID_DATA;
    }
    return ERR_NONE;
}

int RegistryService::AddNamed(MessageParcel& data, MessageParcel& reply)
{
    std::u16string name;
    if (!ReadName(data, name)) {
        return ERR_INVALID_DATA;
    }
    std::string label = Str16ToStr8(name);
    sptr<IRemoteObject> object = data.ReadRemoteObject();
    if (object == nullptr) {
        IPC_LOGE("add request for %{public}s without an object", label.c_str());
        return ERR_INVALID_DATA;
    }
    if (!OwnedByCaller(object, label)) {
        return ERR_INVALID_DATA;
    }
    return Claim(named_, name, object, label, reply);
}

int RegistryService::GetNamed(MessageParcel& data, MessageParcel& reply)
{
    std::u16string name;
    if (!ReadName(data, name)) {
        return ERR_INVALID_DATA;
    }
    sptr<IRemoteObject> object = Find(named_, name);
    if (object != nullptr && !reply.WriteRemoteObject(object)) {
        return ERR_INVALID_DATA;
    }
    return ERR_NONE;
}

// Serves on the caller's own link, so a wait holds up no other request.
int RegistryService::WaitNamed(MessageParcel& data, MessageParcel& reply)
{
    std::u16string name;
    int32_t timeoutMs = 0;
    int32_t ignoredPid = 0;
    if (!ReadName(data, name)) {
        return ERR_INVALID_DATA;
    }
    if (!data.ReadInt32(timeoutMs) || !data.ReadInt32(ignoredPid) || timeoutMs < 0) {
        IPC_LOGE("wait request for %{public}s without a valid wait", Str16ToStr8(name).c_str());
        return ERR_INVALID_DATA;
    }
    // With the default limit, a request for 30000 ms ends after 10000 ms, and one for 0 checks the
    // map without sleeping. The steady clock keeps changes of the system time out of the wait.
    auto deadline = std::chrono::steady_clock::now() + std::min(std::chrono::milliseconds(timeoutMs), longestWait_);
    sptr<IRemoteObject> object;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The check runs with mutex_ held, before the first sleep and after each wake-up, so a
        // name already registered returns at once. On a timeout object stays null and the reply
        // empty.
        added_.wait_until(lock, deadline, [&] {
            auto it = named_.find(name);
            if (it != named_.end() && it->second.ownerPid != ignoredPid && !it->second.object->IsObjectDead()) {
                object = it->second.object;
            }
            return object != nullptr;
        });
    }
    if (object != nullptr && !reply.WriteRemoteObject(object)) {
        return ERR_INVALID_DATA;
    }
    return ERR_NONE;
}

// Compares addresses only, so an object that was replaced earlier matches no entry when it dies,
// and the newer registration under its key stays.
void RegistryService::Remove(IRemoteObject* object)
{
    // Declared ahead of the lock because locals are destroyed in reverse order.
    std::vector<sptr<IRemoteObject>> dropped;  // released after the lock
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& entry : entries_) {
        if (entry.second.object.GetRefPtr() == object) {
            IPC_LOGI("service %{public}d gone with pid %{public}d", entry.first, entry.second.ownerPid);
        }
    }
    for (const auto& entry : named_) {
        if (entry.second.object.GetRefPtr() == object) {
            IPC_LOGI("service %{public}s gone with pid %{public}d", Str16ToStr8(entry.first).c_str(),
                     entry.second.ownerPid);
        }
    }
    // Comes after the log loops, which still need the keys and pids of these entries.
    Forget(entries_, object, dropped);
    Forget(named_, object, dropped);
}

// Counts keys, not objects: one object under an id and a name counts as two, and dead entries
// count until Remove runs.
size_t RegistryService::Size()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size() + named_.size();
}

}  // namespace MIVO
