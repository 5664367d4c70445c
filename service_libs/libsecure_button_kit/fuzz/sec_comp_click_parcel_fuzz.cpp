// Arbitrary parcels into the click reader: a record comes back only with a
// valid type and at most 4096 extra bytes lying inside the parcel, and it
// writes back to the bytes it was read from.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "sec_comp_click_event_parcel.h"

namespace {
void Check(bool holds, const char* what)
{
    if (!holds) {
        fprintf(stderr, "fuzz check failed: %s\n", what);
        abort();
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    using MIVO::Security::SecurityComponent::SecCompClickEventParcel;
    MIVO::Parcel parcel;
    if (size > 0 && !parcel.WriteUnpadBuffer(bytes, size)) {
        return 0;
    }
    std::unique_ptr<SecCompClickEventParcel> click(SecCompClickEventParcel::Unmarshalling(parcel));
    if (click == nullptr) {
        return 0;
    }
    const auto& info = click->clickInfo;
    Check(info.type == 1 || info.type == 2, "a record with another type");
    Check(info.extraInfo.dataSize <= SecCompClickEventParcel::MAX_EXTRA_SIZE, "too many extra bytes");
    const auto* base = reinterpret_cast<const uint8_t*>(parcel.GetData());
    Check(info.extraInfo.dataSize == 0 ||
              (info.extraInfo.data >= base && info.extraInfo.data + info.extraInfo.dataSize <= base + parcel.GetDataSize()),
          "extra bytes outside the parcel");
    MIVO::Parcel again;
    Check(click->Marshalling(again), "a read record does not write");
    size_t used = parcel.GetReadPosition();
    Check(again.GetDataSize() == used, "the written record has another size");
    // Padding bytes are zero when written, whatever they were in the input.
    size_t compared = used - (info.extraInfo.dataSize == 0 ? 0 : (4 - info.extraInfo.dataSize % 4) % 4);
    Check(memcmp(reinterpret_cast<const void*>(again.GetData()), base, compared) == 0,
          "the written record differs");
    return 0;
}
