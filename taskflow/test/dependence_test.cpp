// Ordering of tasks by their data: the version rules seen through the C API.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "dm/dependence_manager.h"
#include "task/task.h"
#include "eu/execute_unit.h"
#include "eu/worker.h"
#include "eu/worker_manager.h"
#include "test_util.h"
#include "util/simple_allocator.h"

namespace {

using namespace qrun_test;

// Start and end events of tasks, in the order they happened.
class Timeline {
public:
    std::function<void()> Step(const std::string& name, int sleepMs = 3)
    {
        return [this, name, sleepMs] {
            Record(name + "+");
            std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
            Record(name + "-");
        };
    }
    void Record(const std::string& event)
    {
        std::lock_guard<std::mutex> guard(lock_);
        events_.push_back(event);
    }
    size_t At(const std::string& event)
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (size_t i = 0; i < events_.size(); ++i) {
            if (events_[i] == event) {
                return i;
            }
        }
        ADD_FAILURE() << "no event " << event;
        return 0;
    }
    // True when a ended before b started.
    bool Before(const std::string& a, const std::string& b) { return At(a + "-") < At(b + "+"); }

private:
    std::mutex lock_;
    std::vector<std::string> events_;
};

// A task that holds its outputs until Open is called.
class Gate {
public:
    std::function<void()> Body()
    {
        auto future = promise_.get_future().share();
        return [future] { future.wait(); };
    }
    void Open() { promise_.set_value(); }

private:
    std::promise<void> promise_;
};

TEST(DependenceTest, WritersAndReadersOfOneAddressRunInOrder)
{
    Timeline t;
    int x = 0;
    Submit(t.Step("A"), {}, {Data(&x)});
    Submit(t.Step("B"), {Data(&x)});
    Submit(t.Step("C"), {}, {Data(&x)});
    Submit(t.Step("D"), {Data(&x)});
    qrun_wait();
    EXPECT_TRUE(t.Before("A", "B"));
    EXPECT_TRUE(t.Before("B", "C"));
    EXPECT_TRUE(t.Before("C", "D"));
}

TEST(DependenceTest, ReadersShareAVersionAndALaterWriterWaitsForBoth)
{
    Timeline t;
    int x = 0;
    std::atomic<int> started{0};
    std::atomic<bool> overlapped{false};
    auto reader = [&](const std::string& name) {
        return [&, name] {
            t.Record(name + "+");
            started++;
            if (WaitFor([&] { return started.load() == 2; }, std::chrono::seconds(10))) {
                overlapped = true;
            }
            t.Record(name + "-");
        };
    };
    Submit(reader("R1"), {Data(&x)});
    Submit(reader("R2"), {Data(&x)});
    Submit(t.Step("W"), {}, {Data(&x)});
    qrun_wait();
    EXPECT_TRUE(overlapped);
    EXPECT_TRUE(t.Before("R1", "W"));
    EXPECT_TRUE(t.Before("R2", "W"));
}

// One reader joins while the version is still being written, one after
// it was written; a later writer waits for both, whichever ends first.
TEST(DependenceTest, AWriterWaitsForReadersJoinedBeforeAndAfterTheWrite)
{
    for (bool earlyReaderEndsFirst : {true, false}) {
        SCOPED_TRACE(earlyReaderEndsFirst ? "early reader ends first" : "late reader ends first");
        Timeline t;
        int x = 0;
        Gate writerGate;
        Gate earlyGate;
        Gate lateGate;
        std::atomic<bool> earlyStarted{false};
        std::atomic<bool> lateStarted{false};
        std::atomic<bool> writerStarted{false};
        auto earlyBody = earlyGate.Body();
        auto lateBody = lateGate.Body();
        Submit(writerGate.Body(), {}, {Data(&x)});
        Submit(
            [&, earlyBody] {
                earlyStarted = true;
                earlyBody();
                t.Record("early-");
            },
            {Data(&x)});
        writerGate.Open();
        ASSERT_TRUE(WaitFor([&] { return earlyStarted.load(); }));
        Submit(
            [&, lateBody] {
                lateStarted = true;
                lateBody();
                t.Record("late-");
            },
            {Data(&x)});
        ASSERT_TRUE(WaitFor([&] { return lateStarted.load(); }));
        Submit(
            [&] {
                writerStarted = true;
                t.Record("writer+");
            },
            {}, {Data(&x)});
        (earlyReaderEndsFirst ? earlyGate : lateGate).Open();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(writerStarted.load());
        (earlyReaderEndsFirst ? lateGate : earlyGate).Open();
        qrun_wait();
        EXPECT_TRUE(writerStarted.load());
        EXPECT_LT(t.At("early-"), t.At("writer+"));
        EXPECT_LT(t.At("late-"), t.At("writer+"));
    }
}

// Many readers of one written version end at once, on every worker, and
// leave it while others are still reading; the writer after them must wait
// for the last one and then go. Some readers join while the version is
// being written, the others once it is there.
TEST(DependenceTest, AWriterWaitsForTheLastOfManyReadersEndingTogether)
{
    struct Case {
        const char* name;
        int readers;
        int joinedDuringWrite;
        unsigned spinMask;  // work per reader, varied so that their ends cross
    };
    const Case cases[] = {
        {"two readers", 2, 0, 0},
        {"a crowd", 2000, 0, 0},
        {"a crowd of uneven readers", 2000, 0, 255},
        {"a crowd, a few joined during the write", 2000, 3, 63},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 20; ++round) {
            int x = round;
            Gate writeGate;
            std::atomic<bool> written{false};
            std::atomic<int> ended{0};
            std::atomic<int> misread{0};
            std::atomic<int> endedBeforeWriter{-1};
            auto writeBody = writeGate.Body();
            Submit(
                [&, writeBody] {
                    writeBody();
                    x = round + 1;
                    written = true;
                },
                {}, {Data(&x)});
            auto reader = [&, round](int i) {
                return [&, round, i] {
                    for (unsigned spin = (static_cast<unsigned>(i) * 37u) & c.spinMask; spin != 0; --spin) {
                        asm volatile("" ::: "memory");
                    }
                    if (x != round + 1) {
                        misread++;
                    }
                    ended++;
                };
            };
            for (int i = 0; i < c.joinedDuringWrite; ++i) {
                Submit(reader(i), {Data(&x)});
            }
            writeGate.Open();
            ASSERT_TRUE(WaitFor([&] { return written.load(); }));
            for (int i = c.joinedDuringWrite; i < c.readers; ++i) {
                Submit(reader(i), {Data(&x)});
            }
            Submit([&] { endedBeforeWriter = ended.load(); }, {}, {Data(&x)});
            ASSERT_TRUE(WaitFor([&] { return endedBeforeWriter.load() >= 0; })) << "round " << round;
            qrun_wait();
            EXPECT_EQ(endedBeforeWriter.load(), c.readers) << "round " << round;
            EXPECT_EQ(misread.load(), 0) << "round " << round;
        }
    }
}

