/*
 * Tests single shared-memory blocks and the pool that hands them out. A pool block is a smart
 * pointer whose release gives the memory back, so the tests steer the pool by resetting pointers:
 * that frees a block for a blocked caller, triggers the notifier, or returns memory to a pool that
 * was reset or destroyed meanwhile.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <thread>

#include "avsharedmemory.h"

namespace MIVO {
namespace Media {
namespace {

using namespace std::chrono_literals;

TEST(SharedMemoryTest, CreateFromLocal) {
  struct Case {
    int32_t size;
    bool ok;
  } cases[] = {{-1, false}, {0, false}, {1, true}, {4096, true}, {1 << 20, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    auto block = AVSharedMemoryBase::CreateFromLocal(c.size, AVSharedMemory::FLAGS_READ_WRITE, "test");
    ASSERT_EQ(block != nullptr, c.ok);
    if (block != nullptr) {
      EXPECT_EQ(block->GetSize(), c.size);
      EXPECT_EQ(block->GetFlags(), AVSharedMemory::FLAGS_READ_WRITE);
      // Fills the block to its end; reading the last byte back shows that the whole requested size
      // is usable.
      std::memset(block->GetBase(), 0xAB, static_cast<size_t>(c.size));
      EXPECT_EQ(block->GetBase()[c.size - 1], 0xAB);
    }
  }
}

TEST(SharedMemoryTest, DataSourceBlockWritesAtItsOffset) {
  auto block = AVDataSrcMemory::CreateFromLocal(64, AVSharedMemory::FLAGS_READ_WRITE, "datasrc");
  ASSERT_NE(block, nullptr);
  block->SetOffset(16);
  // The base moves with the offset while the inner base stays at the start of the block.
  EXPECT_EQ(block->GetBase(), block->GetInnerBase() + 16);
  block->SetOffset(1000);  // clamped: never past the end
  EXPECT_EQ(block->GetOffset(), 64u);
  EXPECT_EQ(AVDataSrcMemory::CreateFromLocal(0, AVSharedMemory::FLAGS_READ_WRITE, "none"), nullptr);
}

// Each refused case breaks one rule only: a maximum of 0, 3 blocks pre-allocated with at most 2
// allowed, or a block size of 0.
TEST(SharedMemoryPoolTest, InitRefusesBadOptions) {
  struct Case {
    const char* name;
    uint32_t pre;
    int32_t size;
    uint32_t max;
    bool ok;
  } cases[] = {
      {"valid", 1, 128, 2, true},
      {"no maximum", 0, 128, 0, false},
      {"pre-allocation above the maximum", 3, 128, 2, false},
      {"no size", 1, 0, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AVSharedMemoryPool pool("init");
    AVSharedMemoryPool::InitializeOption option;
    option.preAllocMemCnt = c.pre;
    option.memSize = c.size;
    option.maxMemCnt = c.max;
    EXPECT_EQ(pool.Init(option) == 0, c.ok);
  }
}

TEST(SharedMemoryPoolTest, NonBlockingAndBlockingAcquire) {
  AVSharedMemoryPool pool("pool");
  std::promise<std::thread::id> notified_on;
  std::atomic<int> notifications{0};
  AVSharedMemoryPool::InitializeOption option;
  option.memSize = 256;
  option.maxMemCnt = 2;
  option.notifier = [&](AVSharedMemory*) {
    // A promise can be set only once and throws the second time, so only the first notification
    // sets it.
    if (notifications++ == 0) notified_on.set_value(std::this_thread::get_id());
  };
  ASSERT_EQ(pool.Init(option), 0);
  auto first = pool.AcquireMemory(256, false);
  // A size of -1 is accepted here and takes the second and last block.
  auto second = pool.AcquireMemory(-1, false);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(pool.AcquireMemory(256, false), nullptr);  // exhausted
  EXPECT_EQ(pool.AcquireMemory(512, false), nullptr);  // above the fixed size

  uint8_t* first_base = first->GetBase();
  auto waiter = std::async(std::launch::async, [&] { return pool.AcquireMemory(256, true); });
  // Still waiting after 50 ms shows that the call really blocks while both blocks are out.
  EXPECT_EQ(waiter.wait_for(50ms), std::future_status::timeout);
  std::thread releaser([&] { first.reset(); });
  // Read before the join, after which the thread object no longer has its id.
  std::thread::id releaser_id = releaser.get_id();
  releaser.join();
  ASSERT_EQ(waiter.wait_for(10s), std::future_status::ready);
  auto reused = waiter.get();
  ASSERT_NE(reused, nullptr);
  // The second block is still held, so the waiter can only have received the memory just released.
  EXPECT_EQ(reused->GetBase(), first_base);
  EXPECT_EQ(notified_on.get_future().get(), releaser_id);

  pool.SetNonBlocking(true);
  // Both blocks are out again; the pool-wide setting overrides the blocking argument, or this call
  // would wait.
  EXPECT_EQ(pool.AcquireMemory(256, true), nullptr);
}

TEST(SharedMemoryPoolTest, ResetWakesBlockedCallersAndAllowsInit) {
  auto pool = std::make_shared<AVSharedMemoryPool>("reset");
  AVSharedMemoryPool::InitializeOption option;
  option.memSize = 64;
  option.maxMemCnt = 1;
  ASSERT_EQ(pool->Init(option), 0);
  auto held = pool->AcquireMemory();
  ASSERT_NE(held, nullptr);
  auto waiter = std::async(std::launch::async, [&] { return pool->AcquireMemory(); });
  // Gives the waiter time to block, so that Reset has a caller to wake.
  std::this_thread::sleep_for(20ms);
  pool->Reset();
  ASSERT_EQ(waiter.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(waiter.get(), nullptr);
  // Works although a block from before the reset is still held.
  ASSERT_EQ(pool->Init(option), 0);
  held.reset();  // a block of the old generation is freed, not pooled
  // The temporary pointer dies with this statement and gives back the only block, leaving it for
  // the next acquire.
  EXPECT_NE(pool->AcquireMemory(64, false), nullptr);
  // A block outliving its pool is simply freed.
  auto orphan = pool->AcquireMemory(64, false);
  pool.reset();
  orphan.reset();
}

}  // namespace
}  // namespace Media
}  // namespace MIVO
