/*
 * Tests the BufferManagerWrapper table and the BufferManager behind it with made-up buffer
 * addresses. The fixture gets a table for a test and deletes it afterwards; the tests then check
 * waiting, queue order and the manager's own operations. One test races two threads for a single
 * buffer to show that a woken waiter may come back with nothing. The last one works without the
 * fixture, because it passes null tables and buffers and reads the log records they cause.
 */
#include "codec_buffer_manager.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "mivo_testing/wait_until.h"
#include "vulog/testing/log_capture.h"

namespace {

// Gives distinct addresses that are compared but never dereferenced: Fake(1) is 16, Fake(7) is
// 112. Count from 1, because Fake(0) would be null, the value that also means "no buffer".
CodecBuffer* Fake(uintptr_t n)
{
    return reinterpret_cast<CodecBuffer*>(n * 16);
}

using Clock = std::chrono::steady_clock;

// Cuts off fractions of a millisecond, so a wait of 99.9 ms reads as 99.
long ElapsedMs(Clock::time_point start)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// Whether thread tid of this process sleeps in the kernel (state S in its
// stat line, the field after the parenthesised name).
bool Sleeping(pid_t tid)
{
    // A thread that has ended has no stat file: the stream does not open, text stays empty and the
    // answer is false.
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The name in parentheses may itself hold spaces or a ')', so the search runs from the end. In
    // "12 (a) b) S 1" the last ')' is at index 8 and the state at index 10.
    size_t nameEnd = text.rfind(')');
    return nameEnd != std::string::npos && nameEnd + 2 < text.size() && text[nameEnd + 2] == 'S';
}

class BufferManagerTest : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp keeps the test body from running, so the bodies use table_ without
    // a check.
    void SetUp() override { table_ = GetBufferManager(); ASSERT_NE(table_, nullptr); }
    void TearDown() override { DeleteBufferManager(&table_); }
    BufferManagerWrapper* table_ = nullptr;
};

}  // namespace

TEST_F(BufferManagerTest, EmptyQueueWithoutWaitReturnsAtOnceAndReleasesTheLock)
{
    auto start = Clock::now();
    EXPECT_EQ(table_->GetInputDataBuffer(table_, 0), nullptr);
    // A second call on the same queue must not find the lock still held.
    EXPECT_EQ(table_->GetInputDataBuffer(table_, 0), nullptr);
    EXPECT_FALSE(table_->IsInputDataBufferReady(table_, 0));
    // Generous for a busy machine, yet short enough to expose a call that waits despite its
    // timeout of 0.
    EXPECT_LT(ElapsedMs(start), 100);
    table_->PutInputDataBuffer(table_, Fake(1));
    EXPECT_EQ(table_->GetInputDataBuffer(table_, 0), Fake(1));
}

// Covers both ends of a wait with the same timeout: the first is ended by a put after about 100
// ms, the second has nobody to end it.
TEST_F(BufferManagerTest, TimedWaitReturnsAPutBufferOrNullAtTheDeadline)
{
    std::thread producer([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        table_->PutOutputDataBuffer(table_, Fake(7));
    });
    auto start = Clock::now();
    EXPECT_EQ(table_->GetOutputDataBuffer(table_, 1000), Fake(7));
    // Below the timeout of 1000 ms, so the put must have ended the wait, not the deadline.
    EXPECT_LT(ElapsedMs(start), 900);
    // With the producer joined, no put can reach the second wait.
    producer.join();

    start = Clock::now();
    EXPECT_EQ(table_->GetOutputDataBuffer(table_, 1000), nullptr);
    long waited = ElapsedMs(start);
    // Ten milliseconds of slack for rounding and clock differences; the upper bound is wide
    // because a loaded machine may resume the waiter late.
    EXPECT_GE(waited, 990);
    EXPECT_LT(waited, 3000);
}

