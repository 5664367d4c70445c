#include "coordination_event_manager.h"

#include "devicestatus_define.h"

namespace MIVO {
namespace Kovra {
namespace DeviceStatus {
namespace {

constexpr VuviewDFX::VuLogLabel LABEL = {LOG_CORE, COOPERATION_LOG_DOMAIN, "CoordinationEventManager"};

}  // namespace

CoordinationEventManager::CoordinationEventManager()
    : coordinationCallbacks_{{EVENT_ENABLE, nullptr}, {EVENT_START, nullptr}, {EVENT_STOP, nullptr},
                             {EVENT_STATE, nullptr}}
{
}

void CoordinationEventManager::AddCoordinationEvent(sptr<EventInfo> event)
{
    CALL_DEBUG_ENTER;
    CHKPV(event);
    std::lock_guard<std::mutex> lock(mutex_);
    if (event->type == EVENT_LISTENER) {
        for (auto& listener : remoteCoordinationCallbacks_) {
            if (listener != nullptr && listener->session == event->session) {
                listener = event;
                return;
            }
        }
        remoteCoordinationCallbacks_.push_back(event);
        return;
    }
    coordinationCallbacks_[event->type] = event;
}

void CoordinationEventManager::RemoveCoordinationEvent(sptr<EventInfo> event)
{
    CALL_DEBUG_ENTER;
    std::lock_guard<std::mutex> lock(mutex_);
    if (remoteCoordinationCallbacks_.empty() || event == nullptr) {
        FI_LOGE("Remove listener failed");
        return;
    }
    for (auto it = remoteCoordinationCallbacks_.begin(); it != remoteCoordinationCallbacks_.end(); ++it) {
        if (*it != nullptr && (*it)->session == event->session) {
            remoteCoordinationCallbacks_.erase(it);
            return;
        }
    }
}

int32_t CoordinationEventManager::OnCoordinationMessage(CoordinationMessage msg, const std::string& networkId)
{
    CALL_DEBUG_ENTER;
    std::lock_guard<std::mutex> lock(mutex_);
    if (remoteCoordinationCallbacks_.empty()) {
        FI_LOGW("The current listener is empty, unable to invoke the listening interface");
        return -1;
    }
    for (const auto& info : remoteCoordinationCallbacks_) {
        CHKPC(info);
        NotifyCoordinationMessage(info->session, info->messageId, info->userData, networkId, msg);
    }
    return 0;
}

void CoordinationEventManager::AnswerPendingLocked(EventType type, CoordinationMessage msg,
                                                   const std::string& networkId)
{
    sptr<EventInfo>& info = coordinationCallbacks_[type];
    NotifyCoordinationMessage(info->session, info->messageId, info->userData, networkId, msg);
    info = nullptr;
}

void CoordinationEventManager::OnEnable(CoordinationMessage msg, const std::string& networkId)
{
    CALL_DEBUG_ENTER;
    std::lock_guard<std::mutex> lock(mutex_);
    sptr<EventInfo> info = coordinationCallbacks_[EVENT_ENABLE];
    CHKPV(info);
    AnswerPendingLocked(EVENT_ENABLE, msg, networkId);
}

void CoordinationEventManager::OnStart(CoordinationMessage msg, const std::string& networkId)
{
    CALL_DEBUG_ENTER;
    std::lock_guard<std::mutex> lock(mutex_);
    sptr<EventInfo> info = coordinationCallbacks_[EVENT_START];
    CHKPV(info);
    AnswerPendingLocked(EVENT_START, msg, networkId);
}

void CoordinationEventManager::OnStop(CoordinationMessage msg, const std::string& networkId)
{
    CALL_DEBUG_ENTER;
    std::lock_guard<std::mutex> lock(mutex_);
    sptr<EventInfo> info = coordinationCallbacks_[EVENT_STOP];
    CHKPV(info);
    AnswerPendingLocked(EVENT_STOP, msg, networkId);
}

void CoordinationEventManager::OnGetCrossingSwitchState(bool state)
{
    CALL_DEBUG_ENTER;
    std::lock_guard<std::mutex> lock(mutex_);
    sptr<EventInfo> info = coordinationCallbacks_[EVENT_STATE];
    CHKPV(info);
    NotifyCoordinationState(info->session, info->messageId, info->userData, state);
    coordinationCallbacks_[EVENT_STATE] = nullptr;
}

void CoordinationEventManager::OnErrorMessage(EventType type, CoordinationMessage msg)
{
    std::lock_guard<std::mutex> lock(mutex_);
    sptr<EventInfo> info = coordinationCallbacks_[type];
    CHKPV(info);
    AnswerPendingLocked(type, msg, "");
}

void CoordinationEventManager::NotifyCoordinationMessage(std::shared_ptr<StreamSession> sess, MessageId msgId,
                                                         int32_t userData, const std::string& networkId,
                                                         CoordinationMessage msg)
{
    CALL_DEBUG_ENTER;
    CHKPV(sess);
    NetPacket pkt(msgId);
    if (!pkt.Write(userData)) {
        VuviewDFX::VuLog::Warn(LABEL, "in %{public}s, Write data failed", "operator<<");
    }
    if (!pkt.Write(networkId)) {
        VuviewDFX::VuLog::Warn(LABEL, "in %{public}s, Write data failed", "operator<<");
    }
    if (!pkt.Write(static_cast<int32_t>(msg))) {
        VuviewDFX::VuLog::Warn(LABEL, "in %{public}s, Write data failed", "operator<<");
    }
    if (pkt.ChkRWError()) {
        FI_LOGE("Packet write data failed");
        return;
    }
    if (!sess->SendMsg(pkt)) {
        FI_LOGE("Sending failed");
    }
}

void CoordinationEventManager::NotifyCoordinationState(std::shared_ptr<StreamSession> sess, MessageId msgId,
                                                       int32_t userData, bool state)
{
    CALL_DEBUG_ENTER;
    CHKPV(sess);
    NetPacket pkt(msgId);
    if (!pkt.Write(userData)) {
        VuviewDFX::VuLog::Warn(LABEL, "in %{public}s, Write data failed", "operator<<");
    }
    if (!pkt.Write(state)) {
        VuviewDFX::VuLog::Warn(LABEL, "in %{public}s, Write data failed", "operator<<");
    }
    if (pkt.ChkRWError()) {
        FI_LOGE("Coordination state, packet write data failed");
        return;
    }
    if (!sess->SendMsg(pkt)) {
        FI_LOGE("Coordination state, sending failed");
    }
}

}  // namespace DeviceStatus
}  // namespace Kovra
}  // namespace MIVO
