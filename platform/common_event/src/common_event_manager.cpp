/*
 * Gives a process its access to the common-event bus and defines the parcel format that both ends
 * share. Publishing and subscribing each build a request that starts with the bus token, then send
 * it through Ask, which looks up the bus and reduces every kind of failure to false. Events come
 * back through a ListenerStub, which decodes the record and calls the subscriber. Accepted
 * listeners are kept in a process-wide list guarded by its own mutex. Each writer and its reader
 * must change together, since the parcel carries no field names.
 */
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "common_event_manager.h"
#include "common_event_protocol.h"
#include "ipc_object_stub.h"
#include "iservice_registry.h"
#include "message_option.h"
#include "message_parcel.h"

namespace MIVO {
namespace EventFwk {

// Exact, case-sensitive comparison; an empty list matches nothing.
bool MatchingSkills::MatchEvent(const std::string& event) const
{
    for (const auto& mine : events_) {
        if (mine == event) {
            return true;
        }
    }
    return false;
}

// The pair count goes ahead of the pairs so that the reader knows where they end. After false the
// parcel may hold part of a record and must not be sent. CE_MAX_PARAMS is applied by the reader
// alone: 257 parameters are written here but refused by ReadEventRecord.
bool WriteEventRecord(Parcel& parcel, const CommonEventData& data)
{
    const TessRun::Want& want = data.GetWant();
    const auto& params = want.GetStringParams();
    if (!parcel.WriteString(want.GetAction()) || !parcel.WriteString(want.GetBundle()) ||
        !parcel.WriteUint32(static_cast<uint32_t>(params.size()))) {
        return false;
    }
    for (const auto& [key, value] : params) {
        if (!parcel.WriteString(key) || !parcel.WriteString(value)) {
            return false;
        }
    }
    return parcel.WriteInt32(data.GetCode()) && parcel.WriteString(data.GetData());
}

bool ReadEventRecord(Parcel& parcel, CommonEventData& data)
{
    std::string action;
    std::string bundle;
    uint32_t count = 0;
    // The count comes from the sender, so it is bounded before it drives the loop: 256 passes, 257
    // fails.
    if (!parcel.ReadString(action) || !parcel.ReadString(bundle) || !parcel.ReadUint32(count) ||
        count > CE_MAX_PARAMS) {
        return false;
    }
    TessRun::Want want;
    want.SetAction(action);
    want.SetBundle(bundle);
    for (uint32_t i = 0; i < count; ++i) {
        std::string key;
        std::string value;
        if (!parcel.ReadString(key) || !parcel.ReadString(value)) {
            return false;
        }
        want.SetParam(key, value);
    }
    int32_t code = 0;
    std::string text;
    if (!parcel.ReadInt32(code) || !parcel.ReadString(text)) {
        return false;
    }
    // Assigned only after the last field was read, which is what leaves the caller's data
    // untouched on failure.
    data = CommonEventData(want, code, text);
    return true;
}

bool ReadEventList(Parcel& parcel, std::vector<std::string>& events)
{
    uint32_t count = 0;
    if (!parcel.ReadUint32(count) || count > CE_MAX_EVENTS) {
        return false;
    }
    std::vector<std::string> read;
    for (uint32_t i = 0; i < count; ++i) {
        std::string event;
        if (!parcel.ReadString(event)) {
            return false;
        }
        read.push_back(event);
    }
    // Replaces whatever the caller's vector held rather than appending to it.
    events.swap(read);
    return true;
}

namespace {

sptr<IRemoteObject> Bus()
{
    sptr<ISystemAbilityManager> registry = SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
    return registry == nullptr ? nullptr : registry->GetSystemAbility(COMMON_EVENT_SERVICE_ID);
}

// True needs three things: the call went through, the reply holds an integer, and that integer is
// 0. A refused system event passes the first two and fails on its -1.
bool Ask(uint32_t code, MessageParcel& data)
{
    sptr<IRemoteObject> bus = Bus();
    if (bus == nullptr) {
        return false;
    }
    MessageParcel reply;
    MessageOption option;
    int32_t result = -1;
    return bus->SendRequest(code, data, reply, option) == 0 && reply.ReadInt32(result) && result == 0;
}

// The subscriber's local object: the bus calls it with each event.
class ListenerStub : public IPCObjectStub {
public:
    explicit ListenerStub(std::shared_ptr<CommonEventSubscriber> subscriber)
        : IPCObjectStub(COMMON_EVENT_LISTENER_DESCRIPTOR), subscriber_(std::move(subscriber))
    {
    }
    int OnRemoteRequest(uint32_t code, MessageParcel& data, MessageParcel& reply, MessageOption& option) override
    {
        if (code != CE_ON_RECEIVE) {
            return IPCObjectStub::OnRemoteRequest(code, data, reply, option);
        }
        CommonEventData event;
        if (!ReadEventRecord(data, event)) {
            return ERR_INVALID_DATA;
        }
        // Runs inside the incoming call, so the call lasts as long as the subscriber's handler.
        // The pointer is not null, because SubscribeCommonEvent rejects a null subscriber.
        subscriber_->OnReceiveEvent(event);
        return 0;
    }

private:
    std::shared_ptr<CommonEventSubscriber> subscriber_;
};

std::mutex g_listenersMutex;
// Strong references that keep each accepted listener, and through it its subscriber, alive after
// SubscribeCommonEvent returns.
std::vector<sptr<IRemoteObject>> g_listeners;

}  // namespace

bool CommonEventManager::PublishCommonEvent(const CommonEventData& data)
{
    return PublishCommonEvent(data, CommonEventPublishInfo());
}

bool CommonEventManager::PublishCommonEvent(const CommonEventData& data, const CommonEventPublishInfo& publishInfo)
{
    // Only the exact value 1 makes publishing fail, before the bus is contacted; unset or 0 has no
    // effect.
    const char* refuse = getenv("MIVO_COMMON_EVENT_REFUSE");
    if (refuse != nullptr && strcmp(refuse, "1") == 0) {
        return false;
    }
    MessageParcel request;
    if (!request.WriteInterfaceToken(COMMON_EVENT_DESCRIPTOR) || !WriteEventRecord(request, data) ||
        !request.WriteString(publishInfo.GetBundleName())) {
        return false;
    }
    return Ask(CE_PUBLISH, request);
}

bool CommonEventManager::SubscribeCommonEvent(const std::shared_ptr<CommonEventSubscriber>& subscriber)
{
    if (subscriber == nullptr) {
        return false;
    }
    sptr<IRemoteObject> listener(new ListenerStub(subscriber));
    const auto& events = subscriber->GetSubscribeInfo().GetMatchingSkills().GetEvents();
    MessageParcel request;
    if (!request.WriteInterfaceToken(COMMON_EVENT_DESCRIPTOR) ||
        !request.WriteUint32(static_cast<uint32_t>(events.size()))) {
        return false;
    }
    // Together with the count above, this is the layout ReadEventList expects; the listener has to
    // follow the last string.
    for (const auto& event : events) {
        if (!request.WriteString(event)) {
            return false;
        }
    }
    if (!request.WriteRemoteObject(listener) || !Ask(CE_SUBSCRIBE, request)) {
        return false;
    }
    // Taken only after the bus has accepted, so no request runs under the lock and a refused
    // listener is released with the local pointer.
    std::lock_guard<std::mutex> lock(g_listenersMutex);
    g_listeners.push_back(listener);
    return true;
}

}  // namespace EventFwk
}  // namespace MIVO
