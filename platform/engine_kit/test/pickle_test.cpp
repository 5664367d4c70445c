/*
 * Checks the byte layout of a pickle and how its readers treat broken input. Records are written,
 * compared byte by byte and read back through an iterator. Hand-made byte lists then cover headers
 * and lengths that the writer does not produce. Two ways of reading are held to the same results:
 * a Pickle built from the bytes, and an iterator placed directly over them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/pickle.h"

namespace {

// Copies the whole record, header included, so offsets in the tests count from the header.
std::vector<uint8_t> Bytes(const base::Pickle& p)
{
    const uint8_t* d = static_cast<const uint8_t*>(p.data());
    return std::vector<uint8_t>(d, d + p.size());
}

TEST(PickleTest, ItemsAreAlignedLittleEndianAndReadBack)
{
    base::Pickle p;
    p.WriteInt(-2);
    p.WriteString("abcde");
    p.WriteString16(u"\u00e9\u4e2d\U0001F600");
    p.WriteBool(true);
    p.WriteInt64(INT64_C(0x0102030405060708));
    std::vector<uint8_t> b = Bytes(p);
    // header, int, len+5 bytes padded to 8, len+4 units (8 bytes), bool, int64
    ASSERT_EQ(b.size(), 4u + 4 + 12 + 12 + 4 + 8);
    // The first four bytes hold the payload size without the header: 44 bytes in all, 40 in the
    // header field.
    uint32_t payload;
    std::memcpy(&payload, b.data(), 4);
    EXPECT_EQ(payload, b.size() - 4);
    // Offset 8 follows the header and the int and holds the string's length; the next item starts
    // at 8 + 12 = 20.
    EXPECT_EQ(b[8], 5);
    EXPECT_EQ(std::string(b.begin() + 12, b.begin() + 17), "abcde");
    EXPECT_EQ(b[17] | b[18] | b[19], 0);  // padding is zero
    EXPECT_EQ(b[20], 4);                  // UTF-16 code units, the emoji two
    // The int64 takes the last eight bytes, lowest byte first.
    EXPECT_EQ(b[b.size() - 8], 0x08);

    base::Pickle read(b.data(), b.size());
    base::PickleIterator it(read);
    int i = 0;
    std::string s;
    std::u16string s16;
    bool flag = false;
    int64_t big = 0;
    ASSERT_TRUE(it.ReadInt(&i) && it.ReadString(&s) && it.ReadString16(&s16) && it.ReadBool(&flag) &&
                it.ReadInt64(&big));
    EXPECT_EQ(i, -2);
    EXPECT_EQ(s, "abcde");
    EXPECT_EQ(s16, u"\u00e9\u4e2d\U0001F600");
    EXPECT_TRUE(flag);
    EXPECT_EQ(big, INT64_C(0x0102030405060708));
    // The record is used up, so a further read fails.
    EXPECT_FALSE(it.ReadInt(&i));
}

TEST(PickleTest, MalformedRecordsAreEmpty)
{
    base::Pickle p;
    p.WriteInt(7);
    std::vector<uint8_t> good = Bytes(p);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool valid;
    };
    // The header's size follows from the total: 12 bytes less a payload of 4 leaves 8, and reading
    // starts there.
    std::vector<uint8_t> larger_header = {4, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0};  // 8-byte header
    std::vector<Case> cases = {
        {"writer's record", good, true},
        {"header of 8 bytes", larger_header, true},
        {"shorter than a header", {4, 0, 0}, false},
        {"size equal to length", {8, 0, 0, 0, 7, 0, 0, 0}, false},
        {"header not a multiple of 4", {3, 0, 0, 0, 7, 0, 0, 0}, false},
        {"cut by one byte", std::vector<uint8_t>(good.begin(), good.end() - 1), false},
    };
    for (const Case& c : cases) {
        base::Pickle read(c.bytes.data(), c.bytes.size());
        base::PickleIterator it(read);
        int value = 0;
        EXPECT_EQ(read.is_valid(), c.valid) << c.name;
        EXPECT_EQ(it.ReadInt(&value), c.valid) << c.name;
        if (c.valid) EXPECT_EQ(value, 7) << c.name;
        // The reader over the bytes themselves takes the same records.
        base::PickleIterator over;
        // Reset because the first reader may have left 7 here, which would satisfy the check below
        // without a read.
        value = 0;
        EXPECT_EQ(base::PickleIterator::OverRecord(c.bytes.data(), c.bytes.size(), &over), c.valid) << c.name;
        EXPECT_EQ(over.ReadInt(&value), c.valid) << c.name;
        if (c.valid) EXPECT_EQ(value, 7) << c.name;
        EXPECT_FALSE(over.ReadInt(&value)) << c.name;
    }
}

TEST(PickleTest, StringsWithBadLengthsFailAndKeepThePosition)
{
    // A negative length, one byte more than the four that follow, and a length so large that
    // rounding it up or doubling it for UTF-16 would overflow an int.
    for (int length : {-1, 5, 0x7fffffff}) {
        base::Pickle p;
        p.WriteInt(length);
        p.WriteInt(0);  // four bytes follow
        base::Pickle read(p.data(), p.size());
        base::PickleIterator it(read);
        std::string s;
        std::u16string s16;
        EXPECT_FALSE(it.ReadString(&s)) << length;
        EXPECT_FALSE(it.ReadString16(&s16)) << length;
        int first = 0;
        // The failed reads must not have consumed the length, so it can still be read as an int.
        ASSERT_TRUE(it.ReadInt(&first));
        EXPECT_EQ(first, length);
    }
    // A string that ends the record exactly, and one whose padding the
    // record leaves out, are read; nothing is left after either.
    for (const std::vector<uint8_t>& b : {std::vector<uint8_t>{8, 0, 0, 0, 4, 0, 0, 0, 'a', 'b', 'c', 'd'},
                                          std::vector<uint8_t>{6, 0, 0, 0, 2, 0, 0, 0, 'a', 'b'}}) {
        base::PickleIterator it;
        ASSERT_TRUE(base::PickleIterator::OverRecord(b.data(), b.size(), &it));
        std::string s;
        EXPECT_TRUE(it.ReadString(&s));
        // The text starts after four bytes of header and four of length. In the second record the
        // payload is 6, without the two padding bytes.
        EXPECT_EQ(s, std::string(reinterpret_cast<const char*>(b.data()) + 8, b.size() - 8));
        EXPECT_EQ(it.RemainingBytes(), 0u);
    }
    // A bool's reader looks only at the slot's first byte.
    std::vector<uint8_t> b = {4, 0, 0, 0, 0, 1, 0, 0};
    base::Pickle read(b.data(), b.size());
    base::PickleIterator it(read);
    bool flag = true;
    ASSERT_TRUE(it.ReadBool(&flag));
    EXPECT_FALSE(flag);
}

}  // namespace
