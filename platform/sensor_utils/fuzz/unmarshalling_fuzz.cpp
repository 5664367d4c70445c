// Sensor records from arbitrary bytes: a record that reads back writes the
// same bytes again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "parcel.h"
#include "sensor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MIVO::Parcel parcel;
    parcel.WriteBuffer(data, size);
    auto sensor = MIVO::Sensors::Sensor::Unmarshalling(parcel);
    if (sensor == nullptr) {
        return 0;
    }
    // Written again, the record reads back and writes the same bytes.
    MIVO::Parcel again;
    if (!sensor->Marshalling(again)) {
        abort();
    }
    auto twice = MIVO::Sensors::Sensor::Unmarshalling(again);
    MIVO::Parcel third;
    if (twice == nullptr || !twice->Marshalling(third) || third.GetDataSize() != again.GetDataSize() ||
        memcmp(reinterpret_cast<const void*>(third.GetData()), reinterpret_cast<const void*>(again.GetData()),
               again.GetDataSize()) != 0) {
        abort();
    }
    return 0;
}
