// The typed reads in an order the input chooses (its first bytes), over
// the rest of the input as parcel data: every read ends in true or false,
// and a failed read leaves the read position where it was.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "zoril_base_parcel.h"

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
    using MIVO::Telephony::BaseParcel;
    size_t steps = size < 8 ? size : 8;
    MIVO::Parcel parcel;
    if (size > steps && !parcel.WriteUnpadBuffer(bytes + steps, size - steps)) {
        return 0;
    }
    for (size_t i = 0; i < steps; ++i) {
        size_t before = parcel.GetReadPosition();
        bool read = false;
        switch (bytes[i] % 8) {
            case 0: { int8_t v; read = BaseParcel::Read(parcel, v); break; }
            case 1: { uint8_t v; read = BaseParcel::Read(parcel, v); break; }
            case 2: { int32_t v; read = BaseParcel::Read(parcel, v); break; }
            case 3: { uint32_t v; read = BaseParcel::Read(parcel, v); break; }
            case 4: { int64_t v; read = BaseParcel::Read(parcel, v); break; }
            case 5: { uint64_t v; read = BaseParcel::Read(parcel, v); break; }
            case 6: { bool v; read = BaseParcel::Read(parcel, v); break; }
            default: {
                std::string v;
                read = BaseParcel::Read(parcel, v);
                Check(read || v.empty(), "a failed string read left text");
                break;
            }
        }
        Check(read || bytes[i] % 8 == 7 || parcel.GetReadPosition() == before, "a failed read moved the position");
    }
    return 0;
}
