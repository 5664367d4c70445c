// The block queue pool: queue lending and reuse, track lists, the order of
// cached packets and the freeing of every FFmpeg packet it holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <string>

#include "block_queue_pool.h"
#include "demux_fixtures.h"

extern "C" {
#include <libavcodec/avcodec.h>
}
#include "vulog/testing/log_capture.h"

namespace MIVO {
namespace MediaAVCodec {
namespace {

// Raised by CountFree and set back to 0 in SetUp, so each pool test counts from zero.
std::atomic<int> g_freed{0};

// FFmpeg calls this when the last reference to a payload goes, so the count shows memory really
// released and not just a pointer dropped.
void CountFree(void* opaque, uint8_t* data)
{
    (void)opaque;
    delete[] data;
    ++g_freed;
}

// A packet whose payload counts its release; value goes into its pts.
std::shared_ptr<SamplePacket> MakePacket(int64_t value)
{
    auto packet = std::make_shared<SamplePacket>();
    packet->pkt = av_packet_alloc();
    // FFmpeg wants zeroed padding behind the payload, as its readers may run past the end; the
    // trailing () does the zeroing. The packet's size stays 16.
    uint8_t* bytes = new uint8_t[16 + AV_INPUT_BUFFER_PADDING_SIZE]();
    packet->pkt->buf = av_buffer_create(bytes, 16, CountFree, nullptr, 0);
    packet->pkt->data = bytes;
    packet->pkt->size = 16;
    packet->pkt->pts = value;
    return packet;
}

// Takes over a packet the pool handed out, as the demuxer does.
int64_t Deliver(std::shared_ptr<SamplePacket> packet)
{
    // Read before the free, because av_packet_free also sets pkt to null in the SamplePacket,
    // which other holders may share.
    int64_t pts = packet->pkt->pts;
    av_packet_free(&packet->pkt);
    return pts;
}

// Looks for text anywhere in a message, since the logger puts a prefix with the function name in
// front.
bool HasMessage(const std::vector<testing::LogRecord>& records, const std::string& text)
{
    for (const auto& record : records) {
        if (record.message.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

class BlockQueuePoolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_freed = 0;
        DemuxTesting::QuietDebugLogs(false);  // debug lines on, whatever the machine's setting
    }
    testing::LogCapture capture_;
};

TEST_F(BlockQueuePoolTest, TracksGetQueuesZeroAndOneNamedByIndex)
{
    BlockQueuePool pool("cache_que", 100);
    EXPECT_EQ(0, pool.AddTrackQueue(0));
    EXPECT_EQ(0, pool.AddTrackQueue(1));
    EXPECT_EQ(std::vector<uint32_t>{0}, pool.TrackQueues(0));
    EXPECT_EQ(std::vector<uint32_t>{1}, pool.TrackQueues(1));
    EXPECT_EQ("source_que_0", pool.QueueName(0));
    EXPECT_EQ("source_que_1", pool.QueueName(1));
    // Adding again changes nothing.
    EXPECT_EQ(0, pool.AddTrackQueue(0));
    EXPECT_EQ(2u, pool.QueueCount());
    EXPECT_TRUE(HasMessage(capture_.Take(), "block queue cache_que AddTrackQueue finish, track 0 is already in queue"));
}

// With a capacity of 100, packets 0 to 99 fill queue 0 and packet 100 goes to queue 1. Popping
// must empty the older queue before it touches the newer one, or the packets would come out of
// order.
TEST_F(BlockQueuePoolTest, HundredAndFirstPushTakesASecondQueueDrainedInOrder)
{
    BlockQueuePool pool("cache_que", 100);
    pool.AddTrackQueue(0);
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(pool.Push(0, MakePacket(i)));
    }
    EXPECT_EQ(std::vector<uint32_t>{0}, pool.TrackQueues(0));
    // The log socket holds only a few records: drain it before each step
    // whose lines are looked at.
    capture_.Take();
    ASSERT_TRUE(pool.Push(0, MakePacket(100)));
    EXPECT_EQ((std::vector<uint32_t>{0, 1}), pool.TrackQueues(0));
    EXPECT_TRUE(HasMessage(capture_.Take(), "track que is full, will get que 1 from pool"));
    // Takes packets 0 to 98 and leaves just packet 99 in queue 0, so that the next Pop is the one
    // that empties it.
    for (int i = 0; i < 99; ++i) {
        ASSERT_EQ(i, Deliver(pool.Pop(0)));
    }
    capture_.Take();
    ASSERT_EQ(99, Deliver(pool.Pop(0)));
    // The first queue ran empty: back to the pool and out of the list.
    EXPECT_EQ(std::vector<uint32_t>{1}, pool.TrackQueues(0));
    EXPECT_TRUE(HasMessage(capture_.Take(), "track 0 queue 0 is empty, will return to pool."));
    EXPECT_EQ(100, Deliver(pool.Pop(0)));
    EXPECT_FALSE(pool.HasCache(0));
}

TEST_F(BlockQueuePoolTest, ReturnedQueueIsLentAgainBeforeANewOne)
{
    BlockQueuePool pool("cache_que", 100);
    pool.AddTrackQueue(0);
    pool.AddTrackQueue(1);
    // Queue 0 goes back to the pool here; track 2 then gets it and the count stays at 2 instead of
    // growing to 3.
    pool.RemoveTrackQueue(0);
    pool.AddTrackQueue(2);
    EXPECT_EQ(std::vector<uint32_t>{0}, pool.TrackQueues(2));
    EXPECT_EQ(2u, pool.QueueCount());
    // A queue emptied by Pop is reused as well.
    pool.Push(1, MakePacket(7));
    pool.Push(1, MakePacket(8));
    EXPECT_EQ(7, Deliver(pool.Pop(1)));
    // This Pop empties queue 1, which returns to the pool although it was the only queue of track
    // 1. Track 3 can then borrow it.
    EXPECT_EQ(8, Deliver(pool.Pop(1)));
    pool.AddTrackQueue(3);
    EXPECT_EQ(std::vector<uint32_t>{1}, pool.TrackQueues(3));
    EXPECT_EQ(2u, pool.QueueCount());
}

TEST_F(BlockQueuePoolTest, UnknownAndEmptyTracks)
{
    BlockQueuePool pool("cache_que", 100);
    struct Case {
        const char* name;
        bool add;
        bool front;
        const char* message;
    };
    // Both failures give a null packet; only the message tells a track that was never added from
    // one that has a queue but no data.
    const Case cases[] = {
        {"pop unknown", false, false, "trackIndex: 5 has not cache queue"},
        {"front unknown", false, true, "trackIndex: 5 has not cache queue"},
        {"pop empty", true, false, "trackIndex: 5 has not cache data"},
        {"front empty", true, true, "trackIndex: 5 has not cache data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.add) {
            pool.AddTrackQueue(5);
        }
        EXPECT_EQ(nullptr, c.front ? pool.Front(5) : pool.Pop(5));
        auto records = capture_.Take();
        EXPECT_TRUE(HasMessage(records, c.message));
        // Puts track 5 back to unknown, so that no case depends on the one before it. On a track
        // that was not added this does no harm.
        pool.RemoveTrackQueue(5);
    }
}

TEST_F(BlockQueuePoolTest, PushToUnknownTrackAddsItFirst)
{
    BlockQueuePool pool("cache_que", 100);
    EXPECT_TRUE(pool.Push(9, MakePacket(1)));
    auto records = capture_.Take();
    bool warned = false;
    for (const auto& record : records) {
        if (record.message.find("trackIndex has not beed added, auto add first") != std::string::npos) {
            // Level, tag, domain and prefix are all checked on the one record that holds the text;
            // rfind with position 0 tests how the message begins.
            warned = record.level == 5 && record.tag == "BlockQueuePool" && record.domain == 0xD002B30u &&
                     record.message.rfind("{Push():", 0) == 0;
        }
    }
    EXPECT_TRUE(warned);
    EXPECT_TRUE(pool.HasCache(9));
    EXPECT_EQ(1, Deliver(pool.Pop(9)));
}

TEST_F(BlockQueuePoolTest, FrontTwiceGivesTheSamePacket)
{
    BlockQueuePool pool("cache_que", 100);
    pool.Push(0, MakePacket(1));
    pool.Push(0, MakePacket(2));
    auto first = pool.Front(0);
    auto second = pool.Front(0);
    EXPECT_EQ(first.get(), second.get());
    // Read before the Deliver below, which nulls pkt in the SamplePacket it is given; first may
    // share that object.
    EXPECT_EQ(1, first->pkt->pts);
    EXPECT_EQ(1, Deliver(pool.Pop(0)));
    EXPECT_EQ(2, pool.Front(0)->pkt->pts);
}

TEST_F(BlockQueuePoolTest, RemoveTrackFreesItsPacketsAndLeavesQueuesFree)
{
    BlockQueuePool pool("cache_que", 100);
    // 100 packets fill queue 0 and the other 50 go to queue 1, so track 1 is given queue 2 by the
    // push after the loop.
    for (int i = 0; i < 150; ++i) {
        pool.Push(0, MakePacket(i));
    }
    pool.Push(1, MakePacket(1000));
    EXPECT_EQ(0, pool.RemoveTrackQueue(0));
    // Exactly 150: the packet of track 1 must not be freed along with them.
    EXPECT_EQ(150, g_freed.load());
    EXPECT_TRUE(pool.TrackQueues(0).empty());
    // Both of its queues are free and empty: the next two tracks get them.
    pool.AddTrackQueue(2);
    pool.AddTrackQueue(3);
    EXPECT_EQ(std::vector<uint32_t>{0}, pool.TrackQueues(2));
    EXPECT_EQ(std::vector<uint32_t>{1}, pool.TrackQueues(3));
    EXPECT_FALSE(pool.HasCache(2));
    EXPECT_TRUE(pool.HasCache(1));
    // Removing a track that was never added counts as success.
    EXPECT_EQ(0, pool.RemoveTrackQueue(42));
}

TEST_F(BlockQueuePoolTest, DestructionFreesEveryCachedPacket)
{
    {
        // With a capacity of 3, track 0 needs three queues for 7 packets (3 + 3 + 1) and track 1
        // needs two for 4 packets (3 + 1), which makes the 5 queues expected below.
        BlockQueuePool pool("cache_que", 3);
        for (int i = 0; i < 7; ++i) {
            pool.Push(0, MakePacket(i));
        }
        for (int i = 0; i < 4; ++i) {
            pool.Push(1, MakePacket(i));
        }
        EXPECT_EQ(5u, pool.QueueCount());
        EXPECT_EQ(0, g_freed.load());
        capture_.Take();  // drain the socket before the destructor's burst
    }
    // 7 + 4 packets, all freed by the pool's destructor at the end of the block.
    EXPECT_EQ(11, g_freed.load());
    EXPECT_TRUE(HasMessage(capture_.Take(), "block queue cache_que ~BlockQueuePool enter."));
    // A pool of one queue, so that the last line fits the log socket too.
    {
        BlockQueuePool pool("small_que", 3);
        pool.AddTrackQueue(0);
        capture_.Take();
    }
    auto records = capture_.Take();
    EXPECT_TRUE(HasMessage(records, "block queue small_que ~BlockQueuePool enter."));
    EXPECT_TRUE(HasMessage(records, "block queue small_que ~BlockQueuePool free finish."));
}

// Turning a queue inactive stops new input but loses nothing: the 1 pushed earlier still comes
// out. After that Pop returns int's default value, 0, where an active queue would wait.
TEST(BlockQueueTest, InactiveQueueRefusesPushesAndStillGivesOutWhatItHolds)
{
    BlockQueue<int> queue("q", 2);
    EXPECT_TRUE(queue.Push(1));
    queue.SetActive(false);
    EXPECT_FALSE(queue.Push(2));
    EXPECT_EQ(1, queue.Pop());
    EXPECT_EQ(0, queue.Pop());  // empty and inactive: no wait
}

TEST(BlockQueueTest, FullQueueMakesThePusherWaitForAPop)
{
    BlockQueue<int> queue("q", 1);
    ASSERT_TRUE(queue.Push(1));
    std::atomic<bool> pushed{false};
    // Whether this thread reaches Push before or after the Pop below, the end state is the same: 2
    // is stored and the size is 1. The result thus does not hang on timing.
    std::thread pusher([&] {
        pushed = queue.Push(2);
    });
    EXPECT_EQ(1, queue.Pop());
    // Joining first makes sure the push has finished before its result and the queue are checked.
    pusher.join();
    EXPECT_TRUE(pushed);
    EXPECT_EQ(2, queue.Front());
    EXPECT_EQ(1u, queue.Size());
}

}  // namespace
}  // namespace MediaAVCodec
}  // namespace MIVO
