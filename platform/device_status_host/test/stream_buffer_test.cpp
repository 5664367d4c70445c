#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devicestatus_util.h"
#include "net_packet.h"

using namespace MIVO::Kovra;
using namespace MIVO::Kovra::DeviceStatus;

// The bytes of ../FORMAT.md's example: message 2, body (int32 -1, string
// "ab", int32 3).
TEST(NetPacket, EncodesTheDocumentedBytesAndDecodesThemBack)
{
    NetPacket packet(MessageId::MSG_COORDINATION_RESULT);
    packet << int32_t(-1) << std::string("ab") << int32_t(3);
    ASSERT_FALSE(packet.ChkRWError());
    std::vector<char> bytes = packet.MakeData();
    const std::vector<unsigned char> expected = {2, 0, 0, 0, 14, 0, 0, 0, 0xff, 0xff, 0xff, 0xff,
                                                 2, 0, 0, 0, 'a', 'b', 3, 0, 0, 0};
    ASSERT_EQ(bytes.size(), expected.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        EXPECT_EQ(static_cast<unsigned char>(bytes[i]), expected[i]) << "byte " << i;
    }
    NetPacket decoded(MessageId::INVALID);
    ASSERT_TRUE(NetPacket::Decode(bytes.data(), bytes.size(), decoded));
    EXPECT_EQ(decoded.GetMsgId(), MessageId::MSG_COORDINATION_RESULT);
    int32_t userData = 0;
    std::string networkId;
    int32_t message = 0;
    decoded >> userData >> networkId >> message;
    EXPECT_FALSE(decoded.ChkRWError());
    EXPECT_EQ(userData, -1);
    EXPECT_EQ(networkId, "ab");
    EXPECT_EQ(message, 3);
    bool more = false;
    EXPECT_FALSE(decoded.Read(more));
    EXPECT_TRUE(decoded.ChkRWError());
    EXPECT_STREQ(decoded.GetErrorStatusRemark(), "READ_ERROR");
}

TEST(NetPacket, MalformedMessagesAreRefused)
{
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
    };
    const std::vector<Case> cases = {
        {"short header", {1, 0, 0, 0, 0, 0, 0}},
        {"length past the end", {1, 0, 0, 0, 5, 0, 0, 0, 1, 2}},
        {"length short of the end", {1, 0, 0, 0, 1, 0, 0, 0, 1, 2}},
        {"huge length", {1, 0, 0, 0, 0xff, 0xff, 0xff, 0xff}},
    };
    for (const auto& c : cases) {
        NetPacket packet(MessageId::INVALID);
        EXPECT_FALSE(NetPacket::Decode(reinterpret_cast<const char*>(c.bytes.data()), c.bytes.size(), packet))
            << c.what;
    }
    // A string whose length runs past the body reads nothing.
    const std::vector<unsigned char> cut = {1, 0, 0, 0, 6, 0, 0, 0, 9, 0, 0, 0, 'x', 'y'};
    NetPacket packet(MessageId::INVALID);
    ASSERT_TRUE(NetPacket::Decode(reinterpret_cast<const char*>(cut.data()), cut.size(), packet));
    std::string text = "kept";
    EXPECT_FALSE(packet.Read(text));
    EXPECT_EQ(text, "kept");
}

TEST(StreamBuffer, AWriteThatDoesNotFitSetsTheWriteError)
{
    StreamBuffer buffer;
    std::string big(MAX_STREAM_BUF_SIZE - 8, 'x');
    EXPECT_TRUE(buffer.Write(big));
    EXPECT_FALSE(buffer.Write(std::string(8, 'y')));
    EXPECT_TRUE(buffer.ChkRWError());
    EXPECT_STREQ(buffer.GetErrorStatusRemark(), "WRITE_ERROR");
    EXPECT_EQ(buffer.GetWcount(), 1);
    // Once failed, the buffer takes nothing more.
    EXPECT_FALSE(buffer.Write(int32_t(1)));
    EXPECT_EQ(buffer.Size(), MAX_STREAM_BUF_SIZE - 4);
}

TEST(DeviceStatusUtil, StringSplitAndPrintf)
{
    struct Case {
        std::string text;
        std::vector<std::string> pieces;
    };
    const std::vector<Case> cases = {
        {"a|b|c", {"a", "b", "c"}}, {"a|b", {"a", "b"}}, {"a||c", {"a", "", "c"}},
        {"|", {"", ""}},           {"", {}},            {"abc", {"abc"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> pieces = {"stale"};
        StringSplit(c.text, "|", pieces);
        EXPECT_EQ(pieces, c.pieces) << c.text;
    }
    EXPECT_EQ(StringPrintf(":%04x:%04x:", 0x1u, 0x12345u), ":0001:12345:");
    EXPECT_EQ(StringPrintf("%04x", static_cast<unsigned>(-1)), "ffffffff");
    std::string longText(1000, 'z');
    EXPECT_EQ(StringPrintf("%s!", longText.c_str()), longText + "!");
}
