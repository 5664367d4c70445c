// The hooks as the platform's GLib (the prefix's libglib) calls them.
#include <dlfcn.h>
#include <malloc.h>

#include <atomic>
#include <thread>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "glib_mem_dfx.h"
#include "scenario.h"

using MIVO::testing::Failures;
using MIVO::testing::RunScenario;

namespace {

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) {
        ++n;
    }
    return n;
}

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

const std::pair<std::string, std::string> OPEN = {"sys.media.dump.mem.open", "TRUE"};

class GlibHooksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Dl_info info{};
        if (dlsym(RTLD_DEFAULT, "g_mem_dfx_hooks_reload") == nullptr ||
            dladdr(reinterpret_cast<void*>(&g_malloc), &info) == 0) {
            GTEST_SKIP() << "the GLib in use does not call the accounting hooks";
        }
    }
};

}  // namespace

TEST_F(GlibHooksTest, AllocationsFreesAndReallocs)
{
    EXPECT_EQ(RunScenario({OPEN}, [](Failures& f) {
        Dump();
        gpointer a = g_malloc(777001);
        gpointer b = g_malloc0(777002);
        gpointer c = g_try_malloc(777003);
        gpointer d = g_try_malloc0(777004);
        std::string dump = Dump();
        for (const char* size : {"size:777001\n", "size:777002\n", "size:777003\n", "size:777004\n"}) {
            f.Equal(Count(dump, size), size_t(1), size);
        }
        a = g_realloc(a, 777011);
        c = g_try_realloc(c, 777013);
        dump = Dump();
        f.Equal(Count(dump, "size:777001\n") + Count(dump, "size:777003\n"), size_t(0), "old sizes gone");
        f.Equal(Count(dump, "size:777011\n") + Count(dump, "size:777013\n"), size_t(2), "new sizes");
        g_free(a);
        g_free(b);
        g_free(c);
        d = g_realloc(d, 0);  // a realloc to nothing frees
        dump = Dump();
        f.Equal(Count(dump, "size:7770"), size_t(0), "all freed");
        f.Equal(d, static_cast<gpointer>(nullptr), "realloc to 0");
    }), "");
}

TEST_F(GlibHooksTest, SlicesChainsAndAlignedBlocks)
{
    EXPECT_EQ(RunScenario({OPEN}, [](Failures& f) {
        Dump();
        struct Node {
            char payload[40];
            Node* next;  // offset 40
        };
        const std::string slice = "size:" + std::to_string(sizeof(Node)) + "\n";
        size_t before = Count(Dump(), slice);
        Node* head = nullptr;
        for (int i = 0; i < 3; ++i) {
            auto* node = static_cast<Node*>(g_slice_alloc0(sizeof(Node)));
            node->next = head;
            head = node;
        }
        f.Equal(Count(Dump(), slice), before + 3, "three slices");
        g_slice_free_chain_with_offset(sizeof(Node), head, offsetof(Node, next));
        f.Equal(Count(Dump(), slice), before, "chain freed");
        gpointer one = g_slice_alloc(sizeof(Node));
        f.Equal(Count(Dump(), slice), before + 1, "one slice");
        g_slice_free1(sizeof(Node), one);
        f.Equal(Count(Dump(), slice), before, "slice freed");

        // Beyond the slab sizes g_slice hands over to g_malloc: still one record.
        gpointer big = g_slice_alloc(700001);
        f.Equal(Count(Dump(), "size:700001\n"), size_t(1), "big slice once");
        g_slice_free1(700001, big);
        f.Equal(Count(Dump(), "size:700001\n"), size_t(0), "big slice freed");

        gpointer aligned = g_aligned_alloc(3, 4096, 64);
        f.Check(PoolDump().find("size:12288\nalignment:64\nlastTid:") != std::string::npos, "pool record");
        g_aligned_free(aligned);
        f.Equal(Count(PoolDump(), "size:12288\n"), size_t(0), "pool freed");
    }), "");
}

// A free is reported before the block goes back: reported after it, another
// thread could get the same address and report it first, and the late
// report then removed the new block's record. Both threads share one arena
// and the blocks are too big for the per-thread caches, so addresses pass
// between them at once.
TEST_F(GlibHooksTest, FreeIsReportedBeforeTheBlockCanBeReused)
{
    EXPECT_EQ(RunScenario({OPEN}, [](Failures& f) {
        (void)mallopt(M_ARENA_MAX, 1);  // glibc's allocator; a sanitizer's ignores it
        Dump();
        constexpr size_t kSize = 4243;
        constexpr size_t kKept = 4000;
        std::atomic<bool> done{false};
        std::thread churn([&done] {
            while (!done.load(std::memory_order_relaxed)) {
                g_free(g_malloc(kSize));
            }
        });
        std::vector<gpointer> kept;
        for (size_t i = 0; i < kKept; ++i) {
            kept.push_back(g_malloc(kSize));
            g_free(g_malloc(kSize));  // hands addresses to the other thread too
        }
        done = true;
        churn.join();
        f.Equal(Count(Dump(), "size:4243\n"), kKept, "live records of the kept blocks");
        for (gpointer block : kept) {
            g_free(block);
        }
    }), "");
}
