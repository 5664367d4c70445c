// The proxies' reply readers on arbitrary parcels: every reader either
// fills its record or refuses, reading nothing past the parcel.
#include "v1_0/audio_parcel.h"

using namespace MIVO;
using namespace MIVO::ZOQA::DistributedAudio::Audio::V1_0;

// Byte 0 of the input picks the reader that goes first; the rest is the parcel's content. An empty
// input has no such byte, and a one-byte input gives empty parcels.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    // All nine readers see every input, each on a fresh parcel because reading moves the parcel's
    // position. With a first byte of 7 the order is 7, 8, 0 and so on up to 6.
    for (int reader = 0; reader < 9; ++reader) {
        MessageParcel parcel;
        parcel.WriteBuffer(data + 1, size - 1);
        switch ((data[0] + reader) % 9) {
            case 0: {
                std::vector<AudioAdapterDescriptor> descs;
                ReadAdapterDescriptors(parcel, descs);
                break;
            }
            case 1: {
                AudioPortCapability capability;
                ReadPortCapability(parcel, capability);
                break;
            }
            case 2: {
                AudioRoute route;
                ReadRoute(parcel, route);
                break;
            }
            case 3: {
                AudioMmapBufferDescriptor desc;
                ReadMmapDescriptor(parcel, desc);
                break;
            }
            case 4: {
                std::vector<int8_t> bytes;
                ReadBytes(parcel, bytes);
                break;
            }
            case 5: {
                AudioSampleAttributes attrs;
                ReadSampleAttributes(parcel, attrs);
                break;
            }
            case 6: {
                AudioSceneDescriptor scene;
                ReadSceneDescriptor(parcel, scene);
                break;
            }
            case 7: {
                AudioTimeStamp time;
                ReadTimeStamp(parcel, time);
                break;
            }
            // Takes remainder 8. A further reader needs its own case and both nines raised.
            default: {
                AudioPort port;
                ReadAudioPort(parcel, port);
                break;
            }
        }
    }
    // Refused parcels count as normal runs, so the readers' results are not looked at.
    return 0;
}
