#include "app_mgr_interface.h"
#include "ipc_types.h"

namespace MIVO {
namespace Ravelkit {

bool AppStateData::Marshalling(Parcel& parcel) const
{
    return parcel.WriteString(bundleName) && parcel.WriteInt32(uid) && parcel.WriteInt32(state) &&
           parcel.WriteBool(isFocused);
}

bool AppStateData::ReadFromParcel(Parcel& parcel)
{
    AppStateData read;
    if (!parcel.ReadString(read.bundleName) || !parcel.ReadInt32(read.uid) || !parcel.ReadInt32(read.state) ||
        !parcel.ReadBool(read.isFocused)) {
        return false;
    }
    *this = read;
    return true;
}

bool AbilityStateData::Marshalling(Parcel& parcel) const
{
    return parcel.WriteString(bundleName) && parcel.WriteString(abilityName) && parcel.WriteInt32(uid) &&
           parcel.WriteInt32(pid) && parcel.WriteInt32(abilityState);
}

bool AbilityStateData::ReadFromParcel(Parcel& parcel)
{
    AbilityStateData read;
    if (!parcel.ReadString(read.bundleName) || !parcel.ReadString(read.abilityName) || !parcel.ReadInt32(read.uid) ||
        !parcel.ReadInt32(read.pid) || !parcel.ReadInt32(read.abilityState)) {
        return false;
    }
    *this = read;
    return true;
}

bool ProcessData::Marshalling(Parcel& parcel) const
{
    return parcel.WriteString(bundleName) && parcel.WriteInt32(pid) && parcel.WriteInt32(uid) &&
           parcel.WriteInt32(state);
}

bool ProcessData::ReadFromParcel(Parcel& parcel)
{
    ProcessData read;
    if (!parcel.ReadString(read.bundleName) || !parcel.ReadInt32(read.pid) || !parcel.ReadInt32(read.uid) ||
        !parcel.ReadInt32(read.state)) {
        return false;
    }
    *this = read;
    return true;
}

bool PageStateData::Marshalling(Parcel& parcel) const
{
    return parcel.WriteString(bundleName) && parcel.WriteString(pageName) && parcel.WriteInt32(uid) &&
           parcel.WriteInt32(pid);
}

bool PageStateData::ReadFromParcel(Parcel& parcel)
{
    PageStateData read;
    if (!parcel.ReadString(read.bundleName) || !parcel.ReadString(read.pageName) || !parcel.ReadInt32(read.uid) ||
        !parcel.ReadInt32(read.pid)) {
        return false;
    }
    *this = read;
    return true;
}

namespace {
template <typename Record, typename Slot>
int Deliver(MessageParcel& data, Slot slot)
{
    Record record;
    if (!record.ReadFromParcel(data)) {
        return ERR_INVALID_DATA;
    }
    slot(record);
    return 0;
}
}  // namespace

int ApplicationStateObserverStub::OnRemoteRequest(uint32_t code, MessageParcel& data, MessageParcel& reply,
                                                  MessageOption& option)
{
    if (code >= static_cast<uint32_t>(AppObserverCode::COUNT)) {
        return IPCObjectStub::OnRemoteRequest(code, data, reply, option);
    }
    if (data.ReadInterfaceToken() != GetDescriptor()) {
        return ERR_INVALID_DATA;
    }
    switch (static_cast<AppObserverCode>(code)) {
        case AppObserverCode::ON_FOREGROUND_APPLICATION_CHANGED:
            return Deliver<AppStateData>(data, [this](const auto& r) { OnForegroundApplicationChanged(r); });
        case AppObserverCode::ON_ABILITY_STATE_CHANGED:
            return Deliver<AbilityStateData>(data, [this](const auto& r) { OnAbilityStateChanged(r); });
        case AppObserverCode::ON_EXTENSION_STATE_CHANGED:
            return Deliver<AbilityStateData>(data, [this](const auto& r) { OnExtensionStateChanged(r); });
        case AppObserverCode::ON_PROCESS_CREATED:
            return Deliver<ProcessData>(data, [this](const auto& r) { OnProcessCreated(r); });
        case AppObserverCode::ON_PROCESS_STATE_CHANGED:
            return Deliver<ProcessData>(data, [this](const auto& r) { OnProcessStateChanged(r); });
        case AppObserverCode::ON_PROCESS_DIED:
            return Deliver<ProcessData>(data, [this](const auto& r) { OnProcessDied(r); });
        case AppObserverCode::ON_APPLICATION_STATE_CHANGED:
            return Deliver<AppStateData>(data, [this](const auto& r) { OnApplicationStateChanged(r); });
        case AppObserverCode::ON_APP_STATE_CHANGED:
            return Deliver<AppStateData>(data, [this](const auto& r) { OnAppStateChanged(r); });
        case AppObserverCode::ON_PROCESS_REUSED:
            return Deliver<ProcessData>(data, [this](const auto& r) { OnProcessReused(r); });
        case AppObserverCode::ON_APP_STARTED:
            return Deliver<AppStateData>(data, [this](const auto& r) { OnAppStarted(r); });
        case AppObserverCode::ON_APP_STOPPED:
            return Deliver<AppStateData>(data, [this](const auto& r) { OnAppStopped(r); });
        case AppObserverCode::ON_PAGE_SHOW:
            return Deliver<PageStateData>(data, [this](const auto& r) { OnPageShow(r); });
        case AppObserverCode::ON_PAGE_HIDE:
            return Deliver<PageStateData>(data, [this](const auto& r) { OnPageHide(r); });
        default:
            return ERR_INVALID_DATA;
    }
}

int32_t AppMgrProxy::RegisterApplicationStateObserver(const sptr<IApplicationStateObserver>& observer,
                                                      const std::vector<std::string>& bundleNameList)
{
    if (observer == nullptr) {
        return ERR_INVALID_DATA;
    }
    MessageParcel data;
    MessageParcel reply;
    MessageOption option;
    if (!data.WriteInterfaceToken(GetDescriptor()) || !data.WriteRemoteObject(observer->AsObject()) ||
        !data.WriteUint32(static_cast<uint32_t>(bundleNameList.size()))) {
        return ERR_INVALID_DATA;
    }
    for (const auto& name : bundleNameList) {
        if (!data.WriteString(name)) {
            return ERR_INVALID_DATA;
        }
    }
    int result = Remote()->SendRequest(static_cast<uint32_t>(AppMgrCode::REGISTER_APPLICATION_STATE_OBSERVER), data,
                                       reply, option);
    int32_t answer = 0;
    if (result != 0) {
        return result;
    }
    return reply.ReadInt32(answer) ? answer : ERR_INVALID_DATA;
}

namespace {
BrokerDelegator<AppMgrProxy> g_appMgrDelegator;
}  // namespace

}  // namespace Ravelkit
}  // namespace MIVO
