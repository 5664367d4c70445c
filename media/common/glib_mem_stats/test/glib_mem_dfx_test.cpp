// The hooks called directly, as GLib calls them.
#include "glib_mem_dfx.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "scenario.h"
#include "vulog/testing/log_capture.h"

using MIVO::testing::Failures;
using MIVO::testing::LogCapture;
using MIVO::testing::RunScenario;

namespace {

// Addresses made from numbers, with no memory behind them, so they suit the hooks that take a
// block as a mere key. Different n give different addresses: Block(5) is 0x10500, which the log
// test below expects as 0x010500.
void* Block(uintptr_t n)
{
    return reinterpret_cast<void*>(0x10000 + n * 0x100);
}

// With the switch parameter at TRUE, the first dump is what starts the recording, so most
// scenarios call this or PoolDump() once and drop the result before they allocate.
std::string Dump()
{
    std::string dump;
    GetGMemDump(dump);
    return dump;
}

std::string PoolDump()
{
    std::string dump;
    GetGMemPoolDump(dump);
    return dump;
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) {
        ++n;
    }
    return n;
}

const std::pair<std::string, std::string> OPEN = {"sys.media.dump.mem.open", "TRUE"};

}  // namespace

TEST(GlibMemDfxTest, NothingIsRecordedBeforeTheFirstDump)
{
    // The two allocations before the first dump must leave no record in either table and use up no
    // number: Block(3), the first one after it, is count:0.
    EXPECT_EQ(RunScenario({OPEN}, [](Failures& f) {
        GMemAllocDfx(Block(1), 16);
        GMemPoolAllocDfx(Block(2), 64, 128);
        f.Equal(Dump(), std::string(), "first dump");
        f.Equal(PoolDump(), std::string(), "first pool dump");
        GMemAllocDfx(Block(3), 24);
        f.Equal(Dump(), std::string("count:0;size:24\n\n"), "after switching on");
    }), "");
}

TEST(GlibMemDfxTest, SwitchIsExactlyTrue)
{
    // Lower case, a number, a trailing space and an empty value must each leave the hooks off. The
    // first dump is the call that could switch them on, so the allocations come after it and both
    // tables are dumped again.
    for (const char* value : {"true", "1", "TRUE ", ""}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(RunScenario({{"sys.media.dump.mem.open", value}}, [](Failures& f) {
            f.Equal(Dump(), std::string(), "first dump");
            GMemAllocDfx(Block(1), 16);
            GMemPoolAllocDfx(Block(2), 64, 128);
            f.Equal(Dump(), std::string(), "still off");
            f.Equal(PoolDump(), std::string(), "pool still off");
        }), "");
    }
}

TEST(GlibMemDfxTest, DumpListsLiveBlocksOldestFirstAndAppends)
{
    EXPECT_EQ(RunScenario({OPEN}, [](Failures& f) {
        // The string starts with text so that a dump which overwrites its argument shows up as
        // well as one that adds to an empty table.
        std::string dump = "kept:";
        GetGMemDump(dump);
        f.Equal(dump, std::string("kept:"), "empty table appends nothing");
        GMemAllocDfx(Block(1), 16);
        GMemAllocDfx(Block(2), 32);
        // Block(1) held number 0. Freeing it must not renumber the rest, so the dump shows
        // Block(2) as count:1.
        GMemFreeDfx(Block(1));
        f.Equal(Dump(), std::string("count:1;size:32\n\n"), "one record");
        for (uintptr_t i = 10; i < 60; ++i) {
            GMemAllocDfx(Block(i), static_cast<unsigned int>(i));
        }
        std::string all = Dump();
        std::string expected = "count:1;size:32\n\n";
        for (uintptr_t i = 10; i < 60; ++i) {
            // Numbers 0 and 1 went to the first two blocks, so block 10 gets number 2 and block 59
            // gets 51; hence i - 8. The next allocation is number 52.
            expected += "count:" + std::to_string(i - 8) + ";size:" + std::to_string(i) + "\n\n";
        }
        f.Equal(all, expected, "sequence order");
        // Size is the hook's unsigned 32-bit argument.
        GMemAllocDfx(Block(99), 0xFFFFFFFFu);
        f.Check(Dump().find("count:52;size:4294967295\n") != std::string::npos, "unsigned size");
    }), "");
}

