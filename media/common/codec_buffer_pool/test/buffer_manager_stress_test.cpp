// 8 producers and 8 consumers on one queue: every buffer arrives exactly once.
#include "codec_buffer_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

// Buffers here are plain numbers cast to pointers and are never dereferenced. Producer p puts p *
// 5000 + 1 to p * 5000 + 5000, so the eight ranges join up without overlap to 1 to 40000.
TEST(BufferManagerStressTest, EveryBufferIsDeliveredOnce)
{
    constexpr int PRODUCERS = 8;
    constexpr int CONSUMERS = 8;
    constexpr int PER_PRODUCER = 5000;
    constexpr int TOTAL = PRODUCERS * PER_PRODUCER;
    BufferManagerWrapper* table = GetBufferManager();
    ASSERT_NE(table, nullptr);
    // One slot more than TOTAL, since the numbers start at 1: a buffer numbered 0 would be a null
    // pointer, which the consumers take for an empty queue.
    std::vector<std::atomic<int>> seen(TOTAL + 1);
    std::atomic<int> received{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < CONSUMERS; ++c) {
        threads.emplace_back([&] {
            // The count of arrivals is the only way out of this loop, so a lost buffer shows as a
            // test that hangs.
            while (received.load() < TOTAL) {
                // Short waits: a wait may come back empty (one wait, no loop).
                CodecBuffer* buffer = table->GetOutputDataBuffer(table, 10);
                if (buffer == nullptr) {
                    continue;
                }
                seen[reinterpret_cast<uintptr_t>(buffer)].fetch_add(1);
                received.fetch_add(1);
            }
        });
    }
    for (int p = 0; p < PRODUCERS; ++p) {
        threads.emplace_back([&, p] {
            for (int i = 1; i <= PER_PRODUCER; ++i) {
                table->PutOutputDataBuffer(table, reinterpret_cast<CodecBuffer*>(static_cast<uintptr_t>(p * PER_PRODUCER + i)));
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(received.load(), TOTAL);
    // Counts lost and repeated buffers alike.
    int wrong = 0;
    for (int i = 1; i <= TOTAL; ++i) {
        wrong += seen[i].load() == 1 ? 0 : 1;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(table->GetOutputDataBuffer(table, 0), nullptr);
    DeleteBufferManager(&table);
}
