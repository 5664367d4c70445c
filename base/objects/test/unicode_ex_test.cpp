#include "unicode_ex.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vulog/testing/log_capture.h"

namespace MIVO {
namespace {

TEST(UnicodeExTest, CodePointHelpers)
{
    const std::vector<std::pair<uint32_t, size_t>> lengths = {
        {0x41, 1}, {0x7F, 1}, {0x80, 2}, {0x7FF, 2}, {0x800, 3}, {0xD7FF, 3}, {0xD800, 0}, {0xDFFF, 0},
        {0xE000, 3}, {0xFFFF, 3}, {0x10000, 4}, {0x10FFFF, 4}, {0x110000, 0},
    };
    for (const auto& [codePoint, expected] : lengths) {
        EXPECT_EQ(Utf32CodePointUtf8Length(codePoint), expected) << std::hex << codePoint;
        if (expected == 0) {
            continue;
        }
        uint8_t bytes[4] = {0};
        Utf32CodePointToUtf8(bytes, codePoint, expected);
        EXPECT_EQ(Utf8ToUtf32CodePoint(reinterpret_cast<const char*>(bytes), expected), codePoint);
    }
    EXPECT_EQ(Utf8ToUtf32CodePoint("abcde", 5), 0xFFFFu);
    EXPECT_EQ(Utf8ToUtf32CodePoint("a", 0), 0xFFFFu);
}

TEST(UnicodeExTest, Utf16ToUtf8Lengths)
{
    struct Case {
        std::u16string text;
        int expected;
    };
    const std::vector<Case> cases = {
        {u"A", 1}, {u"\u00e9", 2}, {u"\u20ac", 3}, {u"\xD83D\xDE00", 4}, {std::u16string(1, u'\xD800'), 0},
        {std::u16string(1, u'\xDC00'), 0}, {u"\xDE00\xD83D", 0}, {u"a\xD83D" u"b", 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf16ToUtf8Length(c.text.data(), c.text.size()), c.expected);
    }
    EXPECT_EQ(Utf16ToUtf8Length(nullptr, 3), -1);
    EXPECT_EQ(Utf16ToUtf8Length(u"a", 0), -1);

    std::string out = "old";
    EXPECT_TRUE(String16ToString8(u"\xD800\xDC00\xDBFF", out) && out == "\xf0\x90\x80\x80");
    EXPECT_TRUE(String16ToString8(std::u16string(u"\xDC00\xD800", 2), out));
    EXPECT_EQ(out, "");  // only unpaired surrogates
    out = "old";
    EXPECT_FALSE(String16ToString8(u"", out));
    EXPECT_EQ(out, "old");
    EXPECT_TRUE(String16ToString8(std::u16string(u"a\0b", 3), out));
    EXPECT_EQ(out, "a");
}

TEST(UnicodeExTest, StrncpyStr16ToStr8NeverOverruns)
{
    const std::u16string text = u"a\u00e9\u20ac";  // 1 + 2 + 3 bytes
    struct Case {
        size_t room;
        std::string expected;
    };
    // A character is written only when it and the terminator fit.
    const std::vector<Case> cases = {
        {1, ""}, {2, "a"}, {3, "a"}, {4, "a\xc3\xa9"}, {6, "a\xc3\xa9"}, {7, "a\xc3\xa9\xe2\x82\xac"},
    };
    for (const auto& c : cases) {
        std::vector<char> buffer(c.room + 1, 'Z');
        StrncpyStr16ToStr8(text.data(), text.size(), buffer.data(), c.room);
        EXPECT_STREQ(buffer.data(), c.expected.c_str()) << c.room;
        EXPECT_EQ(buffer[c.room], 'Z') << c.room;
    }
    char untouched = 'Z';
    StrncpyStr16ToStr8(text.data(), text.size(), &untouched, 0);
    EXPECT_EQ(untouched, 'Z');

    char* converted = Char16ToChar8(text.data(), text.size());
    ASSERT_NE(converted, nullptr);
    EXPECT_STREQ(converted, "a\xc3\xa9\xe2\x82\xac");
    free(converted);
    EXPECT_EQ(Char16ToChar8(nullptr, 2), nullptr);
}

TEST(UnicodeExTest, Utf8ToUtf16LengthsAndLogs)
{
    MIVO::testing::LogCapture capture;
    struct Case {
        std::string bytes;
        int expected;
    };
    const std::vector<Case> cases = {
        {"", 0}, {"abc", 3}, {"\xe2\x82\xac", 1}, {"\xf0\x9f\x98\x80", 2}, {"\x80\xbf", 2},
        {"\xf0\x80\x80\x80", 1},  // an overlong form below 0x10000 takes one unit
        {"\xe2\x82", -1}, {"a\xf0", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToUtf16Length(c.bytes.data(), c.bytes.size()), c.expected) << c.bytes.size();
    }
    size_t truncated = 0;
    for (const auto& record : capture.Take()) {
        EXPECT_EQ(record.level, 6);
        EXPECT_EQ(record.message, "Get str16 length failed because str8 unicode is illegal!");
        ++truncated;
    }
    EXPECT_EQ(truncated, 2u);

    EXPECT_EQ(Utf8ToUtf16Length("a", static_cast<size_t>(-1)), -1);
    EXPECT_EQ(Char8ToChar16("\xe2\x82", 2), nullptr);
    std::vector<std::string> messages;
    for (const auto& record : capture.Take()) {
        messages.push_back(record.message);
    }
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "Get str16 length failed because str8length is illegal!",
                            "Get str16 length failed because str8 unicode is illegal!",
                            "Get str16 length failed,length is: -1",
                        }));
}