TEST(GlibMemDfxTest, DoubleAllocationsAndUnknownFreesOnlyLog)
{
    EXPECT_EQ(RunScenario({OPEN}, [](Failures& f) {
        Dump();
        LogCapture capture;
        // Log texts show the low 24 bits of an address, so this one must appear as 0xCDEF10,
        // without its upper digits.
        void* block = reinterpret_cast<void*>(0x7F00ABCDEF10ul);
        GMemAllocDfx(block, 16);
        GMemAllocDfx(block, 48);
        GMemFreeDfx(Block(5));
        // The same address goes into the pool table, where it is new: the tables do not share
        // keys, so the next call is the one that logs.
        GMemPoolAllocDfx(block, 8, 8);
        GMemPoolAllocDfx(block, 16, 16);
        GMemPoolFreeDfx(Block(6));
        // A null block must be passed over by both hooks without a log line, or the count below
        // would exceed four.
        GMemAllocDfx(nullptr, 8);
        GMemFreeDfx(nullptr);
        auto records = capture.WaitFor(4);
        f.Equal(records.size(), size_t(4), "log lines");
        const char* expected[] = {"the mem 0xCDEF10 is already allocated", "the mem 0x010500 is already free",
                                  "the mem 0xCDEF10 is already allocated", "the mem 0x010600 is already free"};
        // In the order of the calls above, so that index i ties a line to the hook that wrote it.
        const char* hooks[] = {"{GMemAllocDfx():", "{GMemFreeDfx():", "{GMemPoolAllocDfx():", "{GMemPoolFreeDfx():"};
        for (size_t i = 0; i < records.size() && i < 4; ++i) {
            const auto& r = records[i];
            f.Equal(r.tag, std::string("AVGlibMemDfx"), "tag");
            f.Equal(r.domain, 0xD002B00u, "domain");
            f.Equal(r.level, 6, "level");
            // rfind with position 0 tests for a prefix. The source line number that follows the
            // hook's name is not compared, which is why the start and the end of the message are
            // checked separately.
            f.Check(r.message.rfind(hooks[i], 0) == 0, "prefix " + r.message);
            std::string tail = expected[i];
            f.Check(r.message.size() > tail.size() &&
                        r.message.compare(r.message.size() - tail.size(), tail.size(), tail) == 0,
                    "message " + r.message);
        }
        // The second allocation of 48 bytes is dropped, not merged: size 16 and number 0 stay. The
        // pool table counts from 0 on its own.
        f.Equal(Dump(), std::string("count:0;size:16\n\n"), "first record kept");
        f.Check(PoolDump().rfind("count:0;size:8\nalignment:8\nlastTid:", 0) == 0, "first pool record kept");
    }), "");
}

TEST(GlibMemDfxTest, PoolRecordsCarryAlignmentAndThread)
{
    EXPECT_EQ(RunScenario({OPEN}, [](Failures& f) {
        PoolDump();
        // The second argument is the alignment and the third the size, the reverse of the order in
        // which the dump prints them.
        GMemPoolAllocDfx(Block(1), 64, 256);
        std::string tid;
        std::thread other([&] {
            GMemPoolAllocDfx(Block(2), 4096, 100);
            // The id has to be read inside the thread that allocates, since the dump must show
            // that thread and not the one that asks for the dump.
            tid = std::to_string(gettid());
        });
        // Joining here makes tid readable and fixes the numbers: Block(2) has number 1 before
        // Block(3) takes 2. Block(3) is freed again, so the dump ends with number 1.
        other.join();
        GMemPoolAllocDfx(Block(3), 16, 1);
        GMemPoolFreeDfx(Block(3));
        GMemAllocDfx(Block(4), 10);  // the other table
        f.Equal(PoolDump(), "count:0;size:256\nalignment:64\nlastTid:" + std::to_string(gettid()) +
                                "\ncount:1;size:100\nalignment:4096\nlastTid:" + tid + "\n",
                "pool dump");
        f.Equal(Dump(), std::string("count:0;size:10\n\n"), "allocation table apart");
    }), "");
}