TEST(DependenceTest, ChildrenResolveAgainstTheirParentsVersions)
{
    Timeline t;
    int x = 0;
    std::atomic<bool> firstChildRanWhileParentRuns{false};
    Submit(
        [&] {
            std::atomic<bool> started{false};
            Submit(
                [&] {
                    started = true;
                    t.Step("c1", 5)();
                },
                {Data(&x)});
            firstChildRanWhileParentRuns = WaitFor([&] { return started.load(); }, std::chrono::seconds(10));
            Submit(t.Step("c2"), {}, {Data(&x)});
            Submit(t.Step("c3"), {Data(&x)});
            qrun_wait();
        },
        {}, {Data(&x)});
    qrun_wait();
    EXPECT_TRUE(firstChildRanWhileParentRuns);
    EXPECT_TRUE(t.Before("c1", "c2"));
    EXPECT_TRUE(t.Before("c2", "c3"));
}

TEST(DependenceTest, LaterTopLevelReaderWaitsForTheChildrensMergedWrite)
{
    Timeline t;
    int x = 0;
    Submit([&] { Submit(t.Step("child", 10), {}, {Data(&x)}); }, {}, {Data(&x)});
    Submit(t.Step("reader"), {Data(&x)});
    qrun_wait();
    EXPECT_TRUE(t.Before("child", "reader"));
}

// Two threads feed chains on many addresses at once, among them tasks that
// write two addresses, tasks that read two, and writers whose children
// write the same address: every writer must find the value its
// predecessor on that address left, and every reader the value of the
// last writer submitted before it, whichever addresses share a lock.
TEST(DependenceTest, ManyAddressesFedFromTwoThreadsKeepEachAddressOrder)
{
    constexpr int CELLS = 24;
    constexpr int ROUNDS = 150;
    std::atomic<int> faults{0};
    auto feed = [&faults](int* cells, int* sums) {
        std::vector<int> expected(CELLS, 0);
        for (int round = 0; round < ROUNDS; ++round) {
            for (int c = 0; c < CELLS; ++c) {
                int* cell = &cells[c];
                int before = expected[c]++;
                Submit(
                    [cell, before, &faults] {
                        faults += *cell != before;
                        *cell = before + 1;
                    },
                    {}, {Data(cell)});
            }
            int a = round % CELLS;
            int b = (a + 1 + round % (CELLS - 1)) % CELLS;
            int* cellA = &cells[a];
            int* cellB = &cells[b];
            int beforeA = expected[a]++;
            int beforeB = expected[b]++;
            Submit(
                [cellA, cellB, beforeA, beforeB, &faults] {
                    faults += *cellA != beforeA || *cellB != beforeB;
                    *cellA = beforeA + 1;
                    *cellB = beforeB + 1;
                },
                {}, {Data(cellA), Data(cellB)});
            int seenA = expected[a];
            int seenB = expected[b];
            Submit([cellA, cellB, seenA, seenB, &faults] { faults += *cellA != seenA || *cellB != seenB; },
                   {Data(cellA), Data(cellB)}, {Data(&sums[round])});
            int* cellN = &cells[(a + CELLS / 2) % CELLS];
            int beforeN = expected[(a + CELLS / 2) % CELLS];
            expected[(a + CELLS / 2) % CELLS] += 3;
            Submit(
                [cellN, beforeN, &faults] {
                    faults += *cellN != beforeN;
                    *cellN = beforeN + 1;
                    for (int step = 1; step <= 2; ++step) {
                        Submit(
                            [cellN, beforeN, step, &faults] {
                                faults += *cellN != beforeN + step;
                                *cellN = beforeN + step + 1;
                            },
                            {}, {Data(cellN)});
                    }
                },
                {}, {Data(cellN)});
        }
        // A last reader per address: the wait below covers only direct
        // children, not the nested writers, which these readers wait for.
        for (int c = 0; c < CELLS; ++c) {
            int* cell = &cells[c];
            int last = expected[c];
            Submit([cell, last, &faults] { faults += *cell != last; }, {Data(cell)});
        }
        qrun_wait();
    };
    int cellsA[CELLS] = {};
    int cellsB[CELLS] = {};
    int sumsA[ROUNDS] = {};
    int sumsB[ROUNDS] = {};
    std::thread other(feed, cellsB, sumsB);
    feed(cellsA, sumsA);
    other.join();
    EXPECT_EQ(faults.load(), 0);
}

