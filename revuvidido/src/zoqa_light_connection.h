// The connection to the light hardware interface 1.0: ten lookups 100 ms
// apart (no fault event), a death watch that reconnects, and the switching
// calls. lightInterface_ is read and replaced under a small lock.
#ifndef MIVO_REVUVIDIDO_ZOQA_LIGHT_CONNECTION_H
#define MIVO_REVUVIDIDO_ZOQA_LIGHT_CONNECTION_H

#include <mutex>

#include "death_recipient_template.h"
#include "i_light_zoqa_connection.h"
#include "v1_0/ilight_interface.h"

namespace MIVO {
namespace Sensors {

class ZoqaLightConnection : public ILightZoqaConnection {
public:
    ZoqaLightConnection() = default;
    // Removes the death recipient first: a connection replaced after
    // "connected, list failed" leaves nothing pointing at it.
    ~ZoqaLightConnection() override;

    int32_t ConnectZoqa() override;
    // Appends the interface's lights to lightList.
    int32_t GetLightList(std::vector<LightInfoIPC>& lightList) const override;
    int32_t TurnOn(int32_t lightId, const LightColor& color, const LightAnimationIPC& animation) override;
    int32_t TurnOff(int32_t lightId) override;
    int32_t DestroyZoqaConnection() override;

    void ProcessDeathObserver(const wptr<IRemoteObject>& object);

private:
    sptr<ZOQA::Light::V1_0::ILightInterface> Interface() const;
    void RegisterZoqaDeathRecipient();
    void UnregisterZoqaDeathRecipient();
    void Reconnect();

    mutable std::mutex mutex_;
    sptr<DeathRecipientTemplate<ZoqaLightConnection>> zoqaDeathObserver_;
    sptr<ZOQA::Light::V1_0::ILightInterface> lightInterface_;
};

}  // namespace Sensors
}  // namespace MIVO

#endif
