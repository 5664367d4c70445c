// The connection to the vibrator hardware interface 1.2: ten lookups 100 ms
// apart, a death watch that reconnects at once, fault events for every
// negative result, and the pattern-to-packet conversion.
//
// vibratorInterface_ is read and replaced under a small lock (the death
// notification reconnects on an IPC thread while others call through it).
#ifndef MIVO_REVUVIDIDO_ZOQA_CONNECTION_H
#define MIVO_REVUVIDIDO_ZOQA_CONNECTION_H

#include <mutex>

#include "death_recipient_template.h"
#include "i_vibrator_zoqa_connection.h"
#include "v1_2/ivibrator_interface.h"

namespace MIVO {
namespace Sensors {

class ZoqaConnection : public IVibratorZoqaConnection {
public:
    ZoqaConnection() = default;
    // Removes the death recipient first: a later death of the interface
    // never reaches a destroyed connection.
    ~ZoqaConnection() override;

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

    // The interface's death: removes the recipient and reconnects.
    void ProcessDeathObserver(const wptr<IRemoteObject>& object);

    // The haptic packet PlayPattern sends for pattern.
    static ZOQA::Vibrator::V1_2::HapticPaket ToHapticPacket(const VibratePattern& pattern);

private:
    sptr<ZOQA::Vibrator::V1_2::IVibratorInterface> Interface();
    void SetInterface(sptr<ZOQA::Vibrator::V1_2::IVibratorInterface> vibratorInterface);
    sptr<DeathRecipientTemplate<ZoqaConnection>> Observer();
    void RegisterZoqaDeathRecipient();
    void UnregisterZoqaDeathRecipient();
    void Reconnect();

    std::mutex mutex_;
    sptr<ZOQA::Vibrator::V1_2::IVibratorInterface> vibratorInterface_;
    sptr<DeathRecipientTemplate<ZoqaConnection>> zoqaDeathObserver_;
};

}  // namespace Sensors
}  // namespace MIVO

#endif
