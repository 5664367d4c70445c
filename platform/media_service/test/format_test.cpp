/*
 * Tests the typed key-value container: what each Put accepts, how Get treats missing keys and
 * other types, and who owns the stored data. Values are put under short keys, then read back
 * through the matching and the wrong getters, from the original and from a copy.
 */
#include "format.h"

#include <gtest/gtest.h>

namespace MIVO {
namespace Media {
namespace {

TEST(FormatTest, ValuesKeepTheirTypes) {
  Format format;
  const uint8_t bytes[] = {1, 2, 3};
  ASSERT_TRUE(format.PutIntValue("i", 7));
  // Needs more than 32 bits, so a value cut to int32 could not pass for it.
  ASSERT_TRUE(format.PutLongValue("l", 1LL << 40));
  ASSERT_TRUE(format.PutDoubleValue("d", 2.5));
  ASSERT_TRUE(format.PutStringValue("s", "text"));
  ASSERT_TRUE(format.PutBuffer("b", bytes, sizeof(bytes)));
  // An empty key is refused, and so is a null buffer with a nonzero size.
  EXPECT_FALSE(format.PutIntValue("", 1));
  EXPECT_FALSE(format.PutBuffer("null", nullptr, 4));

  struct Case {
    const char* key;
    FormatDataType type;
  } cases[] = {{"i", FORMAT_TYPE_INT32}, {"l", FORMAT_TYPE_INT64}, {"d", FORMAT_TYPE_DOUBLE},
               {"s", FORMAT_TYPE_STRING}, {"b", FORMAT_TYPE_ADDR},   {"missing", FORMAT_TYPE_NONE}};
  for (const auto& c : cases) {
    EXPECT_EQ(format.GetValueType(c.key), c.type) << c.key;
    EXPECT_EQ(format.ContainKey(c.key), c.type != FORMAT_TYPE_NONE) << c.key;
  }
  // Pins the numbers themselves, so reordering or inserting enumerators ahead of these fails here.
  EXPECT_EQ(static_cast<int>(FORMAT_TYPE_INT32), 1);
  EXPECT_EQ(static_cast<int>(FORMAT_TYPE_DOUBLE), 4);
  EXPECT_EQ(static_cast<int>(FORMAT_TYPE_STRING), 5);
  EXPECT_EQ(static_cast<int>(FORMAT_TYPE_ADDR), 6);

  int32_t i = -1;
  double d = -1;
  std::string s = "unchanged";
  EXPECT_TRUE(format.GetIntValue("i", i));
  EXPECT_EQ(i, 7);
  EXPECT_TRUE(format.GetDoubleValue("d", d));
  EXPECT_EQ(d, 2.5);
  // Missing keys and other types leave the out value alone.
  EXPECT_FALSE(format.GetStringValue("i", s));
  EXPECT_FALSE(format.GetStringValue("missing", s));
  EXPECT_EQ(s, "unchanged");
  i = -1;
  // A 64-bit value is not narrowed on request: the getter must match the stored type exactly.
  EXPECT_FALSE(format.GetIntValue("l", i));
  EXPECT_EQ(i, -1);
}

TEST(FormatTest, BuffersAreCopiedAndCopiesCarryEveryKey) {
  uint8_t bytes[] = {9, 8, 7};
  Format format;
  format.PutBuffer("b", bytes, sizeof(bytes));
  format.PutIntValue("i", 1);
  format.PutFormatVector("v", {Format(), Format()});
  // Changes the caller's array after the put; the 9 read back below shows that the container took
  // its own copy.
  bytes[0] = 0;

  // Copied before the removal and the replacement, so it must still hold the buffer and the old
  // value 1.
  Format copy = format;
  format.RemoveKey("b");
  format.PutIntValue("i", 2);  // replaces
  EXPECT_FALSE(format.ContainKey("b"));

  uint8_t* addr = nullptr;
  size_t size = 0;
  ASSERT_TRUE(copy.GetBuffer("b", &addr, size));
  ASSERT_EQ(size, 3u);
  EXPECT_EQ(addr[0], 9);
  int32_t i = 0;
  EXPECT_TRUE(copy.GetIntValue("i", i));
  EXPECT_EQ(i, 1);
  std::vector<Format> vector;
  EXPECT_TRUE(copy.GetFormatVector("v", vector));
  EXPECT_EQ(vector.size(), 2u);
  EXPECT_FALSE(Format().GetFormatMap().size());
}

}  // namespace
}  // namespace Media
}  // namespace MIVO
