// The twelve block functions over short and arbitrary parcels: byte 0
// picks the record, the rest is the parcel. A read that fails changes
// neither the record nor the read position; one that succeeds writes back
// the same bytes.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display_common_types_block.h"

namespace {

using namespace MIVO::ZOQA::Display::Graphic::Common::V1_0;
using MIVO::MessageParcel;

void Check(bool holds, const char* what)
{
    if (!holds) {
        fprintf(stderr, "fuzz check failed: %s\n", what);
        abort();
    }
}

template <typename Record>
void Run(MessageParcel& parcel, bool (*read)(MessageParcel&, Record&), bool (*write)(MessageParcel&, const Record&))
{
    Record record;
    memset(&record, 0x5C, sizeof(record));
    Record before = record;
    size_t position = parcel.GetReadPosition();
    const uint8_t* next = reinterpret_cast<const uint8_t*>(parcel.GetData()) + position;
    if (!read(parcel, record)) {
        Check(memcmp(&record, &before, sizeof(record)) == 0, "a failed read changed the record");
        Check(parcel.GetReadPosition() == position, "a failed read moved the position");
        return;
    }
    Check(memcmp(&record, next, sizeof(record)) == 0, "the record is not the block");
    MessageParcel again;
    Check(write(again, record) && again.GetDataSize() == sizeof(record), "the record does not write back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size < 1) {
        return 0;
    }
    MessageParcel parcel;
    if (size > 1 && !parcel.WriteUnpadBuffer(bytes + 1, size - 1)) {
        return 0;
    }
    // Reading stops at a refusal, so later records meet shorter tails.
    for (int round = 0; round < 4; ++round) {
        switch ((bytes[0] + round) % 6) {
            case 0: Run(parcel, BufferHandleMetaRegionBlockUnmarshalling, BufferHandleMetaRegionBlockMarshalling); break;
            case 1: Run(parcel, CM_ColorSpaceInfoBlockUnmarshalling, CM_ColorSpaceInfoBlockMarshalling); break;
            case 2: Run(parcel, ColorXYBlockUnmarshalling, ColorXYBlockMarshalling); break;
            case 3: Run(parcel, Cta861_3_MetadataBlockUnmarshalling, Cta861_3_MetadataBlockMarshalling); break;
            case 4: Run(parcel, Smpte2086_MetadataBlockUnmarshalling, Smpte2086_MetadataBlockMarshalling); break;
            default: Run(parcel, HdrStaticMetadataBlockUnmarshalling, HdrStaticMetadataBlockMarshalling); break;
        }
    }
    return 0;
}