// Addresses whose tasks are all done start over from their root, which is
// kept for a while: each round's writer must still find the value the last
// round left, its reader the value it wrote, a wait on a finished address
// return at once, and the roots kept stay few however many addresses were
// ever named.
TEST(DependenceTest, AddressesDoneWithStartOverInOrderAndKeepFewRoots)
{
    constexpr int CELLS = 1000;
    constexpr int ROUNDS = 3;
    std::vector<int> cells(CELLS, 0);
    std::atomic<int> misordered{0};
    for (int round = 0; round < ROUNDS; ++round) {
        for (int i = 0; i < CELLS; ++i) {
            int* cell = &cells[i];
            Submit(
                [cell, round, &misordered] {
                    if (*cell != round) {
                        misordered++;
                    }
                    *cell = round + 1;
                },
                {}, {Data(cell)});
            Submit(
                [cell, round, &misordered] {
                    if (*cell != round + 1) {
                        misordered++;
                    }
                },
                {Data(cell)});
        }
        qrun_wait();
        Deps done{Data(&cells[round])};
        qrun_wait_deps(&done.deps);
    }
    EXPECT_EQ(misordered.load(), 0);
    // The last versions go once their workers are done with them.
    auto& versions = qrun::SimpleAllocator<qrun::VersionCtx>::Instance();
    EXPECT_TRUE(WaitFor([&] { return versions.getUnfreed().size() <= 64 * 8; }))
        << versions.getUnfreed().size() << " versions and roots kept";
}

// One thread's writers of an address, each submitted while the one before
// still runs or once it has ended, so that the finishing worker and the
// submitter meet on that writer's version many times; readers, waits, a
// writer's own children and more addresses than the submitter keeps track
// of come in between. Each writer must find what the one before left, and
// the versions must all go once the work is done.
TEST(DependenceTest, WritersSubmittedAsTheLastRunsOrEndsKeepTheirOrder)
{
    struct Case {
        const char* name;
        int cells;
        unsigned spinMask;  // work per writer, varied so both meetings happen
        int readerEvery;
        int waitEvery;
        int childEvery;
    };
    const Case cases[] = {
        {"one address, no work", 1, 0, 0, 0, 0},
        {"one address, varied work", 1, 63, 0, 0, 0},
        {"readers in between", 1, 15, 7, 0, 0},
        {"waits in between", 1, 15, 0, 97, 0},
        {"writers with a child writer", 1, 0, 0, 0, 3},
        {"more addresses than kept", 600, 3, 5, 0, 0},
    };
    constexpr int LINKS = 4000;
    for (const Case& c : cases) {
        std::vector<int> cells(c.cells, 0);
        std::vector<int> expected(c.cells, 0);
        std::atomic<int> faults{0};
        for (int i = 0; i < LINKS; ++i) {
            int k = i % c.cells;
            int* cell = &cells[k];
            int before = expected[k];
            unsigned spin = ((static_cast<unsigned>(i) * 2654435761u) >> 7) & c.spinMask;
            bool child = c.childEvery != 0 && i % c.childEvery == 0;
            expected[k] += child ? 2 : 1;
            Submit(
                [cell, before, spin, child, &faults] {
                    faults += *cell != before;
                    for (volatile unsigned s = 0; s < spin * 20; s = s + 1) {
                    }
                    *cell = before + 1;
                    if (child) {
                        Submit([cell, before, &faults] {
                            faults += *cell != before + 1;
                            for (volatile int s = 0; s < 2000; s = s + 1) {
                            }
                            *cell = before + 2;
                        }, {}, {Data(cell)});
                    }
                },
                {}, {Data(cell)});
            if (c.readerEvery != 0 && i % c.readerEvery == 0) {
                int now = expected[k];
                Submit([cell, now, &faults] { faults += *cell != now; }, {Data(cell)});
            }
            if (c.waitEvery != 0 && i % c.waitEvery == 0) {
                Deps produced{Data(cell)};
                qrun_wait_deps(&produced.deps);
                faults += *cell != expected[k];
            }
        }
        // Last readers: the wait covers direct children only, not the
        // children of writers, which these readers wait for.
        for (int k = 0; k < c.cells; ++k) {
            int* cell = &cells[k];
            int last = expected[k];
            Submit([cell, last, &faults] { faults += *cell != last; }, {Data(cell)});
        }
        qrun_wait();
        EXPECT_EQ(faults.load(), 0) << c.name;
        EXPECT_EQ(cells, expected) << c.name;
        auto& versions = qrun::SimpleAllocator<qrun::VersionCtx>::Instance();
        EXPECT_TRUE(WaitFor([&] { return versions.getUnfreed().size() <= 64 * 8; }))
            << c.name << ": " << versions.getUnfreed().size() << " versions and roots kept";
    }
}

TEST(DependenceTest, WaitingForUnknownDataReturnsAtOnce)
{
    int never = 0;
    Deps deps{Data(&never)};
    qrun_wait_deps(&deps.deps);
    qrun_deps_t empty{0, nullptr};
    qrun_wait_deps(&empty);
}

TEST(DependenceTest, WaitingForDataReturnsOnceItIsProduced)
{
    int x = 0;
    Gate gate;
    std::atomic<bool> written{false};
    Submit(
        [&] {
            gate.Body()();
            written = true;
        },
        {}, {Data(&x)});
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        gate.Open();
    });
    Deps deps{Data(&x)};
    qrun_wait_deps(&deps.deps);
    EXPECT_TRUE(written);
    opener.join();
    qrun_wait();
}

TEST(DependenceTest, TaskWaitsForDataInsideARunningTask)
{
    int x = 0;
    std::atomic<bool> written{false};
    std::atomic<bool> seenAfterWait{false};
    Submit(
        [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            written = true;
        },
        {}, {Data(&x)});
    Submit([&] {
        Deps deps{Data(&x)};
        qrun_wait_deps(&deps.deps);
        seenAfterWait = written.load();
    });
    qrun_wait();
    EXPECT_TRUE(seenAfterWait);
}

TEST(DependenceTest, OutputCoversTheSameAddressAsInputs)
{
    int x = 0;
    std::atomic<bool> ran{false};
    Submit([&] { ran = true; }, {Data(&x), Data(&x)}, {Data(&x)});
    qrun_wait();
    EXPECT_TRUE(ran);
}

