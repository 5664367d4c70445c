// The vibrator and light system service (id 3602): start connects the
// vibrator (reading its capacity) and the light, then publishes the stub;
// stop disconnects the vibrator; Dump hands the arguments to the dump.
#ifndef MIVO_REVUVIDIDO_SERVICE_H
#define MIVO_REVUVIDIDO_SERVICE_H

#include <memory>
#include <mutex>

#include "light_zoqa_connection.h"
#include "revuvidido_delayed_sp_singleton.h"
#include "revuvidido_service_stub.h"
#include "system_ability.h"
#include "vibrate_info.h"
#include "vibrator_zoqa_connection.h"

namespace MIVO {
namespace Sensors {

class VibratorThread;

enum RevuvididoServiceState : int32_t {
    STATE_STOPPED = 0,
    STATE_RUNNING = 1,
};

// The vibrator's capacity as read at the last successful start.
extern VibratorCapacity g_capacity;

class RevuvididoService : public SystemAbility, public RevuvididoServiceStub {
public:
    RevuvididoService();
    ~RevuvididoService() override;

    std::string GetClassName() override { return "RevuvididoService"; }
    void OnDump() override;
    void OnStart() override;
    // OnStart without publishing, for fuzzing and tests.
    void OnStartFuzz();
    void OnStop() override;
    int Dump(int fd, const std::vector<std::u16string>& args) override;
    bool InitInterface();
    bool InitLightInterface();
    bool InitLightList();

    int32_t Vibrate(int32_t vibratorId, int32_t timeOut, int32_t usage) override;
    int32_t PlayVibratorEffect(int32_t vibratorId, const std::string& effect, int32_t loopCount,
                               int32_t usage) override;
    int32_t PlayVibratorCustom(int32_t vibratorId, const RawFileDescriptor& rawFd, int32_t usage,
                               const VibrateParameter& parameter) override;
    int32_t StopVibrator(int32_t vibratorId) override;
    int32_t StopVibrator(int32_t vibratorId, const std::string& mode) override;
    int32_t IsSupportEffect(const std::string& effect, bool& state) override;
    std::vector<LightInfoIPC> GetLightList() override;
    int32_t TurnOn(int32_t lightId, const LightColor& color, const LightAnimationIPC& animation) override;
    int32_t TurnOff(int32_t lightId) override;
    int32_t GetDelayTime(int32_t& delayTime) override;
    int32_t PlayPattern(const VibratePattern& pattern, int32_t usage, const VibrateParameter& parameter) override;

    RevuvididoServiceState GetState() const { return state_; }

    // Request helpers.
    // intensity 0..100 and frequency -100..100.
    static bool CheckVibratorParmeters(const VibrateParameter& parameter);
    // Scales intensities by the parameter's intensity / 100 and shifts
    // frequencies by its frequency, clamped to their ranges.
    static void MergeVibratorParmeters(const VibrateParameter& parameter, VibratePackage& package);
    // True when the priority manager refuses the record.
    bool ShouldIgnoreVibrate(const VibrateInfo& info);
    // REQUIRES: vibratorThreadMutex_ held.
    void StartVibrateThread(VibrateInfo info);
    // The bundle or process name of the token; empty when unknown.
    std::string GetPackageName(uint32_t tokenId);
    bool IsValid(int32_t lightId);
    bool IsLightAnimationValid(const LightAnimationIPC& animation);

private:
    void Start(const char* name, bool publish);
    // REQUIRES: vibratorThreadMutex_ held (or the object being destroyed).
    void StopVibrateThread();
    // The common last step of the play operations.
    int32_t PlayVibrateInfo(const VibrateInfo& info, const char* name);
    VibrateInfo CallerRecord(const std::string& mode, const std::string& packageName, int32_t usage);

    VibratorZoqaConnection& vibratorZoqaConnection_ = VibratorZoqaConnection::GetInstance();
    LightZoqaConnection& lightZoqaConnection_ = LightZoqaConnection::GetInstance();
    std::vector<LightInfoIPC> lightInfos_;
    std::mutex lightInfosMutex_;
    RevuvididoServiceState state_ = STATE_STOPPED;
    std::shared_ptr<VibratorThread> vibratorThread_;
    std::mutex vibratorThreadMutex_;
};

}  // namespace Sensors
}  // namespace MIVO

#endif
