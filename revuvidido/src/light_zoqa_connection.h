// The process-wide light selector: the hardware light when it connects and
// lists its lights, else the simulated light. The list is fixed at connect;
// the implementation is a shared reference copied under a small lock.
#ifndef MIVO_REVUVIDIDO_LIGHT_ZOQA_CONNECTION_H
#define MIVO_REVUVIDIDO_LIGHT_ZOQA_CONNECTION_H

#include <memory>
#include <mutex>

#include "i_light_zoqa_connection.h"
#include "singleton.h"

namespace MIVO {
namespace Sensors {

class LightZoqaConnection : public ILightZoqaConnection, public Singleton<LightZoqaConnection> {
public:
    // Public for tests that need a selector of their own.
    LightZoqaConnection() = default;
    ~LightZoqaConnection() override = default;

    int32_t ConnectZoqa() override;
    // Replaces lightList's contents by the list read at connect; always 0.
    int32_t GetLightList(std::vector<LightInfoIPC>& lightList) const override;
    int32_t TurnOn(int32_t lightId, const LightColor& color, const LightAnimationIPC& animation) override;
    int32_t TurnOff(int32_t lightId) override;
    int32_t DestroyZoqaConnection() override;

private:
    int32_t ConnectZoqaService(const std::shared_ptr<ILightZoqaConnection>& iLightZoqaConnection_);
    std::shared_ptr<ILightZoqaConnection> Implementation() const;

    mutable std::mutex mutex_;
    std::shared_ptr<ILightZoqaConnection> iLightZoqaConnection_;
    std::vector<LightInfoIPC> lightInfoList_;
};

}  // namespace Sensors
}  // namespace MIVO

#endif