TEST(DependenceTest, AnAddressNamedTwiceAsInputIsCountedOnce)
{
    int x = 0;
    Gate gate;
    std::atomic<bool> readerRan{false};
    Submit(gate.Body(), {}, {Data(&x)});
    Submit([&] { readerRan = true; }, {Data(&x), Data(&x)});
    gate.Open();
    ASSERT_TRUE(WaitFor([&] { return readerRan.load(); }));
    qrun_wait();
}

// Lists long enough to be looked up through an index rather than scanned:
// every address is named twice and one input is also an output. A name
// counted twice would make the task wait for itself.
TEST(DependenceTest, LongListsNamingAddressesTwiceCountEachOnce)
{
    constexpr int SLOTS = 40;
    int slots[SLOTS] = {};
    Gate gate;
    std::vector<qrun_dependence_t> gatedOuts;
    for (int i = 0; i < SLOTS; ++i) {
        gatedOuts.push_back(Data(&slots[i]));
    }
    qrun_deps_t gatedList{SLOTS, gatedOuts.data()};
    qrun_submit_base(Wrap(gate.Body()), nullptr, &gatedList, nullptr);

    std::vector<qrun_dependence_t> ins;
    std::vector<qrun_dependence_t> outs;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < SLOTS; ++i) {
            ins.push_back(Data(&slots[i]));
            outs.push_back(Data(&slots[SLOTS - 1 - i]));
        }
    }
    outs.resize(SLOTS);  // each slot once, then again from the top
    for (int i = 0; i < SLOTS; ++i) {
        outs.push_back(Data(&slots[i]));
    }
    std::atomic<bool> gateOpen{false};
    std::atomic<bool> ranAfterGate{false};
    std::atomic<bool> laterReaderRan{false};
    std::atomic<bool> laterReaderSawWriter{false};
    std::atomic<bool> writerRan{false};
    qrun_deps_t inList{static_cast<uint32_t>(ins.size()), ins.data()};
    qrun_deps_t outList{static_cast<uint32_t>(outs.size()), outs.data()};
    qrun_submit_base(Wrap([&] {
                         ranAfterGate = gateOpen.load();
                         writerRan = true;
                     }),
                     &inList, &outList, nullptr);
    Submit([&] {
        laterReaderSawWriter = writerRan.load();
        laterReaderRan = true;
    },
           {Data(&slots[SLOTS - 1])});
    gateOpen = true;
    gate.Open();
    ASSERT_TRUE(WaitFor([&] { return laterReaderRan.load(); }));
    qrun_wait();
    EXPECT_TRUE(ranAfterGate);
    EXPECT_TRUE(laterReaderSawWriter);
}

// Lists of many lengths from one thread, each naming its addresses twice
// (the null address among them) and the later half of them also as
// outputs: the index kept from a long list must not let a later, shorter
// one miss a name (an input that is also an output would make the task
// wait for itself) or find one it does not hold (an output left out would
// not hold back the next writer).
TEST(DependenceTest, ListsOfEveryLengthInTurnCountEachAddressOnce)
{
    for (int length : {3000, 40, 36, 3000, 34, 20}) {
        SCOPED_TRACE(length);
        std::vector<int> slots(length);
        std::vector<qrun_dependence_t> all{Data(nullptr)};
        for (int& slot : slots) {
            all.push_back(Data(&slot));
        }
        Gate gate;
        std::atomic<bool> gateOpen{false};
        std::atomic<bool> taskRanAfterGate{false};
        std::atomic<bool> taskRan{false};
        std::atomic<bool> writerSawTask{false};
        qrun_deps_t allList{static_cast<uint32_t>(all.size()), all.data()};
        qrun_submit_base(Wrap(gate.Body()), nullptr, &allList, nullptr);
        std::vector<qrun_dependence_t> ins(all);
        ins.insert(ins.end(), all.rbegin(), all.rend());
        std::vector<qrun_dependence_t> outs(all.begin() + length / 2, all.end());
        outs.insert(outs.end(), all.begin() + length / 2, all.end());
        qrun_deps_t inList{static_cast<uint32_t>(ins.size()), ins.data()};
        qrun_deps_t outList{static_cast<uint32_t>(outs.size()), outs.data()};
        qrun_submit_base(Wrap([&] {
                             taskRanAfterGate = gateOpen.load();
                             taskRan = true;
                         }),
                         &inList, &outList, nullptr);
        Submit([&] { writerSawTask = taskRan.load(); }, {}, {Data(&slots[length - 1])});
        gateOpen = true;
        gate.Open();
        ASSERT_TRUE(WaitFor([&] { return taskRan.load(); }));
        qrun_wait();
        EXPECT_TRUE(taskRanAfterGate);
        EXPECT_TRUE(writerSawTask);
    }
}

// The roots' table against a reference map, through inserts and erases
// that fill it near its load limit, grow it and wrap runs around its end;
// the null address is one of the keys. An erase that leaves a hole in a
// run loses the entries after it.
TEST(AddressTableTest, FindsWhatAReferenceMapHoldsThroughInsertsAndErases)
{
    qrun::AddressTable table;
    std::unordered_map<const void*, qrun::VersionCtx*> reference;
    static int cells[300];
    std::vector<const void*> keys{nullptr};
    for (int& cell : cells) {
        keys.push_back(&cell);
    }
    auto rootFor = [](size_t i) { return reinterpret_cast<qrun::VersionCtx*>(uintptr_t{0x1000} + i * 16); };
    uint32_t random = 12345;
    for (int step = 0; step < 40000; ++step) {
        random = random * 1664525 + 1013904223;
        // Keys from a window that drifts over the pool: the table grows
        // and shrinks in use, and every key meets many neighbours.
        size_t window = step < 20000 ? 40 + step / 200 : 140 - (step - 20000) / 200;
        size_t index = (random >> 8) % window + (step / 400) % 150;
        const void* key = keys[index % keys.size()];
        if (reference.count(key) != 0) {
            table.Erase(key);
            reference.erase(key);
        } else {
            table.Insert(key, rootFor(index % keys.size()));
            reference[key] = rootFor(index % keys.size());
        }
        ASSERT_EQ(table.Size(), reference.size()) << "step " << step;
        if (step % 97 == 0) {
            for (const void* probe : keys) {
                auto found = reference.find(probe);
                ASSERT_EQ(table.Find(probe), found == reference.end() ? nullptr : found->second)
                    << "step " << step;
            }
        }
    }
    for (auto& entry : reference) {
        table.Erase(entry.first);
    }
    EXPECT_EQ(table.Size(), 0u);
    for (const void* probe : keys) {
        EXPECT_EQ(table.Find(probe), nullptr);
    }
}

