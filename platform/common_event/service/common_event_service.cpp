// The common-event bus for sa_host (id 3299): keeps the subscribers of
// every process and hands each published event to those whose events hold
// its action.
#include <unistd.h>

#include <mutex>
#include <vector>

#include "common_event_protocol.h"
#include "ipc_object_stub.h"
#include "ipc_skeleton.h"
#include "message_option.h"
#include "message_parcel.h"
#include "system_ability.h"
#include "vulog/log.h"

namespace MIVO {
namespace EventFwk {
namespace {

constexpr VuviewDFX::VuLogLabel LABEL = {3, 0xD001200, "CommonEventBus"};
constexpr const char* SYSTEM_EVENT_PREFIX = "usual.event.";

// Subscribe refuses a request without a listener, so listener is never null here and Publish
// dereferences it unchecked. Events are compared as whole strings, not as prefixes or patterns.
struct Subscription {
    std::vector<std::string> events;
    sptr<IRemoteObject> listener;
};

class CommonEventStub : public IPCObjectStub {
public:
    CommonEventStub() : IPCObjectStub(COMMON_EVENT_DESCRIPTOR) {}

    int OnRemoteRequest(uint32_t code, MessageParcel& data, MessageParcel& reply, MessageOption& option) override
    {
        if (code != CE_PUBLISH && code != CE_SUBSCRIBE) {
            return IPCObjectStub::OnRemoteRequest(code, data, reply, option);
        }
        // The client writes the token first, so it has to be read before either handler touches
        // the payload, or the handlers would start at the wrong field.
        if (data.ReadInterfaceToken() != COMMON_EVENT_DESCRIPTOR) {
            VuviewDFX::VuLog::Error(LABEL, "request %{public}u without the bus token", code);
            return ERR_INVALID_DATA;
        }
        return code == CE_PUBLISH ? Publish(data, reply) : Subscribe(data, reply);
    }

private:
    int Publish(MessageParcel& data, MessageParcel& reply)
    {
        CommonEventData event;
        std::string publishBundle;
        if (!ReadEventRecord(data, event) || !data.ReadString(publishBundle)) {
            VuviewDFX::VuLog::Error(LABEL, "malformed publish request");
            return ERR_INVALID_DATA;
        }
        // System events (the proxy change among them) steer what their
        // subscribers do: only the system, here root or the bus's own uid,
        // may send them.
        int32_t caller = IPCSkeleton::GetCallingUid();
        // rfind with position 0 can match only at the start, which makes this a prefix test:
        // usual.event.X gives 0, while my.usual.event.X gives npos and is open to any uid.
        if (event.GetWant().GetAction().rfind(SYSTEM_EVENT_PREFIX, 0) == 0 && caller != 0 &&
            caller != static_cast<int32_t>(getuid())) {
            VuviewDFX::VuLog::Error(LABEL, "system event %{public}s refused for uid %{public}d",
                                    event.GetWant().GetAction().c_str(), caller);
            // A refusal is a completed request whose reply holds -1, which Ask on the client side
            // turns into false.
            return reply.WriteInt32(-1) ? 0 : ERR_INVALID_DATA;
        }
        std::vector<sptr<IRemoteObject>> targets;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Dead listeners are dropped only during a publish, by rebuilding the list from those
            // still alive, in the same order.
            std::vector<Subscription> alive;
            for (auto& subscription : subscriptions_) {
                if (subscription.listener->IsObjectDead()) {
                    continue;
                }
                for (const auto& wanted : subscription.events) {
                    if (wanted == event.GetWant().GetAction()) {
                        targets.push_back(subscription.listener);
                        // Stopping at the first match gives one delivery even if the subscription
                        // names the action twice.
                        break;
                    }
                }
                alive.push_back(subscription);
            }
            subscriptions_.swap(alive);
        }
        // The mutex is released by now, so a listener may call the bus again from its callback and
        // a slow one does not block Subscribe. Delivery results are ignored: the publisher gets 0
        // even when nobody received the event.
        for (const auto& target : targets) {
            MessageParcel delivery;
            MessageParcel ignored;
            MessageOption option;
            if (WriteEventRecord(delivery, event)) {
                target->SendRequest(CE_ON_RECEIVE, delivery, ignored, option);
            }
        }
        return reply.WriteInt32(0) ? 0 : ERR_INVALID_DATA;
    }

    int Subscribe(MessageParcel& data, MessageParcel& reply)
    {
        Subscription subscription;
        // The order matches what SubscribeCommonEvent writes: event list, then remote object. A
        // count of 0 is accepted and gives a subscription that matches nothing.
        if (!ReadEventList(data, subscription.events)) {
            VuviewDFX::VuLog::Error(LABEL, "malformed subscribe request");
            return ERR_INVALID_DATA;
        }
        subscription.listener = data.ReadRemoteObject();
        if (subscription.listener == nullptr) {
            VuviewDFX::VuLog::Error(LABEL, "subscribe request without a listener");
            return ERR_INVALID_DATA;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        subscriptions_.push_back(subscription);
        return reply.WriteInt32(0) ? 0 : ERR_INVALID_DATA;
    }

    std::mutex mutex_;
    // Guarded by mutex_. Two subscriptions with the same listener are two entries, and so two
    // deliveries.
    std::vector<Subscription> subscriptions_;
};

class CommonEventService : public SystemAbility {
public:
    CommonEventService() : SystemAbility(COMMON_EVENT_SERVICE_ID, true) {}
    void OnStart() override { SystemAbility::Publish(sptr<IRemoteObject>(new CommonEventStub())); }
};

CommonEventService g_service;
// Must stay below g_service: objects in one source file are initialised in the order of their
// definitions, and registration runs as this constant's initialiser.
const bool g_registered = SystemAbility::MakeAndRegisterAbility(&g_service);

}  // namespace
}  // namespace EventFwk
}  // namespace MIVO
