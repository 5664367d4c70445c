// The context switch, coroutine stacks and the start, wait and overflow
// behaviour seen by tasks.
#include <gtest/gtest.h>
#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include <atomic>
#include <cstring>
#include <thread>

#include "co/co2_context.h"
#include "co/coroutine.h"
#include "eu/worker.h"
#include "task/task.h"
#include "test_util.h"
#include "util/counters.h"

namespace {

using namespace qrun_test;

co2_context g_main;
co2_context g_co;
std::atomic<int> g_steps{0};
uintptr_t g_entrySp = 0;
unsigned int g_coMxcsr = 0;

void Entry(void* arg)
{
    g_entrySp = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    int* counter = static_cast<int*>(arg);
    ++*counter;
#if defined(__x86_64__)
    g_coMxcsr = _mm_getcsr();
#endif
    if (co2_save_context(&g_co) == 0) {
        co2_restore_context(&g_main);
    }
    ++*counter;
    co2_restore_context(&g_main);
}

TEST(ContextTest, SwitchesThereAndBackWithArgument)
{
    alignas(16) static char stack[64 * 1024];
    int counter = 0;
    EXPECT_EQ(co2_init_context(&g_co, Entry, &counter, stack, 16), 22);
    EXPECT_EQ(co2_init_context(&g_co, Entry, &counter, stack, 31), 22);
    ASSERT_EQ(co2_init_context(&g_co, Entry, &counter, stack, sizeof(stack)), 0);
    if (co2_save_context(&g_main) == 0) {
        co2_restore_context(&g_co);
    }
    EXPECT_EQ(counter, 1);
    if (co2_save_context(&g_main) == 0) {
        co2_restore_context(&g_co);
    }
    EXPECT_EQ(counter, 2);
    EXPECT_GE(g_entrySp, reinterpret_cast<uintptr_t>(stack));
    EXPECT_LT(g_entrySp, reinterpret_cast<uintptr_t>(stack) + sizeof(stack));
#if defined(__x86_64__)
    // Entered as after a call: the frame is 16-byte aligned once rbp is pushed.
    EXPECT_EQ(g_entrySp % 16, 0u);
    EXPECT_EQ(g_co.regs[CO2_SP_INDEX] % 8, 0u);
#endif
}

TEST(ContextTest, FloatingPointControlTravelsWithTheContext)
{
#if defined(__x86_64__)
    alignas(16) static char stack[64 * 1024];
    int counter = 0;
    unsigned int saved = _mm_getcsr();
    ASSERT_EQ(co2_init_context(&g_co, Entry, &counter, stack, sizeof(stack)), 0);
    // The fresh context took the rounding mode in force at init.
    _mm_setcsr((saved & ~0x6000u) | 0x6000u);
    ASSERT_EQ(co2_init_context(&g_co, Entry, &counter, stack, sizeof(stack)), 0);
    _mm_setcsr(saved);
    if (co2_save_context(&g_main) == 0) {
        co2_restore_context(&g_co);
    }
    EXPECT_EQ(g_coMxcsr & 0x6000u, 0x6000u);
    EXPECT_EQ(_mm_getcsr() & 0x6000u, saved & 0x6000u);
    if (co2_save_context(&g_main) == 0) {
        co2_restore_context(&g_co);
    }
#else
    GTEST_SKIP() << "x86-64 only";
#endif
}

TEST(ChunkAllocatorTest, OneMappingYieldsSixteenMiBChunks)
{
    qrun::QSimpleAllocator allocator(1048576);
    std::vector<void*> chunks;
    for (int i = 0; i < 16; ++i) {
        chunks.push_back(allocator.allocMem());
        ASSERT_NE(chunks.back(), nullptr);
    }
    auto lowest = *std::min_element(chunks.begin(), chunks.end());
    auto highest = *std::max_element(chunks.begin(), chunks.end());
    EXPECT_EQ(static_cast<char*>(highest) - static_cast<char*>(lowest), 15 * 1048576);
    void* seventeenth = allocator.allocMem();
    EXPECT_TRUE(seventeenth < lowest || seventeenth > highest) << "a second mapping serves the 17th";
    allocator.freeMem(chunks[3]);
    EXPECT_EQ(allocator.allocMem(), chunks[3]);
    for (void* c : chunks) {
        allocator.freeMem(c);
    }
    allocator.freeMem(seventeenth);
    allocator.releaseMem();
}

TEST(CoroutineTest, FinishedTaskLeavesItsStackToTheNextOnTheThread)
{
    // Tasks that run one after another on a quiet pool reuse one chunk.
    std::atomic<qrun::CoRoutine*> first{nullptr};
    std::atomic<qrun::CoRoutine*> second{nullptr};
    std::atomic<pid_t> firstThread{0}, secondThread{0};
    int x = 0;
    Submit([&] {
        first = qrun::ExecuteCtx::Cur()->task->coroutine;
        firstThread = gettid();
    }, {}, {Data(&x)});
    Submit([&] {
        second = qrun::ExecuteCtx::Cur()->task->coroutine;
        secondThread = gettid();
    }, {Data(&x)});
    qrun_wait();
    ASSERT_NE(first.load(), nullptr);
    if (firstThread == secondThread) {
        EXPECT_EQ(first.load(), second.load());
    }
}

TEST(CoroutineTest, BlockedTaskKeepsItsStackAcrossWorkers)
{
    std::atomic<qrun::CoRoutine*> before{nullptr};
    std::atomic<qrun::CoRoutine*> after{nullptr};
    int local = 41;
    Submit([&] {
        int* onStack = &local;
        before = qrun::ExecuteCtx::Cur()->task->coroutine;
        Submit([] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); });
        qrun_wait();
        after = qrun::ExecuteCtx::Cur()->task->coroutine;
        ++*onStack;
    });
    qrun_wait();
    EXPECT_EQ(before.load(), after.load());
    EXPECT_EQ(local, 42);
}