TEST(DependenceTest, HandleInputKeepsTheRecordAliveUntilTheReaderEnds)
{
    int y = 0;
    Gate gate;
    std::atomic<bool> firstDone{false};
    std::atomic<bool> secondSawFirst{false};
    Submit(gate.Body(), {}, {Data(&y)});
    qrun_task_handle_t h = SubmitH([&] { firstDone = true; });
    ASSERT_NE(h, nullptr);
    Submit([&] { secondSawFirst = firstDone.load(); }, {Handle(h), Data(&y)});
    ASSERT_TRUE(WaitFor([&] { return firstDone.load(); }));
    auto* record = static_cast<qrun::CPUEUTask*>(h);
    // The handle's reference and the waiting reader's.
    ASSERT_TRUE(WaitFor([&] { return record->refCount.load() == 2; }));
    qrun_task_handle_destroy(h);
    EXPECT_EQ(record->refCount.load(), 1);
    gate.Open();
    qrun_wait();
    EXPECT_TRUE(secondSawFirst);
}

TEST(DependenceTest, WaitingOnAHandleWaitsForItsTask)
{
    std::atomic<bool> done{false};
    qrun_task_handle_t h = SubmitH([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        done = true;
    });
    Deps deps{Handle(h)};
    qrun_wait_deps(&deps.deps);
    EXPECT_TRUE(done);
    qrun_task_handle_destroy(h);
    qrun_wait();
}

// Task records not yet freed, once the count holds still: the worker that
// ran a task may still be letting go of its record after qrun_wait returned.
size_t SettledUnfreedRecords()
{
    auto& pool = qrun::SimpleAllocator<qrun::SCPUEUTask>::Instance();
    size_t last = pool.getUnfreed().size();
    int steady = 0;
    for (int i = 0; i < 400 && steady < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        size_t now = pool.getUnfreed().size();
        steady = now == last ? steady + 1 : 0;
        last = now;
    }
    return last;
}

TEST(DependenceTest, RefusedOutputHandleReleasesClosureAndRecord)
{
    qrun_task_handle_t h = SubmitH([] {});
    qrun_wait();
    size_t before = SettledUnfreedRecords();
    auto alive = std::make_shared<int>(1);
    std::atomic<bool> ran{false};
    qrun_task_handle_t refused = SubmitH([alive, &ran] { ran = true; }, {}, {Handle(h)});
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(alive.use_count(), 1) << "the closure was not destroyed";
    EXPECT_EQ(SettledUnfreedRecords(), before);
    qrun_wait();
    EXPECT_FALSE(ran);
    qrun_task_handle_destroy(h);
}

TEST(DependenceTest, SkippedTaskRunsDestroyAndReleasesItsReaders)
{
    int x = 0;
    int y = 0;
    Gate gate;
    Submit(gate.Body(), {}, {Data(&x)});
    auto alive = std::make_shared<int>(1);
    std::atomic<bool> skippedRan{false};
    std::atomic<bool> readerRan{false};
    qrun_task_handle_t h = SubmitH([alive, &skippedRan] { skippedRan = true; }, {Data(&x)}, {Data(&y)});
    Submit([&] { readerRan = true; }, {Data(&y)});
    EXPECT_EQ(qrun_skip(h), 0);
    EXPECT_EQ(qrun_skip(h), 1);
    gate.Open();
    qrun_wait();
    EXPECT_FALSE(skippedRan);
    EXPECT_TRUE(readerRan);
    EXPECT_EQ(alive.use_count(), 1);
    qrun_task_handle_destroy(h);

    qrun_task_handle_t started = SubmitH([] {});
    qrun_wait();
    EXPECT_EQ(qrun_skip(started), 1);
    qrun_task_handle_destroy(started);
    EXPECT_EQ(qrun_skip(nullptr), -1);
}

TEST(DependenceTest, DelayedTaskWaitsForTheDelayAndItsInputs)
{
    int x = 0;
    int z = 0;
    Gate gate;
    std::atomic<bool> writerDone{false};
    std::atomic<bool> delayedSawWriter{false};
    std::atomic<bool> readerSawDelayed{false};
    std::atomic<bool> delayedDone{false};
    Submit(
        [&] {
            gate.Body()();
            writerDone = true;
        },
        {}, {Data(&x)});
    qrun_task_attr_t attr;
    qrun_task_attr_init(&attr);
    qrun_task_attr_set_delay(&attr, 5000);
    auto submitted = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point started;
    Submit(
        [&] {
            started = std::chrono::steady_clock::now();
            delayedSawWriter = writerDone.load();
            delayedDone = true;
        },
        {Data(&x)}, {Data(&z)}, &attr);
    Submit([&] { readerSawDelayed = delayedDone.load(); }, {Data(&z)});
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    gate.Open();
    qrun_wait();
    qrun_task_attr_destroy(&attr);
    EXPECT_TRUE(delayedSawWriter);
    EXPECT_TRUE(readerSawDelayed);
    EXPECT_GE(started - submitted, std::chrono::milliseconds(5));
}

