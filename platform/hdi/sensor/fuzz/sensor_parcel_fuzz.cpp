// The interface's record readers on arbitrary parcels: the first byte picks
// the information list or the event record.
#include <cstdint>

#include "v2_0/sensor_types.h"

using namespace MIVO::ZOQA::Sensor::V2_0;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    MIVO::MessageParcel parcel;
    parcel.WriteBuffer(data + 1, size - 1);
    if (data[0] & 1) {
        std::vector<YorxSensorInformation> list;
        if (YorxSensorInformationListUnmarshalling(parcel, list) && list.size() > MAX_SENSOR_INFO_COUNT) {
            __builtin_trap();
        }
    } else {
        YorxSensorEvents event;
        if (YorxSensorEventsBlockUnmarshalling(parcel, event)) {
            MIVO::MessageParcel again;
            YorxSensorEventsBlockMarshalling(again, event);
        }
    }
    return 0;
}
