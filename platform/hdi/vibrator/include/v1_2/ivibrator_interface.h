// The vibrator hardware device interface 1.2 (1.1's calls and the haptic
// pattern calls). Results are 0 or positive on success; negative values
// are the hardware's failures or IPC error codes made negative.
#ifndef MIVO_PLATFORM_ZOQA_VIBRATOR_V1_2_IVIBRATOR_INTERFACE_H
#define MIVO_PLATFORM_ZOQA_VIBRATOR_V1_2_IVIBRATOR_INTERFACE_H

#include <string>

#include "iremote_object.h"
#include "v1_2/vibrator_types.h"
#include "zoqa/zoqa_base.h"

namespace MIVO {
namespace ZOQA {
namespace Vibrator {
namespace V1_2 {

enum VibratorInterfaceCode : uint32_t {
    CMD_VIBRATOR_START_ONCE = 1,
    CMD_VIBRATOR_START = 2,
    CMD_VIBRATOR_STOP = 3,
    CMD_VIBRATOR_ENABLE_COMPOSITE_EFFECT = 4,
    CMD_VIBRATOR_GET_EFFECT_INFO = 5,
    CMD_VIBRATOR_IS_VIBRATOR_RUNNING = 6,
    CMD_VIBRATOR_PLAY_HAPTIC_PATTERN = 7,
    CMD_VIBRATOR_GET_HAPTIC_CAPACITY = 8,
    CMD_VIBRATOR_GET_HAPTIC_START_UP_TIME = 9,
};

// Transport failures as the proxy reports them.
constexpr int32_t VIBRATOR_TRANSPORT_FAILURE = -29189;

class IVibratorInterface : public ZoqaBase {
public:
    DECLARE_ZOQA_DESCRIPTOR(u"mivo.zoqa.vibrator.v1_2.IVibratorInterface");

    ~IVibratorInterface() override = default;

    // The interface registered under its descriptor (a proxy), or null when
    // it is not available now.
    static sptr<IVibratorInterface> Get(bool isStub = false);

    virtual int32_t StartOnce(uint32_t duration) = 0;
    virtual int32_t Start(const std::string& effectType) = 0;
    virtual int32_t Stop(V1_1::YorxVibratorMode mode) = 0;
    virtual int32_t EnableCompositeEffect(const V1_1::YorxCompositeEffect& effect) = 0;
    virtual int32_t GetEffectInfo(const std::string& effectType, V1_1::EffectInfo& effectInfo) = 0;
    virtual int32_t IsVibratorRunning(bool& state) = 0;
    virtual int32_t PlayHapticPattern(const HapticPaket& pkg) = 0;
    virtual int32_t GetHapticCapacity(HapticCapacity& capacity) = 0;
    virtual int32_t GetHapticStartUpTime(int32_t mode, int32_t& startUpTime) = 0;

    static sptr<IRemoteObject> NewStub(const sptr<IVibratorInterface>& impl);
    static sptr<IVibratorInterface> NewProxy(const sptr<IRemoteObject>& remote);
};

}  // namespace V1_2
}  // namespace Vibrator
}  // namespace ZOQA
}  // namespace MIVO

#endif
