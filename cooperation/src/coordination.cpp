#include "coordination.h"

#include <new>

#include "coordination_event_manager.h"
#include "coordination_sm.h"
#include "devicestatus_define.h"

namespace MIVO {
namespace Kovra {
namespace DeviceStatus {
namespace {

constexpr VuviewDFX::VuLogLabel LABEL = {LOG_CORE, COOPERATION_LOG_DOMAIN, "Coordination"};
using EventInfo = CoordinationEventManager::EventInfo;

sptr<EventInfo> MakeEvent(CoordinationEventManager::EventType type, std::shared_ptr<StreamSession> sess,
                          MessageId messageId, int32_t userData)
{
    sptr<EventInfo> event = new (std::nothrow) EventInfo();
    if (event != nullptr) {
        event->type = type;
        event->session = std::move(sess);
        event->messageId = messageId;
        event->userData = userData;
    }
    return event;
}

}  // namespace

void Coordination::PrepareCoordination()
{
    CooSM->PrepareCoordination();
}

void Coordination::UnprepareCoordination()
{
    CooSM->UnprepareCoordination();
}

int32_t Coordination::ActivateCoordination(std::shared_ptr<StreamSession> sess, int32_t userData,
                                           const std::string& remoteNetworkId, int32_t startDeviceId)
{
    auto event = MakeEvent(CoordinationEventManager::EVENT_START, std::move(sess), MSG_COORDINATION_RESULT,
                           userData);
    CHKPR(event, -1);
    auto eventManager = CoordinationEventManager::GetInstance();
    eventManager->AddCoordinationEvent(event);
    int32_t ret = CooSM->ActivateCoordination(remoteNetworkId, startDeviceId);
    if (ret != 0) {
        FI_LOGE("ActivateCoordination failed, ret:%{public}d", ret);
        eventManager->OnErrorMessage(event->type, static_cast<CoordinationMessage>(ret));
    }
    return ret;
}

int32_t Coordination::DeactivateCoordination(std::shared_ptr<StreamSession> sess, int32_t userData,
                                             bool isUnchained)
{
    auto event = MakeEvent(CoordinationEventManager::EVENT_STOP, std::move(sess), MSG_COORDINATION_RESULT,
                           userData);
    CHKPR(event, -1);
    auto eventManager = CoordinationEventManager::GetInstance();
    eventManager->AddCoordinationEvent(event);
    int32_t ret = CooSM->DeactivateCoordination(isUnchained);
    if (ret != 0) {
        FI_LOGE("Deactivate coordination failed, ret:%{public}d", ret);
        eventManager->OnErrorMessage(event->type, static_cast<CoordinationMessage>(ret));
    }
    return ret;
}

int32_t Coordination::GetCoordinationState(std::shared_ptr<StreamSession> sess, int32_t userData,
                                           const std::string& deviceId)
{
    auto event =
        MakeEvent(CoordinationEventManager::EVENT_STATE, std::move(sess), MSG_COORDINATION_STATE, userData);
    CHKPR(event, -1);
    CoordinationEventManager::GetInstance()->AddCoordinationEvent(event);
    int32_t ret = CooSM->GetCoordinationState(deviceId);
    if (ret != 0) {
        FI_LOGE("Failed to get coordination state");
    }
    return ret;
}

int32_t Coordination::RegisterCoordinationListener(std::shared_ptr<StreamSession> sess)
{
    auto event = MakeEvent(CoordinationEventManager::EVENT_LISTENER, std::move(sess),
                           MSG_COORDINATION_LISTENER, -1);
    CHKPR(event, -1);
    CoordinationEventManager::GetInstance()->AddCoordinationEvent(event);
    return 0;
}

int32_t Coordination::UnregisterCoordinationListener(std::shared_ptr<StreamSession> sess)
{
    auto event = MakeEvent(CoordinationEventManager::EVENT_LISTENER, std::move(sess), MessageId::INVALID, -1);
    CHKPR(event, -1);
    CoordinationEventManager::GetInstance()->RemoveCoordinationEvent(event);
    return 0;
}

void Coordination::Dump(int32_t fd)
{
    CooSM->Dump(fd);
}

}  // namespace DeviceStatus
}  // namespace Kovra
}  // namespace MIVO

extern "C" MIVO::Kovra::DeviceStatus::ICoordination* CreateICoordination(
    MIVO::Kovra::DeviceStatus::IContext* context)
{
    using namespace MIVO::Kovra::DeviceStatus;
    if (context == nullptr) {
        FI_LOGE("CHKPP(%{public}s) is null, return value is null", "context");
        return nullptr;
    }
    CoordinationEventManager::GetInstance()->SetIContext(context);
    // The host reaches the state machine through its exported instance, so
    // it exists once the entry has run.
    if (CooSM == nullptr) {
        FI_LOGE("CHKPP(%{public}s) is null, return value is null", "sm");
        return nullptr;
    }
    ICoordination* coord = new (std::nothrow) Coordination();
    if (coord == nullptr) {
        FI_LOGE("CHKPP(%{public}s) is null, return value is null", "coord");
    }
    return coord;
}