// Each level of the tree blocks on its children: far more stacks are held
// at once than a worker keeps spare, and they come back on other workers
// in batches. A stack given to two live tasks shows in the frame's words.
void BlockingTree(int depth, unsigned id, std::atomic<int>& broken)
{
    constexpr int WORDS = 64;
    volatile unsigned frame[WORDS];
    for (int i = 0; i < WORDS; ++i) {
        frame[i] = id;
    }
    if (depth > 0) {
        Submit([depth, id, &broken] { BlockingTree(depth - 1, 2 * id, broken); });
        Submit([depth, id, &broken] { BlockingTree(depth - 1, 2 * id + 1, broken); });
        qrun_wait();
    }
    for (int i = 0; i < WORDS; ++i) {
        if (frame[i] != id) {
            broken++;
            return;
        }
    }
}

TEST(CoroutineTest, ManyBlockedTasksKeepTheirOwnStacks)
{
    std::atomic<int> broken{0};
    for (int round = 0; round < 3; ++round) {
        Submit([&broken] { BlockingTree(10, 1, broken); });
        qrun_wait();
    }
    EXPECT_EQ(broken.load(), 0);
}

TEST(CoroutineTest, WaitThatFindsTheEventDoneContinuesAtOnce)
{
    auto before = qrun::ReadTaskCounters();
    std::atomic<bool> done{false};
    Submit([&] {
        qrun_wait();  // no children: the predicate says continue
        done = true;
    });
    qrun_wait();
    EXPECT_TRUE(done);
    auto after = qrun::ReadTaskCounters();
    EXPECT_EQ(after.switched, before.switched);
}

TEST(CoroutineTest, SuspendedTaskStackCanBeDumped)
{
    std::atomic<qrun::CPUEUTask*> waiting{nullptr};
    std::atomic<bool> release{false};
    uint32_t switchedBefore = qrun::ReadTaskCounters().switched;
    Submit([&] {
        waiting = qrun::ExecuteCtx::Cur()->task;
        Submit([&] { WaitFor([&] { return release.load(); }); });
        qrun_wait();
    });
    // Switched out once its wait took effect.
    ASSERT_TRUE(WaitFor([&] { return qrun::ReadTaskCounters().switched > switchedBefore; }));
    std::string text;
    qrun::CPUEUTask::DumpTask(waiting.load(), text, true);
    release = true;
    qrun_wait();
    EXPECT_EQ(text.rfind("QRUN | #0 pc: ", 0), 0u) << text;
    EXPECT_NE(text.find("libqrun"), std::string::npos) << text;
    EXPECT_NE(text.find("CoYield"), std::string::npos) << text;
    // The caller's own stack comes from the fault-dump library.
    std::string own;
    qrun::CPUEUTask::DumpTask(nullptr, own, true);
    EXPECT_NE(own.find("#00 pc"), std::string::npos) << own;
}

__attribute__((noinline)) void SmashBelowStack()
{
    qrun::CoRoutine* co = qrun::ExecuteCtx::Cur()->task->coroutine;
    char* sp = static_cast<char*>(__builtin_frame_address(0));
    size_t depth = static_cast<size_t>(sp - co->stack) + 16;
    // A frame that reaches below the stack's lowest address; write the part
    // that overlaps the coroutine header.
    volatile char* big = static_cast<volatile char*>(__builtin_alloca(depth));
    size_t overlap = static_cast<size_t>(co->stack + 64 - const_cast<char*>(big));
    for (size_t i = 0; i < overlap && i < depth; ++i) {
        big[i] = 0x5A;
    }
}

TEST(CoroutineDeathTest, StackOverflowIsCaughtAtTheNextSwitch)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            SetQRUNLogLevel(0);
            Submit([] {
                SmashBelowStack();
                qrun_yield();
            });
            qrun_wait();
        },
        "");
}

}  // namespace
