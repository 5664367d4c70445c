/*
 * Pins down the byte layout, cursor movement, capacity growth, ownership and failure behaviour of
 * Parcel. Write tests compare the stored bytes with little-endian hex images, while read tests
 * adopt handmade bytes through a read-only wrapper to reach truncated or malformed input. The data
 * carries no type tags, so values are read back in the order they were written unless a test
 * deliberately reinterprets them. Small allocator and parcelable classes make releases, reference
 * counts and marshalling failures observable. Where a failure should be logged, a capture is
 * created before the call and drained when its lines are counted.
 */
#include "parcel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "vulog/testing/log_capture.h"

namespace MIVO {
namespace {

// Copies from the start of the data up to the data size, whatever the read cursor says, so bytes
// already read are included.
std::vector<uint8_t> Bytes(const Parcel& parcel)
{
    const auto* data = reinterpret_cast<const uint8_t*>(parcel.GetData());
    return std::vector<uint8_t>(data, data + parcel.GetDataSize());
}

// Drops the spaces first and then converts two digits at a time, so grouping is free: "0300 78"
// gives 3, 0, 0x78. A leftover odd digit is ignored.
std::vector<uint8_t> Hex(const std::string& text)
{
    std::vector<uint8_t> out;
    std::string digits;
    for (char c : text) {
        if (c != ' ') {
            digits += c;
        }
    }
    for (size_t i = 0; i + 1 < digits.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// Rounds up to a multiple of four in integer arithmetic: 5 gives 8 / 4 * 4 = 8, 4 gives 7 / 4 * 4
// = 4, and 0 stays 0.
size_t PaddedTo4(size_t size)
{
    return (size + 3) / 4 * 4;
}

// Counts captured lines containing the text and checks level, tag and domain on those alone.
// Take() empties the capture, so a call also discards the lines that did not match, and the next
// call sees just what was logged since.
size_t CountLines(MIVO::testing::LogCapture& capture, const std::string& text, int level)
{
    size_t count = 0;
    for (auto& record : capture.Take()) {
        if (record.message.find(text) != std::string::npos) {
            EXPECT_EQ(record.level, level) << record.message;
            EXPECT_EQ(record.tag, "utils_base");
            EXPECT_EQ(record.domain, 0xD003D00u);
            ++count;
        }
    }
    return count;
}

// Adopts a copy of bytes for reading; the parcel's own allocator releases it.
class ReadOnlyParcel {
public:
    explicit ReadOnlyParcel(const std::vector<uint8_t>& bytes) : storage_(bytes)
    {
        EXPECT_TRUE(parcel.ParseFrom(reinterpret_cast<uintptr_t>(storage_.data()), storage_.size()));
    }
    Parcel parcel;

private:
    // The adopted bytes. The parcel holds this vector's address, so it must not be resized while
    // the parcel is in use, and pointers returned by reads lead into it.
    std::vector<uint8_t> storage_;
};

// Up to 4096 the capacity doubles from 64, so 65 gives 128. Beyond that it moves to the next
// larger multiple of 4096, even from an exact one: 8192 gives (2 + 1) * 4096 = 12288. The result
// stops at 204800, so for 500000 it is smaller than the request and a caller has to compare the
// two.
TEST(ParcelTest, CalcNewCapacityFollowsGrowthSteps)
{
    Parcel parcel;
    const std::vector<std::pair<size_t, size_t>> cases = {
        {0, 64}, {1, 64}, {64, 64}, {65, 128}, {4095, 4096}, {4096, 4096}, {4097, 8192},
        {8192, 12288}, {196608, 200704}, {200704, 204800}, {204800, 204800}, {500000, 204800},
    };
    for (const auto& [request, expected] : cases) {
        EXPECT_EQ(parcel.CalcNewCapacity(request), expected) << request;
    }
}

// Fixes the stored form of each kind of value. A string is a length word without the terminator,
// the characters, a zero terminator and zeros up to a multiple of four: "xyz" needs 3 + 1 = 4
// bytes after the length, "wxyz" needs 5 and so takes 8. Changing any of these images changes what
// other readers of the data must accept.
TEST(ParcelTest, GoldenLayouts)
{
    struct Case {
        const char* name;
        std::function<bool(Parcel&)> write;
        const char* hex;
    };
    // Signed 16-bit and bool vectors spend a full word on each element but pad as if packed: three
    // int16 values end with 8 - 6 = 2 zero bytes, three bools with 4 - 3 = 1. Unsigned 16-bit and
    // int8 vectors really are packed. A null string is the length -1 with no body, and a one-byte
    // unaligned write leaves the next word at offset 1.
    const std::vector<Case> cases = {
        {"string xyz", [](Parcel& p) { return p.WriteString("xyz"); }, "03000000 78797A00"},
        {"string wxyz", [](Parcel& p) { return p.WriteString("wxyz"); }, "04000000 7778797A 00000000"},
        {"empty string", [](Parcel& p) { return p.WriteString(""); }, "00000000 00000000"},
        {"string16 xy", [](Parcel& p) { return p.WriteString16(u"xy"); }, "02000000 78007900 00000000"},
        {"int16 vector", [](Parcel& p) { return p.WriteInt16Vector({1, -2, 3}); },
            "03000000 01000000 FEFFFFFF 03000000 0000"},
        {"uint16 vector", [](Parcel& p) { return p.WriteUInt16Vector({1, 2, 3}); },
            "03000000 01000200 03000000"},
        {"bool vector", [](Parcel& p) { return p.WriteBoolVector({true, false, true}); },
            "03000000 01000000 00000000 01000000 00"},
        {"int8 vector", [](Parcel& p) { return p.WriteInt8Vector({-1, 2}); }, "02000000 FF020000"},
        {"int8 -1", [](Parcel& p) { return p.WriteInt8(-1); }, "FFFFFFFF"},
        {"uint8 255", [](Parcel& p) { return p.WriteUint8(255); }, "FF000000"},
        {"null string", [](Parcel& p) { return p.WriteString16WithLength(nullptr, 0); }, "FFFFFFFF"},
        {"null parcelable", [](Parcel& p) { return p.WriteParcelable(nullptr); }, "00000000"},
        {"cstring", [](Parcel& p) { return p.WriteCString("abcd"); }, "61626364 00000000"},
        {"buffer", [](Parcel& p) { return p.WriteBuffer("\x01\x02\x03\x04\x05", 5); }, "01020304 05000000"},
        {"unaligned then word", [](Parcel& p) { return p.WriteUint8Unaligned(7) && p.WriteInt32(1); },
            "07 01000000"},
        {"wxyz then int16 vector", [](Parcel& p) { return p.WriteString("wxyz") && p.WriteInt16Vector({1, -2, 3}); },
            "04000000 7778797A 00000000 03000000 01000000 FEFFFFFF 03000000 0000"},
    };
    for (const auto& c : cases) {
        // A fresh parcel per case makes the image start at offset 0. After plain writes the write
        // cursor and the data size must agree.
        Parcel parcel;
        ASSERT_TRUE(c.write(parcel)) << c.name;
        EXPECT_EQ(Bytes(parcel), Hex(c.hex)) << c.name;
        EXPECT_EQ(parcel.GetWritePosition(), parcel.GetDataSize()) << c.name;
    }
}

TEST(ParcelTest, ScalarsRoundTripAndShortReadsKeepCursor)
{
    Parcel parcel;
    ASSERT_TRUE(parcel.WriteInt32(-5));
    // The first write allocates the smallest step, 64 bytes, although it stores 4.
    EXPECT_EQ(parcel.GetDataCapacity(), 64u);
    EXPECT_EQ(parcel.GetDataSize(), 4u);
    // The plain narrow writes widen their value to a word, while the Unaligned ones store its
    // natural size. The reads below must therefore use the matching variant in the same order, or
    // every later value shifts.
    ASSERT_TRUE(parcel.WriteBool(true) && parcel.WriteInt8(-1) && parcel.WriteUint8(255) && parcel.WriteInt16(-300) &&
                parcel.WriteUint16(60000) && parcel.WriteUint32(4000000000u) && parcel.WriteFloat(1.5f) &&
                parcel.WriteInt64(-1234567890123LL) && parcel.WriteUint64(~0ULL) && parcel.WriteDouble(2.25) &&
                parcel.WritePointer(0x1234) && parcel.WriteBoolUnaligned(true) && parcel.WriteInt16Unaligned(-2) &&
                parcel.WriteInt8Unaligned(-3) && parcel.WriteUint16Unaligned(65535));
    EXPECT_EQ(parcel.ReadInt32(), -5);
    EXPECT_TRUE(parcel.ReadBool());
    EXPECT_EQ(parcel.ReadInt8(), -1);
    EXPECT_EQ(parcel.ReadUint8(), 255);
    EXPECT_EQ(parcel.ReadInt16(), -300);
    EXPECT_EQ(parcel.ReadUint16(), 60000);
    EXPECT_EQ(parcel.ReadUint32(), 4000000000u);
    EXPECT_EQ(parcel.ReadFloat(), 1.5f);
    EXPECT_EQ(parcel.ReadInt64(), -1234567890123LL);
    EXPECT_EQ(parcel.ReadUint64(), ~0ULL);
    EXPECT_EQ(parcel.ReadDouble(), 2.25);
    EXPECT_EQ(parcel.ReadPointer(), 0x1234u);
    EXPECT_TRUE(parcel.ReadBoolUnaligned());
    int16_t i16 = 0;
    int8_t i8 = 0;
    uint16_t u16 = 0;
    EXPECT_TRUE(parcel.ReadInt16Unaligned(i16) && parcel.ReadInt8Unaligned(i8) && parcel.ReadUint16Unaligned(u16));
    EXPECT_EQ(i16, -2);
    EXPECT_EQ(i8, -3);
    EXPECT_EQ(u16, 65535);
    // Nothing left over means that the reads consumed exactly what the writes produced.
    EXPECT_EQ(parcel.GetReadableBytes(), 0u);

    // Three bytes left: every wider read fails and keeps the cursor.
    ReadOnlyParcel shortData({1, 2, 3});
    Parcel& p = shortData.parcel;
    int32_t value = 77;
    // The overload with an output argument reports failure and leaves the variable alone. The one
    // that returns the value gives 0 instead, which cannot be told from a stored zero.
    EXPECT_FALSE(p.ReadInt32(value));
    EXPECT_EQ(value, 77);
    EXPECT_EQ(p.ReadInt32(), 0);
    int64_t wide = 9;
    EXPECT_FALSE(p.ReadInt64(wide));
    EXPECT_EQ(p.ReadDouble(), 0.0);
    EXPECT_EQ(p.GetReadPosition(), 0u);
    int16_t half = 0;
    // Two bytes do fit in the three available. Getting 0x0201 from bytes 01 02 also proves that
    // the failed reads left the cursor at the start.
    EXPECT_TRUE(p.ReadInt16Unaligned(half));
    EXPECT_EQ(half, 0x0201);
}

// The in-line scalar writes store typed values and keep the cursors in
// registers: their bytes must still be those of the exported functions,
// on the in-line path, on the growth path and with a size set past the
// write cursor, and must be seen at once by reads of other types.
TEST(ParcelTest, InLineScalarWritesMatchTheExportedOnes)
{
    // One value type written by both routes. The bytes field is the total of the two writes in
    // each lambda, for example 2 * 4 = 8 for int32, and the size checks rely on it.
    struct Case {
        const char* name;
        size_t bytes;
        std::function<bool(Parcel&)> inLine;
        std::function<bool(Parcel&)> viaPointer;
    };
    // Called through a pointer the compiler cannot see through, so the
    // library's out-of-line copy runs.
    static bool (Parcel::*volatile writeInt64)(int64_t) = &Parcel::WriteInt64;
    // Static storage lets the lambdas below use these pointers without capturing them.
    static bool (Parcel::*volatile writeInt32)(int32_t) = &Parcel::WriteInt32;
    static bool (Parcel::*volatile writeDouble)(double) = &Parcel::WriteDouble;
    const std::vector<Case> cases = {
        {"int32", 8, [](Parcel& p) { return p.WriteInt32(-7) && p.WriteInt32(0x01020304); },
            [](Parcel& p) { return (p.*writeInt32)(-7) && (p.*writeInt32)(0x01020304); }},
        {"int64", 16, [](Parcel& p) { return p.WriteInt64(-1234567890123LL) && p.WriteInt64(INT64_MAX); },
            [](Parcel& p) { return (p.*writeInt64)(-1234567890123LL) && (p.*writeInt64)(INT64_MAX); }},
        {"double", 16, [](Parcel& p) { return p.WriteDouble(-0.0) && p.WriteDouble(2.25); },
            [](Parcel& p) { return (p.*writeDouble)(-0.0) && (p.*writeDouble)(2.25); }},
    };
    for (const auto& c : cases) {
        // At 62 of 64 bytes the first write needs the growth path.
        for (size_t lead : {0u, 62u}) {
            // A size set 2 bytes ahead separates the data size from the write cursor. With a lead
            // of 62 it reaches 64, the full first allocation.
            for (size_t sizeAhead : {0u, 2u}) {
                Parcel inLine;
                Parcel viaPointer;
                for (Parcel* p : {&inLine, &viaPointer}) {
                    // Writing one byte and rewinding forces the 64-byte allocation while leaving
                    // the parcel empty. Without it a lead of 0 would have no buffer, and moving
                    // the size ahead by 2 would exceed the capacity.
                    ASSERT_TRUE(p->WriteInt8Unaligned(1) && p->RewindWrite(0));
                    for (size_t i = 0; i < lead; ++i) {
                        ASSERT_TRUE(p->WriteInt8Unaligned(static_cast<int8_t>(i)));
                    }
                    // Moves the data size alone; the write cursor stays at lead, so the next write
                    // lands inside the region already counted.
                    ASSERT_TRUE(p->SetDataSize(p->GetDataSize() + sizeAhead));
                }
                ASSERT_TRUE(c.inLine(inLine)) << c.name;
                ASSERT_TRUE(c.viaPointer(viaPointer)) << c.name;
                // The bytes the size was set past are never written: what
                // they hold is whatever the allocation held.
                std::vector<uint8_t> written = Bytes(inLine);
                std::vector<uint8_t> expected = Bytes(viaPointer);
                ASSERT_GE(written.size(), lead + c.bytes);
                ASSERT_GE(expected.size(), lead + c.bytes);
                // Cuts the comparison to the bytes actually written, since the tail up to the data
                // size has no defined content.
                written.resize(lead + c.bytes);
                expected.resize(lead + c.bytes);
                EXPECT_EQ(written, expected) << c.name << " lead " << lead << " ahead " << sizeAhead;
                EXPECT_EQ(inLine.GetWritePosition(), lead + c.bytes) << c.name;
                // A write adds its length to the data size instead of raising the size to the
                // cursor. With lead 62, ahead 2 and two int32 values the cursor ends at 70 and the
                // size at 72.
                EXPECT_EQ(inLine.GetDataSize(), lead + sizeAhead + c.bytes) << c.name;
                EXPECT_EQ(viaPointer.GetDataSize(), inLine.GetDataSize()) << c.name;
                EXPECT_EQ(inLine.GetDataCapacity(), viaPointer.GetDataCapacity()) << c.name;
            }
        }
    }

    // Written and read back as other types in one function.
    Parcel parcel;
    ASSERT_TRUE(parcel.WriteInt64(0x1122334455667788LL) && parcel.WriteDouble(1.0) && parcel.WriteFloat(-2.0f));
    ASSERT_TRUE(parcel.RewindRead(0));
    // The low half comes first in little-endian order, so the 64-bit value reads as 0x55667788 and
    // then 0x11223344. The double 1.0 and the float -2.0f are likewise read as their IEEE 754 bit
    // patterns.
    EXPECT_EQ(parcel.ReadUint32(), 0x55667788u);
    EXPECT_EQ(parcel.ReadUint32(), 0x11223344u);
    EXPECT_EQ(parcel.ReadUint64(), 0x3FF0000000000000ULL);
    EXPECT_EQ(parcel.ReadInt32(), static_cast<int32_t>(0xC0000000u));
    EXPECT_EQ(Bytes(parcel), Hex("88776655 44332211 00000000 0000F03F 000000C0"));
}

TEST(ParcelTest, BuffersPadAndSkip)
{
    Parcel parcel;
    // A null pointer and a zero length are both refused before anything is stored, so the size
    // stays 0.
    EXPECT_FALSE(parcel.WriteBuffer(nullptr, 4));
    EXPECT_FALSE(parcel.WriteBuffer("a", 0));
    EXPECT_EQ(parcel.GetDataSize(), 0u);
    // Padding is cleared even over stale bytes.
    ASSERT_TRUE(parcel.WriteUint64(~0ULL));
    ASSERT_TRUE(parcel.RewindWrite(0));
    // Five characters are padded to 8, so the last three bytes must turn from 0xFF to zero.
    ASSERT_TRUE(parcel.WriteBuffer("hello", 5));
    EXPECT_EQ(parcel.GetWritePosition(), 8u);
    EXPECT_EQ(Bytes(parcel), Hex("68656C6C 6F000000"));

    // ReadBuffer advances by the exact length, 5, and leaves the padding unread. ReadUnpadBuffer
    // advances over the padding as well, to 8, which is the one to use when another value follows.
    const uint8_t* data = parcel.ReadBuffer(5);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(memcmp(data, "hello", 5), 0);
    EXPECT_EQ(parcel.GetReadPosition(), 5u);
    parcel.RewindRead(0);
    ASSERT_NE(parcel.ReadUnpadBuffer(5), nullptr);
    EXPECT_EQ(parcel.GetReadPosition(), 8u);
    // At the end of the data even one byte is refused with a null pointer, and the cursor does not
    // move.
    EXPECT_EQ(parcel.ReadBuffer(1), nullptr);
    EXPECT_EQ(parcel.GetReadPosition(), 8u);

    // Missing padding sends the cursor to the capacity.
    parcel.RewindRead(4);
    parcel.SkipBytes(100);
    EXPECT_EQ(parcel.GetReadPosition(), parcel.GetDataCapacity());
    EXPECT_EQ(parcel.ReadBuffer(1), nullptr);
    // The limit for rewinding is the data size, 8, not the capacity, so 9 is refused although the
    // buffer is larger.
    EXPECT_FALSE(parcel.RewindRead(9));

    // ReadCString and WriteBufferAddTerminator.
    Parcel text;
    ASSERT_TRUE(text.WriteBufferAddTerminator("abcX", 4, 1));
    // The size of 4 includes the terminator, so the final byte of the input is overwritten: "X"
    // becomes 00.
    EXPECT_EQ(Bytes(text), Hex("61626300"));
    ASSERT_TRUE(text.WriteCString("hi"));
    EXPECT_STREQ(text.ReadCString(), "abc");
    EXPECT_STREQ(text.ReadCString(), "hi");
    // "abc" fills 4 bytes with its terminator, and "hi" needs 3 that are padded to 4, which puts
    // the cursor at 8.
    EXPECT_EQ(text.GetReadPosition(), 8u);
    EXPECT_FALSE(text.WriteCString(nullptr));
    ReadOnlyParcel noTerminator({'a', 'b'});
    // Without a zero byte inside the data there is no string: the result is null and the cursor is
    // kept, so the bytes can still be read another way.
    EXPECT_EQ(noTerminator.parcel.ReadCString(), nullptr);
    EXPECT_EQ(noTerminator.parcel.GetReadPosition(), 0u);
}

TEST(ParcelTest, CapacityLimitAndRewind)
{
    MIVO::testing::LogCapture capture;
    Parcel parcel;
    std::vector<uint8_t> block(100000, 0xAB);
    // 100000 is a multiple of four, so no padding is added and two blocks make exactly 200000
    // bytes.
    ASSERT_TRUE(parcel.WriteBuffer(block.data(), block.size()));
    ASSERT_TRUE(parcel.WriteBuffer(block.data(), block.size()));
    // Needs 208192 bytes in total, over the default limit of 204800. The refused write leaves the
    // size alone and logs one line.
    EXPECT_FALSE(parcel.WriteBuffer(block.data(), 8192));
    EXPECT_EQ(parcel.GetDataSize(), 200000u);
    EXPECT_EQ(CountLines(capture, "Failed to ensure parcel capacity, newCapacity = ", 5), 1u);
    // A limit below what the parcel already holds is refused, while a larger one lets the same
    // write succeed.
    EXPECT_FALSE(parcel.SetMaxCapacity(1000));
    EXPECT_TRUE(parcel.SetMaxCapacity(409600));
    EXPECT_TRUE(parcel.WriteBuffer(block.data(), 8192));
    EXPECT_EQ(parcel.GetMaxCapacity(), 409600u);

    Parcel small;
    ASSERT_TRUE(small.WriteInt32(1) && small.WriteInt32(2) && small.WriteInt32(3));
    // The write cursor cannot be moved past the 12 bytes present. Moving it back truncates: after
    // rewinding to 4 the second and third integers are gone, and the next write follows the first
    // one.
    EXPECT_FALSE(small.RewindWrite(13));
    ASSERT_TRUE(small.RewindWrite(4));
    EXPECT_EQ(small.GetDataSize(), 4u);
    ASSERT_TRUE(small.WriteInt32(9));
    EXPECT_EQ(Bytes(small), Hex("01000000 09000000"));

    // The size may go up to the capacity and no further.
    EXPECT_FALSE(small.SetDataSize(small.GetDataCapacity() + 1));
    EXPECT_TRUE(small.SetDataSize(4));
    // The capacity must stay above the data size; a value equal to it is refused. An accepted
    // value is used as given, so 1000 is not rounded to a growth step.
    EXPECT_FALSE(small.SetDataCapacity(4));
    EXPECT_TRUE(small.SetDataCapacity(1000));
    EXPECT_EQ(small.GetDataCapacity(), 1000u);
}

// Counts calls to Dealloc, so a test can tell when a parcel gives its block back. A block replaced
// through Realloc is not counted. The parcel takes ownership of the allocator, which is why the
// tests create it with new and do not delete it.
class CountingAllocator : public Allocator {
public:
    explicit CountingAllocator(int* freed) : freed_(freed) {}
    void* Realloc(void* data, size_t newSize) override { return realloc(data, newSize); }
    void* Alloc(size_t size) override { return malloc(size); }
    void Dealloc(void* data) override
    {
        ++*freed_;
        free(data);
    }

private:
    // Belongs to the test and must outlive the parcel, because the parcel's destructor may still
    // increment it.
    int* freed_;
};

TEST(ParcelTest, ParseFromIsReadOnlyAndLeavesForeignMemoryAlone)
{
    MIVO::testing::LogCapture capture;
    std::vector<uint8_t> foreign = Hex("03000000 78797A00 2A000000");
    {
        Parcel parcel;
        ASSERT_TRUE(parcel.ParseFrom(reinterpret_cast<uintptr_t>(foreign.data()), foreign.size()));
        // A parcel that already holds data refuses to adopt another block, even the same one.
        EXPECT_FALSE(parcel.ParseFrom(reinterpret_cast<uintptr_t>(foreign.data()), foreign.size()));
        EXPECT_EQ(parcel.ReadString(), "xyz");
        // Adopted data cannot be written. The refusal is logged and leaves the read cursor alone,
        // as the integer 42 read next (0x2A in the last word) shows.
        EXPECT_FALSE(parcel.WriteInt32(1));
        EXPECT_EQ(CountLines(capture, "this parcel data is alloc by driver, which is can not be writen", 5), 1u);
        EXPECT_EQ(parcel.ReadInt32(), 42);
        // Growing copies rather than reallocating the foreign block.
        EXPECT_TRUE(parcel.SetDataCapacity(64));
        parcel.RewindRead(0);
        EXPECT_EQ(parcel.ReadString(), "xyz");
        // Flushing empties the parcel, and it may then adopt a block again.
        parcel.FlushBuffer();
        EXPECT_EQ(parcel.GetDataSize(), 0u);
        EXPECT_TRUE(parcel.ParseFrom(reinterpret_cast<uintptr_t>(foreign.data()), foreign.size()));
    }
    // ASan would report a free of vector memory above; the bytes are intact.
    EXPECT_EQ(foreign, Hex("03000000 78797A00 2A000000"));

    // An allocator the caller installed releases the adopted region.
    int freed = 0;
    {
        Parcel parcel(new CountingAllocator(&freed));
        // The region comes from malloc because the installed allocator releases it with free.
        auto* region = static_cast<uint8_t*>(malloc(8));
        memset(region, 0, 8);
        ASSERT_TRUE(parcel.ParseFrom(reinterpret_cast<uintptr_t>(region), 8));
    }
    // Checked after the inner scope has ended, since the release happens in the parcel's
    // destructor.
    EXPECT_EQ(freed, 1);

    // Moving adopted data to a new allocator copies it and leaves the region.
    freed = 0;
    {
        Parcel parcel;
        ASSERT_TRUE(parcel.ParseFrom(reinterpret_cast<uintptr_t>(foreign.data()), foreign.size()));
        ASSERT_TRUE(parcel.SetAllocator(new CountingAllocator(&freed)));
        EXPECT_NE(parcel.GetData(), reinterpret_cast<uintptr_t>(foreign.data()));
        EXPECT_EQ(parcel.ReadString(), "xyz");
    }
    // The single release is that of the copy made by SetAllocator. The vector's memory must not be
    // passed to this allocator, whose free would not match how it was obtained.
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(foreign, Hex("03000000 78797A00 2A000000"));

    Parcel none;
    // A null address is refused even when a size is given.
    EXPECT_FALSE(none.ParseFrom(0, 4));
}

TEST(ParcelTest, SetAllocatorMovesData)
{
    // Declared ahead of the parcel so that it is destroyed after it; the allocator keeps a pointer
    // to this counter.
    int freed = 0;
    Parcel parcel;
    EXPECT_FALSE(parcel.SetAllocator(nullptr));
    ASSERT_TRUE(parcel.WriteString("moved"));
    const size_t size = parcel.GetDataSize();
    auto* allocator = new CountingAllocator(&freed);
    ASSERT_TRUE(parcel.SetAllocator(allocator));
    // The allocator already in use is refused, which shows up as false just like a null one.
    EXPECT_FALSE(parcel.SetAllocator(allocator));
    // The new block is sized to the data and not to a growth step: "moved" takes 4 + 8 = 12 bytes,
    // so the capacity drops from 64 to 12.
    EXPECT_EQ(parcel.GetDataCapacity(), size);
    EXPECT_EQ(parcel.ReadString(), "moved");
    parcel.FlushBuffer();
    EXPECT_EQ(freed, 1);
}

// Marks itself as a remote object by passing true to the base class. It writes 4 + 8 + 8 + 4 = 24
// bytes with the handle first. With marshalOk false it fails before writing anything, so whatever
// is left in the parcel afterwards comes from the caller.
class Remote : public Parcelable {
public:
    explicit Remote(int32_t handle, bool marshalOk = true) : Parcelable(true), handle_(handle), ok_(marshalOk) {}
    bool Marshalling(Parcel& parcel) const override
    {
        return ok_ && parcel.WriteInt32(handle_) && parcel.WriteUint64(0) && parcel.WriteUint64(0) &&
               parcel.WriteInt32(0);
    }

private:
    int32_t handle_;
    bool ok_;
};

// An ordinary parcelable whose body is two words. The static Unmarshalling is what the typed read
// functions need from the type; it allocates the object for the caller, or returns null when
// either coordinate is missing.
class Point : public Parcelable {
public:
    Point(int32_t x, int32_t y) : x_(x), y_(y) {}
    bool Marshalling(Parcel& parcel) const override { return parcel.WriteInt32(x_) && parcel.WriteInt32(y_); }
    static Point* Unmarshalling(Parcel& parcel)
    {
        int32_t x = 0;
        int32_t y = 0;
        if (!parcel.ReadInt32(x) || !parcel.ReadInt32(y)) {
            return nullptr;
        }
        return new Point(x, y);
    }
    int32_t x_;
    int32_t y_;
};

TEST(ParcelTest, ParcelablesAndObjectOffsets)
{
    MIVO::testing::LogCapture capture;
    Parcel parcel;
    Point point(3, -4);
    ASSERT_TRUE(parcel.WriteParcelable(&point));
    ASSERT_TRUE(parcel.WriteParcelable(nullptr));
    // A parcelable starts with a word telling whether one is present: 1 and the body for the
    // point, a lone 0 for null.
    EXPECT_EQ(Bytes(parcel), Hex("01000000 03000000 FCFFFFFF 00000000"));
    // The smart pointer takes over the object that Unmarshalling allocated.
    sptr<Point> back = parcel.ReadStrongParcelable<Point>();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->y_, -4);
    // The stored 0 word reads back as a null pointer.
    EXPECT_EQ(parcel.ReadParcelable<Point>(), nullptr);

    // A remote object whose marshalling fails leaves the parcel as it was.
    Remote broken(1, false);
    const size_t before = parcel.GetDataSize();
    EXPECT_FALSE(parcel.WriteParcelable(&broken));
    EXPECT_EQ(parcel.GetDataSize(), before);
    EXPECT_EQ(parcel.GetWritePosition(), before);
    // An object not marked as remote is refused by the remote writer.
    EXPECT_FALSE(parcel.WriteRemoteObject(&point));

    // The parcel keeps a written strong remote object alive.
    sptr<Parcelable> remote = new Remote(7);
    ASSERT_TRUE(parcel.WriteStrongParcelable(remote));
    // One reference is the test's own and the other is held by the parcel.
    EXPECT_EQ(remote->GetSptrRefCount(), 2);
    EXPECT_EQ(parcel.GetOffsetsSize(), 1u);
    const auto* offsets = reinterpret_cast<const uint64_t*>(parcel.GetObjectOffsets());
    // The recorded offset is that of the object, after its presence word: the parcel held 16
    // bytes, the word fills 16 to 19, and the object begins at 20.
    EXPECT_EQ(offsets[0], before + 4);
    parcel.RewindRead(before + 4);
    // Succeeds when the read cursor stands on a recorded offset. At 20 the 24 bytes of the object
    // still follow; at 16 enough bytes follow but no object is recorded there, which is the case
    // that gets logged.
    EXPECT_TRUE(parcel.CheckOffsets());
    parcel.RewindRead(before);
    EXPECT_FALSE(parcel.CheckOffsets());
    EXPECT_EQ(CountLines(capture, "CheckOffsets Invalid obj: obj not found.", 5), 1u);
    parcel.RewindRead(before + 8);
    EXPECT_FALSE(parcel.CheckOffsets());  // fewer than 24 bytes follow
    // Being short of bytes is not logged. The zero also depends on the previous count having
    // drained the capture.
    EXPECT_EQ(CountLines(capture, "CheckOffsets", 5), 0u);
    parcel.FlushBuffer();
    // Flushing drops the parcel's reference along with the offset table.
    EXPECT_EQ(remote->GetSptrRefCount(), 1);
    EXPECT_EQ(parcel.GetOffsetsSize(), 0u);
}

TEST(ParcelTest, OffsetTableGrowthAndRules)
{
    Parcel parcel;
    std::vector<uint8_t> zeros(200, 0);
    ASSERT_TRUE(parcel.WriteBuffer(zeros.data(), zeros.size()));
    EXPECT_FALSE(parcel.WriteObjectOffset(0));  // no table yet
    // The table grows to 3, 7, 13 and 22 entries; each fills without help.
    uint64_t next = 0;
    // The steps fit (n + 2) * 3 / 2 in whole numbers: 0 gives 3, 3 gives 7, 7 gives 13 and 13
    // gives 22.
    for (size_t capacity : {3u, 7u, 13u, 22u}) {
        ASSERT_TRUE(parcel.EnsureObjectsCapacity());
        while (parcel.GetOffsetsSize() < capacity) {
            ASSERT_TRUE(parcel.WriteObjectOffset(next)) << capacity;
            next += 4;
        }
        // The offset is new and well inside the 200 bytes, as it reaches 88 at most, so a full
        // table is the reason left for the refusal.
        EXPECT_FALSE(parcel.WriteObjectOffset(next)) << capacity;
    }
    // Makes room first, so that the refusals below come from the offsets themselves and not from a
    // full table.
    ASSERT_TRUE(parcel.EnsureObjectsCapacity());
    EXPECT_FALSE(parcel.WriteObjectOffset(0));    // already recorded
    EXPECT_FALSE(parcel.WriteObjectOffset(201));  // beyond the data
    // An offset equal to the data size is accepted; 201 is the first one refused.
    EXPECT_TRUE(parcel.WriteObjectOffset(200));

    Parcel injected;
    ASSERT_TRUE(injected.WriteBuffer(zeros.data(), 64));
    std::vector<uint64_t> offsets;
    for (uint64_t i = 0; i < 20; ++i) {
        offsets.push_back(i);
    }
    // A repeated offset and one beyond the 64 bytes of data: both are skipped, leaving the 20 good
    // entries.
    offsets.push_back(3);
    offsets.push_back(999);
    injected.InjectOffsets(reinterpret_cast<uintptr_t>(offsets.data()), offsets.size());
    EXPECT_EQ(injected.GetOffsetsSize(), 20u);

    // Truncating drops the entries beyond the new end.
    ASSERT_TRUE(injected.RewindWrite(10));
    // Offsets 0 to 10 remain, 11 in all, so an entry equal to the new end is kept.
    EXPECT_EQ(injected.GetOffsetsSize(), 11u);
    injected.ClearObjects();
    EXPECT_EQ(injected.GetOffsetsSize(), 0u);
    EXPECT_EQ(injected.GetObjectOffsets(), 0u);
}

TEST(ParcelTest, StringReadFailureRules)
{
    struct Case {
        const char* name;
        const char* hex;
        size_t cursorAfter;
        int32_t reportedLength;  // 99 = untouched
    };
    // The rejected length decides where the cursor ends. A null marker or a huge length is
    // consumed and reported, leaving the cursor at 4. When the characters do not fit, or the
    // terminator is not zero, the cursor returns to 0 and the caller's length is untouched: a
    // length of 2 over 61 62 63 finds 63 where the zero belongs.
    const std::vector<Case> cases = {
        {"null marker", "FFFFFFFF", 4, -1},
        {"huge length", "FFFFFF7F 00000000", 4, 0x7FFFFFFF},
        {"runs past the data", "08000000 61620000", 0, 99},
        {"terminator not zero", "02000000 61626300", 0, 99},
        {"short length word", "0200", 0, 99},
    };
    for (const auto& c : cases) {
        ReadOnlyParcel input(Hex(c.hex));
        // Starts with text in it, to show that a failed read clears the output.
        std::string out = "old";
        EXPECT_FALSE(input.parcel.ReadString(out)) << c.name;
        EXPECT_TRUE(out.empty()) << c.name;
        EXPECT_EQ(input.parcel.GetReadPosition(), c.cursorAfter) << c.name;
        // The second reader must meet the same input, and the first may have moved the cursor past
        // the length word.
        input.parcel.RewindRead(0);
        int32_t length = 99;
        EXPECT_EQ(input.parcel.ReadString8WithLength(length), "") << c.name;
        EXPECT_EQ(length, c.reportedLength) << c.name;
    }

    Parcel parcel;
    // The given length wins over the text, so 3 stores "abc" from "abcdef". A null pointer with
    // length 0 is stored as null rather than as an empty string.
    ASSERT_TRUE(parcel.WriteString8WithLength("abcdef", 3) && parcel.WriteString8WithLength(nullptr, 0) &&
                parcel.WriteString16(u"h\u00e9") && parcel.WriteString16WithLength(u"xyz", 2));
    int32_t length = 0;
    EXPECT_EQ(parcel.ReadString8WithLength(length), "abc");
    EXPECT_EQ(length, 3);
    EXPECT_EQ(parcel.ReadString8WithLength(length), "");
    // Both null and empty strings read back as "", so the length of -1 is what tells them apart.
    EXPECT_EQ(length, -1);
    EXPECT_EQ(parcel.ReadString16(), u"h\u00e9");
    EXPECT_EQ(parcel.ReadString16WithLength(length), u"xy");
    EXPECT_EQ(length, 2);

    // Length 1 covers the unit 0061; the next unit is 0062 where the zero terminator should be.
    ReadOnlyParcel badUnit(Hex("01000000 61006200"));
    std::u16string u16 = u"old";
    EXPECT_FALSE(badUnit.parcel.ReadString16(u16));
    EXPECT_TRUE(u16.empty());
    EXPECT_EQ(badUnit.parcel.GetReadPosition(), 0u);
}


TEST(ParcelTest, StringWritesOverStaleBytesAndAtTheLimit)
{
    // Terminators and padding are stored, not assumed: rewrite over 0xFF.
    Parcel reused;
    std::vector<uint8_t> stale(32, 0xFF);
    ASSERT_TRUE(reused.WriteBuffer(stale.data(), stale.size()));
    ASSERT_TRUE(reused.RewindWrite(0));
    ASSERT_TRUE(reused.WriteString("wxyz") && reused.WriteString16(u"x") && reused.WriteBuffer("ab", 2));
    // The writes take 12 + 8 + 4 = 24 bytes. The remaining 8 stale bytes fall outside the size
    // that rewinding reset.
    EXPECT_EQ(Bytes(reused), Hex("04000000 7778797A 00000000 01000000 78000000 61620000"));

    // At the capacity limit the length word can fit while the characters do
    // not: the word stays written and the write fails.
    MIVO::testing::LogCapture capture;
    Parcel limited;
    // 204792 bytes need no padding and leave exactly 8 below the limit.
    std::vector<uint8_t> big(204800 - 8, 0);
    ASSERT_TRUE(limited.WriteBuffer(big.data(), big.size()));
    // Needs 4 + 8 = 12 bytes: the length word fits and the 7 characters and terminator, padded to
    // 8, do not. The caller sees false but the size has grown by 4.
    EXPECT_FALSE(limited.WriteString("abcdef"));
    EXPECT_EQ(limited.GetDataSize(), 204800u - 4);
    limited.RewindRead(204800 - 8);
    EXPECT_EQ(limited.ReadInt32(), 6);
    EXPECT_EQ(CountLines(capture, "Failed to ensure parcel capacity, newCapacity = ", 5), 1u);
    // Rewinding is how the caller gets rid of the length word left by the failed write.
    ASSERT_TRUE(limited.RewindWrite(204800 - 8));
    EXPECT_TRUE(limited.WriteString("abc"));  // word and characters: exactly the last 8 bytes
    EXPECT_EQ(limited.GetDataSize(), 204800u);
}
// Writes one vector of each supported type back to back and reads them in the same order, so
// padding skipped wrongly in one of them would spoil those that follow. The contents include
// extreme values, empty strings and element counts that need padding.
TEST(ParcelTest, VectorsRoundTrip)
{
    Parcel parcel;
    const std::vector<bool> bools = {true, false, true};
    const std::vector<int8_t> i8 = {-1, 0, 127};
    const std::vector<int16_t> i16 = {1, -2, 3};
    const std::vector<int32_t> i32 = {INT32_MIN, 0, INT32_MAX};
    const std::vector<int64_t> i64 = {INT64_MIN, 5};
    const std::vector<uint8_t> u8 = {255, 1};
    const std::vector<uint16_t> u16 = {1, 2, 3};
    const std::vector<uint32_t> u32 = {7};
    const std::vector<uint64_t> u64 = {~0ULL};
    const std::vector<float> f = {0.5f};
    const std::vector<double> d = {-0.25, 8.0};
    const std::vector<std::string> s = {"a", "", "wxyz"};
    const std::vector<std::u16string> s16 = {u"\u4e2d", u""};
    ASSERT_TRUE(parcel.WriteBoolVector(bools) && parcel.WriteInt8Vector(i8) && parcel.WriteInt16Vector(i16) &&
                parcel.WriteInt32Vector(i32) && parcel.WriteInt64Vector(i64) && parcel.WriteUInt8Vector(u8) &&
                parcel.WriteUInt16Vector(u16) && parcel.WriteUInt32Vector(u32) && parcel.WriteUInt64Vector(u64) &&
                parcel.WriteFloatVector(f) && parcel.WriteDoubleVector(d) && parcel.WriteStringVector(s) &&
                parcel.WriteString16Vector(s16));

    std::vector<bool> bools2;
    std::vector<int8_t> i82;
    std::vector<int16_t> i162;
    std::vector<int32_t> i322;
    std::vector<int64_t> i642;
    std::vector<uint8_t> u82;
    std::vector<uint16_t> u162;
    std::vector<uint32_t> u322;
    std::vector<uint64_t> u642;
    std::vector<float> f2;
    std::vector<double> d2;
    std::vector<std::string> s2;
    std::vector<std::u16string> s162;
    ASSERT_TRUE(parcel.ReadBoolVector(&bools2));
    ASSERT_TRUE(parcel.ReadInt8Vector(&i82));
    ASSERT_TRUE(parcel.ReadInt16Vector(&i162));
    // The sum is 4 + 12 + 1 = 17 for the bools, 4 + 3 + 1 = 8 for the int8 values and 4 + 12 + 2 =
    // 18 for the int16 values. The padding has to be counted although the elements were already
    // read.
    EXPECT_EQ(parcel.GetReadPosition(), 17u + 4u + 3u + 1u + 18u);
    ASSERT_TRUE(parcel.ReadInt32Vector(&i322) && parcel.ReadInt64Vector(&i642) && parcel.ReadUInt8Vector(&u82) &&
                parcel.ReadUInt16Vector(&u162) && parcel.ReadUInt32Vector(&u322) && parcel.ReadUInt64Vector(&u642) &&
                parcel.ReadFloatVector(&f2) && parcel.ReadDoubleVector(&d2) && parcel.ReadStringVector(&s2) &&
                parcel.ReadString16Vector(&s162));
    EXPECT_EQ(bools2, bools);
    EXPECT_EQ(i82, i8);
    EXPECT_EQ(i162, i16);
    EXPECT_EQ(i322, i32);
    EXPECT_EQ(i642, i64);
    EXPECT_EQ(u82, u8);
    EXPECT_EQ(u162, u16);
    EXPECT_EQ(u322, u32);
    EXPECT_EQ(u642, u64);
    EXPECT_EQ(f2, f);
    EXPECT_EQ(d2, d);
    EXPECT_EQ(s2, s);
    EXPECT_EQ(s162, s16);
    EXPECT_EQ(parcel.GetReadableBytes(), 0u);
    // A null output pointer gives false instead of being dereferenced.
    EXPECT_FALSE(parcel.ReadInt32Vector(nullptr));
}

TEST(ParcelTest, VectorReadFailureRules)
{
    MIVO::testing::LogCapture capture;
    {
        // Under 4 bytes: an empty vector, cursor kept.
        ReadOnlyParcel input(Hex("0100"));
        std::vector<int32_t> out = {1};
        EXPECT_TRUE(input.parcel.ReadInt32Vector(&out));
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(input.parcel.GetReadPosition(), 0u);
    }
    {
        ReadOnlyParcel input(Hex("FFFFFFFF"));
        std::vector<int32_t> out;
        // The count reads as -1 and is refused, but its word has been consumed, so the cursor is
        // at 4.
        EXPECT_FALSE(input.parcel.ReadInt32Vector(&out));
        EXPECT_EQ(input.parcel.GetReadPosition(), 4u);
    }
    struct Case {
        const char* name;
        const char* hex;
        std::function<bool(Parcel&)> read;
        const char* line;
    };
    // The logged readable size is in elements for int32 (8 bytes make 2) and in bytes for the
    // others. Three bools need 12 bytes and 8 remain; two strings need at least 8 bytes each, even
    // when empty. The int32 lambda also returns true if the output changed, so expecting false
    // checks that the old contents survive.
    const std::vector<Case> cases = {
        {"int32 count too big", "03000000 01000000 02000000",
            [](Parcel& p) { std::vector<int32_t> v = {9}; return p.ReadInt32Vector(&v) || v != std::vector<int32_t>{9}; },
            "Failed to read vector, size = 3, readAbleSize = 2"},
        {"bool count too big", "03000000 01000000 01000000",
            [](Parcel& p) { std::vector<bool> v; return p.ReadBoolVector(&v); },
            "Failed to read bool vector, size = 3, readAbleSize = 8"},
        {"string count too big", "02000000 01000000 61000000",
            [](Parcel& p) { std::vector<std::string> v; return p.ReadStringVector(&v); },
            "Failed to read string vector, size = 2, readAbleSize = 8"},
        {"u16string count too big", "02000000 00000000 00000000",
            [](Parcel& p) { std::vector<std::u16string> v; return p.ReadString16Vector(&v); },
            "Failed to read u16string vector, size = 2, readAbleSize = 8"},
    };
    for (const auto& c : cases) {
        ReadOnlyParcel input(Hex(c.hex));
        EXPECT_FALSE(c.read(input.parcel)) << c.name;
        // These lines are expected at level 6, whereas the capacity and offset failures above are
        // logged at level 5.
        EXPECT_EQ(CountLines(capture, c.line, 6), 1u) << c.name;
    }

    // A truncated third string fails instead of reading as empty.
    Parcel full;
    ASSERT_TRUE(full.WriteStringVector({"one", "two", "three"}));
    std::vector<uint8_t> bytes = Bytes(full);
    bytes.resize(bytes.size() - 3);  // cuts the terminator of "three"
    ReadOnlyParcel truncated(bytes);
    std::vector<std::string> out;
    EXPECT_FALSE(truncated.parcel.ReadStringVector(&out));
    // The output already has the full count of elements when the last one fails, so a caller must
    // go by the return value and not by the size.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], "one");
    EXPECT_EQ(out[1], "two");

    // Two bools need 8 bytes after the count and just 6 follow.
    ReadOnlyParcel brokenBool(Hex("02000000 01000000 0100"));
    std::vector<bool> flags;
    EXPECT_FALSE(brokenBool.parcel.ReadBoolVector(&flags));
}

TEST(ParcelTest, VectorPadNeverPassesCapacity)
{
    // Fill to one word below a growth step so that the odd int16 vector's last
    // word lands on the step boundary and its pad needs more room.
    Parcel parcel;
    // 52 bytes of filler plus 4 for the count and 2 * 4 for the elements come to 64.
    std::vector<uint8_t> filler(64 - 12, 1);
    ASSERT_TRUE(parcel.WriteBuffer(filler.data(), filler.size()));
    ASSERT_TRUE(parcel.WriteInt16Vector({1, -2}));  // 12 bytes: exactly 64
    ASSERT_TRUE(parcel.WriteInt16Vector({5}));
    // A single int16 takes 4 for the count, 4 for its word and 2 of padding, 10 bytes in all, so
    // the parcel has to grow past 64.
    EXPECT_EQ(parcel.GetDataSize(), 64u + 10u);
    EXPECT_LE(parcel.GetDataSize(), parcel.GetDataCapacity());

    Parcel limited;
    std::vector<uint8_t> big(204800 - 8, 0);
    ASSERT_TRUE(limited.WriteBuffer(big.data(), big.size()));
    EXPECT_FALSE(limited.WriteInt16Vector({7}));  // count + word fit, the pad does not
    // The count and the element stay in the parcel although the write returned false, filling it
    // to the limit without passing it.
    EXPECT_EQ(limited.GetDataSize(), 204800u);
    EXPECT_EQ(limited.GetDataCapacity(), 204800u);
}

// Writes that fit are stored in line and the others grow the parcel out of
// line: both must lay the same bytes, and every read must accept exactly
// the bytes written and refuse them a word short (a missing pad alone is
// let through by the string and block readers).
TEST(ParcelTest, InLineAndGrowingPathsAgree)
{
    // Pairs a write with a reader that also compares the value, since a read that succeeds with
    // wrong contents has to count as a failure.
    struct Case {
        const char* name;
        std::function<bool(Parcel&)> write;
        std::function<bool(Parcel&)> readBack;  // true when the value read is the one written
    };
    // The lengths vary the padding: 13 characters and a terminator make 14 bytes, padded to 16,
    // while three 16-bit units and a terminator make exactly 8.
    const std::string text13(13, 't');
    const std::u16string wide3 = u"\u4e2dab";
    const std::vector<int32_t> i32 = {INT32_MIN, -1, 7};
    const std::vector<int64_t> i64 = {INT64_MIN, 3};
    const std::vector<uint32_t> u32 = {1, 2};
    const std::vector<uint64_t> u64 = {~0ULL};
    const std::vector<float> f = {0.5f, -2.0f, 3.0f};
    const std::vector<double> d = {-0.25};
    const std::vector<uint8_t> blob = {1, 2, 3, 4, 5, 6, 7};
    const std::vector<Case> cases = {
        {"empty string", [](Parcel& p) { return p.WriteString(""); },
            [](Parcel& p) { std::string v = "x"; return p.ReadString(v) && v.empty(); }},
        {"string of 3", [](Parcel& p) { return p.WriteString("xyz"); },
            [](Parcel& p) { std::string v; return p.ReadString(v) && v == "xyz"; }},
        {"string of 4", [](Parcel& p) { return p.WriteString("wxyz"); },
            [](Parcel& p) { std::string v; return p.ReadString(v) && v == "wxyz"; }},
        {"string of 13", [&](Parcel& p) { return p.WriteString(text13); },
            [&](Parcel& p) { std::string v; return p.ReadString(v) && v == text13; }},
        {"empty string16", [](Parcel& p) { return p.WriteString16(u""); },
            [](Parcel& p) { std::u16string v = u"x"; return p.ReadString16(v) && v.empty(); }},
        {"string16 of 3", [&](Parcel& p) { return p.WriteString16(wide3); },
            [&](Parcel& p) { std::u16string v; return p.ReadString16(v) && v == wide3; }},
        {"string16 of 2", [](Parcel& p) { return p.WriteString16(u"ab"); },
            [](Parcel& p) { std::u16string v; return p.ReadString16(v) && v == u"ab"; }},
        {"empty int32 vector", [](Parcel& p) { return p.WriteInt32Vector({}); },
            [](Parcel& p) { std::vector<int32_t> v = {1}; return p.ReadInt32Vector(&v) && v.empty(); }},
        {"int32 vector", [&](Parcel& p) { return p.WriteInt32Vector(i32); },
            [&](Parcel& p) { std::vector<int32_t> v; return p.ReadInt32Vector(&v) && v == i32; }},
        {"int64 vector", [&](Parcel& p) { return p.WriteInt64Vector(i64); },
            [&](Parcel& p) { std::vector<int64_t> v; return p.ReadInt64Vector(&v) && v == i64; }},
        {"uint32 vector", [&](Parcel& p) { return p.WriteUInt32Vector(u32); },
            [&](Parcel& p) { std::vector<uint32_t> v; return p.ReadUInt32Vector(&v) && v == u32; }},
        {"uint64 vector", [&](Parcel& p) { return p.WriteUInt64Vector(u64); },
            [&](Parcel& p) { std::vector<uint64_t> v; return p.ReadUInt64Vector(&v) && v == u64; }},
        {"float vector", [&](Parcel& p) { return p.WriteFloatVector(f); },
            [&](Parcel& p) { std::vector<float> v; return p.ReadFloatVector(&v) && v == f; }},
        {"double vector", [&](Parcel& p) { return p.WriteDoubleVector(d); },
            [&](Parcel& p) { std::vector<double> v; return p.ReadDoubleVector(&v) && v == d; }},
        {"buffer of 7", [&](Parcel& p) { return p.WriteBuffer(blob.data(), blob.size()); },
            [&](Parcel& p) {
                const uint8_t* v = p.ReadUnpadBuffer(blob.size());
                // The 7 bytes were padded to 8, so having nothing left to read shows that the
                // padding was skipped too.
                return v != nullptr && std::vector<uint8_t>(v, v + blob.size()) == blob && p.GetReadableBytes() == 0;
            }},
        {"buffer of 4", [&](Parcel& p) { return p.WriteBuffer(blob.data(), 4); },
            [&](Parcel& p) {
                const uint8_t* v = p.ReadBuffer(4);
                return v != nullptr && memcmp(v, blob.data(), 4) == 0 && p.GetReadableBytes() == 0;
            }},
    };
    for (const auto& c : cases) {
        Parcel growing;
        ASSERT_TRUE(c.write(growing)) << c.name;
        Parcel roomy;
        // The parcel gets more room than any case needs, filled with 0xFF, so a terminator or pad
        // byte left unwritten shows up as a difference from the growing parcel.
        const std::vector<uint8_t> stale(256, 0xFF);
        ASSERT_TRUE(roomy.WriteBuffer(stale.data(), stale.size()) && roomy.RewindWrite(0));
        const size_t capacity = roomy.GetDataCapacity();
        ASSERT_TRUE(c.write(roomy)) << c.name;
        // An unchanged capacity confirms that this write took the path without growth; otherwise
        // both parcels would be testing the same one.
        EXPECT_EQ(roomy.GetDataCapacity(), capacity) << c.name;
        const std::vector<uint8_t> bytes = Bytes(growing);
        EXPECT_EQ(Bytes(roomy), bytes) << c.name;
        EXPECT_EQ(roomy.GetWritePosition(), bytes.size()) << c.name;

        ReadOnlyParcel exact(bytes);
        EXPECT_TRUE(c.readBack(exact.parcel)) << c.name;
        EXPECT_TRUE(c.readBack(roomy)) << c.name;
        // An empty vector is just its 4-byte count, and with that removed it still reads as empty
        // and succeeds, so it is left out. The 4-byte buffer has the same size but must be
        // refused, hence the comparison by name.
        if (bytes.size() > sizeof(int32_t) || c.name == std::string("buffer of 4")) {
            ReadOnlyParcel wordShort(std::vector<uint8_t>(bytes.begin(), bytes.end() - sizeof(int32_t)));
            EXPECT_FALSE(c.readBack(wordShort.parcel)) << c.name;
        }
    }
}

TEST(ParcelTest, LongStringsTakeTheCheckedPath)
{
    Parcel parcel;
    // The default limit of 204800 bytes is far too small for strings of a million characters.
    ASSERT_TRUE(parcel.SetMaxCapacity(8u << 20));
    const std::string text((1u << 20) + 1, 'a');
    const std::u16string wide(1u << 20, u'b');
    ASSERT_TRUE(parcel.WriteString(text) && parcel.WriteString16(wide));
    // The text takes 1048578 bytes with its terminator, padded to 1048580, and the wide string
    // 2097154, padded to 2097156. With the two length words this makes 3145744, within the 8388608
    // allowed.
    EXPECT_EQ(parcel.GetDataSize(), 4 + PaddedTo4(text.size() + 1) + 4 + PaddedTo4((wide.size() + 1) * 2));
    std::string textBack;
    std::u16string wideBack;
    ASSERT_TRUE(parcel.ReadString(textBack) && parcel.ReadString16(wideBack));
    EXPECT_EQ(textBack, text);
    EXPECT_EQ(wideBack, wide);
}

}  // namespace
}  // namespace MIVO
