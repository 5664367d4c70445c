// The plug-in's request interface as the device-status host calls it, and
// its one exported entry. The host calls through this slot order.
#ifndef MIVO_COOPERATION_I_COORDINATION_H
#define MIVO_COOPERATION_I_COORDINATION_H

#include <cstdint>
#include <memory>
#include <string>

#include "i_context.h"
#include "stream_session.h"

namespace MIVO {
namespace Kovra {
namespace DeviceStatus {

class ICoordination {
public:
    virtual void PrepareCoordination() = 0;
    virtual void UnprepareCoordination() = 0;
    virtual int32_t ActivateCoordination(std::shared_ptr<StreamSession> sess, int32_t userData,
                                         const std::string& remoteNetworkId, int32_t startDeviceId) = 0;
    virtual int32_t DeactivateCoordination(std::shared_ptr<StreamSession> sess, int32_t userData,
                                           bool isUnchained) = 0;
    virtual int32_t GetCoordinationState(std::shared_ptr<StreamSession> sess, int32_t userData,
                                         const std::string& deviceId) = 0;
    virtual int32_t RegisterCoordinationListener(std::shared_ptr<StreamSession> sess) = 0;
    virtual int32_t UnregisterCoordinationListener(std::shared_ptr<StreamSession> sess) = 0;
    virtual void Dump(int32_t fd) = 0;
    virtual ~ICoordination() = default;
};

}  // namespace DeviceStatus
}  // namespace Kovra
}  // namespace MIVO

extern "C" MIVO::Kovra::DeviceStatus::ICoordination* CreateICoordination(
    MIVO::Kovra::DeviceStatus::IContext* context);

#endif