TEST(GlibMemDfxTest, ChainFreeReadsEachNextPointerFirst)
{
    EXPECT_EQ(RunScenario({OPEN}, [](Failures& f) {
        Dump();
        struct Node {
            long payload;
            Node* next;  // offset 8
        };
        Node c{3, nullptr};
        Node b{2, &c};
        Node a{1, &b};
        Node other{4, nullptr};
        // The nodes get numbers 0 to 3 in this order. The last one is outside the chain, so it
        // must be the record left over.
        for (Node* n : {&a, &b, &c, &other}) {
            GMemAllocDfx(n, sizeof(Node));
        }
        // One chain node is also entered in the pool table, to show that the chain hook removes
        // records from the allocation table alone.
        GMemPoolAllocDfx(&b, 8, 16);
        LogCapture capture;
        // Walks a, b, c through the pointer found at the given offset and stops at null. The nodes
        // are on the stack and stay readable, because the hook handles records and does not
        // release memory.
        GChainMemFreeDfx(&a, offsetof(Node, next));
        f.Equal(Dump(), std::string("count:3;size:16\n\n"), "three records removed");
        f.Check(PoolDump().find("count:0;size:16") == 0, "pool untouched");
        // The chain from b holds b and c, both already removed, so each gives one already-free
        // line.
        GChainMemFreeDfx(&b, offsetof(Node, next));
        f.Equal(capture.WaitFor(2).size(), size_t(2), "two already-free lines");
        // An empty chain must be accepted: there is no node to read a next pointer from.
        GChainMemFreeDfx(nullptr, 8);
    }), "");
}

// Stack selection: size 64, every count-th allocation counted from start.
// The distance is unsigned 64-bit, so allocations before start wrap:
// 2^64 - 1 is a multiple of 3, which selects number 1 when start is 2.
TEST(GlibMemDfxTest, StacksForTheChosenAllocations)
{
    struct Case {
        const char* start;
        const char* count;
        std::vector<uint64_t> withStack;  // sequence numbers among 0..11
    };
    // With start 2 and count 3, number 0 lies 2^64 - 2 away, which leaves remainder 2, so it gets
    // no stack. A count of zero or less selects the start number alone, and a missing count acts
    // as 1, which selects every number, even those before start.
    const Case cases[] = {
        {nullptr, "3", {0, 3, 6, 9}},
        {"2", "3", {1, 2, 5, 8, 11}},
        {"4", "0", {4}},
        {"4", "-2", {4}},
        {"5", nullptr, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"x", "5x", {0}},  // neither converts: start 0, count 0
    };
    for (const auto& c : cases) {
        std::vector<std::pair<std::string, std::string>> parameters = {OPEN, {"sys.media.dump.mem.size", "64"}};
        // A null entry leaves the parameter unset, so the row tests the default and not an empty
        // value.
        if (c.start != nullptr) {
            parameters.push_back({"sys.media.dump.mem.start", c.start});
        }
        if (c.count != nullptr) {
            parameters.push_back({"sys.media.dump.mem.count", c.count});
        }
        SCOPED_TRACE(std::string(c.start ? c.start : "-") + "/" + (c.count ? c.count : "-"));
        auto withStack = c.withStack;
        EXPECT_EQ(RunScenario(parameters, [withStack](Failures& f) {
            Dump();
            for (uintptr_t i = 0; i < 12; ++i) {
                GMemAllocDfx(Block(i), 64);
            }
            // This is number 12. In the row without a count its number would be chosen, so the
            // size alone keeps a stack away.
            GMemAllocDfx(Block(50), 32);  // another size never carries one
            std::string dump = Dump();
            std::istringstream lines(dump);
            std::string header;
            std::string stack;
            uint64_t sequence = 0;
            while (std::getline(lines, header)) {
                // A stack is several lines; the next header starts with "count:".
                std::string body;
                // Marks the end of what belongs to this record. The inner loop finds the end by
                // reading the next header, so the stream is set back to the mark for the outer
                // loop to read that header again.
                std::streampos mark = lines.tellg();
                while (std::getline(lines, stack) && stack.rfind("count:", 0) != 0) {
                    body += stack;
                    mark = lines.tellg();
                }
                // At the last record the inner getline runs into the end and sets the fail state;
                // without clearing it the seek would have no effect.
                lines.clear();
                lines.seekg(mark);
                // Nothing is freed here, so the position of a record in the dump equals its
                // number.
                bool expected = std::find(withStack.begin(), withStack.end(), sequence) != withStack.end() &&
                                sequence < 12;
                f.Equal(!body.empty(), expected, header);
                if (!body.empty()) {
                    f.Check(body.find("#00") != std::string::npos, "stack text " + body.substr(0, 80));
                }
                ++sequence;
            }
            f.Equal(sequence, uint64_t(13), "records");
        }), "");
    }
}

