// Ready queues, the worker-local ring, batch pick-up and stealing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "eu/spmc_queue.h"
#include "eu/worker_manager.h"
#include "sched/scheduler.h"

namespace {

using qrun::ExecutorLink;
using qrun::SFIFOScheduler;
using qrun::SpmcQueue;

// Checks that the ready queue, the worker-local ring and the transfers between them keep their
// order and neither lose nor repeat an entry. A FakeExecutor stands for a queued task, and the
// tests turn a returned task address back into an index in their vector. With several submitters,
// entry s * kEach + i is the i-th push of submitter s, so division and remainder recover both. The
// concurrent tests record what each thread took and judge it after all threads have joined.
struct FakeExecutor {
    FakeExecutor()
    {
        task.type = qrun_executor_task_type_uv;
        // A link that points to itself means "not queued", the state a picked entry must return
        // to. As it holds its own address, an entry must not be copied or moved, so the vectors
        // below are created at full size.
        task.queueLink.prev = task.queueLink.next = &task.queueLink;
    }
    qrun_executor_task task{};
};

TEST(FifoQueueTest, ServesInArrivalOrderAndMarksDequeuedLinks)
{
    SFIFOScheduler queue;
    FakeExecutor a, b, c;
    for (FakeExecutor* e : {&a, &b, &c}) {
        queue.WakeupNodeImpl(ExecutorLink(&e->task));
    }
    EXPECT_EQ(queue.RQSizeImpl(), 3);
    EXPECT_EQ(queue.PickNextTaskImpl(), &a.task);
    EXPECT_EQ(a.task.queueLink.next, &a.task.queueLink);
    EXPECT_EQ(a.task.queueLink.prev, &a.task.queueLink);
    // Removing the last entry leaves only b, so the second pick after this must find the queue
    // empty.
    queue.RemoveNodeImpl(ExecutorLink(&c.task));
    EXPECT_EQ(queue.PickNextTaskImpl(), &b.task);
    EXPECT_EQ(queue.PickNextTaskImpl(), nullptr);
    EXPECT_TRUE(queue.RQEmptyImpl());
}

TEST(FifoQueueTest, TypeWordTellsTaskRecordsFromExecutorTasks)
{
    // A task record's link has a zero word before it; the queue hands back
    // the task that owns the wait entry.
    struct alignas(8) FakeRecord {
        // The two words put a zero in front of the entry's link. That zero is what tells the queue
        // this isn't an executor task, whose type is non-zero.
        uint64_t reserved = 0;
        uint64_t type = 0;
        qrun::WaitEntry entry;
    } record;
    // A made-up address that is only compared and never dereferenced.
    auto* owner = reinterpret_cast<qrun::CPUEUTask*>(0x1000);
    record.entry.task = owner;
    SFIFOScheduler queue;
    FakeExecutor e;
    queue.WakeupNodeImpl(&record.entry.node);
    queue.WakeupNodeImpl(ExecutorLink(&e.task));
    EXPECT_EQ(queue.PickNextTaskImpl(), owner);
    EXPECT_EQ(queue.PickNextTaskImpl(), &e.task);
}

TEST(FifoQueueTest, RemovalAnswersWhetherTheNodeWasQueued)
{
    SFIFOScheduler queue;
    FakeExecutor never, taken, waiting, last;
    for (FakeExecutor* e : {&taken, &waiting, &last}) {
        queue.WakeupNodeImpl(ExecutorLink(&e->task));
    }
    EXPECT_EQ(queue.PickNextTaskImpl(), &taken.task);
    // Pushed after the first pick, so still in the submitters' intake.
    queue.WakeupNodeImpl(ExecutorLink(&never.task));
    queue.RemoveNodeImpl(ExecutorLink(&never.task));
    struct Case {
        FakeExecutor* entry;
        bool queued;
    };
    // True is returned only for an entry still queued: not for one already removed or picked, nor
    // for a second removal of the same one.
    for (const Case& c : {Case{&never, false}, Case{&taken, false}, Case{&waiting, true}, Case{&waiting, false}}) {
        EXPECT_EQ(queue.RemoveNodeImpl(ExecutorLink(&c.entry->task)), c.queued);
    }
    // Four were pushed, one was picked and two removed, which leaves 1.
    EXPECT_EQ(queue.RQSizeImpl(), 1);
    EXPECT_EQ(queue.PickNextTaskImpl(), &last.task);
    EXPECT_TRUE(queue.RQEmptyImpl());
}

TEST(FifoQueueTest, ConcurrentSubmittersKeepTheirOrderAndLoseNothing)
{
    // Four submitters push without a lock while two pickers take under one,
    // as the workers do under the sleep lock.
    constexpr int kSubmitters = 4;
    constexpr int kEach = 20000;
    std::vector<FakeExecutor> entries(kSubmitters * kEach);
    SFIFOScheduler queue;
    std::mutex pickLock;
    std::atomic<int> picked{0};
    std::vector<int> seen;
    std::vector<std::thread> threads;
    for (int s = 0; s < kSubmitters; ++s) {
        threads.emplace_back([&, s] {
            for (int i = 0; i < kEach; ++i) {
                queue.WakeupNodeImpl(ExecutorLink(&entries[s * kEach + i].task));
            }
        });
    }
    for (int p = 0; p < 2; ++p) {
        threads.emplace_back([&] {
            // Read outside the lock, so a picker can still come in after the last entry is gone;
            // the null check below covers that.
            while (picked.load() < kSubmitters * kEach) {
                std::lock_guard<std::mutex> guard(pickLock);
                void* task = queue.PickNextTaskImpl();
                if (task != nullptr) {
                    // The queue returns the address of the task member. Going back by the member's
                    // offset gives the entry, and the distance from the vector's start its index.
                    auto* entry = reinterpret_cast<FakeExecutor*>(static_cast<char*>(task) - offsetof(FakeExecutor, task));
                    // Stored while the lock is held, so the list is in the true order of the
                    // picks.
                    seen.push_back(static_cast<int>(entry - entries.data()));
                    picked.fetch_add(1);
                }
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    // The picks, in the order taken, keep every submitter's order and
    // hold every entry once.
    std::set<int> all;
    std::vector<int> lastOf(kSubmitters, -1);
    int outOfOrder = 0;
    for (int index : seen) {
        // For example, index 40005 is push 5 of submitter 2 and must come after a smaller number
        // from the same submitter. Equal counts as out of order too, which catches an entry taken
        // twice in a row.
        outOfOrder += index % kEach <= lastOf[index / kEach] ? 1 : 0;
        lastOf[index / kEach] = index % kEach;
        all.insert(index);
    }
    EXPECT_EQ(outOfOrder, 0);
    EXPECT_EQ(all.size(), entries.size());
    EXPECT_TRUE(queue.RQEmptyImpl());
}

TEST(FifoQueueTest, PickersWithoutOuterLockTakeBatchesInOrderAndEachEntryOnce)
{
    // The pickers rely on the queue's own lock only, some one at a time,
    // some in batches, while the submitters push.
    constexpr int kSubmitters = 4;
    constexpr int kEach = 20000;
    constexpr int kPickers = 3;
    std::vector<FakeExecutor> entries(kSubmitters * kEach);
    SFIFOScheduler queue;
    std::atomic<int> picked{0};
    // One list per picker, so recording needs no lock that would also serialise the picks under
    // test.
    std::vector<std::vector<int>> seen(kPickers);
    std::vector<std::thread> threads;
    for (int s = 0; s < kSubmitters; ++s) {
        threads.emplace_back([&, s] {
            for (int i = 0; i < kEach; ++i) {
                queue.WakeupNodeImpl(ExecutorLink(&entries[s * kEach + i].task));
            }
        });
    }
    for (int p = 0; p < kPickers; ++p) {
        threads.emplace_back([&, p] {
            // Room for one entry plus the 128 given as the limit below.
            void* batch[129];
            while (picked.load() < kSubmitters * kEach) {
                // Picker 0 takes single entries, so n is 0 or 1; the others take batches. Mixing
                // them sets both ways of picking against each other.
                int n = p == 0 ? (batch[0] = queue.PickNextTaskImpl()) != nullptr : queue.PickNextTasksImpl(batch, 2, 128);
                for (int i = 0; i < n; ++i) {
                    auto* entry =
                        reinterpret_cast<FakeExecutor*>(static_cast<char*>(batch[i]) - offsetof(FakeExecutor, task));
                    seen[p].push_back(static_cast<int>(entry - entries.data()));
                }
                picked.fetch_add(n);
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    // Each picker's takes keep every submitter's order (the list is served
    // from its head only), and together hold every entry once.
    std::set<int> all;
    int outOfOrder = 0;
    size_t total = 0;
    // Order is checked within each picker, since nothing orders the lists of different pickers
    // against each other.
    for (const std::vector<int>& picks : seen) {
        std::vector<int> lastOf(kSubmitters, -1);
        for (int index : picks) {
            outOfOrder += index % kEach <= lastOf[index / kEach] ? 1 : 0;
            lastOf[index / kEach] = index % kEach;
            all.insert(index);
        }
        total += picks.size();
    }
    EXPECT_EQ(outOfOrder, 0);
    // The total and the set are both needed: if one entry came twice and another were lost, the
    // total would still fit but the set would be one short.
    EXPECT_EQ(total, entries.size());
    EXPECT_EQ(all.size(), entries.size());
    EXPECT_TRUE(queue.RQEmptyImpl());
    void* none = nullptr;
    // An empty queue gives 0 and writes nothing, so a single slot is enough here.
    EXPECT_EQ(queue.PickNextTasksImpl(&none, 2, 128), 0);
}

TEST(FifoQueueTest, GrowsPastItsFirstRingWhileSubmittersPushAndCancelKeepsTheRest)
{
    // No picker runs until the pushes end, so the ring has to grow several
    // times under the submitters' claims; cancels then come from the middle
    // and the ends of the grown ring.
    constexpr int kSubmitters = 4;
    constexpr int kEach = 5000;
    std::vector<FakeExecutor> entries(kSubmitters * kEach);
    SFIFOScheduler queue;
    std::vector<std::thread> threads;
    for (int s = 0; s < kSubmitters; ++s) {
        threads.emplace_back([&, s] {
            for (int i = 0; i < kEach; ++i) {
                queue.WakeupNodeImpl(ExecutorLink(&entries[s * kEach + i].task));
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    ASSERT_EQ(queue.RQSizeImpl(), kSubmitters * kEach);
    // The first two entries, the last of submitter 0 and the first of submitter 1 (4999 and 5000),
    // one from the middle (10017), and the last of all (19999).
    std::set<int> cancelled = {0, 1, kEach - 1, kEach, 2 * kEach + 17, kSubmitters * kEach - 1};
    for (int index : cancelled) {
        EXPECT_TRUE(queue.RemoveNodeImpl(ExecutorLink(&entries[index].task))) << index;
        // A cancelled entry must be known as gone at once, even though its neighbours are still
        // queued.
        EXPECT_FALSE(queue.RemoveNodeImpl(ExecutorLink(&entries[index].task))) << index;
    }
    EXPECT_EQ(queue.RQSizeImpl(), kSubmitters * kEach - static_cast<int>(cancelled.size()));
    std::vector<int> lastOf(kSubmitters, -1);
    std::set<int> all;
    int outOfOrder = 0;
    void* batch[129];
    for (int n; (n = queue.PickNextTasksImpl(batch, 2, 128)) != 0;) {
        for (int i = 0; i < n; ++i) {
            auto* entry = reinterpret_cast<FakeExecutor*>(static_cast<char*>(batch[i]) - offsetof(FakeExecutor, task));
            int index = static_cast<int>(entry - entries.data());
            // Cancelled entries leave gaps in a submitter's numbers, so only a step back or a
            // repeat counts.
            outOfOrder += index % kEach <= lastOf[index / kEach] ? 1 : 0;
            lastOf[index / kEach] = index % kEach;
            EXPECT_EQ(cancelled.count(index), 0u) << index;
            all.insert(index);
        }
    }
    EXPECT_EQ(outOfOrder, 0);
    EXPECT_EQ(all.size(), entries.size() - cancelled.size());
    EXPECT_TRUE(queue.RQEmptyImpl());
    // The ring serves again from where it stopped.
    FakeExecutor again;
    queue.WakeupNodeImpl(ExecutorLink(&again.task));
    EXPECT_EQ(queue.PickNextTaskImpl(), &again.task);
}

TEST(SpmcQueueTest, CapacityLimits)
{
    SpmcQueue unusable;
    // Init reports failure as the largest unsigned value. The ring then refuses pushes and gives
    // null on a pop.
    EXPECT_EQ(unusable.Init(0), static_cast<unsigned int>(-1));
    EXPECT_EQ(unusable.PushTail(&unusable), -1);
    EXPECT_EQ(unusable.PopHead(), nullptr);
    SpmcQueue q;
    ASSERT_EQ(q.Init(128), 0u);
    std::vector<int> items(129);
    for (int i = 0; i < 128; ++i) {
        ASSERT_EQ(q.PushTail(&items[i]), 0);
    }
    // All 128 slots can be used and the next push is refused without harm to the content. One pop
    // frees one slot, which the push below takes.
    EXPECT_EQ(q.PushTail(&items[128]), -1);
    EXPECT_EQ(q.GetLength(), 128u);
    EXPECT_EQ(q.PopHead(), &items[0]);
    EXPECT_EQ(q.PushTail(&items[128]), 0);
}

TEST(SpmcQueueTest, StealingTakesHalfRoundedUp)
{
    // Half rounded up, (n + 1) / 2: five entries give 3, and a single one is taken as well, so a
    // victim with one entry isn't passed over.
    struct Case {
        unsigned int length, moved;
    } cases[] = {{1, 1}, {2, 1}, {5, 3}, {8, 4}};
    for (auto c : cases) {
        SpmcQueue victim, thief;
        victim.Init(128);
        thief.Init(128);
        std::vector<int> items(c.length);
        for (auto& item : items) {
            victim.PushTail(&item);
        }
        EXPECT_EQ(qrun::StealHalf(victim, thief), c.moved) << c.length;
        EXPECT_EQ(thief.GetLength(), c.moved);
        // The thief starts with the victim's oldest entry.
        EXPECT_EQ(thief.PopHead(), &items[0]);
    }
}

TEST(SpmcQueueTest, StealingKeepsTheOrderAndStopsWhenTheThiefIsFull)
{
    SpmcQueue victim, thief;
    victim.Init(16);
    thief.Init(4);
    std::vector<int> items(10);
    for (auto& item : items) {
        victim.PushTail(&item);
    }
    int mine[2];
    thief.PushTail(&mine[0]);
    thief.PushTail(&mine[1]);
    // Half of ten is five, but the thief has room for two.
    EXPECT_EQ(qrun::StealHalf(victim, thief), 2u);
    EXPECT_EQ(thief.PopHead(), &mine[0]);
    EXPECT_EQ(thief.PopHead(), &mine[1]);
    EXPECT_EQ(thief.PopHead(), &items[0]);
    EXPECT_EQ(thief.PopHead(), &items[1]);
    // Ten less the two that moved: what didn't fit stays with the victim, in order.
    EXPECT_EQ(victim.GetLength(), 8u);
    EXPECT_EQ(victim.PopHead(), &items[2]);
    // The owner's look at its head takes nothing.
    EXPECT_EQ(victim.PeekHead(), &items[3]);
    EXPECT_EQ(victim.GetLength(), 7u);
    EXPECT_EQ(thief.PeekHead(), nullptr);
}

TEST(SpmcQueueTest, GlobalTransferMovesAtMostStepPlusOne)
{
    SpmcQueue q;
    q.Init(16);
    std::vector<int> items(10);
    for (auto& item : items) {
        q.PushTail(&item);
    }
    std::vector<void*> got;
    q.PopHeadToGlobalQueue(3, 2, [&](void* p, int qos) {
        EXPECT_EQ(qos, 2);
        got.push_back(p);
        return true;
    });
    // A step of 3 moves 4 of the ten entries, which leaves 6.
    EXPECT_EQ(got.size(), 4u);
    // The first refusal ends the transfer. The entry offered is already out of the ring, so 6
    // becomes 5, although the step would have allowed all six.
    q.PopHeadToGlobalQueue(5, 2, [&](void*, int) { return false; });
    EXPECT_EQ(q.GetLength(), 5u);  // the refused entry is not put back
}

TEST(SpmcQueueTest, ConcurrentThievesTakeEachEntryOnce)
{
    SpmcQueue q;
    q.Init(128);
    constexpr int total = 20000;
    std::vector<int> items(total);
    std::atomic<bool> producing{true};
    std::atomic<int> taken{0};
    std::vector<std::vector<void*>> seen(3);
    std::vector<std::thread> thieves;
    for (int t = 0; t < 3; ++t) {
        thieves.emplace_back([&, t] {
            // The flag is read before the length and cleared only after the last push, so a thief
            // that sees both conditions false leaves nothing behind.
            while (producing.load() || q.GetLength() != 0) {
                if (void* p = q.PopHead()) {
                    seen[t].push_back(p);
                    taken++;
                }
            }
        });
    }
    // The index advances only on success. The ring holds 128 entries, so the producer often has to
    // retry until a thief makes room.
    for (int i = 0; i < total;) {
        if (q.PushTail(&items[i]) == 0) {
            ++i;
        }
    }
    producing = false;
    for (auto& t : thieves) {
        t.join();
    }
    std::set<void*> unique;
    for (auto& v : seen) {
        unique.insert(v.begin(), v.end());
    }
    EXPECT_EQ(taken.load(), total);
    EXPECT_EQ(unique.size(), static_cast<size_t>(total));
}

TEST(BatchPickTest, FairShareGoesToTheLocalQueue)
{
    // The share is queued / executing: one entry is returned and the rest go to the local ring. 10
    // / 3 is 3, so 2 move; 1 / 3 is 0, yet the one entry is still returned. With a single
    // executing worker nothing moves. 300 / 2 would move 149, but the ring has room for 127.
    struct Case {
        int queued, executing;
        unsigned int movedToLocal;
    } cases[] = {{10, 3, 2}, {8, 3, 1}, {10, 1, 0}, {1, 3, 0}, {300, 2, 127}};
    for (auto c : cases) {
        SFIFOScheduler queue;
        std::vector<FakeExecutor> tasks(c.queued);
        for (auto& t : tasks) {
            queue.WakeupNodeImpl(ExecutorLink(&t.task));
        }
        SpmcQueue local;
        local.Init(128);
        // Only the last case expects 127. The filler takes one of the 128 slots, so the limit
        // tested is the room left and not the capacity; the check below subtracts it again.
        if (c.movedToLocal == 127) {
            int filler = 0;
            local.PushTail(&filler);  // room for 127 only
        }
        void* first = qrun::PickBatchFrom(queue, local, c.executing);
        EXPECT_EQ(first, &tasks[0].task) << c.queued << "/" << c.executing;
        EXPECT_EQ(local.GetLength() - (c.movedToLocal == 127 ? 1 : 0), c.movedToLocal) << c.queued << "/"
                                                                                      << c.executing;
    }
    SFIFOScheduler empty;
    SpmcQueue local;
    local.Init(8);
    EXPECT_EQ(qrun::PickBatchFrom(empty, local, 3), nullptr);
}

}  // namespace
