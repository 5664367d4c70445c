// The vibrator and light service's IPC interface (system service 3602):
// descriptor "IRevuvididoService", request codes 0 to 10 (parcel layouts in
// ../../IPC_FORMAT.md), the operations behind them and the result codes
// that cross the interface.
#ifndef MIVO_REVUVIDIDO_I_REVUVIDIDO_SERVICE_H
#define MIVO_REVUVIDIDO_I_REVUVIDIDO_SERVICE_H

#include <cstdint>
#include <string>
#include <vector>

#include "iremote_broker.h"
#include "light_infos.h"
#include "vibrator_infos.h"

namespace MIVO {
namespace Sensors {

constexpr int32_t REVUVIDIDO_SERVICE_ABILITY_ID = 3602;

// The wire codes; they are not the order of the operations below.
enum RevuvididoInterfaceCode : uint32_t {
    VIBRATE = 0,
    PLAY_EFFECT = 1,
    PLAY_CUSTOM = 2,
    STOP_ALL = 3,
    STOP_MODE = 4,
    IS_SUPPORT_EFFECT = 5,
    GET_LIGHT_LIST = 6,
    TURN_ON = 7,
    TURN_OFF = 8,
    PLAY_PATTERN = 9,
    GET_DELAY_TIME = 10,
};

enum : int32_t {
    RESULT_OK = 0,
    RESULT_ERROR = -1,
    RESULT_TOKEN_MISMATCH = 7,
    RESULT_PERMISSION_DENIED = 201,
    RESULT_INVALID_PARAMETER = 401,
    RESULT_NOT_SUPPORTED = 801,
    RESULT_DUMP_PARAM_ERROR = 0x483000B,
    RESULT_WRITE_REPLY_ERROR = 0x483000C,
    RESULT_LIGHT_INVALID = 0x4840000,
};

extern const char* const VIBRATE_PERMISSION;       // "mivo.permission.VIBRATE"
extern const char* const LIGHT_PERMISSION;         // "mivo.permission.SYSTEM_LIGHT_CONTROL"

class IRevuvididoService : public IRemoteBroker {
public:
    DECLARE_INTERFACE_DESCRIPTOR(u"IRevuvididoService");

    IRevuvididoService() = default;
    ~IRevuvididoService() override = default;

    virtual int32_t Vibrate(int32_t vibratorId, int32_t timeOut, int32_t usage) = 0;
    virtual int32_t PlayVibratorEffect(int32_t vibratorId, const std::string& effect, int32_t loopCount,
                                       int32_t usage) = 0;
    // The descriptor in rawFd belongs to the caller, which closes it after
    // the call.
    virtual int32_t PlayVibratorCustom(int32_t vibratorId, const RawFileDescriptor& rawFd, int32_t usage,
                                       const VibrateParameter& parameter) = 0;
    virtual int32_t StopVibrator(int32_t vibratorId) = 0;
    virtual int32_t StopVibrator(int32_t vibratorId, const std::string& mode) = 0;
    virtual int32_t IsSupportEffect(const std::string& effect, bool& state) = 0;
    virtual std::vector<LightInfoIPC> GetLightList() = 0;
    virtual int32_t TurnOn(int32_t lightId, const LightColor& color, const LightAnimationIPC& animation) = 0;
    virtual int32_t TurnOff(int32_t lightId) = 0;
    virtual int32_t GetDelayTime(int32_t& delayTime) = 0;
    virtual int32_t PlayPattern(const VibratePattern& pattern, int32_t usage, const VibrateParameter& parameter) = 0;
};

}  // namespace Sensors
}  // namespace MIVO

#endif
