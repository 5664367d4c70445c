// Every parcel reader of the C interface, in an order the input chooses, on
// a parcel of arbitrary bytes.
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "c_process.h"
#include "c_remote_object.h"

namespace {

// Storage callback for byte strings. For length 0 it hands out a null buffer while still reporting
// success, so readers also meet that combination.
bool Bytes(void* value, char** buffer, int32_t len)
{
    auto* s = static_cast<std::string*>(value);
    s->resize(static_cast<size_t>(len));
    *buffer = len == 0 ? nullptr : &(*s)[0];
    return true;
}

// As Bytes, for UTF-16; len counts units, so 3 means 6 bytes of storage.
bool U16(void* value, uint16_t** buffer, int32_t len)
{
    auto* s = static_cast<std::u16string*>(value);
    s->resize(static_cast<size_t>(len));
    *buffer = len == 0 ? nullptr : reinterpret_cast<uint16_t*>(&(*s)[0]);
    return true;
}

// One template serves all the number arrays. T has to match the vector passed as value, because
// the cast from void* checks nothing.
template <typename T>
bool Array(void* value, T** buffer, int32_t len)
{
    auto* v = static_cast<std::vector<T>*>(value);
    v->resize(static_cast<size_t>(len));
    *buffer = v->data();
    return true;
}

// Works on a vector of char because std::vector<bool> packs its elements and has no bool array to
// point to.
bool Bools(void* value, bool** buffer, int32_t len)
{
    auto* v = static_cast<std::vector<char>*>(value);
    v->resize(static_cast<size_t>(len));
    *buffer = reinterpret_cast<bool*>(v->data());
    return true;
}

// Element results are ignored, so a failed read does not end the loop. For len 2 the indexes are
// 0, 1 and 2, all read into the same string.
bool DrainStrings(const void* array, void* value, uint32_t len)
{
    for (uint32_t i = 0; i <= len; ++i) {  // one past the end on purpose
        CParcelReadStringElement(i, array, value, Bytes);
    }
    return true;
}

// Same walk as DrainStrings, with the same extra index, but value must be a u16string, as U16
// casts to that.
bool DrainU16(const void* array, void* value, uint32_t len)
{
    for (uint32_t i = 0; i <= len; ++i) {
        CParcelReadString16Element(i, array, value, U16);
    }
    return true;
}

}  // namespace

// Input layout: one count byte, then ops selector bytes, then the parcel's content. With 10 bytes
// and a first byte of 3, ops is 4, bytes 1 to 4 choose readers and the last 5 fill the parcel.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    // Byte 0: how many of the first bytes choose the readers.
    size_t ops = 1 + data[0] % 16;
    // Keeps data[1 + i] inside the input: 5 bytes with a first byte of 15 ask for 16 readers and
    // get 4, which leaves the parcel empty.
    if (ops >= size) {
        ops = size - 1;
    }
    CParcel* parcel = CParcelObtain();
    // Also keeps the subtraction below from reaching zero; with no content left, the readers run
    // on an empty parcel.
    if (size > 1 + ops) {
        CParcelWriteBuffer(parcel, data + 1 + ops, static_cast<uint32_t>(size - 1 - ops));
        CParcelSetDataSize(parcel, static_cast<uint32_t>(size - 1 - ops));
    }
    // These two live across all rounds, so a reader may be given a string still holding an earlier
    // result, while the vectors below start empty each time.
    std::string text;
    std::u16string u16;
    for (size_t i = 0; i < ops; ++i) {
        bool b;
        int8_t i8;
        int16_t i16;
        int32_t i32;
        int64_t i64;
        float f;
        double d;
        std::vector<int8_t> v8;
        std::vector<int16_t> v16;
        std::vector<int32_t> v32;
        std::vector<int64_t> v64;
        std::vector<float> vf;
        std::vector<double> vd;
        std::vector<char> vb;
        uint8_t buffer[64];
        // Gives 0 to 25, and 25 falls to the default. The same byte also supplies the argument
        // where a reader needs a length or position.
        switch (data[1 + i] % 26) {
            case 0: CParcelReadBool(parcel, &b); break;
            case 1: CParcelReadInt8(parcel, &i8); break;
            case 2: CParcelReadInt16(parcel, &i16); break;
            case 3: CParcelReadInt32(parcel, &i32); break;
            case 4: CParcelReadInt64(parcel, &i64); break;
            case 5: CParcelReadFloat(parcel, &f); break;
            case 6: CParcelReadDouble(parcel, &d); break;
            case 7: CParcelReadString(parcel, &text, Bytes); break;
            // The narrow string is right here, since this reader hands out UTF-8 on the C side.
            case 8: CParcelReadString16(parcel, &text, Bytes); break;
            case 9: CParcelReadInterfaceToken(parcel, &text, Bytes); break;
            case 10: {
                CRemoteObject* object = CParcelReadRemoteObject(parcel);
                if (object != nullptr) {
                    RemoteObjectDecStrongRef(object);
                }
                break;
            }
            case 11:
                // i32 holds a descriptor only if the read succeeded; closing it keeps a long run
                // from using up the process's descriptors.
                if (CParcelReadFileDescriptor(parcel, &i32)) {
                    close(i32);
                }
                break;
            // The length is at most 63 and so fits the buffer: selector 142 picks this case and
            // reads 14 bytes, selector 64 reads none.
            case 12: CParcelReadBuffer(parcel, buffer, data[1 + i] % sizeof(buffer)); break;
            case 13: CParcelReadRawData(parcel, data[1 + i]); break;
            case 14: {
                CAshmem* region = CParcelReadAshmem(parcel);
                if (region != nullptr) {
                    CAshmemDecStrongRef(region);
                }
                break;
            }
            case 15: CParcelReadBoolArray(parcel, &vb, Bools); break;
            case 16: CParcelReadInt8Array(parcel, &v8, Array<int8_t>); break;
            case 17: CParcelReadInt16Array(parcel, &v16, Array<int16_t>); break;
            case 18: CParcelReadInt32Array(parcel, &v32, Array<int32_t>); break;
            case 19: CParcelReadInt64Array(parcel, &v64, Array<int64_t>); break;
            case 20: CParcelReadFloatArray(parcel, &vf, Array<float>); break;
            case 21: CParcelReadDoubleArray(parcel, &vd, Array<double>); break;
            case 22: CParcelReadStringArray(parcel, &text, DrainStrings); break;
            case 23: CParcelReadString16Array(parcel, &u16, DrainU16); break;
            case 24:
                // The first callback accepts every length without making storage, and the second
                // reads one int32 per element into a local and reports whether that worked.
                // Neither touches value.
                CParcelReadParcelableArray(
                    parcel, &i32, [](void*, int32_t) { return true; },
                    [](const CParcel* p, void*, uint64_t) {
                        int32_t v;
                        return CParcelReadInt32(p, &v);
                    });
                break;
            // Moves the read position to 0 to 15, so later readers can meet the same bytes as
            // another type; selector 51 gives 3.
            default: CParcelRewindRead(parcel, data[1 + i] % 16); break;
        }
    }
    CParcelDecStrongRef(parcel);
    return 0;
}
