// The light interface's readers from arbitrary bytes: the light list reply
// and the switch-on effect; what reads back writes again.
#include <cstdlib>

#include "v1_0/light_types.h"

using namespace MIVO::ZOQA::Light::V1_0;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MIVO::Parcel parcel;
    parcel.WriteBuffer(data, size);
    std::vector<HdfLightInfo> info;
    if (HdfLightInfoListUnmarshalling(parcel, info)) {
        MIVO::Parcel again;
        std::vector<HdfLightInfo> twice;
        if (!HdfLightInfoListMarshalling(again, info) || !HdfLightInfoListUnmarshalling(again, twice) ||
            twice.size() != info.size()) {
            abort();
        }
    }
    MIVO::Parcel effectParcel;
    effectParcel.WriteBuffer(data, size);
    HdfLightEffect effect;
    HdfLightEffectUnmarshalling(effectParcel, effect);
    return 0;
}
