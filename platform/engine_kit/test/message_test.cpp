/*
 * Checks how DevTools messages are sorted into replies, events and rejects, and how deeply their
 * JSON nests. JsonDepth is held to literal depths first and then to a plain byte-by-byte
 * reference, over chosen and random texts, so that skipping through strings in larger steps cannot
 * change the answer.
 */
#include "devtools/message.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace devtools {
namespace {

TEST(ParseMessageTest, ClassifiesRepliesAndEvents)
{
    Message m;
    std::string error;
    ASSERT_TRUE(ParseMessage(R"({"id":7,"result":{"x":1},"sessionId":"S"})", &m, &error)) << error;
    EXPECT_EQ(m.kind, Message::Kind::kReply);
    EXPECT_EQ(m.id, 7);
    EXPECT_FALSE(m.is_error);
    EXPECT_EQ(m.body["x"], 1);
    EXPECT_EQ(m.session_id, "S");

    ASSERT_TRUE(ParseMessage(R"({"id":8,"error":{"code":-32601,"message":"no"}})", &m, &error)) << error;
    EXPECT_TRUE(m.is_error);
    EXPECT_EQ(m.body["code"], -32601);
    // The Message is reused from the parse before, so the old "S" must have been cleared.
    EXPECT_EQ(m.session_id, "");

    ASSERT_TRUE(ParseMessage(R"({"method":"Page.loadEventFired"})", &m, &error)) << error;
    EXPECT_EQ(m.kind, Message::Kind::kEvent);
    EXPECT_EQ(m.method, "Page.loadEventFired");
    // The text has no params, yet the body is an object and not null.
    EXPECT_TRUE(m.body.is_object());
}

TEST(ParseMessageTest, RejectsWhatIsNotAMessage)
{
    std::string deep_ok = std::string(62, '[') + std::string(62, ']');  // 64 with the two objects
    // 65 arrays inside the outer object and params nest 67 deep, past the limit of 64.
    std::string too_deep = std::string(65, '[') + std::string(65, ']');
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"not json", "{\"id\":"},
        {"invalid utf-8", "{\"method\":\"A\",\"params\":{\"s\":\"\xC3\x28\"}}"},
        {"array", "[1,2]"},
        {"string id", R"({"id":"1","result":{}})"},
        {"fractional id", R"({"id":1.5,"result":{}})"},
        {"reply without body", R"({"id":1})"},
        {"result not object", R"({"id":1,"result":3})"},
        {"no id or method", R"({"params":{}})"},
        {"params not object", R"({"method":"A","params":[]})"},
        {"session not string", R"({"method":"A","sessionId":5})"},
        {"deeper than 64", "{\"method\":\"A\",\"params\":{\"x\":" + too_deep + "}}"},
    };
    for (const auto& c : cases) {
        Message m;
        std::string error;
        EXPECT_FALSE(ParseMessage(c.text, &m, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
    Message m;
    std::string error;
    EXPECT_TRUE(ParseMessage("{\"method\":\"A\",\"params\":{\"x\":" + deep_ok + "}}", &m, &error)) << error;
}

TEST(JsonDepthTest, BracketsInsideStringsDoNotCount)
{
    // The object and the array under b make 2; the six brackets in a's string add nothing.
    EXPECT_EQ(JsonDepth(R"({"a":"[[[{{{","b":[1]})", 64), 2);
    // The escaped quote does not end the string, so the brackets after it still do not count.
    EXPECT_EQ(JsonDepth(R"({"a":"\"[[["})", 64), 1);
    EXPECT_EQ(JsonDepth("7", 64), 0);
}

// Byte by byte, the way the depth is defined.
int ReferenceDepth(const std::string& text, int limit)
{
    int depth = 0, deepest = 0;
    bool in_string = false, escaped = false;
    for (char c : text) {
        if (in_string) {
            // A backslash covers just the next byte: after two of them, a quote does close the
            // string.
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
            continue;
        }
        if (c == '"') in_string = true;
        if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            // Stopping at the first bracket past the limit caps the result at limit + 1, and
            // JsonDepth has to return that same number.
            if (deepest > limit) return deepest;
        }
        // Unbalanced closers take the depth below zero, so "]][" gives 0: the last bracket only
        // brings it from -2 to -1.
        if (c == ']' || c == '}') --depth;
    }
    return deepest;
}

TEST(JsonDepthTest, StringsSkippedAWordAtATimeEndWhereTheBytesSay)
{
    // Quotes, escapes and brackets at every offset of a long string body,
    // escaped backslashes before a closing quote, strings left open.
    for (const std::string& text :
         {std::string(R"(["0123456789abcdef\\",[[1]]])"), std::string(R"(["0123456\"[[[[[[[",[1]])"),
          std::string(R"(["0123456789abcdef[[[[)"), std::string(R"(["01234567\)"), std::string(R"("x"[[[)")}) {
        EXPECT_EQ(JsonDepth(text, 64), ReferenceDepth(text, 64)) << text;
    }
    // The fixed seed lets a failing text come up again on the next run.
    std::mt19937 random(7);
    const char alphabet[] = "\"\\[]{}ab";
    for (int i = 0; i < 20000; ++i) {
        std::string text(random() % 40, 'x');
        // The - 1 leaves out the array's terminating NUL.
        for (char& c : text) c = alphabet[random() % (sizeof(alphabet) - 1)];
        // About half the texts get a run of up to 23 plain bytes, long enough to span whole words.
        if (random() % 2) text.insert(random() % (text.size() + 1), std::string(random() % 24, 'z'));
        int limit = static_cast<int>(random() % 6);
        ASSERT_EQ(JsonDepth(text, limit), ReferenceDepth(text, limit)) << text;
    }
}

}  // namespace
}  // namespace devtools