TEST(TaskTest, NamesFollowTheTaskTree)
{
    // A fresh thread has a fresh root task, so numbering starts at 1.
    std::thread([] {
        std::string first, nested, named;
        Submit([&] {
            first = qrun::ExecuteCtx::Cur()->task->name;
            Submit([] {});
            Submit([&] { nested = qrun::ExecuteCtx::Cur()->task->name; });
            qrun_wait();
        });
        qrun_task_attr_t attr;
        qrun_task_attr_init(&attr);
        qrun_task_attr_set_name(&attr, "mine");
        Submit([&] { named = qrun::ExecuteCtx::Cur()->task->name; }, {}, {}, &attr);
        qrun_task_attr_destroy(&attr);
        qrun_wait();
        EXPECT_EQ(first, "t1");
        EXPECT_EQ(nested, "t1.2");
        EXPECT_EQ(named, "mine");
    }).join();
}

TEST(TaskTest, RunningTaskIdAndQosUpdate)
{
    EXPECT_EQ(qrun_this_task_get_id(), 0u);
    EXPECT_EQ(qrun_this_task_update_qos(3), 1);
    uint64_t id = 0;
    uint64_t handleGid = 0;
    int qosBefore = -1, qosAfter = -1, sameResult = -1;
    qrun_task_handle_t h = SubmitH([&] {
        id = qrun_this_task_get_id();
        qosBefore = qrun::ExecuteCtx::Cur()->qos;
        EXPECT_EQ(qrun_this_task_update_qos(3), 0);
        qosAfter = qrun::ExecuteCtx::Cur()->qos;
        sameResult = qrun_this_task_update_qos(3);
    });
    handleGid = static_cast<qrun::CPUEUTask*>(h)->gid;
    qrun_wait();
    qrun_task_handle_destroy(h);
    EXPECT_EQ(id, handleGid);
    EXPECT_EQ(qosBefore, 2);
    EXPECT_EQ(qosAfter, 3);
    EXPECT_EQ(sameResult, 0);
}

// Runs step(who, round) on two threads of their own, strictly in turn:
// (0, 0), (1, 0), (0, 1), (1, 1), ...
void TakeTurns(int rounds, const std::function<void(int, int)>& step)
{
    std::mutex lock;
    std::condition_variable turnTaken;
    int turn = 0;
    auto run = [&](int who) {
        for (int round = 0; round < rounds; ++round) {
            std::unique_lock<std::mutex> guard(lock);
            turnTaken.wait(guard, [&] { return turn == round * 2 + who; });
            step(who, round);
            ++turn;
            turnTaken.notify_all();
        }
    };
    std::thread first(run, 0);
    std::thread second(run, 1);
    first.join();
    second.join();
}

TEST(TaskTest, IdsFollowCreationOrderAcrossThreads)
{
    // A thread's first submission also makes its root record, which takes
    // an id of its own: the ids are compared from the second round on.
    constexpr int rounds = 40;
    std::vector<uint64_t> ids;
    TakeTurns(rounds, [&](int, int round) {
        qrun_task_handle_t h = SubmitH([] {});
        if (round != 0) {
            ids.push_back(static_cast<qrun::CPUEUTask*>(h)->gid);
        }
        qrun_task_handle_destroy(h);
    });
    ASSERT_EQ(ids.size(), static_cast<size_t>(2 * (rounds - 1)));
    std::vector<uint64_t> expected(ids.size());
    std::iota(expected.begin(), expected.end(), ids[0]);
    EXPECT_EQ(ids, expected);
}

TEST(TaskTest, InheritedQosComesFromTheParent)
{
    int childQos = -2;
    qrun_task_attr_t parentAttr;
    qrun_task_attr_init(&parentAttr);
    qrun_task_attr_set_qos(&parentAttr, 4);
    Submit(
        [&] {
            qrun_task_attr_t attr;
            qrun_task_attr_init(&attr);
            qrun_task_attr_set_qos(&attr, -5);
            Submit([&] { childQos = qrun::ExecuteCtx::Cur()->qos; }, {}, {}, &attr);
            qrun_task_attr_destroy(&attr);
            qrun_wait();
        },
        {}, {}, &parentAttr);
    qrun_task_attr_destroy(&parentAttr);
    qrun_wait();
    EXPECT_EQ(childQos, 4);
}

TEST(TaskTest, ManyNestedWaitsComputeFibonacci)
{
    std::function<void(int, long*)> fib = [&](int n, long* out) {
        if (n < 2) {
            *out = n;
            return;
        }
        long a = 0, b = 0;
        Submit([&, n] { fib(n - 1, &a); });
        Submit([&, n] { fib(n - 2, &b); });
        qrun_wait();
        *out = a + b;
    };
    long result = 0;
    Submit([&] { fib(18, &result); });
    qrun_wait();
    EXPECT_EQ(result, 2584);
}

long ThreadId()
{
    return syscall(SYS_gettid);
}

TEST(HandOffTest, ChainReleasedByAFinishingTaskStaysOnItsWorkerInOrder)
{
    // The writers are all queued behind the gate before it finishes, so each
    // one is released by its predecessor's completion.
    constexpr int links = 8;
    int x = 0;
    Gate gate;
    std::mutex lock;
    std::vector<std::pair<int, long>> runs;
    Submit([&, body = gate.Body()] {
        body();
        std::lock_guard<std::mutex> guard(lock);
        runs.emplace_back(0, ThreadId());
    }, {}, {Data(&x)});
    for (int i = 1; i <= links; ++i) {
        Submit([&, i] {
            std::lock_guard<std::mutex> guard(lock);
            runs.emplace_back(i, ThreadId());
        }, {}, {Data(&x)});
    }
    gate.Open();
    qrun_wait();
    ASSERT_EQ(runs.size(), static_cast<size_t>(links + 1));
    for (int i = 0; i <= links; ++i) {
        EXPECT_EQ(runs[i].first, i);
        EXPECT_EQ(runs[i].second, runs[0].second) << "link " << i << " left the worker that released it";
    }
}

