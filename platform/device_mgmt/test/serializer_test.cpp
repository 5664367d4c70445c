// The stock serializers: text forms, parcel forms and merge rules.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <cjson/cJSON.h>

#include "array_string_serializer.h"
#include "bool_serializer.h"
#include "int_serializer.h"
#include "long_serializer.h"
#include "map_string_serializer.h"
#include "string_serializer.h"

namespace {

using namespace MIVO::ZAZ;
using MIVO::MessageParcel;
using StringMap = std::map<std::string, std::string>;
using Strings = std::vector<std::string>;

// Every accepted text gives value, and value's text reads back as value.
template <typename Serializer, typename T>
void ExpectText(const std::string& text, bool accepted, const T& value = T{})
{
    // Adds the tested text to failure messages, since many cases share these assertions.
    SCOPED_TRACE(text);
    auto serializer = Serializer::GetInstance();
    T read{};
    // A failed ASSERT leaves this helper but not the calling test, which goes on with its next
    // text.
    ASSERT_EQ(serializer->Deserialize(text, read), accepted);
    if (!accepted) {
        return;
    }
    EXPECT_EQ(read, value);
    // Values are compared, not texts, because the text may change on the way: an empty long policy
    // reads as 0 and is written as "0".
    std::string again;
    ASSERT_TRUE(serializer->Serialize(read, again));
    T reread{};
    ASSERT_TRUE(serializer->Deserialize(again, reread));
    EXPECT_EQ(reread, value);
}

TEST(StockSerializerTest, TextForms)
{
    ExpectText<BoolSerializer, bool>("true", true, true);
    // Empty text is accepted and gives the type's default value, here and for the int, long and
    // string cases below.
    ExpectText<BoolSerializer, bool>("", true, false);
    // Neither a number nor a quoted word is converted to a bool.
    ExpectText<BoolSerializer, bool>("1", false);
    ExpectText<BoolSerializer, bool>("\"true\"", false);

    // Both ends of the int32 range are accepted; the first two texts in the loop below lie one
    // step outside it.
    ExpectText<IntSerializer, int32_t>("-2147483648", true, INT32_MIN);
    ExpectText<IntSerializer, int32_t>("2147483647", true, INT32_MAX);
    ExpectText<IntSerializer, int32_t>("", true, 0);
    for (const char* bad : {"2147483648", "-2147483649", "1.5", "true", "[1]", "12 13", "0x10"}) {
        ExpectText<IntSerializer, int32_t>(bad, false);
    }
    // One past INT32_MAX, which the int serializer refuses above, fits here.
    ExpectText<LongSerializer, int64_t>("2147483648", true, 2147483648LL);
    ExpectText<LongSerializer, int64_t>("-9223372036854775808", true, INT64_MIN);
    // The first is INT64_MAX plus one and the second UINT64_MAX, which would become -1 if merely
    // cast. The parser treats 1e3 as floating point although its value is whole.
    for (const char* bad : {"9223372036854775808", "18446744073709551615", "1e3", "null"}) {
        ExpectText<LongSerializer, int64_t>(bad, false);
    }

    ExpectText<StringSerializer, std::string>("\"a\\\"b\\u00e9\"", true, "a\"b\xc3\xa9");
    ExpectText<StringSerializer, std::string>("", true, "");
    ExpectText<StringSerializer, std::string>("plain", false);
    // The quotes are right, but the byte FF cannot occur in UTF-8, so the parser refuses the text.
    ExpectText<StringSerializer, std::string>("\"\xff\"", false);

    // Order and duplicates survive reading; nothing is sorted or removed.
    ExpectText<ArrayStringSerializer, Strings>("[\"b\",\"a\",\"b\"]", true, Strings{"b", "a", "b"});
    ExpectText<ArrayStringSerializer, Strings>("[]", true, Strings{});
    // In turn a non-string entry, an object, a missing bracket and a bare string.
    for (const char* bad : {"[\"a\",1]", "{\"a\":\"b\"}", "[\"a\"", "\"a\""}) {
        ExpectText<ArrayStringSerializer, Strings>(bad, false);
    }
    // An empty string is a legal value, and the order of keys in the text does not matter to the
    // map.
    ExpectText<MapStringSerializer, StringMap>("{\"k\":\"v\",\"a\":\"\"}", true, StringMap{{"a", ""}, {"k", "v"}});
    for (const char* bad : {"{\"k\":1}", "[\"k\"]", "{\"k\":\"v\""}) {
        ExpectText<MapStringSerializer, StringMap>(bad, false);
    }
}

TEST(StockSerializerTest, ValuesThatJsonCannotCarryAreRefused)
{
    std::string text = "unchanged";
    // Neither FF nor FE can appear in UTF-8.
    EXPECT_FALSE(StringSerializer::GetInstance()->Serialize("\xff\xfe", text));
    // C3 announces a second byte that never comes. One bad entry fails the whole list, even after
    // a good one.
    EXPECT_FALSE(ArrayStringSerializer::GetInstance()->Serialize(Strings{"ok", "\xc3"}, text));
    // 80 is a continuation byte with no lead byte, placed in a key to show that keys are checked
    // as well as values.
    EXPECT_FALSE(MapStringSerializer::GetInstance()->Serialize(StringMap{{"\x80", "v"}}, text));
}

// Stored list texts keep the form cJSON printed them in.
TEST(StockSerializerTest, ListTextIsCJsonsUnformattedPrint)
{
    // Covers the characters where JSON writers may differ: quote, backslash, slash, control
    // characters with and without a short escape, DEL, and UTF-8 of two and four bytes. No entry
    // has a NUL, because cJSON_CreateString would stop there.
    const Strings entries = {"plain", "", "q\"b\\s/", "\b\f\n\r\t", "\x01\x1f\x7f", "\xc3\xa9\xf0\x9f\x98\x80"};
    // An empty list, a single entry without a comma, and all six entries.
    for (size_t count : {size_t{0}, size_t{1}, entries.size()}) {
        Strings list(entries.begin(), entries.begin() + count);
        cJSON* array = cJSON_CreateArray();
        for (const std::string& entry : list) {
            // The array takes ownership of the new string item, so deleting the array below frees
            // the items too.
            cJSON_AddItemToArray(array, cJSON_CreateString(entry.c_str()));
        }
        // The printed text is a separate allocation and needs its own cJSON_free.
        char* printed = cJSON_PrintUnformatted(array);
        std::string text;
        ASSERT_TRUE(ArrayStringSerializer::GetInstance()->Serialize(list, text));
        EXPECT_EQ(text, printed);
        cJSON_free(printed);
        cJSON_Delete(array);
        Strings read;
        ASSERT_TRUE(ArrayStringSerializer::GetInstance()->Deserialize(text, read));
        EXPECT_EQ(read, list);
    }
}

TEST(StockSerializerTest, ParcelFormsRoundTrip)
{
    // All six values share one parcel, so a serializer that reads too much or too little also
    // upsets the ones after it. The reads must follow the order of the writes.
    MessageParcel parcel;
    bool flag = true;
    int32_t number = -7;
    // Needs more than 32 bits; cut to an int32 it would come back as 0.
    int64_t wide = 1LL << 40;
    std::string text = "text";
    Strings list{"x", "", "y"};
    StringMap map{{"k1", "v1"}, {"k2", ""}};
    ASSERT_TRUE(BoolSerializer::GetInstance()->WritePolicy(parcel, flag));
    ASSERT_TRUE(IntSerializer::GetInstance()->WritePolicy(parcel, number));
    ASSERT_TRUE(LongSerializer::GetInstance()->WritePolicy(parcel, wide));
    ASSERT_TRUE(StringSerializer::GetInstance()->WritePolicy(parcel, text));
    ASSERT_TRUE(ArrayStringSerializer::GetInstance()->WritePolicy(parcel, list));
    ASSERT_TRUE(MapStringSerializer::GetInstance()->WritePolicy(parcel, map));

    // Each variable starts out different from the value written, so a read that stores nothing is
    // noticed.
    bool flagRead = false;
    int32_t numberRead = 0;
    int64_t wideRead = 0;
    std::string textRead;
    Strings listRead;
    StringMap mapRead;
    EXPECT_TRUE(BoolSerializer::GetInstance()->GetPolicy(parcel, flagRead));
    EXPECT_TRUE(IntSerializer::GetInstance()->GetPolicy(parcel, numberRead));
    EXPECT_TRUE(LongSerializer::GetInstance()->GetPolicy(parcel, wideRead));
    EXPECT_TRUE(StringSerializer::GetInstance()->GetPolicy(parcel, textRead));
    EXPECT_TRUE(ArrayStringSerializer::GetInstance()->GetPolicy(parcel, listRead));
    EXPECT_TRUE(MapStringSerializer::GetInstance()->GetPolicy(parcel, mapRead));
    EXPECT_EQ(flagRead, flag);
    EXPECT_EQ(numberRead, number);
    EXPECT_EQ(wideRead, wide);
    EXPECT_EQ(textRead, text);
    EXPECT_EQ(listRead, list);
    EXPECT_EQ(mapRead, map);
}

// A parcel holding the given 4-byte words.
void Fill(MessageParcel& parcel, const std::vector<int32_t>& words)
{
    for (int32_t word : words) {
        parcel.WriteInt32(word);
    }
}

TEST(StockSerializerTest, ParcelsTooShortForTheValueAreRefused)
{
    struct Case {
        const char* name;
        std::vector<int32_t> words;
        int serializer;  // 0 bool, 1 int, 2 long, 3 string, 4 list, 5 map
    };
    // The long gets four of its eight bytes, and the string claims 8 bytes with none following.
    // The last map holds one key, "a", and a count of zero values, so both vectors can be read and
    // the refusal comes from their sizes, 1 against 0.
    const Case cases[] = {
        {"bool, empty", {}, 0},
        {"int, empty", {}, 1},
        {"long, one word", {1}, 2},
        {"string, length without bytes", {8}, 3},
        {"list, empty parcel", {}, 4},
        {"list, count past the data", {3, 0}, 4},
        {"list, negative count", {-1}, 4},
        {"map, keys without values", {0}, 5},
        {"map, more keys than values", {1, 1, 0x61, 0}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new parcel for each case, so no words are left over from the one before.
        MessageParcel parcel;
        Fill(parcel, c.words);
        bool flag;
        int32_t number;
        int64_t wide;
        std::string text;
        Strings list;
        StringMap map;
        bool read = true;
        switch (c.serializer) {
            case 0: read = BoolSerializer::GetInstance()->GetPolicy(parcel, flag); break;
            case 1: read = IntSerializer::GetInstance()->GetPolicy(parcel, number); break;
            case 2: read = LongSerializer::GetInstance()->GetPolicy(parcel, wide); break;
            case 3: read = StringSerializer::GetInstance()->GetPolicy(parcel, text); break;
            case 4: read = ArrayStringSerializer::GetInstance()->GetPolicy(parcel, list); break;
            default: read = MapStringSerializer::GetInstance()->GetPolicy(parcel, map); break;
        }
        EXPECT_FALSE(read);
    }
}

TEST(StockSerializerTest, MergeRules)
{
    // One true among the flags is enough, wherever it stands.
    std::vector<bool> flags{false, true, false};
    bool anyTrue = false;
    ASSERT_TRUE(BoolSerializer::GetInstance()->MergePolicy(flags, anyTrue));
    EXPECT_TRUE(anyTrue);
    std::vector<bool> noFlags{false, false};
    // anyTrue is still true from the merge above, so this also shows that the old result is
    // overwritten and not merged in.
    ASSERT_TRUE(BoolSerializer::GetInstance()->MergePolicy(noFlags, anyTrue));
    EXPECT_FALSE(anyTrue);

    // The last value, 2, is neither the largest nor the smallest, which tells this rule from a
    // maximum or minimum.
    std::vector<int32_t> numbers{3, 1, 2};
    int32_t last = 0;
    ASSERT_TRUE(IntSerializer::GetInstance()->MergePolicy(numbers, last));
    EXPECT_EQ(last, 2);
    std::vector<std::string> texts{"a", "b"};
    std::string lastText;
    ASSERT_TRUE(StringSerializer::GetInstance()->MergePolicy(texts, lastText));
    EXPECT_EQ(lastText, "b");

    // The union keeps the order of first appearance: c and a from the first list, b from the
    // second, d from the third, unsorted and without repeats.
    std::vector<Strings> lists{{"c", "a"}, {"a", "b", "c"}, {"d"}};
    Strings union_;
    ASSERT_TRUE(ArrayStringSerializer::GetInstance()->MergePolicy(lists, union_));
    EXPECT_EQ(union_, (Strings{"c", "a", "b", "d"}));

    // The shared key k takes the later map's value, while x and y, each in one map, both stay.
    std::vector<StringMap> maps{{{"k", "first"}, {"x", "1"}}, {{"k", "second"}, {"y", "2"}}};
    StringMap merged;
    ASSERT_TRUE(MapStringSerializer::GetInstance()->MergePolicy(maps, merged));
    EXPECT_EQ(merged, (StringMap{{"k", "second"}, {"x", "1"}, {"y", "2"}}));
}

TEST(StockSerializerTest, UnionAndDifference)
{
    auto serializer = ArrayStringSerializer::GetInstance();
    // The repeated d must be added to the union once.
    Strings request{"b", "d", "d"};
    Strings current{"a", "b", "c"};
    EXPECT_EQ(serializer->SetUnionPolicyData(request, current), (Strings{"a", "b", "c", "d"}));
    // The request is taken away from the current data, not the other way round: a and c stay, and
    // d, which is not in current, has no effect.
    EXPECT_EQ(serializer->SetDifferencePolicyData(request, current), (Strings{"a", "c"}));
    Strings empty;
    // Here the arguments swap roles, and removing entries from an empty list gives an empty list.
    EXPECT_EQ(serializer->SetDifferencePolicyData(current, empty), Strings{});
}

}  // namespace