TEST(UnicodeExTest, Utf8ToUtf16Conversion)
{
    const std::string text = "a\xf0\x9f\x98\x80" "b";
    std::vector<char16_t> buffer(8, u'Z');
    char16_t* end = Utf8ToUtf16(text.data(), text.size(), buffer.data(), 4);
    EXPECT_EQ(end - buffer.data(), 4);
    EXPECT_EQ(std::u16string(buffer.data(), 4), u"a\U0001F600b");
    // With one unit of room left a pair is not split.
    end = Utf8ToUtf16(text.data(), text.size(), buffer.data(), 2);
    EXPECT_EQ(end - buffer.data(), 1);
    EXPECT_EQ(Utf8ToUtf16(text.data(), 0, buffer.data(), 4), buffer.data());

    // Long ASCII runs with multi-byte text around them, into tight buffers.
    const std::string longText = "abcdefghijklm\xc3\xa9nopqrstuvwxyz0123456789\xe4\xb8\xad";
    const std::u16string longWide = u"abcdefghijklm\u00e9nopqrstuvwxyz0123456789\u4e2d";
    for (size_t room = 0; room <= longWide.size(); ++room) {
        std::vector<char16_t> out(room + 1, u'Z');
        char16_t* stop = Utf8ToUtf16(longText.data(), longText.size(), out.data(), room);
        ASSERT_EQ(static_cast<size_t>(stop - out.data()), room) << room;
        EXPECT_EQ(std::u16string(out.data(), room), longWide.substr(0, room)) << room;
        EXPECT_EQ(out[room], u'Z') << room;
    }

    std::vector<char16_t> terminated(4, u'Z');
    StrncpyStr8ToStr16(text.data(), text.size(), terminated.data(), 3);
    EXPECT_EQ(std::u16string(terminated.data()), u"a");
    EXPECT_EQ(terminated[3], u'Z');

    char16_t* empty = Char8ToChar16("", 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], 0);
    free(empty);

    std::u16string out = u"old";
    EXPECT_TRUE(String8ToString16(std::string("a\0b", 3), out));
    EXPECT_EQ(out, u"a");
    out = u"old";
    EXPECT_FALSE(String8ToString16("", out));
    EXPECT_EQ(out, u"old");
}

}  // namespace
}  // namespace MIVO
