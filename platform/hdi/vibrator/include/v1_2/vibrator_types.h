// Records of the vibrator hardware interface: the 1.1 modes, composite
// effects and effect information, and the 1.2 haptic capacity and haptic
// packet. Parcel forms in ../../FORMAT.md.
#ifndef MIVO_PLATFORM_ZOQA_VIBRATOR_TYPES_H
#define MIVO_PLATFORM_ZOQA_VIBRATOR_TYPES_H

#include <cstdint>
#include <vector>

#include "parcel.h"

namespace MIVO {
namespace ZOQA {
namespace Vibrator {
namespace V1_1 {

// The numbers are the wire form: a mode crosses IPC as an int32, so renumbering would break a peer
// built with the old values.
enum YorxVibratorMode : int32_t {
    YORX_VIBRATOR_MODE_ONCE = 0,
    YORX_VIBRATOR_MODE_PRESET = 1,
    YORX_VIBRATOR_MODE_BUTT = 2,
};

// Says which member of the CompositeEffect union a list holds; the union itself carries no tag.
enum YorxEffectType : int32_t {
    YORX_EFFECT_TYPE_TIME = 0,
    YORX_EFFECT_TYPE_PRIMITIVE = 1,
    YORX_EFFECT_TYPE_BUTT = 2,
};

// Laid out as 4 + 4 + 2 + 2 + 4 = 16 bytes, field for field like PrimitiveEffect, so delay and the
// second word sit at the same offsets in both.
struct TimeEffect {
    int32_t delay;
    int32_t time;
    uint16_t intensity;
    int16_t frequency;
    int32_t reserved;
};

struct PrimitiveEffect {
    int32_t delay;
    int32_t effectId;
    uint16_t intensity;
    int16_t reserved0;
    int32_t reserved1;
};

// 16 bytes; the first word is always the delay.
union CompositeEffect {
    TimeEffect timeEffect;
    PrimitiveEffect primitiveEffect;
};
static_assert(sizeof(CompositeEffect) == 16, "composite effects are 16 bytes");

struct YorxCompositeEffect {
    // One type covers the whole list, so time and primitive effects cannot be mixed in one record.
    int32_t type = YORX_EFFECT_TYPE_TIME;
    std::vector<CompositeEffect> compositeEffects;
};

struct EffectInfo {
    int32_t duration = 0;
    bool isSupported = false;
};

// Checked on writing and on reading: a list of 1024 passes, one of 1025 is refused.
constexpr uint32_t MAX_COMPOSITE_EFFECT_COUNT = 1024;

bool YorxCompositeEffectMarshalling(Parcel& parcel, const YorxCompositeEffect& effect);
bool YorxCompositeEffectUnmarshalling(Parcel& parcel, YorxCompositeEffect& effect);
bool EffectInfoMarshalling(Parcel& parcel, const EffectInfo& info);
bool EffectInfoUnmarshalling(Parcel& parcel, EffectInfo& info);

}  // namespace V1_1

namespace V1_2 {

// Three leading flags, zero-initialised to 8 bytes.
struct HapticCapacity {
    // Only the three support flags are sent over IPC; the reserved fields stay local.
    bool isSupportHdHaptic = false;
    bool isSupportPresetMapping = false;
    bool isSupportTimeDelay = false;
    bool reserved0 = false;
    int32_t reserved1 = 0;
};
static_assert(sizeof(HapticCapacity) == 8, "the capacity record is 8 bytes");

struct CurvePoint {
    int32_t time = 0;
    int32_t intensity = 0;
    int32_t frequency = 0;
    int32_t reserved = 0;
};

struct HapticEvent {
    int32_t type = 0;
    int32_t time = 0;
    int32_t duration = 0;
    int32_t intensity = 0;
    int32_t frequency = 0;
    int32_t index = 0;
    // Sent as its own word, apart from the element count that marshalling takes from
    // points.size().
    int32_t pointNum = 0;
    std::vector<CurvePoint> points;
};

struct HapticPaket {
    int32_t time = 0;
    // Like pointNum, a plain value beside the real count; the readers loop by the count word, not
    // by this one.
    int32_t eventNum = 0;
    std::vector<HapticEvent> events;
};

constexpr uint32_t MAX_HAPTIC_EVENT_COUNT = 1024;
// The limit holds per event, so a full packet may carry 1024 * 1024 points.
constexpr uint32_t MAX_CURVE_POINT_COUNT = 1024;

bool HapticCapacityMarshalling(Parcel& parcel, const HapticCapacity& capacity);
bool HapticCapacityUnmarshalling(Parcel& parcel, HapticCapacity& capacity);
bool HapticPaketMarshalling(Parcel& parcel, const HapticPaket& packet);
bool HapticPaketUnmarshalling(Parcel& parcel, HapticPaket& packet);

}  // namespace V1_2
}  // namespace Vibrator
}  // namespace ZOQA
}  // namespace MIVO

#endif