TEST(HandOffTest, WaitingParentResumesOnTheWorkerOfItsLastChild)
{
    // The child sleeps long enough for its parent to be waiting when it ends.
    for (int round = 0; round < 10; ++round) {
        long childThread = 0;
        long resumedOn = -1;
        Submit([&] {
            Submit([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                childThread = ThreadId();
            });
            qrun_wait();
            resumedOn = ThreadId();
        });
        qrun_wait();
        EXPECT_EQ(resumedOn, childThread) << "round " << round;
    }
}

TEST(HandOffTest, TasksMadeReadyByTwoThreadsInTurnRunInThatOrder)
{
    // The background pool gets one worker, held by a spinning gate while two
    // threads queue tasks in turn: the order the tasks then run in is the
    // order they leave the global queue. (A repeated run finds the pool's
    // maximum already set.) The tasks keep their state alive themselves, as
    // a failed check leaves before they have run.
    qrun_set_cpu_worker_max_num(qrun_qos_background, 1);
    qrun_task_attr_t attr;
    qrun_task_attr_init(&attr);
    qrun_task_attr_set_qos(&attr, qrun_qos_background);
    struct State {
        std::atomic<bool> gateRunning{false};
        std::atomic<bool> open{false};
        std::mutex lock;
        std::vector<int> order;
    };
    auto state = std::make_shared<State>();
    Submit([state] {
        state->gateRunning = true;
        while (!state->open.load()) {
            std::this_thread::yield();
        }
    }, {}, {}, &attr);
    bool held = WaitFor([&] { return state->gateRunning.load(); });
    constexpr int rounds = 50;
    if (held) {
        TakeTurns(rounds, [&](int who, int round) {
            int tag = round * 2 + who;
            Submit([state, tag] {
                std::lock_guard<std::mutex> guard(state->lock);
                state->order.push_back(tag);
            }, {}, {}, &attr);
        });
    }
    state->open = true;
    qrun_task_attr_destroy(&attr);
    ASSERT_TRUE(held) << "the gate never ran";
    EXPECT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> guard(state->lock);
        return state->order.size() == 2u * rounds;
    }));
    std::vector<int> expected(2 * rounds);
    std::iota(expected.begin(), expected.end(), 0);
    std::lock_guard<std::mutex> guard(state->lock);
    EXPECT_EQ(state->order, expected);
}

TEST(HandOffTest, ChildQueuedOnABlockedWorkerIsTakenByAnother)
{
    // The child waits in the parent's worker queue while the parent holds
    // that worker without yielding it: an idle worker must take it.
    for (int round = 0; round < 10; ++round) {
        // Odd rounds start with every other worker asleep, past its spin.
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 2 == 0 ? 0 : 5));
        std::atomic<bool> childRan{false};
        std::atomic<bool> parentDone{false};
        Submit([&] {
            std::promise<long> childThread;
            std::future<long> result = childThread.get_future();
            Submit([&] {
                childRan = true;
                childThread.set_value(ThreadId());
            });
            bool inTime = result.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
            EXPECT_TRUE(inTime) << "round " << round;
            if (inTime) {
                EXPECT_NE(result.get(), ThreadId());
            }
            qrun_wait();
            parentDone = true;
        });
        qrun_wait();
        EXPECT_TRUE(childRan.load());
        EXPECT_TRUE(parentDone.load());
    }
}

void BusyWaitUs(int us)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(us);
    while (std::chrono::steady_clock::now() < end) {
    }
}

// True once no worker but the caller's is awake, none spins and no wake
// signal is on its way, for `span` without a break: then nobody is going to
// take a task that waits in the caller's worker queue.
bool NobodyComing(std::chrono::steady_clock::time_point& since, std::chrono::milliseconds span)
{
    auto* manager = static_cast<qrun::CPUWorkerManager*>(qrun::ExecuteUnit::Instance().GetWorkerManager());
    int executing = 0;
    int sleeping = 0;
    uint64_t limit = 0;
    manager->GetCPUMonitor()->Snapshot(qrun_qos_default, executing, sleeping, limit);
    qrun::CPUWorkerManager::IdleState idle = manager->GetIdleState(qrun_qos_default);
    auto now = std::chrono::steady_clock::now();
    if (executing > 1 || idle.spinning != 0 || idle.signalled != 0) {
        since = now;
    }
    return now - since >= span;
}

