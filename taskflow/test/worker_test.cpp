// The dispatch loop with scripted manager callbacks, the CPU monitor's
// decisions, task states and the record pools.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "eu/cpu_monitor.h"
#include "eu/worker.h"
#include "task/task.h"
#include "test_util.h"
#include "util/simple_allocator.h"

namespace {

using namespace qrun_test;

// Executor tasks whose function records the run and wakes the next one the
// way a waking coroutine does: into the worker's priority slot when free.
struct ChainTask {
    qrun_executor_task task{};
    int index = 0;
    ChainTask* next = nullptr;
    bool wokeIntoSlot = false;
};

std::mutex g_chainLock;
std::vector<int> g_chainOrder;
std::atomic<bool> g_chainDone{false};
std::atomic<void*> g_slotAfterDrain{nullptr};

void ChainFunc(qrun_executor_task* task, qrun_qos_t)
{
    auto* chain = reinterpret_cast<ChainTask*>(task);
    {
        std::lock_guard<std::mutex> guard(g_chainLock);
        g_chainOrder.push_back(chain->index);
    }
    qrun::ExecuteCtx* ctx = qrun::ExecuteCtx::Cur();
    if (chain->next != nullptr) {
        void* expected = nullptr;
        if (ctx->priority_task_ptr->compare_exchange_strong(expected, chain->next)) {
            chain->next->wokeIntoSlot = true;
        } else {
            g_slotAfterDrain = expected;
            ctx->localFifo->PushTail(chain->next);
        }
    }
}

TEST(DispatchTest, PrioritySlotDrainStopsAfterElevenWithTheMarker)
{
    qrun_executor_task_register_func(ChainFunc, qrun_executor_task_type_uv);
    constexpr int count = 14;
    std::vector<ChainTask> chain(count);
    for (int i = 0; i < count; ++i) {
        chain[i].task.type = qrun_executor_task_type_uv;
        chain[i].index = i;
        chain[i].next = i + 1 < count ? &chain[i + 1] : nullptr;
    }
    std::atomic<int> globalPicks{0};
    std::atomic<bool> retired{false};
    qrun::CpuWorkerOps ops;
    ops.PickUpTask = [](qrun::CPUWorker*) -> void* { return nullptr; };
    ops.PickUpTaskBatch = [&](qrun::CPUWorker*) -> void* {
        return globalPicks++ == 0 ? &chain[0].task : nullptr;
    };
    ops.NotifyTaskPicked = [](qrun::CPUWorker*) {};
    ops.WorkerIdleAction = [](qrun::CPUWorker*) { return qrun::RETIRE; };
    ops.WorkerRetired = [&](qrun::CPUWorker* w) {
        w->Detach();
        retired = true;
    };
    ops.WorkerPrepare = [](qrun::CPUWorker*) {};
    ops.TryPoll = [](qrun::CPUWorker*, int) { return qrun::RET_NULL; };
    ops.StealTaskBatch = [](qrun::CPUWorker*) { return 0u; };
    ops.TryMoveLocal2Global = [](qrun::CPUWorker*) {};
    auto* worker = new qrun::CPUWorker(2, std::move(ops), 0);
    ASSERT_TRUE(WaitFor([&] { return retired.load(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let the thread return
    std::vector<int> expected(count);
    for (int i = 0; i < count; ++i) {
        expected[i] = i;
    }
    EXPECT_EQ(g_chainOrder, expected);
    // The first pick went to the global queue; the next eleven came from the
    // slot; the twelfth wake found the marker and used the local queue.
    for (int i = 1; i <= 11; ++i) {
        EXPECT_TRUE(chain[i].wokeIntoSlot) << i;
    }
    EXPECT_FALSE(chain[12].wokeIntoSlot);
    EXPECT_EQ(g_slotAfterDrain.load(), qrun::PRIORITY_SLOT_MARKER);
    EXPECT_TRUE(chain[13].wokeIntoSlot);  // the marker was cleared by the next pick
    EXPECT_EQ(worker->priorityTask.load(), nullptr);
    delete worker;
}

class MonitorTest : public ::testing::Test {
protected:
    qrun::CpuMonitorOps Ops()
    {
        qrun::CpuMonitorOps ops;
        ops.IncWorker = [this](int) {
            ++incCalls;
            return incResult;
        };
        ops.WakeupWorkers = [this](int) { ++wakeCalls; };
        ops.GetTaskCount = [this](int) { return tasks; };
        ops.GetWorkerCount = [this](int) { return workers; };
        return ops;
    }
    int incCalls = 0;
    bool incResult = true;
    int wakeCalls = 0;
    int tasks = 1;
    int workers = 0;
};

TEST_F(MonitorTest, AddedTaskCreatesAWorkerCountedAtOnce)
{
    qrun::SCPUMonitor monitor(Ops());
    for (int i = 0; i < 4; ++i) {
        monitor.Notify(2, qrun::TASK_ADDED);
    }
    EXPECT_EQ(incCalls, 4);
    EXPECT_EQ(monitor.WakedWorkerNum(2), 4);
    monitor.Notify(2, qrun::TASK_ADDED);
    EXPECT_EQ(incCalls, 5);
    EXPECT_EQ(monitor.WakedWorkerNum(2), 5);
}

TEST_F(MonitorTest, SleepingWorkerIsWokenInsteadOfCreatingOne)
{
    qrun::SCPUMonitor monitor(Ops());
    monitor.Notify(2, qrun::TASK_ADDED);
    monitor.IntoSleep(2);
    monitor.Notify(2, qrun::TASK_ADDED);
    EXPECT_EQ(incCalls, 1);
    EXPECT_EQ(wakeCalls, 1);
}

TEST_F(MonitorTest, FailedCreationDoesNotCountAsExecuting)
{
    incResult = false;
    qrun::SCPUMonitor monitor(Ops());
    for (int i = 0; i < 20; ++i) {
        monitor.Notify(2, qrun::TASK_ADDED);
    }
    // Every attempt is retried instead of the pool looking full.
    EXPECT_EQ(incCalls, 20);
    EXPECT_EQ(monitor.WakedWorkerNum(2), 0);
}

TEST_F(MonitorTest, PickedNotificationWithEmptyQueueDoesNothing)
{
    tasks = 0;
    qrun::SCPUMonitor monitor(Ops());
    monitor.Notify(2, qrun::TASK_PICKED);
    EXPECT_EQ(incCalls, 0);
    EXPECT_EQ(wakeCalls, 0);
}

TEST_F(MonitorTest, BusyPoolSkipsPicksAndLocalAdds)
{
    qrun::SCPUMonitor monitor(Ops());
    for (int i = 0; i < 4; ++i) {
        monitor.Notify(3, qrun::TASK_ADDED);
    }
    workers = 5;
    tasks = 2;  // fewer queued than executing
    monitor.Notify(3, qrun::TASK_LOCAL);
    monitor.Notify(3, qrun::TASK_PICKED);
    EXPECT_EQ(incCalls, 4);
    monitor.Notify(3, qrun::TASK_ADDED);
    EXPECT_EQ(incCalls, 5);
}

TEST_F(MonitorTest, PoolAtItsMaximumNeitherCreatesNorWakes)
{
    qrun::SCPUMonitor monitor(Ops());
    for (int i = 0; i < 8; ++i) {
        monitor.Notify(1, qrun::TASK_ADDED);
    }
    monitor.Notify(1, qrun::TASK_ADDED);
    monitor.Notify(1, qrun::TASK_LOCAL);
    EXPECT_EQ(incCalls, 8);
    EXPECT_EQ(wakeCalls, 0);
    EXPECT_EQ(monitor.WakedWorkerNum(1), 8);
    // One worker asleep: below the maximum again, so the next task wakes it.
    monitor.IntoSleep(1);
    monitor.Notify(1, qrun::TASK_ADDED);
    EXPECT_EQ(incCalls, 8);
    EXPECT_EQ(wakeCalls, 1);
}

TEST_F(MonitorTest, WorkerMaximumIsValidatedAndSetOnce)
{
    qrun::SCPUMonitor monitor(Ops());
    EXPECT_EQ(monitor.SetWorkerMaxNum(4, 129), -1);
    EXPECT_EQ(monitor.SetWorkerMaxNum(4, 0), -1);
    EXPECT_EQ(monitor.SetWorkerMaxNum(4, 128), 0);
    EXPECT_EQ(monitor.SetWorkerMaxNum(4, 8), -1);
    int executing, sleeping;
    uint64_t max;
    monitor.Snapshot(4, executing, sleeping, max);
    EXPECT_EQ(max, 128u);
    monitor.Snapshot(5, executing, sleeping, max);
    EXPECT_EQ(max, 4u);
}

TEST(TaskStateTest, FinishedTaskRefusesTransitions)
{
    qrun::task_attr_private attr;
    qrun::RootTask root(&attr);
    qrun::SCPUEUTask task(&attr, &root, 1, 2);
    EXPECT_EQ(task.name, "t1");
    task.state.curState = qrun::TaskState::EXITED;
    EXPECT_EQ(qrun::TaskState::OnTransition(qrun::TaskState::READY, &task), -1);
    EXPECT_EQ(task.state.curState, qrun::TaskState::EXITED);
    EXPECT_EQ(qrun::TaskState::OnTransition(qrun::TaskState::READY, nullptr), -1);
    EXPECT_EQ(qrun::TaskState::OnTransition(qrun::TaskState::READY, &root), 0);
    EXPECT_STREQ(qrun::TaskState::String(qrun::TaskState::BLOCKED), "BLOCKED");
    // The type word of a task record (third word) is zero.
    EXPECT_EQ(reinterpret_cast<const uint64_t*>(&task)[2], 0u);
    EXPECT_EQ(reinterpret_cast<const char*>(&task.fq_we.node) - reinterpret_cast<const char*>(&task.type), 8);
}

// Nested names are the parent's name, a dot and the child's number, kept
// whole when they outgrow the record's own room for them.
TEST(TaskStateTest, NestedNamesKeepEveryLevel)
{
    qrun::task_attr_private attr;
    qrun::RootTask root(&attr);
    std::vector<std::unique_ptr<qrun::SCPUEUTask>> chain;
    std::string expected = "t";
    qrun::CPUEUTask* parent = &root;
    for (uint64_t level = 0; level < 12; ++level) {
        uint64_t seq = 1000000000ULL + level;
        chain.push_back(std::make_unique<qrun::SCPUEUTask>(&attr, parent, seq, 2));
        expected += (level == 0 ? "" : ".") + std::to_string(seq);
        EXPECT_EQ(chain.back()->name, expected) << level;
        EXPECT_EQ(chain.back()->name.size(), expected.size());
        parent = chain.back().get();
    }
    qrun::task_attr_private named;
    named.name = std::string(100, 'n');
    qrun::SCPUEUTask own(&named, parent, 1, 2);
    EXPECT_EQ(own.name, named.name);
}

TEST(TaskStateTest, RecycleWithLiveChildrenWaitsForTheLastChild)
{
    qrun::task_attr_private attr;
    qrun::RootTask root(&attr);
    void* slot = qrun::SimpleAllocator<qrun::SCPUEUTask>::AllocMem();
    auto* parent = new (slot) qrun::SCPUEUTask(&attr, &root, 1, 2);
    qrun::SCPUEUTask first(&attr, parent, 1, 2);
    qrun::SCPUEUTask second(&attr, parent, 2, 2);
    parent->childWaitRefCnt = 2;
    size_t live = qrun::SimpleAllocator<qrun::SCPUEUTask>::Instance().getUnfreed().size();
    parent->RecycleTask();
    EXPECT_EQ(parent->releaseMark, 8u);
    first.DecChildRef();
    EXPECT_EQ(qrun::SimpleAllocator<qrun::SCPUEUTask>::Instance().getUnfreed().size(), live);
    second.DecChildRef();
    EXPECT_EQ(qrun::SimpleAllocator<qrun::SCPUEUTask>::Instance().getUnfreed().size(), live - 1);
}

TEST(PoolTest, BeyondTheBlockRecordsAreSeparateAndSlotsAreReusedFirst)
{
    struct Record {
        char bytes[40000];
    };
    auto& pool = qrun::SimpleAllocator<Record>::Instance();
    std::vector<void*> slots;
    for (size_t i = 0; i < 131072 / sizeof(Record); ++i) {
        slots.push_back(qrun::SimpleAllocator<Record>::AllocMem());
        EXPECT_TRUE(pool.InBlock(slots.back()));
    }
    void* extra = qrun::SimpleAllocator<Record>::AllocMem();
    EXPECT_FALSE(pool.InBlock(extra));
    EXPECT_EQ(pool.getUnfreed().size(), slots.size() + 1);
    qrun::SimpleAllocator<Record>::FreeStorage(slots[1]);
    EXPECT_EQ(qrun::SimpleAllocator<Record>::AllocMem(), slots[1]);
    qrun::SimpleAllocator<Record>::FreeStorage(extra);
    for (void* s : slots) {
        qrun::SimpleAllocator<Record>::FreeStorage(s);
    }
    EXPECT_TRUE(pool.getUnfreed().empty());
}

// A freed record beyond the block is handed out again (the block's slots
// first), and only records in use are listed.
TEST(PoolTest, FreedRecordsBeyondTheBlockAreReusedAndListedOnlyInUse)
{
    struct Record {
        char bytes[30000];
    };
    using Pool = qrun::SimpleAllocator<Record>;
    auto& pool = Pool::Instance();
    std::vector<void*> slots;
    for (size_t i = 0; i < pool.BlockSlots(); ++i) {
        slots.push_back(Pool::AllocMem());
    }
    void* first = Pool::AllocMem();
    void* second = Pool::AllocMem();
    ASSERT_FALSE(pool.InBlock(first));
    ASSERT_NE(first, second);
    Pool::FreeStorage(first);
    std::vector<Record*> listed = pool.getUnfreed();
    EXPECT_EQ(listed.size(), slots.size() + 1);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), first), 0);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), second), 1);
    Pool::FreeStorage(slots[0]);
    EXPECT_EQ(Pool::AllocMem(), slots[0]);
    EXPECT_EQ(Pool::AllocMem(), first);
    EXPECT_EQ(pool.getUnfreed().size(), slots.size() + 2);
    Pool::FreeStorage(first);
    Pool::FreeStorage(second);
    for (void* s : slots) {
        Pool::FreeStorage(s);
    }
    EXPECT_TRUE(pool.getUnfreed().empty());
}

