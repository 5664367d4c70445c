// The vibrator interface's readers from arbitrary bytes: effect
// information, capacity, composite effects and haptic packets.
#include <cstdlib>

#include "v1_2/vibrator_types.h"

using namespace MIVO::ZOQA::Vibrator;

// The first input byte picks the reader and the rest becomes the parcel. The result of a reader is
// not judged by itself, as refusing malformed bytes is a normal outcome.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // data[0] needs at least one byte; an input of exactly one gives the reader an empty parcel.
    if (size < 1) {
        return 0;
    }
    MIVO::Parcel parcel;
    parcel.WriteBuffer(data + 1, size - 1);
    // The remainder lets every byte value choose a reader: 7 leaves 3 and goes to the haptic
    // packet.
    switch (data[0] % 4) {
        case 0: {
            V1_1::EffectInfo info;
            V1_1::EffectInfoUnmarshalling(parcel, info);
            break;
        }
        case 1: {
            V1_2::HapticCapacity capacity;
            V1_2::HapticCapacityUnmarshalling(parcel, capacity);
            break;
        }
        case 2: {
            V1_1::YorxCompositeEffect effect;
            if (V1_1::YorxCompositeEffectUnmarshalling(parcel, effect)) {
                MIVO::Parcel again;
                V1_1::YorxCompositeEffect twice;
                // An effect that was accepted must survive being written and read again with the
                // same number of entries. abort turns a mismatch into a crash that the fuzzer
                // records.
                if (!V1_1::YorxCompositeEffectMarshalling(again, effect) ||
                    !V1_1::YorxCompositeEffectUnmarshalling(again, twice) ||
                    twice.compositeEffects.size() != effect.compositeEffects.size()) {
                    abort();
                }
            }
            break;
        }
        default: {
            V1_2::HapticPaket packet;
            if (V1_2::HapticPaketUnmarshalling(parcel, packet)) {
                MIVO::Parcel again;
                V1_2::HapticPaket twice;
                // The same round trip for packets, compared by the number of events only.
                if (!V1_2::HapticPaketMarshalling(again, packet) || !V1_2::HapticPaketUnmarshalling(again, twice) ||
                    twice.events.size() != packet.events.size()) {
                    abort();
                }
            }
            break;
        }
    }
    return 0;
}
