/*
 * Exercises RingBuffer at its edges: sizing, wrapping, growth up to a ceiling, and calls that must
 * fail without changing what is stored. Several tests first put and get 200 bytes, which moves the
 * positions near the end of a 256-byte ring so that the next record wraps. The text helpers from
 * vuebpf_utils.h are checked at the end.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/uio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ring_buffer.h"
#include "vuebpf_utils.h"

using namespace MIVO::Developtools::Vuebpf;

TEST(RingBufferTest, CapacityIsRaisedAndAligned)
{
    // A small request is raised to 256, whereas 1001 is rounded down to 1000 to fit its alignment.
    // An alignment value of 4 leaves an object that tests false.
    RingBuffer small(100, RingBuffer::B_ALIGN_SHIFT);
    EXPECT_EQ(small.GetCapacity(), 256u);
    RingBuffer odd(1001, RingBuffer::W_ALIGN_SHIFT);
    EXPECT_EQ(odd.GetCapacity(), 1000u);
    RingBuffer bad(1000, static_cast<RingBuffer::MemAlignShift>(4));
    EXPECT_FALSE(static_cast<bool>(bad));
}

TEST(RingBufferTest, GrowsOnlyWhenTheRecordDoesNotLeaveAFreeByte)
{
    RingBuffer ring(256, RingBuffer::B_ALIGN_SHIFT);
    std::vector<char> data(256, 'x');
    // 255 bytes leave one of the 256 free, so the ring keeps its size; 256 bytes would leave none,
    // so it doubles to 512.
    EXPECT_EQ(ring.Put(data.data(), 255), 255);
    EXPECT_EQ(ring.GetCapacity(), 256u);
    std::vector<char> out(255);
    ASSERT_EQ(ring.Get(out.data(), 255), 255u);
    EXPECT_EQ(ring.Put(data.data(), 256), 256);
    EXPECT_EQ(ring.GetCapacity(), 512u);
}

TEST(RingBufferTest, WrappedRecordsSurviveAResizeInOrder)
{
    RingBuffer ring(256, RingBuffer::B_ALIGN_SHIFT);
    std::string filler(200, 'f');
    ASSERT_EQ(ring.Put(filler.data(), filler.size()), 200);
    std::string sink(200, 0);
    ASSERT_EQ(ring.Get(&sink[0], 200), 200u);
    std::string first;
    // Cycling through the alphabet makes a swapped or shifted piece visible. Starting at position
    // 200, 56 bytes fit before the end and 44 go to the front.
    for (int i = 0; i < 100; ++i) {
        first += static_cast<char>('a' + i % 26);
    }
    ASSERT_EQ(ring.Put(first.data(), first.size()), 100);  // wraps at 256
    std::string second(300, 'z');
    ASSERT_EQ(ring.Put(second.data(), second.size()), 300);  // forces growth
    std::string out(400, 0);
    ASSERT_EQ(ring.Get(&out[0], 400), 400u);
    EXPECT_EQ(out, first + second);
}

TEST(RingBufferTest, PeekGetAndWriteEdges)
{
    RingBuffer ring(256, RingBuffer::B_ALIGN_SHIFT);
    uint32_t value = 0;
    ASSERT_EQ(ring.Put("abc", 3), 3);
    // Peek needs four bytes and only three are stored, so it fails and consumes nothing.
    EXPECT_EQ(ring.Peek(&value), -1);
    EXPECT_EQ(ring.GetDataSize(), 3u);
    char four[4];
    // Get gives all or nothing: asking for 4 of 3 bytes returns 0 and leaves the three for the
    // Write below.
    EXPECT_EQ(ring.Get(four, 4), 0u);
    EXPECT_EQ(ring.Write(-1, 3), -1);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Write sends what is there, 3 bytes of the 100 asked for, and removes it, so the next call
    // returns 0. The failed write to -1 had kept the data.
    EXPECT_EQ(ring.Write(fds[1], 100), 3);
    EXPECT_EQ(ring.Write(fds[1], 100), 0);
    char got[3];
    EXPECT_EQ(read(fds[0], got, 3), 3);
    EXPECT_EQ(std::string(got, 3), "abc");
    close(fds[0]);
    close(fds[1]);
    EXPECT_EQ(ring.Put(nullptr, 3), -1);
    EXPECT_EQ(ring.Put("x", 0), 0);
}

TEST(RingBufferTest, RefusesGrowthPastItsCeiling)
{
    RingBuffer ring(256, RingBuffer::B_ALIGN_SHIFT, 512);
    std::vector<char> data(400, 'q');
    // The first 400 bytes make the ring grow to its ceiling of 512. Another 400 would need more
    // than that, so they are refused and the stored data stays.
    EXPECT_EQ(ring.Put(data.data(), 400), 400);
    EXPECT_EQ(ring.Put(data.data(), 400), -1);
    EXPECT_EQ(ring.GetDataSize(), 400u);
}

TEST(RingBufferTest, PartsGoInBackToBackOrNotAtAll)
{
    RingBuffer ring(256, RingBuffer::B_ALIGN_SHIFT, 512);
    std::string sink(200, 0);
    ASSERT_EQ(ring.Put(sink.data(), 200), 200);
    ASSERT_EQ(ring.Get(&sink[0], 200), 200u);
    // Across the wrap and a growth: the parts come out as one run.
    std::string a(30, 'a');
    std::string b(150, 'b');
    // A null part is accepted when its length is 0, unlike the null part of length 4 further down.
    struct iovec parts[3] = {{&a[0], a.size()}, {nullptr, 0}, {&b[0], b.size()}};
    ASSERT_EQ(ring.Put(parts, 3), 180);
    ASSERT_EQ(ring.Put(parts, 3), 180);
    EXPECT_EQ(ring.GetCapacity(), 512u);
    std::string out(360, 0);
    ASSERT_EQ(ring.Get(&out[0], 360), 360u);
    EXPECT_EQ(out, a + b + a + b);
    // Past the ceiling nothing of the parts is stored.
    ASSERT_EQ(ring.Put(parts, 3), 180);
    // Now 360 bytes are held; 180 more would make 540, over the 512 ceiling, so the next Put must
    // store none of its parts.
    ASSERT_EQ(ring.Put(parts, 3), 180);
    EXPECT_EQ(ring.Put(parts, 3), -1);
    EXPECT_EQ(ring.GetDataSize(), 360u);
    struct iovec bad = {nullptr, 4};
    EXPECT_EQ(ring.Put(&bad, 1), -1);
    EXPECT_EQ(ring.Put(parts, 0), 0);
    EXPECT_EQ(ring.GetDataSize(), 360u);
}

TEST(TextHelpersTest, SplitAndEndsWith)
{
    // Empty pieces are dropped, both after a trailing separator and between two adjacent ones.
    EXPECT_EQ(StringSplit("a::b::", "::"), (std::vector<std::string> {"a", "b"}));
    EXPECT_EQ(StringSplit("12,,34", ","), (std::vector<std::string> {"12", "34"}));
    EXPECT_EQ(StringSplit("", ""), std::vector<std::string> {});
    EXPECT_EQ(StringSplit("abc", ""), std::vector<std::string> {"abc"});
    EXPECT_FALSE(StringEndsWith("abc", ".ttf"));
    EXPECT_TRUE(StringEndsWith("", ""));
    EXPECT_TRUE(StringEndsWith("x.ttf", ".ttf"));
    EXPECT_EQ(ReadFileToString("/nonexistent/vuebpf"), "");
}