TEST_F(BufferManagerTest, SlotsMapOntoTheirQueuesInOrder)
{
    // Peeking leaves the buffer where it is.
    table_->PutInputDataBuffer(table_, Fake(1));
    EXPECT_TRUE(table_->IsInputDataBufferReady(table_, 0));
    EXPECT_EQ(table_->GetInputDataBuffer(table_, 0), Fake(1));

    // The three queues get separate number ranges, 1 to 5, 11 to 15 and 21 to 25, so a buffer that
    // turns up in the wrong queue is recognised by its address.
    for (uintptr_t i = 1; i <= 5; ++i) {
        table_->PutUsedInputDataBuffer(table_, Fake(i));
        table_->PutOutputDataBuffer(table_, Fake(10 + i));
        table_->PutUsedOutputDataBuffer(table_, Fake(20 + i));
    }
    EXPECT_EQ(table_->GetInputDataBuffer(table_, 0), nullptr);  // the free input queue stays empty
    EXPECT_TRUE(table_->IsUsedOutputDataBufferReady(table_, 0));
    // Reading with a timeout of 0 in the order of the puts shows first in, first out, and that the
    // queues do not disturb each other.
    for (uintptr_t i = 1; i <= 5; ++i) {
        EXPECT_EQ(table_->GetUsedInputDataBuffer(table_, 0), Fake(i));
        EXPECT_EQ(table_->GetOutputDataBuffer(table_, 0), Fake(10 + i));
        EXPECT_EQ(table_->GetUsedOutputDataBuffer(table_, 0), Fake(20 + i));
    }
    EXPECT_FALSE(table_->IsUsedOutputDataBufferReady(table_, 0));
}

TEST_F(BufferManagerTest, ManagerOperations)
{
    // Goes past the wrapper to the manager itself, where a null buffer is accepted; the wrapper's
    // put operations refuse one.
    BufferManager& manager = *table_->inputBufferManager;
    EXPECT_EQ(manager.IsStopped(), 0);
    // The puts and gets below run on the stopped manager and still deliver: Stop changes what
    // IsStopped reports but does not shut the queues.
    manager.Stop();
    EXPECT_EQ(manager.IsStopped(), 1);

    // A null pointer is stored like any other and comes back after the wait.
    manager.PutBuffer(nullptr);
    EXPECT_EQ(manager.GetBuffer(0, false), nullptr);
    EXPECT_EQ(manager.PollBufferQueue(false), nullptr);  // it was removed
    manager.PutBuffer(nullptr);
    EXPECT_EQ(manager.GetBuffer(50, false), nullptr);
    EXPECT_EQ(manager.PollBufferQueue(true), nullptr);

    manager.PutUsedBuffer(Fake(3));
    // The caller holds the used queue's lock around the polls. An argument of true only looks at
    // the front buffer, so the next poll with false still finds Fake(3) and removes it.
    OsalMutexLock(manager.UsedBufferLock());
    EXPECT_EQ(manager.PollUsedBufferQueue(true), Fake(3));
    EXPECT_EQ(manager.PollUsedBufferQueue(false), Fake(3));
    EXPECT_EQ(manager.PollUsedBufferQueue(false), nullptr);
    OsalMutexUnlock(manager.UsedBufferLock());

    struct Case {
        uint32_t timeoutMs;
        long addSeconds;
        long addNanoseconds;
    };
    // The timeouts lie around whole seconds: 999 ms is all nanoseconds, 1000 ms is one second
    // exactly, and 2500 ms splits into 2 s and 500000000 ns.
    for (const Case& c : {Case{0, 0, 0}, Case{999, 0, 999000000}, Case{1000, 1, 0}, Case{2500, 2, 500000000}}) {
        struct timespec before;
        struct timespec deadline;
        clock_gettime(CLOCK_REALTIME, &before);
        BufferManager::ConstructTimespec(&deadline, c.timeoutMs);
        // Needs a carry into the seconds: starting at 500000000 ns, 999 ms more makes 1499000000,
        // which must become one second and 499000000 ns.
        EXPECT_LT(deadline.tv_nsec, 1000000000L);
        // Compares whole nanosecond differences, so it does not matter whether a carry took place.
        // The casts to long long keep the product from overflowing where long has 32 bits.
        long long deltaNs = (static_cast<long long>(deadline.tv_sec) - before.tv_sec) * 1000000000LL +
                            (deadline.tv_nsec - before.tv_nsec);
        long long wantNs = c.addSeconds * 1000000000LL + c.addNanoseconds;
        // The clock was read before the deadline was built, so the difference can exceed the
        // wanted time but not fall short of it. The 50 ms above allow for the thread being held up
        // between the two.
        EXPECT_GE(deltaNs, wantNs);
        EXPECT_LT(deltaNs, wantNs + 50000000LL);
    }
    BufferManager::ConstructTimespec(nullptr, 10);
}

