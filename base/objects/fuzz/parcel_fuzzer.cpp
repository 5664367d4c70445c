// Drives every Parcel reader over an adopted input. Layout of the input:
// byte 0 = number of operation bytes n, then n operation bytes, then the
// parcel data. Every pointer a reader returns must lie inside the data.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "parcel.h"
#include "quiet_log.h"

namespace {

// Treats the operation bytes as a small program of reads and runs it on one Parcel laid over the
// remaining input. The parcel keeps its read position between operations, so each starts where the
// last one left off. Point gives the parcelable reader something to build, ReadVectors selects a
// vector reader, and Bounds tests returned pointers. A refused read is an accepted outcome; a
// broken rule ends in abort, which the fuzzer reports.
class Point : public MIVO::Parcelable {
public:
    bool Marshalling(MIVO::Parcel& parcel) const override { return parcel.WriteInt32(x_); }
    // Returns a heap object that the caller must delete, or null when the read fails. Reading
    // before allocating leaves nothing to free on failure.
    static Point* Unmarshalling(MIVO::Parcel& parcel)
    {
        int32_t x = 0;
        if (!parcel.ReadInt32(x)) {
            return nullptr;
        }
        auto* point = new Point();
        point->x_ = x;
        return point;
    }
    int32_t x_ = 0;
};

struct Bounds {
    const uint8_t* begin;
    const uint8_t* end;
    void Check(const void* pointer, size_t length) const
    {
        // Null is how a reader refuses, so it passes for any length.
        if (pointer == nullptr) {
            return;
        }
        const auto* p = static_cast<const uint8_t*>(pointer);
        // p may equal end when length is 0. Comparing length with the bytes left avoids computing
        // p + length, which could overflow: with 10 bytes and p at offset 6, length 4 passes and 5
        // aborts.
        if (p < begin || p > end || length > static_cast<size_t>(end - p)) {
            abort();
        }
    }
};

void ReadVectors(MIVO::Parcel& parcel, uint8_t which)
{
    // The remainder runs from 0 to 12, and 12 takes the default branch; 25 also gives 12.
    switch (which % 13) {
        case 0: { std::vector<bool> v; parcel.ReadBoolVector(&v); break; }
        case 1: { std::vector<int8_t> v; parcel.ReadInt8Vector(&v); break; }
        case 2: { std::vector<int16_t> v; parcel.ReadInt16Vector(&v); break; }
        case 3: { std::vector<int32_t> v; parcel.ReadInt32Vector(&v); break; }
        case 4: { std::vector<int64_t> v; parcel.ReadInt64Vector(&v); break; }
        case 5: { std::vector<uint8_t> v; parcel.ReadUInt8Vector(&v); break; }
        case 6: { std::vector<uint16_t> v; parcel.ReadUInt16Vector(&v); break; }
        case 7: { std::vector<uint32_t> v; parcel.ReadUInt32Vector(&v); break; }
        case 8: { std::vector<uint64_t> v; parcel.ReadUInt64Vector(&v); break; }
        case 9: { std::vector<float> v; parcel.ReadFloatVector(&v); break; }
        case 10: { std::vector<double> v; parcel.ReadDoubleVector(&v); break; }
        case 11: { std::vector<std::string> v; parcel.ReadStringVector(&v); break; }
        default: { std::vector<std::u16string> v; parcel.ReadString16Vector(&v); break; }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QuietLogSink();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Repeats the call for drivers that do not run the optional initialiser; after the first call
    // it returns at once.
    QuietLogSink();
    if (size == 0) {
        return 0;
    }
    size_t opCount = data[0];
    // A count beyond the input is cut down: with size 5 and a first byte of 200, opCount becomes 4
    // and the payload is empty. size is at least 1 here, so size - 1 cannot wrap.
    if (opCount > size - 1) {
        opCount = size - 1;
    }
    const uint8_t* ops = data + 1;
    const uint8_t* payload = ops + opCount;
    const size_t payloadSize = size - 1 - opCount;
    // A private copy: the parcel must neither write nor free it.
    std::vector<uint8_t> copy(payload, payload + payloadSize);
    const Bounds bounds{copy.data(), copy.data() + copy.size()};

    // Declared after copy, so the parcel is destroyed first, while the bytes it points to still
    // exist.
    MIVO::Parcel parcel;
    // Refusal is tolerated for an empty payload and is an error for any other.
    if (!parcel.ParseFrom(reinterpret_cast<uintptr_t>(copy.data()), copy.size()) && !copy.empty()) {
        abort();
    }
    for (size_t i = 0; i < opCount; ++i) {
        const uint8_t op = ops[i];
        // The argument is the next operation byte, which is not consumed. For the bytes 7, 14 the
        // first step is ReadBuffer(14) and the second is ReadVectors with 0, as the last operation
        // has no successor.
        const uint8_t arg = i + 1 < opCount ? ops[i + 1] : 0;
        switch (op % 20) {
            case 0: { bool v; parcel.ReadBool(v); parcel.ReadBool(); break; }
            case 1: { int8_t a; int16_t b; parcel.ReadInt8(a); parcel.ReadInt16(b); parcel.ReadInt8(); break; }
            case 2: { int32_t a; parcel.ReadInt32(a); parcel.ReadInt32(); break; }
            case 3: { int64_t a; parcel.ReadInt64(a); parcel.ReadInt64(); break; }
            case 4: {
                uint8_t a; uint16_t b; uint32_t c; uint64_t d;
                parcel.ReadUint8(a); parcel.ReadUint16(b); parcel.ReadUint32(c); parcel.ReadUint64(d);
                parcel.ReadUint16();
                break;
            }
            case 5: { float f; double d; parcel.ReadFloat(f); parcel.ReadDouble(d); parcel.ReadPointer(); break; }
            case 6: {
                int8_t a; int16_t b; uint8_t c; uint16_t d;
                parcel.ReadBoolUnaligned(); parcel.ReadInt8Unaligned(a); parcel.ReadInt16Unaligned(b);
                parcel.ReadUint8Unaligned(c); parcel.ReadUint16Unaligned(d);
                break;
            }
            case 7: bounds.Check(parcel.ReadBuffer(arg), arg); break;
            case 8: bounds.Check(parcel.ReadUnpadBuffer(arg), arg); break;
            case 9: {
                const char* text = parcel.ReadCString();
                if (text != nullptr) {
                    // Must come first: it proves that text lies before end, so the subtraction in
                    // the next line cannot go negative.
                    bounds.Check(text, 1);
                    // strnlen stops at the end of the data. Without a terminator there it returns
                    // all the bytes left, and the + 1 then makes Check abort.
                    bounds.Check(text, strnlen(text, static_cast<size_t>(bounds.end - reinterpret_cast<const uint8_t*>(text))) + 1);
                }
                break;
            }
            case 10: { std::string s; parcel.ReadString(s); parcel.ReadString(); break; }
            case 11: { int32_t n = 0; parcel.ReadString8WithLength(n); break; }
            case 12: { std::u16string s; parcel.ReadString16(s); parcel.ReadString16(); break; }
            case 13: { int32_t n = 0; parcel.ReadString16WithLength(n); break; }
            case 14: ReadVectors(parcel, arg); break;
            case 15: parcel.SkipBytes(arg); break;
            case 16: parcel.RewindRead(arg); break;
            case 17: parcel.CheckOffsets(); break;
            // The parcelable belongs to the caller; deleting a null result does nothing.
            case 18: delete parcel.ReadParcelable<Point>(); break;
            default:
                // The string write is tried once the integer write has been refused, so both run
                // when the parcel behaves.
                if (parcel.WriteInt32(1) || parcel.WriteString("x")) {
                    abort();  // an adopted parcel is read only
                }
                break;
        }
        // Checked after each operation, so a bad position is caught at the step that caused it.
        if (parcel.GetReadPosition() > parcel.GetDataCapacity() || parcel.GetReadableBytes() > copy.size()) {
            abort();
        }
    }
    return 0;
}