// Threads taking and returning records at once, past the block and back:
// no record is handed out twice, and at the end nothing is left taken.
TEST(PoolTest, ConcurrentTakersNeverShareARecord)
{
    struct Record {
        std::atomic<int> owner;
        char bytes[4092];
    };
    auto& pool = qrun::SimpleAllocator<Record>::Instance();
    constexpr int THREADS = 6;
    constexpr size_t HELD = 8;  // six threads of eight exceed the block's 32
    std::atomic<int> clashes{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([t, &clashes] {
            std::vector<Record*> held;
            for (int round = 0; round < 2000; ++round) {
                while (held.size() < HELD) {
                    auto* r = static_cast<Record*>(qrun::SimpleAllocator<Record>::AllocMem());
                    r->owner.store(t, std::memory_order_relaxed);
                    held.push_back(r);
                }
                for (Record* r : held) {
                    if (r->owner.load(std::memory_order_relaxed) != t) {
                        clashes++;
                    }
                    qrun::SimpleAllocator<Record>::FreeStorage(r);
                }
                held.clear();
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_EQ(clashes.load(), 0);
    EXPECT_TRUE(pool.getUnfreed().empty());
}

// Records made on one thread and freed on another come back through the
// freeing thread's cache and the depot: at every step exactly the records
// held are listed, block slots and separate records alike, and a record
// taken again is never one still held.
TEST(PoolTest, RecordsFreedOnAnotherThreadAreListedOnlyWhileHeld)
{
    struct Record {
        char bytes[4096];
    };
    using Pool = qrun::SimpleAllocator<Record>;
    auto& pool = Pool::Instance();
    auto listed = [&pool] {
        std::vector<Record*> records = pool.getUnfreed();
        return std::set<void*>(records.begin(), records.end());
    };
    constexpr size_t HELD = 1000;
    std::vector<void*> first;
    std::thread([&first] {
        for (size_t i = 0; i < HELD; ++i) {
            first.push_back(Pool::AllocMem());
        }
    }).join();
    EXPECT_EQ(listed(), std::set<void*>(first.begin(), first.end()));
    std::thread([&first] {
        for (void* record : first) {
            Pool::FreeStorage(record);
        }
    }).join();
    EXPECT_TRUE(listed().empty());
    std::vector<void*> second;
    std::thread([&second] {
        for (size_t i = 0; i < HELD; ++i) {
            second.push_back(Pool::AllocMem());
        }
    }).join();
    std::set<void*> secondSet(second.begin(), second.end());
    EXPECT_EQ(secondSet.size(), HELD);
    EXPECT_EQ(listed(), secondSet);
    std::thread([&second] {
        for (size_t i = 0; i < HELD; i += 2) {
            Pool::FreeStorage(second[i]);
        }
    }).join();
    std::set<void*> odd;
    for (size_t i = 1; i < HELD; i += 2) {
        odd.insert(second[i]);
    }
    EXPECT_EQ(listed(), odd);
    for (void* record : odd) {
        Pool::FreeStorage(record);
    }
    EXPECT_TRUE(listed().empty());
}

// The listing read while producers take records and consumers free them
// (caches emptied and refilled, filled and spilled at once): every record
// held throughout is listed, none twice, and the free ones beyond what is
// in flight are not.
TEST(PoolTest, ListingRacingTakersAndFreersSeesTheHeldRecordsOnly)
{
    struct Record {
        char bytes[64];
    };
    using Pool = qrun::SimpleAllocator<Record>;
    auto& pool = Pool::Instance();
    constexpr int PAIRS = 3;
    constexpr size_t HELD = 16;
    constexpr size_t QUEUED = 96;  // past a cache's 64, so the freer spills
    constexpr size_t BATCH = 8;
    // Held records come from this thread's cache, their copies left above its count.
    std::vector<void*> held(200);
    for (void*& r : held) {
        r = Pool::AllocMem();
    }
    for (void* r : held) {
        Pool::FreeStorage(r);
    }
    held.resize(PAIRS * HELD);
    for (void*& r : held) {
        r = Pool::AllocMem();
    }
    struct Hand {
        std::mutex lock;
        std::vector<void*> records;
    };
    std::vector<Hand> hands(PAIRS);
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int p = 0; p < PAIRS; ++p) {
        threads.emplace_back([&hand = hands[p], &stop] {
            while (!stop.load(std::memory_order_relaxed)) {
                void* made[BATCH];
                for (void*& r : made) {
                    r = Pool::AllocMem();
                }
                // Once stopped the freer may be gone: the batch is left queued.
                for (bool queued = false; !queued;) {
                    std::lock_guard<std::mutex> guard(hand.lock);
                    queued = hand.records.size() + BATCH <= QUEUED || stop.load(std::memory_order_relaxed);
                    if (queued) {
                        hand.records.insert(hand.records.end(), made, made + BATCH);
                    }
                }
            }
        });
        threads.emplace_back([&hand = hands[p], &stop] {
            std::vector<void*> taken;
            while (!stop.load(std::memory_order_relaxed) || !taken.empty()) {
                for (void* r : taken) {
                    Pool::FreeStorage(r);
                }
                taken.clear();
                std::lock_guard<std::mutex> guard(hand.lock);
                taken.swap(hand.records);
            }
        });
    }
    // In flight per pair: the queue, a producer's batch, what the consumer took.
    constexpr size_t IN_FLIGHT = PAIRS * (QUEUED + BATCH + QUEUED);
    for (int round = 0; round < 300; ++round) {
        std::vector<Record*> listed = pool.getUnfreed();
        std::set<void*> unique(listed.begin(), listed.end());
        ASSERT_EQ(unique.size(), listed.size()) << round;
        for (void* r : held) {
            ASSERT_EQ(unique.count(r), 1u) << round;
        }
        ASSERT_LE(listed.size(), held.size() + IN_FLIGHT) << round;
    }
    stop = true;
    for (auto& th : threads) {
        th.join();
    }
    for (Hand& hand : hands) {
        for (void* r : hand.records) {
            Pool::FreeStorage(r);
        }
    }
    std::vector<Record*> left = pool.getUnfreed();
    EXPECT_EQ(std::set<void*>(left.begin(), left.end()), std::set<void*>(held.begin(), held.end()));
    for (void* r : held) {
        Pool::FreeStorage(r);
    }
    EXPECT_TRUE(pool.getUnfreed().empty());
}

// More threads alive at once than there are caches: the ones without a
// cache take the shared path, and no record is handed to two threads.
TEST(PoolTest, ThreadsBeyondTheCachesShareNoRecord)
{
    struct Record {
        std::atomic<int> owner;
        char bytes[60];
    };
    using Pool = qrun::SimpleAllocator<Record>;
    constexpr int THREADS = 80;
    std::atomic<int> ready{0};
    std::atomic<int> clashes{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([t, &ready, &clashes] {
            Pool::FreeStorage(Pool::AllocMem());  // claims a cache while the others live
            ready++;
            while (ready.load() < THREADS) {
                std::this_thread::yield();
            }
            for (int round = 0; round < 200; ++round) {
                Record* mine[4];
                for (Record*& r : mine) {
                    r = static_cast<Record*>(Pool::AllocMem());
                    r->owner.store(t, std::memory_order_relaxed);
                }
                std::this_thread::yield();
                for (Record* r : mine) {
                    clashes += r->owner.load(std::memory_order_relaxed) != t ? 1 : 0;
                    Pool::FreeStorage(r);
                }
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_EQ(clashes.load(), 0);
    EXPECT_TRUE(Pool::Instance().getUnfreed().empty());
}

}  // namespace