TEST(HandOffTest, ChildQueuedAsAnotherWorkerGoesIdleIsTaken)
{
    // A short task ends on one worker while the parent, on another, queues a
    // child in its own queue and then holds its worker: the child's push
    // sweeps over the moments the first worker passes from its last steal
    // to its spin and its sleep. Only an idle worker can take the child; one
    // that misses it leaves it to the 5 s idle time-out. A loaded machine
    // (sanitizer builds side by side, memory short) can hold the idle worker
    // back for a second or more, so past the first second a round fails only
    // when nobody is on the way to the child: no other worker awake or
    // spinning and no wake signal sent, for half a second on end.
    for (int round = 0; round < 400; ++round) {
        int offsetUs = round % 100 * 4;
        std::this_thread::sleep_for(std::chrono::microseconds(round % 3 == 0 ? 2000 : 0));
        std::atomic<bool> childRan{false};
        std::atomic<bool> forgotten{false};
        Submit([] { BusyWaitUs(20); });
        Submit([&childRan, &forgotten, offsetUs] {
            BusyWaitUs(20 + offsetUs);
            Submit([&childRan] { childRan = true; });
            auto start = std::chrono::steady_clock::now();
            while (!childRan.load() && std::chrono::steady_clock::now() - start < std::chrono::seconds(1)) {
            }
            auto since = std::chrono::steady_clock::now();
            while (!childRan.load() && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
                if (NobodyComing(since, std::chrono::milliseconds(500)) && !childRan.load()) {
                    forgotten = true;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            qrun_wait();
        });
        qrun_wait();
        ASSERT_FALSE(forgotten.load()) << "round " << round << ", child pushed " << offsetUs
                                       << " us after the short task, left with no worker coming";
        ASSERT_TRUE(childRan.load()) << "round " << round << ", child pushed " << offsetUs << " us after the short task";
    }
}

TEST(HandOffTest, WakeSignalForATaskTakenElsewhereDoesNotHoldBackTheNext)
{
    // A sleeper signalled for a task that a spinning worker took first finds
    // nothing and sleeps on; the wake-up for the next task, sent at any time
    // after, must still go (a lost one waits the 5 s idle time-out).
    auto* manager = static_cast<qrun::CPUWorkerManager*>(qrun::ExecuteUnit::Instance().GetWorkerManager());
    Submit([] {});
    qrun_wait();
    for (int gapUs = 0; gapUs <= 120; gapUs += 5) {
        // Every worker past its spin and asleep.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        manager->WakeupWorkers(qrun_qos_default);
        BusyWaitUs(gapUs);
        std::atomic<bool> ran{false};
        Submit([&ran] { ran = true; });
        EXPECT_TRUE(WaitFor([&] { return ran.load(); }, std::chrono::seconds(2))) << "gap " << gapUs << " us";
        qrun_wait();
    }
}

TEST(HandOffTest, TaskSubmittedWhileWorkersStopSpinningIsNotLeftAsleep)
{
    // Gaps around the idle spin: a task queued while the last spinner goes to
    // sleep must still wake a worker (a lost one waits the 5 s idle timeout).
    const int gapsUs[] = {0, 50, 200, 280, 300, 320, 400, 1000, 3000, 20000};
    for (int round = 0; round < 3; ++round) {
        for (int gap : gapsUs) {
            std::this_thread::sleep_for(std::chrono::microseconds(gap));
            std::atomic<bool> ran{false};
            Submit([&] { ran = true; });
            EXPECT_TRUE(WaitFor([&] { return ran.load(); }, std::chrono::seconds(3))) << "gap " << gap << " us";
            qrun_wait();
        }
    }
}

TEST(HandOffTest, SpinnersGoOnePerQueuedTaskShareABurstAndLeaveNoClaim)
{
    // Spinners go to the global queue only while fewer of them have gone
    // than tasks are queued; a claim that outlived its pick would hold the
    // others back from every later single task.
    auto* manager = static_cast<qrun::CPUWorkerManager*>(qrun::ExecuteUnit::Instance().GetWorkerManager());
    for (int i = 0; i < 200; ++i) {
        std::atomic<bool> ran{false};
        Submit([&ran] { ran = true; });
        EXPECT_TRUE(WaitFor([&] { return ran.load(); }, std::chrono::seconds(3))) << "task " << i;
        BusyWaitUs(i % 40);
    }
    qrun_wait();
    // A burst is still shared: its first pickers take batches into their
    // local queues, where the others must see it.
    std::mutex lock;
    std::vector<long> ranOn;
    for (int i = 0; i < 64; ++i) {
        Submit([&] {
            BusyWaitUs(300);
            std::lock_guard<std::mutex> guard(lock);
            ranOn.push_back(ThreadId());
        });
    }
    qrun_wait();
    ASSERT_EQ(ranOn.size(), 64u);
    std::sort(ranOn.begin(), ranOn.end());
    EXPECT_GE(std::unique(ranOn.begin(), ranOn.end()) - ranOn.begin(), 2);
    EXPECT_TRUE(WaitFor([&] { return manager->GetIdleState(qrun_qos_default).pickClaims == 0; },
                        std::chrono::seconds(3)));
}

// A thread's root record goes with the thread: a finishing worker must be
// done with it before it is freed, whether the thread waited or not.
TEST(RootWaitTest, ThreadsThatSubmitWaitAndExitAtOnceSeeEveryChildDone)
{
    // Children per wait: none, one, and enough that the last ones finish
    // while the thread is already waiting.
    const std::vector<std::vector<int>> waves = {{0}, {1}, {2, 0, 3}, {17}, {64, 1}};
    for (int round = 0; round < 400; ++round) {
        const std::vector<int>& wave = waves[round % waves.size()];
        std::vector<std::thread> threads;
        std::atomic<int> failures{0};
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&wave, &failures, t] {
                for (int children : wave) {
                    // Plain flags: the wait must order every child's writes
                    // before the thread's reads.
                    std::vector<int> done(static_cast<size_t>(children), 0);
                    for (int i = 0; i < children; ++i) {
                        Submit([&done, i, t] {
                            BusyWaitUs((i + t) % 3 == 0 ? 20 : 0);
                            done[static_cast<size_t>(i)] = 1;
                        });
                    }
                    qrun_wait();
                    if (std::count(done.begin(), done.end(), 1) != children) {
                        failures.fetch_add(1);
                    }
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        ASSERT_EQ(failures.load(), 0) << "round " << round;
    }
}

TEST(RootWaitTest, ThreadThatExitsWithoutWaitingLeavesItsRootToItsLastChild)
{
    std::atomic<int> ran{0};
    // Held children end after their thread is gone; quick ones race with
    // its exit.
    Gate gate;
    auto held = gate.Body();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            Submit([&ran, held] {
                held();
                ran.fetch_add(1);
            });
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    gate.Open();
    for (int round = 0; round < 300; ++round) {
        std::thread([&ran, round] {
            for (int i = 0; i < round % 5; ++i) {
                Submit([&ran] { ran.fetch_add(1); });
            }
        }).join();
    }
    int expected = 4;
    for (int round = 0; round < 300; ++round) {
        expected += round % 5;
    }
    EXPECT_TRUE(WaitFor([&] { return ran.load() == expected; })) << ran.load() << " of " << expected;
}

}  // namespace
