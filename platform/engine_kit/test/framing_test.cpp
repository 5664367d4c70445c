#include "devtools/framing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace devtools {
namespace {

std::vector<std::string> FeedInChunks(const std::string& input, size_t chunk)
{
    MessageSplitter splitter;
    std::vector<std::string> out;
    for (size_t i = 0; i < input.size(); i += chunk) {
        EXPECT_TRUE(splitter.Feed(input.data() + i, std::min(chunk, input.size() - i), &out));
    }
    return out;
}

TEST(MessageSplitterTest, EveryChunkingGivesTheSameMessages)
{
    const std::string input = std::string("{\"id\":1}") + '\0' + '\0' + "{\"a\":\"b\"}" + '\0' + "tail";
    const std::vector<std::string> expected = {"{\"id\":1}", "", "{\"a\":\"b\"}"};
    for (size_t chunk : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, input.size()}) {
        SCOPED_TRACE(chunk);
        EXPECT_EQ(FeedInChunks(input, chunk), expected);
    }
}

TEST(MessageSplitterTest, KeepsTheUnfinishedTailUntilItsNul)
{
    MessageSplitter splitter;
    std::vector<std::string> out;
    ASSERT_TRUE(splitter.Feed("abc", 3, &out));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(splitter.pending(), 3u);
    ASSERT_TRUE(splitter.Feed("d\0", 2, &out));
    EXPECT_EQ(out, std::vector<std::string>{"abcd"});
    EXPECT_EQ(splitter.pending(), 0u);
}

TEST(MessageSplitterTest, MessageOverTheLimitFailsForGood)
{
    MessageSplitter splitter(8);
    std::vector<std::string> out;
    ASSERT_TRUE(splitter.Feed("12345678\0", 9, &out));  // exactly the limit is fine
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(splitter.Feed("12345", 5, &out));
    EXPECT_FALSE(splitter.Feed("6789", 4, &out));  // grows past it across chunks
    EXPECT_FALSE(splitter.Feed("\0ok\0", 4, &out));
    EXPECT_EQ(out.size(), 1u);
    EXPECT_EQ(splitter.pending(), 0u);
}

}  // namespace
}  // namespace devtools
