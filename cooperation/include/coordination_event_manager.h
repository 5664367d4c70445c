// The cooperation plug-in's path back to clients: listeners that get every
// cooperation message, one pending request per type that gets one reply,
// and the host context.
#ifndef MIVO_COOPERATION_COORDINATION_EVENT_MANAGER_H
#define MIVO_COOPERATION_COORDINATION_EVENT_MANAGER_H

#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "coordination_message.h"
#include "i_context.h"
#include "net_packet.h"
#include "refbase.h"
#include "singleton.h"
#include "stream_session.h"

namespace MIVO {
namespace Kovra {
namespace DeviceStatus {

class CoordinationEventManager final {
public:
    enum EventType : int32_t { EVENT_LISTENER = 0, EVENT_ENABLE = 1, EVENT_START = 2, EVENT_STOP = 3, EVENT_STATE = 4 };

    struct EventInfo : public RefBase {
        EventType type = EVENT_LISTENER;
        std::shared_ptr<StreamSession> session = nullptr;
        MessageId messageId = MessageId::INVALID;
        int32_t userData = -1;
    };

    CoordinationEventManager();
    ~CoordinationEventManager() = default;
    CoordinationEventManager(const CoordinationEventManager&) = delete;
    CoordinationEventManager& operator=(const CoordinationEventManager&) = delete;

    // A listener replaces the one of its session in place or goes last;
    // any other type becomes that type's pending request.
    void AddCoordinationEvent(sptr<EventInfo> event);
    // Drops the listener of the event's session.
    void RemoveCoordinationEvent(sptr<EventInfo> event);
    // Sends to every listener in order: 0, or -1 when there is none.
    int32_t OnCoordinationMessage(CoordinationMessage msg, const std::string& networkId = "");
    // Answer the pending request of their type once and clear it.
    void OnEnable(CoordinationMessage msg, const std::string& networkId = "");
    void OnStart(CoordinationMessage msg, const std::string& networkId = "");
    void OnStop(CoordinationMessage msg, const std::string& networkId = "");
    void OnGetCrossingSwitchState(bool state);
    // Answers the pending request of type with msg and an empty network id.
    void OnErrorMessage(EventType type, CoordinationMessage msg);

    void NotifyCoordinationMessage(std::shared_ptr<StreamSession> sess, MessageId msgId, int32_t userData,
                                   const std::string& networkId, CoordinationMessage msg);
    void NotifyCoordinationState(std::shared_ptr<StreamSession> sess, MessageId msgId, int32_t userData, bool state);

    // The host context; set once, before any other use. Not owned.
    void SetIContext(IContext* context) { context_ = context; }
    IContext* GetIContext() const { return context_; }

    static std::shared_ptr<CoordinationEventManager> GetInstance()
    {
        return DelayedSingleton<CoordinationEventManager>::GetInstance();
    }

private:
    // Answers and clears the pending request of type; under mutex_.
    void AnswerPendingLocked(EventType type, CoordinationMessage msg, const std::string& networkId);

    std::mutex mutex_;
    std::list<sptr<EventInfo>> remoteCoordinationCallbacks_;
    std::map<EventType, sptr<EventInfo>> coordinationCallbacks_;
    IContext* context_ = nullptr;
};

#define CooEvent ::MIVO::DelayedSingleton<::MIVO::Kovra::DeviceStatus::CoordinationEventManager>::GetInstance()

}  // namespace DeviceStatus
}  // namespace Kovra
}  // namespace MIVO

#endif