TEST(GlibMemDfxTest, RecordsStayAfterSwitchingOff)
{
    EXPECT_EQ(RunScenario({OPEN}, [](Failures& f) {
        Dump();
        GMemAllocDfx(Block(1), 8);
        MIVO::system::SetParameter("sys.media.dump.mem.open", "FALSE");
        // This dump comes between the change of the parameter and the hooks below. It still lists
        // the record, and afterwards the free of Block(1) must not remove it nor Block(2) appear.
        f.Equal(Dump(), std::string("count:0;size:8\n\n"), "still dumped");
        GMemFreeDfx(Block(1));
        GMemAllocDfx(Block(2), 8);
        f.Equal(Dump(), std::string("count:0;size:8\n\n"), "frees and allocations ignored while off");
    }), "");
}

// Eight threads at once through both tables: every allocation gets its own
// number, and exactly the blocks kept alive are dumped (a lock that let two
// hooks in together loses records, repeats numbers or breaks a probe run).
TEST(GlibMemDfxTest, HooksFromManyThreadsKeepEveryRecord)
{
    EXPECT_EQ(RunScenario({OPEN}, [](Failures& f) {
        Dump();
        PoolDump();
        constexpr uintptr_t kThreads = 8;
        constexpr uintptr_t kBlocks = 20000;  // per thread; every second one is freed
        std::vector<std::thread> threads;
        for (uintptr_t t = 0; t < kThreads; ++t) {
            threads.emplace_back([t] {
                for (uintptr_t i = 0; i < kBlocks; ++i) {
                    // Each thread has its own range of addresses, so no two threads touch the same
                    // block and no call is a double allocation.
                    void* mem = Block(t * kBlocks + i);
                    // The size names the thread: thread 0 allocates 1 byte, thread 7 allocates 8,
                    // so records can be counted per thread from the dump.
                    GMemAllocDfx(mem, static_cast<unsigned int>(t + 1));
                    GMemPoolAllocDfx(mem, 16, static_cast<unsigned int>(t + 1));
                    if (i % 2 == 1) {
                        GMemFreeDfx(mem);
                        GMemPoolFreeDfx(mem);
                    }
                }
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
        for (const std::string& dump : {Dump(), PoolDump()}) {
            std::istringstream lines(dump);
            std::string line;
            std::set<unsigned long long> numbers;
            std::vector<size_t> perSize(kThreads + 1, 0);
            unsigned long long last = 0;
            bool ordered = true;
            while (std::getline(lines, line)) {
                unsigned long long number = 0;
                unsigned int size = 0;
                // Pool dumps also hold alignment and lastTid lines; these do not match the pattern
                // and are skipped.
                if (std::sscanf(line.c_str(), "count:%llu;size:%u", &number, &size) != 2) {
                    continue;
                }
                // The first number may be 0, which is not greater than the initial last, so an
                // empty set lets it pass.
                ordered = ordered && (numbers.empty() || number > last);
                last = number;
                numbers.insert(number);
                if (size >= 1 && size <= kThreads) {
                    ++perSize[size];
                }
            }
            // 8 threads times 20000 blocks, half of them freed, leaves 80000. A set drops
            // duplicates, so a repeated number makes it too small.
            f.Equal(numbers.size(), kThreads * kBlocks / 2, "records, each number once");
            f.Check(ordered, "oldest first");
            // Each table saw 160000 allocations, so the numbers run from 0 to 159999 at most.
            f.Check(!numbers.empty() && *numbers.rbegin() < kThreads * kBlocks, "numbers below the allocations made");
            for (uintptr_t size = 1; size <= kThreads; ++size) {
                f.Equal(perSize[size], kBlocks / 2, "records of thread " + std::to_string(size - 1));
            }
        }
    }), "");
}
