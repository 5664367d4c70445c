// Records of the light hardware interface 1.0. Parcel forms in
// ../../../vibrator/FORMAT.md (beside the vibrator records).
#ifndef MIVO_PLATFORM_ZOQA_LIGHT_TYPES_H
#define MIVO_PLATFORM_ZOQA_LIGHT_TYPES_H

#include <cstdint>
#include <string>
#include <vector>

#include "parcel.h"

namespace MIVO {
namespace ZOQA {
namespace Light {
namespace V1_0 {

struct HdfLightInfo {
    std::string lightName;
    int32_t lightId = 0;
    int32_t lightNumber = 0;
    int32_t lightType = 0;
};

struct HdfLightFlashEffect {
    int32_t flashMode = 0;
    int32_t onTime = 0;
    int32_t offTime = 0;
};

struct HdfLightEffect {
    int32_t lightColor = 0;
    int32_t reserved0 = 0;
    HdfLightFlashEffect flashEffect;
    int32_t reserved1 = 0;
};

constexpr uint32_t MAX_LIGHT_COUNT = 256;
constexpr size_t MAX_LIGHT_NAME = 256;

bool HdfLightInfoListMarshalling(Parcel& parcel, const std::vector<HdfLightInfo>& info);
bool HdfLightInfoListUnmarshalling(Parcel& parcel, std::vector<HdfLightInfo>& info);
bool HdfLightEffectMarshalling(Parcel& parcel, const HdfLightEffect& effect);
bool HdfLightEffectUnmarshalling(Parcel& parcel, HdfLightEffect& effect);

}  // namespace V1_0
}  // namespace Light
}  // namespace ZOQA
}  // namespace MIVO

#endif
