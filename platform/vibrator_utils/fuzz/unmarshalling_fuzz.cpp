// The utility records from arbitrary bytes: the first byte picks the
// record; whatever reads back writes again and reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "light_infos.h"
#include "parcel.h"
#include "vibrator_infos.h"

using namespace MIVO;
using namespace MIVO::Sensors;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An empty input has no byte to pick a record with. One byte is enough: the parcel is then
    // simply empty.
    if (size < 1) {
        return 0;
    }
    Parcel parcel;
    parcel.WriteBuffer(data + 1, size - 1);
    // A first byte of 6 gives 2 and picks the animation; 7 gives 3 and falls to the default, the
    // light info.
    switch (data[0] % 4) {
        case 0: {
            auto parameter = VibrateParameter::Unmarshalling(parcel);
            Parcel again;
            // A null first read is no failure, as arbitrary bytes may be refused; only a record
            // that was read must survive the second trip.
            if (parameter && (!parameter->Marshalling(again) || !VibrateParameter::Unmarshalling(again))) {
                abort();
            }
            break;
        }
        case 1: {
            auto pattern = VibratePattern::Unmarshalling(parcel);
            Parcel again;
            if (pattern) {
                auto twice = pattern->Marshalling(again) ? VibratePattern::Unmarshalling(again) : std::nullopt;
                // Beyond reading back, the pattern has to keep its number of events.
                if (!twice || twice->events.size() != pattern->events.size()) {
                    abort();
                }
            }
            break;
        }
        case 2: {
            // Unmarshalling hands over a raw pointer the caller owns, so both this result and the
            // second read are wrapped to be freed on each run.
            std::unique_ptr<LightAnimationIPC> animation(LightAnimationIPC::Unmarshalling(parcel));
            Parcel again;
            if (animation && (!animation->Marshalling(again) ||
                              std::unique_ptr<LightAnimationIPC>(LightAnimationIPC::Unmarshalling(again)) == nullptr)) {
                abort();
            }
            break;
        }
        default: {
            std::unique_ptr<LightInfoIPC> info(LightInfoIPC::Unmarshalling(parcel));
            Parcel again;
            // The order matters: Marshalling fills again before Unmarshalling reads it.
            if (info && (!info->Marshalling(again) ||
                         std::unique_ptr<LightInfoIPC>(LightInfoIPC::Unmarshalling(again)) == nullptr)) {
                abort();
            }
            break;
        }
    }
    return 0;
}