// One wait, no loop: a taker that gets in first leaves the woken waiter with null.
TEST_F(BufferManagerTest, StolenWakeUpReturnsNullBeforeTheDeadline)
{
    BufferManager& manager = *table_->inputBufferManager;
    bool stolen = false;
    // Most tries end in a steal; on a loaded machine a few hundred in a row
    // may not, while the thief is off the processor.
    for (int attempt = 0; attempt < 5000 && !stolen; ++attempt) {
        std::atomic<pid_t> waiterTid{0};
        std::atomic<bool> spinning{false};
        std::atomic<bool> done{false};
        // Starts as neither null nor Fake(1), so both possible results of the wait can be told
        // from "not written yet".
        CodecBuffer* waited = Fake(99);
        long waitedMs = 0;
        std::thread waiter([&] {
            // The kernel's thread id is what names the directory under /proc/self/task;
            // std::thread::id need not match it. It is stored before the wait so that the main
            // thread can watch for the sleep.
            waiterTid = static_cast<pid_t>(syscall(SYS_gettid));
            auto start = Clock::now();
            waited = manager.GetBuffer(5000, false);
            waitedMs = ElapsedMs(start);
        });
        // Nothing else the waiter does sleeps: asleep, it is in its wait. A
        // put made before that (a waiter held off the processor) would find
        // it later with the queue emptied and no wake-up coming.
        if (!MIVO::testing::WaitUntil([&] { return waiterTid.load() != 0 && Sleeping(waiterTid.load()); },
                                      std::chrono::seconds(4), std::chrono::milliseconds(1))) {
            // Join before leaving: destroying a std::thread that is still joinable ends the
            // process. The waiter returns by its own 5 s deadline at the latest.
            waiter.join();
            FAIL() << "the waiter never went to sleep";
        }
        // A plain int is enough, as are waited and waitedMs: the main thread reads them only after
        // joining the thread that writes them.
        int taken = 0;
        std::thread thief([&] {
            // Polls with a timeout of 0 so that it is awake and trying when the put lands.
            while (!done) {
                spinning = true;
                if (manager.GetBuffer(0, false) != nullptr) {
                    ++taken;
                    return;
                }
            }
        });
        // A thief not yet running when the put lands rarely gets in first.
        while (!spinning) {
            std::this_thread::yield();
        }
        manager.PutBuffer(Fake(1));
        // Only after the waiter has returned is the thief told to stop. If the waiter got the
        // buffer, the thief would otherwise poll an empty queue forever.
        waiter.join();
        done = true;
        thief.join();
        // Exactly one of the two got the buffer.
        ASSERT_EQ((waited == Fake(1) ? 1 : 0) + taken, 1);
        if (waited == nullptr) {
            stolen = true;
            // The timeout was 5000 ms, so a null before 4000 ms came from the wake-up and not from
            // the deadline.
            EXPECT_LT(waitedMs, 4000);
        }
    }
    EXPECT_TRUE(stolen) << "the thief never got in first";
}

