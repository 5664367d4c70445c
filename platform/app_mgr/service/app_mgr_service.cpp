// The application manager for sa_host (id 501): keeps the state observers
// of every process and passes injected notifications on to them.
#include <unistd.h>

#include <mutex>
#include <vector>

#include "app_mgr_interface.h"
#include "ipc_object_stub.h"
#include "ipc_skeleton.h"
#include "ipc_types.h"
#include "system_ability.h"
#include "vulog/log.h"

namespace MIVO {
namespace Ravelkit {
namespace {

constexpr VuviewDFX::VuLogLabel LABEL = {3, 0xD001300, "AppMgrStandIn"};
constexpr uint32_t MAX_BUNDLES = 256;

struct Observer {
    sptr<IRemoteObject> object;
    std::vector<std::string> bundles;
};

// The record of slot code read from data, re-written into out, with its
// bundle name; false when it does not parse.
template <typename Record>
bool Copy(MessageParcel& data, MessageParcel& out, std::string& bundle)
{
    Record record;
    if (!record.ReadFromParcel(data)) {
        return false;
    }
    bundle = record.bundleName;
    return record.Marshalling(out);
}

bool CopyRecord(AppObserverCode code, MessageParcel& data, MessageParcel& out, std::string& bundle)
{
    switch (code) {
        case AppObserverCode::ON_ABILITY_STATE_CHANGED:
        case AppObserverCode::ON_EXTENSION_STATE_CHANGED:
            return Copy<AbilityStateData>(data, out, bundle);
        case AppObserverCode::ON_PROCESS_CREATED:
        case AppObserverCode::ON_PROCESS_STATE_CHANGED:
        case AppObserverCode::ON_PROCESS_DIED:
        case AppObserverCode::ON_PROCESS_REUSED:
            return Copy<ProcessData>(data, out, bundle);
        case AppObserverCode::ON_PAGE_SHOW:
        case AppObserverCode::ON_PAGE_HIDE:
            return Copy<PageStateData>(data, out, bundle);
        default:
            return Copy<AppStateData>(data, out, bundle);
    }
}

class AppMgrStub : public IPCObjectStub {
public:
    AppMgrStub() : IPCObjectStub(IAppMgr::GetDescriptor()) {}

    int OnRemoteRequest(uint32_t code, MessageParcel& data, MessageParcel& reply, MessageOption& option) override
    {
        if (code != static_cast<uint32_t>(AppMgrCode::REGISTER_APPLICATION_STATE_OBSERVER) &&
            code != static_cast<uint32_t>(AppMgrCode::INJECT_STATE)) {
            return IPCObjectStub::OnRemoteRequest(code, data, reply, option);
        }
        if (data.ReadInterfaceToken() != IAppMgr::GetDescriptor()) {
            VuviewDFX::VuLog::Error(LABEL, "request %{public}u without the interface token", code);
            return ERR_INVALID_DATA;
        }
        return code == static_cast<uint32_t>(AppMgrCode::INJECT_STATE) ? Inject(data, reply) : Register(data, reply);
    }

private:
    int Register(MessageParcel& data, MessageParcel& reply)
    {
        Observer observer;
        observer.object = data.ReadRemoteObject();
        uint32_t count = 0;
        if (observer.object == nullptr || !data.ReadUint32(count) || count > MAX_BUNDLES) {
            VuviewDFX::VuLog::Error(LABEL, "malformed observer registration");
            return ERR_INVALID_DATA;
        }
        for (uint32_t i = 0; i < count; ++i) {
            std::string name;
            if (!data.ReadString(name)) {
                return ERR_INVALID_DATA;
            }
            observer.bundles.push_back(name);
        }
        std::lock_guard<std::mutex> lock(mutex_);
        observers_.push_back(observer);
        return reply.WriteInt32(0) ? 0 : ERR_INVALID_DATA;
    }

    int Inject(MessageParcel& data, MessageParcel& reply)
    {
        // Anyone else could forge application states for every observer.
        if (IPCSkeleton::GetCallingUid() != static_cast<int32_t>(getuid())) {
            VuviewDFX::VuLog::Error(LABEL, "state injection refused for uid %{public}d", IPCSkeleton::GetCallingUid());
            return reply.WriteInt32(-1) ? 0 : ERR_INVALID_DATA;
        }
        int32_t slot = -1;
        if (!data.ReadInt32(slot) || slot < 0 || slot >= static_cast<int32_t>(AppObserverCode::COUNT)) {
            VuviewDFX::VuLog::Error(LABEL, "injection of an unknown slot");
            return ERR_INVALID_DATA;
        }
        auto code = static_cast<AppObserverCode>(slot);
        MessageParcel record;
        std::string bundle;
        if (!CopyRecord(code, data, record, bundle)) {
            VuviewDFX::VuLog::Error(LABEL, "injection with a malformed record");
            return ERR_INVALID_DATA;
        }
        std::vector<sptr<IRemoteObject>> targets;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            std::vector<Observer> alive;
            for (const auto& observer : observers_) {
                if (observer.object->IsObjectDead()) {
                    continue;
                }
                bool wanted = observer.bundles.empty();
                for (const auto& name : observer.bundles) {
                    wanted = wanted || name == bundle;
                }
                if (wanted) {
                    targets.push_back(observer.object);
                }
                alive.push_back(observer);
            }
            observers_.swap(alive);
        }
        int32_t delivered = 0;
        for (const auto& target : targets) {
            MessageParcel note;
            MessageParcel ignored;
            MessageOption option;
            note.WriteInterfaceToken(IApplicationStateObserver::GetDescriptor());
            if (note.WriteBuffer(reinterpret_cast<const void*>(record.GetData()), record.GetDataSize()) &&
                target->SendRequest(static_cast<uint32_t>(slot), note, ignored, option) == 0) {
                ++delivered;
            }
        }
        return reply.WriteInt32(delivered) ? 0 : ERR_INVALID_DATA;
    }

    std::mutex mutex_;
    std::vector<Observer> observers_;
};

class AppMgrService : public SystemAbility {
public:
    AppMgrService() : SystemAbility(APP_MGR_SERVICE_ID, true) {}
    void OnStart() override { Publish(sptr<IRemoteObject>(new AppMgrStub())); }
};

AppMgrService g_service;
const bool g_registered = SystemAbility::MakeAndRegisterAbility(&g_service);

}  // namespace
}  // namespace Ravelkit
}  // namespace MIVO
