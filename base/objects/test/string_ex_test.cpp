/*
 * Fixes the exact results of the string helpers, mostly with tables of inputs and expected
 * outputs. The rows concentrate on edges: empty text, empty delimiters, integer limits and bytes
 * outside ASCII. Output arguments are filled with a known value before the call, which shows
 * whether a helper replaces them, appends to them or leaves them alone on failure.
 */
#include "string_ex.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace MIVO {
namespace {

TEST(StringExTest, CaseAndClasses)
{
    EXPECT_EQ(UpperStr("aZ9-\xe9"), "AZ9-\xe9");  // byte-wise, ASCII only
    EXPECT_EQ(LowerStr("AbC"), "abc");
    EXPECT_TRUE(IsSameTextStr("Hello", "hELLO"));
    EXPECT_TRUE(IsSameTextStr("", ""));
    EXPECT_FALSE(IsSameTextStr("a", "ab"));

    struct Case {
        std::string text;
        bool numeric, alpha, upper, lower, ascii;
    };
    // Empty text fails the four class checks but counts as ASCII, since no byte breaks that rule.
    // "aB" is alphabetic yet neither upper nor lower, because those two need every letter to
    // match.
    const std::vector<Case> cases = {
        {"", false, false, false, false, true},
        {"0123", true, false, false, false, true},
        {"abc", false, true, false, true, true},
        {"ABC", false, true, true, false, true},
        {"aB", false, true, false, false, true},
        {"12a", false, false, false, false, true},
        {"\xc3\xa9", false, false, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsNumericStr(c.text), c.numeric) << c.text;
        EXPECT_EQ(IsAlphaStr(c.text), c.alpha) << c.text;
        EXPECT_EQ(IsUpperStr(c.text), c.upper) << c.text;
        EXPECT_EQ(IsLowerStr(c.text), c.lower) << c.text;
        EXPECT_EQ(IsAsciiString(c.text), c.ascii) << c.text;
    }
    // An empty search text counts as not found, unlike std::string::find, which would report
    // position 0.
    EXPECT_FALSE(IsSubStr("abc", ""));
    EXPECT_FALSE(IsSubStr("", "a"));
    EXPECT_TRUE(IsSubStr("abc", "bc"));
}

TEST(StringExTest, ReplaceAndTrim)
{
    EXPECT_EQ(ReplaceStr("aaa", "a", "aa"), "aaaaaa");  // inserted text is not searched again
    EXPECT_EQ(ReplaceStr("a.b.c", ".", ""), "abc");
    // An empty search text leaves the input unchanged.
    EXPECT_EQ(ReplaceStr("abc", "", "x"), "abc");
    EXPECT_EQ(ReplaceStr("abab", "ab", "b"), "bb");

    // Trimming works on both ends and keeps inner characters. A lone trim character becomes empty,
    // while a text of two of them comes back as it was.
    const std::vector<std::tuple<std::string, char, std::string>> trims = {
        {" ", ' ', ""},
        {"  ", ' ', "  "},
        {"  ab ", ' ', "ab"},
        {"xxabxx", 'x', "ab"},
        {"a b", ' ', "a b"},
        {"", ' ', ""},
        {"x", ' ', "x"},
    };
    for (const auto& [text, trimChar, expected] : trims) {
        EXPECT_EQ(TrimStr(text, trimChar), expected) << "[" << text << "]";
    }
}

TEST(StringExTest, SplitStr)
{
    struct Case {
        std::string text, sep;
        bool keepEmpty, trim;
        std::vector<std::string> expected;
    };
    // A separator at the end yields a final empty piece when empties are kept, so "a::b::" gives
    // three. An empty separator doesn't split at all. Empty text gives no pieces, or one empty
    // piece with keepEmpty.
    const std::vector<Case> cases = {
        {"a,,b", ",", false, false, {"a", "b"}},
        {"a,,b", ",", true, false, {"a", "", "b"}},
        {"  a , b ", ",", false, true, {"a", "b"}},
        {"  a , b ", ",", false, false, {"  a ", " b "}},
        {"a::b::", "::", true, false, {"a", "b", ""}},
        {"a b", "", false, true, {"a b"}},
        {"", ",", false, true, {}},
        {"", ",", true, true, {""}},
        {",", ",", true, false, {"", ""}},
    };
    for (const auto& c : cases) {
        // The old entry must be gone afterwards, as SplitStr replaces the contents of the vector.
        std::vector<std::string> pieces = {"stale"};
        SplitStr(c.text, c.sep, pieces, c.keepEmpty, c.trim);
        EXPECT_EQ(pieces, c.expected) << "[" << c.text << "] by [" << c.sep << "]";
    }
}

TEST(StringExTest, StrToIntIsStrict)
{
    const std::vector<std::pair<std::string, int>> good = {
        {"123", 123}, {"-7", -7}, {"0", 0}, {"2147483647", INT_MAX}, {"-2147483648", INT_MIN}, {"007", 7},
    };
    for (const auto& [text, expected] : good) {
        int value = 0;
        EXPECT_TRUE(StrToInt(text, value)) << text;
        EXPECT_EQ(value, expected) << text;
    }
    // Covers one step past each int limit, a number too long even for 64 bits, and signs or spaces
    // that looser parsers accept. The last entry needs the explicit length 2 to keep its NUL byte,
    // which must be rejected like any other trailing character.
    const std::vector<std::string> bad = {"", "-", "2147483648", "-2147483649", "12a", " 1", "+1", "1 ",
        "99999999999999999999", std::string("1\0", 2)};
    for (const auto& text : bad) {
        // A failed conversion must leave the caller's value as it was.
        int value = 42;
        EXPECT_FALSE(StrToInt(text, value)) << text;
        EXPECT_EQ(value, 42) << text;
    }
}

TEST(StringExTest, HexAndSubstrings)
{
    EXPECT_EQ(DexToHexString(255, true), "FF");
    EXPECT_EQ(DexToHexString(255, false), "ff");
    // Negative values print as their 32-bit two's complement pattern, so -1 becomes eight F
    // digits. Small values get no leading zeros.
    EXPECT_EQ(DexToHexString(-1, true), "FFFFFFFF");
    EXPECT_EQ(DexToHexString(0, false), "0");
    EXPECT_EQ(DexToHexString(INT_MIN, true), "80000000");

    std::string sub = "untouched";
    // The result is the position of the right delimiter: in "k=(v)" the closing bracket is at
    // index 4.
    EXPECT_EQ(GetFirstSubStrBetween("k=(v)", "(", ")", sub), 4u);
    EXPECT_EQ(sub, "v");
    sub = "untouched";
    EXPECT_EQ(GetFirstSubStrBetween("k=(v", "(", ")", sub), std::string::npos);
    EXPECT_EQ(GetFirstSubStrBetween("k=v)", "(", ")", sub), std::string::npos);
    EXPECT_EQ(sub, "untouched");
    // An empty left delimiter matches at the very start, so the text runs from index 0 up to the
    // bracket at 2.
    EXPECT_EQ(GetFirstSubStrBetween("ab]", "", "]", sub), 2u);
    EXPECT_EQ(sub, "ab");

    struct Case {
        std::string text, left, right;
        std::vector<std::string> expected;
    };
    // With an empty right delimiter each "a" is closed at once, so "aaa" yields three empty texts.
    const std::vector<Case> cases = {
        {"[a][b]", "[", "]", {"a", "b"}},
        {"|a|b|", "|", "|", {"a", "b"}},  // the right delimiter opens the next text
        {"x]y]", "", "]", {"x"}},         // no left delimiter: extracts once
        {"aaa", "a", "", {"", "", ""}},
        {"none", "[", "]", {}},
    };
    for (const auto& c : cases) {
        // The entry must survive, because GetSubStrBetween appends to the vector where SplitStr
        // replaces it.
        std::vector<std::string> found = {"kept"};
        GetSubStrBetween(c.text, c.left, c.right, found);
        std::vector<std::string> expected = {"kept"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(found, expected) << c.text;
    }
}

TEST(StringExTest, WholeStringConversions)
{
    // Three characters take 1 + 2 + 4 bytes in UTF-8 but 1 + 1 + 2 units in UTF-16, as the last
    // one needs a surrogate pair.
    EXPECT_EQ(Str8ToStr16("h\xc3\xa9\xf0\x9f\x98\x80"), u"h\u00e9\U0001F600");
    EXPECT_EQ(Str16ToStr8(u"h\u00e9\U0001F600"), "h\xc3\xa9\xf0\x9f\x98\x80");
    // The valid "ab" in front is discarded too, so an empty result can mean either empty input or
    // a failed conversion.
    EXPECT_EQ(Str8ToStr16("ab\xe2\x82"), u"");  // ends inside a sequence
    EXPECT_EQ(Str8ToStr16(""), u"");
    EXPECT_EQ(Str16ToStr8(u""), "");
}

}  // namespace
}  // namespace MIVO
