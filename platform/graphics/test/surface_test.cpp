/*
 * Exercises buffer layout, the producer and consumer ends of a surface queue, and fences. The
 * queue tests walk a buffer through request, flush, acquire and release, and check at each stage
 * that its sequence number, timestamp, extra data and fence descriptor arrive at the other end.
 * They also check calls made out of turn, such as a second release or a flush after a cancel.
 * Callbacks and blocked requests may run on other threads, so the tests wait for them with
 * generous time limits.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "mivo_testing/wait_until.h"
#include "surface.h"

namespace MIVO {
namespace {

using namespace std::chrono_literals;

// The shared request: 64 RGBA pixels take 256 bytes, already a multiple of 8, so the stride has no
// padding. With the default timeout of 0 a request on a full queue fails at once.
BufferRequestConfig Config(int32_t timeout = 0) {
  BufferRequestConfig config;
  config.width = 64;
  config.height = 32;
  config.strideAlignment = 8;
  config.format = GRAPHIC_PIXEL_FMT_RGBA_8888;
  config.usage = 0xB;
  config.timeout = timeout;
  return config;
}

class CountingListener : public IBufferConsumerListener {
 public:
  void OnBufferAvailable() override { available++; }
  // Atomic because the test polls it while the callback may be running on another thread.
  std::atomic<int> available{0};
};

TEST(SurfaceBufferTest, LayoutFollowsTheFormat) {
  // A size of 0 marks a request that Create must refuse. The width of 61 is there to show the
  // stride being rounded up to 64.
  struct Case {
    int32_t format;
    int32_t width;
    int32_t stride;
    uint32_t size;
  } cases[] = {
      {GRAPHIC_PIXEL_FMT_RGBA_8888, 64, 256, 256 * 32},
      {GRAPHIC_PIXEL_FMT_YCBCR_420_SP, 61, 64, 64 * 32 * 3 / 2},
      {GRAPHIC_PIXEL_FMT_YCBCR_420_P, 64, 64, 64 * 32 + 64 * 16 + 32 * 16},
      {GRAPHIC_PIXEL_FMT_BUTT, 64, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    BufferRequestConfig config = Config();
    config.format = c.format;
    config.width = c.width;
    sptr<SurfaceBuffer> buffer = SurfaceBuffer::Create(config);
    if (c.size == 0) {
      EXPECT_EQ(buffer, nullptr);
      continue;
    }
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetBufferHandle()->stride, c.stride);
    EXPECT_EQ(buffer->GetSize(), c.size);
    ASSERT_EQ(buffer->Map(), GSERROR_OK);
    // Writing every byte shows that the mapping really covers the reported size.
    std::memset(buffer->GetVirAddr(), 1, buffer->GetSize());
  }
}

TEST(SurfaceTest, RequestFlushAcquireRelease) {
  sptr<IConsumerSurface> consumer = IConsumerSurface::Create("queue");
  sptr<Surface> producer = consumer->GetProducer();
  sptr<CountingListener> counting = new CountingListener();
  // The same object under two pointer types: counting reads the tally, listener is what gets
  // registered.
  sptr<IBufferConsumerListener> listener = counting;
  consumer->RegisterConsumerListener(listener);
  // A promise can be set only once, so this test depends on the listener running for a single
  // release; the refused second release must not reach it.
  std::promise<std::pair<uint32_t, std::thread::id>> released;
  producer->RegisterReleaseListener([&](sptr<SurfaceBuffer>& buffer) {
    released.set_value({buffer->GetSeqNum(), std::this_thread::get_id()});
    return GSERROR_OK;
  });

  BufferRequestConfig config = Config();
  sptr<SurfaceBuffer> buffer;
  // Starts at a value that is neither a descriptor nor -1, so the check below proves that the
  // request wrote it.
  int32_t fence = -2;
  ASSERT_EQ(producer->RequestBuffer(buffer, fence, config), GSERROR_OK);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(fence, -1);
  // The casts pick the ExtraSet overload and with it the stored type, which the ExtraGet calls
  // below must match exactly.
  buffer->GetExtraData()->ExtraSet("timeStamp", static_cast<int64_t>(1234));
  buffer->GetExtraData()->ExtraSet("dataSize", static_cast<int32_t>(99));
  buffer->GetExtraData()->ExtraSet("endOfStream", static_cast<int32_t>(0));
  int32_t flushFence = SyncFence::CreateFenceFd();
  ASSERT_GE(flushFence, 0);
  BufferFlushConfig flush;
  flush.timestamp = 42;
  flush.damage = {0, 0, 64, 32};
  ASSERT_EQ(producer->FlushBuffer(buffer, flushFence, flush), GSERROR_OK);
  ASSERT_TRUE(MIVO::testing::WaitUntil([&] { return counting->available == 1; }));

  sptr<SurfaceBuffer> acquired;
  sptr<SyncFence> acquireFence;
  int64_t timestamp = 0;
  Rect damage;
  ASSERT_EQ(consumer->AcquireBuffer(acquired, acquireFence, timestamp, damage), GSERROR_OK);
  EXPECT_EQ(acquired->GetSeqNum(), buffer->GetSeqNum());
  EXPECT_EQ(timestamp, 42);
  EXPECT_EQ(damage.w, 64);
  EXPECT_EQ(acquireFence->Wait(10), -1);  // not signalled yet
  ASSERT_TRUE(SyncFence::Signal(acquireFence->Get()));
  EXPECT_EQ(acquireFence->Wait(100), 0);
  int64_t stamp = 0;
  int32_t size = 0;
  // Reading an int32_t entry as a string must fail and leave this text alone.
  std::string wrongType = "unchanged";
  EXPECT_EQ(acquired->GetExtraData()->ExtraGet("timeStamp", stamp), GSERROR_OK);
  EXPECT_EQ(acquired->GetExtraData()->ExtraGet("dataSize", size), GSERROR_OK);
  EXPECT_EQ(stamp, 1234);
  EXPECT_EQ(size, 99);
  EXPECT_NE(acquired->GetExtraData()->ExtraGet("dataSize", wrongType), GSERROR_OK);
  EXPECT_EQ(wrongType, "unchanged");
  // The only flushed buffer is already acquired, so the queue has nothing more to give.
  EXPECT_EQ(consumer->AcquireBuffer(acquired, acquireFence, timestamp, damage), GSERROR_NO_BUFFER);

  // This fence is never signalled; the next request should hand it back to the producer, hence the
  // check for a descriptor of 0 or more.
  ASSERT_EQ(consumer->ReleaseBuffer(acquired, SyncFence::CreateFenceFd()), GSERROR_OK);
  auto result = released.get_future();
  ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
  auto [seq, thread] = result.get();
  EXPECT_EQ(seq, buffer->GetSeqNum());
  EXPECT_NE(thread, std::this_thread::get_id());  // a surface thread

  // The released buffer comes back with the consumer's fence.
  sptr<SurfaceBuffer> again;
  ASSERT_EQ(producer->RequestBuffer(again, fence, config), GSERROR_OK);
  EXPECT_EQ(again->GetSeqNum(), buffer->GetSeqNum());
  EXPECT_GE(fence, 0);
  // The temporary takes over the descriptor and closes it at the end of the statement. The wait's
  // result doesn't matter here.
  SyncFence(fence).Wait(0);
  // Releasing twice, or flushing a buffer not requested, is refused.
  EXPECT_NE(consumer->ReleaseBuffer(acquired, -1), GSERROR_OK);
  // Cancelling gives the buffer back to the queue, so the producer no longer holds it and the
  // flush must be refused.
  producer->CancelBuffer(again);
  EXPECT_NE(producer->FlushBuffer(again, -1, flush), GSERROR_OK);
}

TEST(SurfaceTest, FullQueueWithZeroTimeoutNeverBlocks) {
  sptr<IConsumerSurface> consumer = IConsumerSurface::Create();
  sptr<Surface> producer = consumer->GetProducer();
  // With two slots, a and b use up the queue and the third request finds nothing free.
  ASSERT_EQ(producer->SetQueueSize(2), GSERROR_OK);
  EXPECT_NE(producer->SetQueueSize(0), GSERROR_OK);
  BufferRequestConfig config = Config(0);
  sptr<SurfaceBuffer> a;
  sptr<SurfaceBuffer> b;
  sptr<SurfaceBuffer> c;
  int32_t fence = -1;
  ASSERT_EQ(producer->RequestBuffer(a, fence, config), GSERROR_OK);
  ASSERT_EQ(producer->RequestBuffer(b, fence, config), GSERROR_OK);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(producer->RequestBuffer(c, fence, config), GSERROR_NO_BUFFER);
  // A loose bound: it tells an immediate refusal from a hang without failing on a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_FALSE(GSErrorIsOk(GSERROR_NO_BUFFER));

  // A waiting request gets the buffer that is cancelled meanwhile.
  BufferRequestConfig waiting = Config(2147483647);
  // Returns 0 on failure, which can't be mistaken for a buffer here because sequence numbers start
  // at 1.
  auto pending = std::async(std::launch::async, [&] {
    sptr<SurfaceBuffer> got;
    int32_t f = -1;
    return producer->RequestBuffer(got, f, waiting) == GSERROR_OK ? got->GetSeqNum() : 0u;
  });
  // Still pending after 50 ms shows that the request is blocked, so the cancel below is what
  // completes it.
  EXPECT_EQ(pending.wait_for(50ms), std::future_status::timeout);
  ASSERT_EQ(producer->CancelBuffer(a), GSERROR_OK);
  ASSERT_EQ(pending.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(pending.get(), a->GetSeqNum());
  EXPECT_EQ(producer->SetScalingMode(b->GetSeqNum(), SCALING_MODE_SCALE_CROP), GSERROR_OK);
  EXPECT_NE(producer->SetScalingMode(0xFFFFFFFF, SCALING_MODE_SCALE_CROP), GSERROR_OK);
}

TEST(SyncFenceTest, InvalidFenceNeverWaits) {
  EXPECT_FALSE(SyncFence::INVALID_FENCE->IsValid());
  EXPECT_EQ(SyncFence::INVALID_FENCE->Wait(100), 0);
}

TEST(SurfaceTest, ProducerSurfaceAndIntegerFenceAcquire) {
  sptr<IConsumerSurface> consumer = IConsumerSurface::Create("queue");
  sptr<IBufferProducer> none;
  EXPECT_EQ(Surface::CreateSurfaceAsProducer(none), nullptr);
  sptr<IBufferProducer> end = consumer->GetProducer();
  sptr<Surface> producer = Surface::CreateSurfaceAsProducer(end);
  ASSERT_NE(producer, nullptr);
  EXPECT_EQ(producer->GetUniqueId(), consumer->GetUniqueId());

  BufferRequestConfig config = Config();
  sptr<SurfaceBuffer> buffer;
  int32_t fence = -2;
  ASSERT_EQ(producer->RequestBuffer(buffer, fence, config), GSERROR_OK);
  int32_t flushFence = SyncFence::CreateFenceFd();
  BufferFlushConfig flush;
  flush.timestamp = 7;
  ASSERT_EQ(producer->FlushBuffer(buffer, flushFence, flush), GSERROR_OK);
  sptr<SurfaceBuffer> acquired;
  // An integer here selects the AcquireBuffer overload that hands over the bare descriptor in
  // place of a SyncFence.
  int32_t acquireFence = -2;
  int64_t timestamp = 0;
  Rect damage;
  ASSERT_EQ(consumer->AcquireBuffer(acquired, acquireFence, timestamp, damage), GSERROR_OK);
  EXPECT_EQ(acquireFence, flushFence);  // the caller owns it now
  EXPECT_EQ(timestamp, 7);
  // Passes the descriptor on with the buffer; the test doesn't close it itself.
  EXPECT_EQ(consumer->ReleaseBuffer(acquired, acquireFence), GSERROR_OK);

  EXPECT_EQ(consumer->SetUserData("video_width", "640"), GSERROR_OK);
  EXPECT_NE(consumer->SetUserData("", "x"), GSERROR_OK);
  EXPECT_EQ(consumer->GetUserData("video_width"), "640");
  EXPECT_EQ(consumer->GetUserData("missing"), "");
  EXPECT_EQ(consumer->SetDefaultWidthAndHeight(640, 480), GSERROR_OK);
  // A refused size must leave the earlier 640 x 480 in place, as the getters below confirm.
  EXPECT_NE(consumer->SetDefaultWidthAndHeight(0, 480), GSERROR_OK);
  EXPECT_EQ(consumer->GetDefaultWidth(), 640);
  EXPECT_EQ(consumer->GetDefaultHeight(), 480);
}

}  // namespace
}  // namespace MIVO
