// The bus's request readers on arbitrary bytes: a record that does not fit
// is refused, never read past its end.
#include <cstddef>
#include <cstdint>

#include "common_event_protocol.h"
#include "parcel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace MIVO::EventFwk;
    {
        MIVO::Parcel parcel;
        parcel.WriteBuffer(data, size);
        CommonEventData event;
        if (ReadEventRecord(parcel, event)) {
            MIVO::Parcel again;
            WriteEventRecord(again, event);
        }
    }
    {
        MIVO::Parcel parcel;
        parcel.WriteBuffer(data, size);
        std::vector<std::string> events;
        ReadEventList(parcel, events);
    }
    return 0;
}