TEST(BufferManagerTableTest, NullArgumentsAreRefusedAndLogged)
{
    MIVO::testing::LogCapture capture;
    BufferManagerWrapper* table = GetBufferManager();
    ASSERT_NE(table, nullptr);
    // A copy that keeps the function pointers but has no managers. The managers still belong to
    // table, which is the one deleted at the end.
    BufferManagerWrapper noManagers = *table;
    noManagers.inputBufferManager = nullptr;
    noManagers.outputBufferManager = nullptr;

    struct Case {
        const char* name;
        std::function<void(const BufferManagerWrapper*)> call;
        bool refusesNullBuffer;
    };
    // The lambdas fetch the function from the intact table and pass t only as its argument, so a
    // null t reaches the function instead of failing at the call.
    const Case cases[] = {
        {"IsInputDataBufferReadyImpl", [&](auto* t) { EXPECT_FALSE(table->IsInputDataBufferReady(t, 0)); }, false},
        {"GetInputDataBufferImpl", [&](auto* t) { EXPECT_EQ(table->GetInputDataBuffer(t, 0), nullptr); }, false},
        {"GetUsedInputDataBufferImpl", [&](auto* t) { EXPECT_EQ(table->GetUsedInputDataBuffer(t, 0), nullptr); }, false},
        {"PutInputDataBufferImpl", [&](auto* t) { table->PutInputDataBuffer(t, Fake(1)); }, true},
        {"PutUsedInputDataBufferImpl", [&](auto* t) { table->PutUsedInputDataBuffer(t, Fake(1)); }, true},
        {"IsUsedOutputDataBufferReadyImpl", [&](auto* t) { EXPECT_FALSE(table->IsUsedOutputDataBufferReady(t, 0)); }, false},
        {"GetOutputDataBufferImpl", [&](auto* t) { EXPECT_EQ(table->GetOutputDataBuffer(t, 0), nullptr); }, false},
        {"GetUsedOutputDataBufferImpl", [&](auto* t) { EXPECT_EQ(table->GetUsedOutputDataBuffer(t, 0), nullptr); }, false},
        {"PutOutputDataBufferImpl", [&](auto* t) { table->PutOutputDataBuffer(t, Fake(1)); }, true},
        {"PutUsedOutputDataBufferImpl", [&](auto* t) { table->PutUsedOutputDataBuffer(t, Fake(1)); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Two refused calls per case, one with no table and one with a table lacking managers,
        // hence the two records awaited below.
        c.call(nullptr);
        c.call(&noManagers);
        auto records = capture.WaitFor(2);
        ASSERT_EQ(records.size(), 2u);
        for (const auto& r : records) {
            EXPECT_EQ(r.message, std::string(c.name) + ": invalid params!");
            EXPECT_EQ(r.tag, "YORX_LOG_TAG");
            EXPECT_EQ(r.domain, 0xD002510u);
            EXPECT_EQ(r.level, 6);
        }
    }
    // Here the table is valid and the buffer is null, which the put operations refuse and log in
    // the same way.
    table->PutInputDataBuffer(table, nullptr);
    table->PutUsedOutputDataBuffer(table, nullptr);
    auto records = capture.WaitFor(2);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].message, "PutInputDataBufferImpl: invalid params!");
    EXPECT_EQ(records[1].message, "PutUsedOutputDataBufferImpl: invalid params!");
    EXPECT_EQ(table->GetInputDataBuffer(table, 0), nullptr);  // the refused null was not stored

    // Neither a null argument nor a pointer to a null table may crash.
    DeleteBufferManager(nullptr);
    BufferManagerWrapper* none = nullptr;
    DeleteBufferManager(&none);
    BufferManagerWrapper* kept = table;
    DeleteBufferManager(&table);
    EXPECT_EQ(table, kept);  // the caller's pointer stays as it was
}
