// The process-wide vibrator selector: the hardware connection when its
// interface answers, else the simulated vibrator. The implementation is a
// shared reference that every call copies under a small lock, so a
// reconnection (a restart's ConnectZoqa) never frees it under a caller.
#ifndef MIVO_REVUVIDIDO_VIBRATOR_ZOQA_CONNECTION_H
#define MIVO_REVUVIDIDO_VIBRATOR_ZOQA_CONNECTION_H

#include <memory>
#include <mutex>

#include "i_vibrator_zoqa_connection.h"
#include "singleton.h"

namespace MIVO {
namespace Sensors {

class VibratorZoqaConnection : public IVibratorZoqaConnection, public Singleton<VibratorZoqaConnection> {
public:
    // Public for tests that need a selector of their own.
    VibratorZoqaConnection() = default;
    ~VibratorZoqaConnection() override = default;

    int32_t ConnectZoqa() override;
    int32_t StartOnce(uint32_t duration) override;
    int32_t Start(const std::string& effectType) override;
    int32_t EnableCompositeEffect(const YorxCompositeEffect& vibratorCompositeEffect) override;
    bool IsVibratorRunning() override;
    std::optional<EffectInfo> GetEffectInfo(const std::string& effect) override;
    int32_t Stop(YorxVibratorMode mode) override;
    int32_t DestroyZoqaConnection() override;
    int32_t GetDelayTime(int32_t mode, int32_t& delayTime) override;
    int32_t GetVibratorCapacity(VibratorCapacity& capacity) override;
    int32_t PlayPattern(const VibratePattern& pattern) override;

private:
    std::shared_ptr<IVibratorZoqaConnection> Implementation();
    void Replace(std::shared_ptr<IVibratorZoqaConnection> implementation);

    std::mutex mutex_;
    std::shared_ptr<IVibratorZoqaConnection> iVibratorZoqaConnection_;
};

}  // namespace Sensors
}  // namespace MIVO

#endif
