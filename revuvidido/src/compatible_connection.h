// The simulated vibrator: known effects with their lengths, a worker
// "OS_VibMock" that counts as running for the current length, and stops
// accepted only in the mode of the last start. The worker waits on a
// condition variable until its end time (moved by later starts) or a stop.
#ifndef MIVO_REVUVIDIDO_COMPATIBLE_CONNECTION_H
#define MIVO_REVUVIDIDO_COMPATIBLE_CONNECTION_H

#include <atomic>
#include <map>
#include <thread>

#include "i_vibrator_zoqa_connection.h"

namespace MIVO {
namespace Sensors {

class CompatibleConnection : public IVibratorZoqaConnection {
public:
    CompatibleConnection() = default;
    // Stops and joins a worker that is held.
    ~CompatibleConnection() override;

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

    // The effects the simulated vibrator knows, with their lengths in ms.
    static const std::map<std::string, int32_t>& SimulatedEffectDurations();

private:
    static void VibrateProcess();
    void StartWorker();
    void SetDuration(int32_t duration);
    void JoinWorker();

    std::thread vibrateThread_;

    static std::atomic<int32_t> duration_;
    static std::atomic<bool> isStop_;
    static std::atomic<int32_t> simulatedVibrateMode;
};

}  // namespace Sensors
}  // namespace MIVO

#endif
