// Task runtime throughput against oneTBB and OpenMP tasks (libgomp), and the
// coroutine switch against Boost.Context's fcontext. Every runtime gets the
// same number of task-running threads (--threads=N, default 8); pools are
// warmed before timing, and every run waits until the threads of the one
// before have gone idle. Prints qrun/peer throughput ratios at the end.
// The runtime's log level is set to errors only, as in production.
#include <benchmark/benchmark.h>
#include <boost/context/detail/fcontext.hpp>
#include <omp.h>
#include <tbb/global_control.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <sys/resource.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "co/co2_context.h"

namespace {

using qrun_bench::QrunSubmit;

int g_threads = 8;
tbb::task_arena* g_arena = nullptr;

constexpr int EMPTY_TASKS = 100000;
constexpr int CHAIN_LENGTH = 10000;
constexpr int SIDE_CHAINS = 64;
constexpr int SIDE_CHAIN_LENGTH = 1000;
constexpr int READERS = 10000;
constexpr int FIB_N = 30;
constexpr int FIB_CUTOFF = 15;
constexpr int SUBMITTERS = 8;
constexpr int SUBMITTER_TASKS = 10000;

// Context switches of the whole process so far (voluntary and not).
long ContextSwitches()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

long FibSerial(int n)
{
    return n < 2 ? n : FibSerial(n - 1) + FibSerial(n - 2);
}

// (1) empty tasks from one thread, then wait.
void BM_Empty_qrun(benchmark::State& state)
{
    for (auto _ : state) {
        for (int i = 0; i < EMPTY_TASKS; ++i) {
            QrunSubmit([] { asm volatile("" ::: "memory"); });
        }
        qrun_wait();
    }
    state.SetItemsProcessed(state.iterations() * EMPTY_TASKS);
}

void BM_Empty_tbb(benchmark::State& state)
{
    for (auto _ : state) {
        g_arena->execute([] {
            tbb::task_group group;
            for (int i = 0; i < EMPTY_TASKS; ++i) {
                group.run([] { asm volatile("" ::: "memory"); });
            }
            group.wait();
        });
    }
    state.SetItemsProcessed(state.iterations() * EMPTY_TASKS);
}

void BM_Empty_omp(benchmark::State& state)
{
    for (auto _ : state) {
#pragma omp parallel num_threads(g_threads)
#pragma omp single
        {
            for (int i = 0; i < EMPTY_TASKS; ++i) {
#pragma omp task
                asm volatile("" ::: "memory");
            }
#pragma omp taskwait
        }
    }
    state.SetItemsProcessed(state.iterations() * EMPTY_TASKS);
}

// (2) a chain of writers on one address, and 64 chains side by side.
void QrunChains(int chains, int length)
{
    static int cells[SIDE_CHAINS];
    std::vector<qrun_dependence_t> deps(chains);
    std::vector<qrun_deps_t> lists(chains);
    for (int c = 0; c < chains; ++c) {
        deps[c] = {qrun_dependence_data, &cells[c]};
        lists[c] = {1, &deps[c]};
    }
    for (int i = 0; i < length; ++i) {
        for (int c = 0; c < chains; ++c) {
            int* cell = &cells[c];
            QrunSubmit([cell] { ++*cell; }, nullptr, &lists[c]);
        }
    }
    qrun_wait();
}

void OmpChains(int chains, int length)
{
    static int cells[SIDE_CHAINS];
#pragma omp parallel num_threads(g_threads)
#pragma omp single
    {
        for (int i = 0; i < length; ++i) {
            for (int c = 0; c < chains; ++c) {
                int* cell = &cells[c];
#pragma omp task depend(inout : cells[c]) firstprivate(cell)
                ++*cell;
            }
        }
#pragma omp taskwait
    }
}

// TBB has no data dependences: each link spawns the next one.
void TbbChainLink(tbb::task_group& group, int* cell, int remaining)
{
    ++*cell;
    if (remaining > 1) {
        group.run([&group, cell, remaining] { TbbChainLink(group, cell, remaining - 1); });
    }
}

void TbbChains(int chains, int length)
{
    static int cells[SIDE_CHAINS];
    g_arena->execute([&] {
        tbb::task_group group;
        for (int c = 0; c < chains; ++c) {
            int* cell = &cells[c];
            group.run([&group, cell, length] { TbbChainLink(group, cell, length); });
        }
        group.wait();
    });
}

double g_chainSwitchesPer1k = -1;

void BM_Chain_qrun(benchmark::State& state)
{
    long before = ContextSwitches();
    for (auto _ : state) {
        QrunChains(1, CHAIN_LENGTH);
    }
    long switches = ContextSwitches() - before;
    g_chainSwitchesPer1k = 1000.0 * switches / (static_cast<double>(state.iterations()) * CHAIN_LENGTH);
    state.counters["cs_per_1k"] = g_chainSwitchesPer1k;
    state.SetItemsProcessed(state.iterations() * CHAIN_LENGTH);
}
void BM_Chain_tbb(benchmark::State& state)
{
    for (auto _ : state) {
        TbbChains(1, CHAIN_LENGTH);
    }
    state.SetItemsProcessed(state.iterations() * CHAIN_LENGTH);
}
void BM_Chain_omp(benchmark::State& state)
{
    for (auto _ : state) {
        OmpChains(1, CHAIN_LENGTH);
    }
    state.SetItemsProcessed(state.iterations() * CHAIN_LENGTH);
}
void BM_Chains64_qrun(benchmark::State& state)
{
    for (auto _ : state) {
        QrunChains(SIDE_CHAINS, SIDE_CHAIN_LENGTH);
    }
    state.SetItemsProcessed(state.iterations() * SIDE_CHAINS * SIDE_CHAIN_LENGTH);
}
void BM_Chains64_tbb(benchmark::State& state)
{
    for (auto _ : state) {
        TbbChains(SIDE_CHAINS, SIDE_CHAIN_LENGTH);
    }
    state.SetItemsProcessed(state.iterations() * SIDE_CHAINS * SIDE_CHAIN_LENGTH);
}
void BM_Chains64_omp(benchmark::State& state)
{
    for (auto _ : state) {
        OmpChains(SIDE_CHAINS, SIDE_CHAIN_LENGTH);
    }
    state.SetItemsProcessed(state.iterations() * SIDE_CHAINS * SIDE_CHAIN_LENGTH);
}

// (3) one writer, readers that each write their own slot, one task reading
// all slots.
int g_source;
int g_slots[READERS];
long g_total;

void BM_FanOutIn_qrun(benchmark::State& state)
{
    qrun_dependence_t source{qrun_dependence_data, &g_source};
    qrun_deps_t sourceList{1, &source};
    std::vector<qrun_dependence_t> slotDeps(READERS);
    for (int i = 0; i < READERS; ++i) {
        slotDeps[i] = {qrun_dependence_data, &g_slots[i]};
    }
    qrun_deps_t allSlots{READERS, slotDeps.data()};
    for (auto _ : state) {
        QrunSubmit([] { g_source++; }, nullptr, &sourceList);
        for (int i = 0; i < READERS; ++i) {
            qrun_deps_t own{1, &slotDeps[i]};
            QrunSubmit([i] { g_slots[i] = g_source + i; }, &sourceList, &own);
        }
        QrunSubmit(
            [] {
                long sum = 0;
                for (int v : g_slots) {
                    sum += v;
                }
                g_total = sum;
            },
            &allSlots, nullptr);
        qrun_wait();
    }
    state.SetItemsProcessed(state.iterations() * (READERS + 2));
}

void BM_FanOutIn_tbb(benchmark::State& state)
{
    for (auto _ : state) {
        g_arena->execute([] {
            tbb::task_group group;
            group.run([] { g_source++; });
            group.wait();
            for (int i = 0; i < READERS; ++i) {
                group.run([i] { g_slots[i] = g_source + i; });
            }
            group.wait();
            group.run([] {
                long sum = 0;
                for (int v : g_slots) {
                    sum += v;
                }
                g_total = sum;
            });
            group.wait();
        });
    }
    state.SetItemsProcessed(state.iterations() * (READERS + 2));
}

void BM_FanOutIn_omp(benchmark::State& state)
{
    for (auto _ : state) {
#pragma omp parallel num_threads(g_threads)
#pragma omp single
        {
#pragma omp task depend(out : g_source)
            g_source++;
            for (int i = 0; i < READERS; ++i) {
#pragma omp task depend(in : g_source) depend(out : g_slots[i]) firstprivate(i)
                g_slots[i] = g_source + i;
            }
#pragma omp taskwait
#pragma omp task
            {
                long sum = 0;
                for (int v : g_slots) {
                    sum += v;
                }
                g_total = sum;
            }
#pragma omp taskwait
        }
    }
    state.SetItemsProcessed(state.iterations() * (READERS + 2));
}

// (1b) empty tasks from several submitting threads at once, each waiting
// for its own tasks.
void BM_Submitters_qrun(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (int t = 0; t < SUBMITTERS; ++t) {
            threads.emplace_back([] {
                for (int i = 0; i < SUBMITTER_TASKS; ++i) {
                    QrunSubmit([] { asm volatile("" ::: "memory"); });
                }
                qrun_wait();
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
    }
    state.SetItemsProcessed(state.iterations() * SUBMITTERS * SUBMITTER_TASKS);
}

void BM_Submitters_tbb(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (int t = 0; t < SUBMITTERS; ++t) {
            threads.emplace_back([] {
                g_arena->execute([] {
                    tbb::task_group group;
                    for (int i = 0; i < SUBMITTER_TASKS; ++i) {
                        group.run([] { asm volatile("" ::: "memory"); });
                    }
                    group.wait();
                });
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
    }
    state.SetItemsProcessed(state.iterations() * SUBMITTERS * SUBMITTER_TASKS);
}

// (4) Fibonacci with a serial cutoff; every task waits for its children.
void QrunFib(int n, long* out)
{
    if (n < FIB_CUTOFF) {
        *out = FibSerial(n);
        return;
    }
    long a = 0, b = 0;
    QrunSubmit([n, &a] { QrunFib(n - 1, &a); });
    QrunSubmit([n, &b] { QrunFib(n - 2, &b); });
    qrun_wait();
    *out = a + b;
}

long TbbFib(int n)
{
    if (n < FIB_CUTOFF) {
        return FibSerial(n);
    }
    long a = 0, b = 0;
    tbb::task_group group;
    group.run([n, &a] { a = TbbFib(n - 1); });
    group.run([n, &b] { b = TbbFib(n - 2); });
    group.wait();
    return a + b;
}

long OmpFib(int n)
{
    if (n < FIB_CUTOFF) {
        return FibSerial(n);
    }
    long a = 0, b = 0;
#pragma omp task shared(a) firstprivate(n)
    a = OmpFib(n - 1);
#pragma omp task shared(b) firstprivate(n)
    b = OmpFib(n - 2);
#pragma omp taskwait
    return a + b;
}

void BM_Fib_qrun(benchmark::State& state)
{
    long result = 0;
    for (auto _ : state) {
        QrunSubmit([&result] { QrunFib(FIB_N, &result); });
        qrun_wait();
    }
    if (result != 832040) {
        state.SkipWithError("wrong result");
    }
}

void BM_Fib_tbb(benchmark::State& state)
{
    long result = 0;
    for (auto _ : state) {
        g_arena->execute([&] { result = TbbFib(FIB_N); });
    }
    if (result != 832040) {
        state.SkipWithError("wrong result");
    }
}

void BM_Fib_omp(benchmark::State& state)
{
    long result = 0;
    for (auto _ : state) {
#pragma omp parallel num_threads(g_threads)
#pragma omp single
        result = OmpFib(FIB_N);
    }
    if (result != 832040) {
        state.SkipWithError("wrong result");
    }
}

// (5) a switch there and back.
co2_context g_benchMain;
co2_context g_benchCo;

void PingPong(void*)
{
    for (;;) {
        if (co2_save_context(&g_benchCo) == 0) {
            co2_restore_context(&g_benchMain);
        }
    }
}

void BM_Switch_qrun(benchmark::State& state)
{
    static std::vector<char> stack(64 * 1024);
    co2_init_context(&g_benchCo, PingPong, nullptr, stack.data(), stack.size());
    for (auto _ : state) {
        if (co2_save_context(&g_benchMain) == 0) {
            co2_restore_context(&g_benchCo);
        }
    }
    state.SetItemsProcessed(state.iterations());
}

namespace bctx = boost::context::detail;

void FcontextPingPong(bctx::transfer_t t)
{
    for (;;) {
        t = bctx::jump_fcontext(t.fctx, nullptr);
    }
}

void BM_Switch_fcontext(benchmark::State& state)
{
    static std::vector<char> stack(64 * 1024);
    bctx::fcontext_t ctx = bctx::make_fcontext(stack.data() + stack.size(), stack.size(), FcontextPingPong);
    for (auto _ : state) {
        ctx = bctx::jump_fcontext(ctx, nullptr).fctx;
    }
    state.SetItemsProcessed(state.iterations());
}

// Milliseconds of real time, each run started once the threads of the
// runtime measured before are idle.
void Timed(benchmark::internal::Benchmark* bench)
{
    bench->Unit(benchmark::kMillisecond)->UseRealTime()->Setup(qrun_bench::WaitForIdleThreads);
}

BENCHMARK(BM_Empty_qrun)->Apply(Timed);
BENCHMARK(BM_Empty_tbb)->Apply(Timed);
BENCHMARK(BM_Empty_omp)->Apply(Timed);
BENCHMARK(BM_Submitters_qrun)->Apply(Timed);
BENCHMARK(BM_Submitters_tbb)->Apply(Timed);
BENCHMARK(BM_Chain_qrun)->Apply(Timed);
BENCHMARK(BM_Chain_tbb)->Apply(Timed);
BENCHMARK(BM_Chain_omp)->Apply(Timed);
BENCHMARK(BM_Chains64_qrun)->Apply(Timed);
BENCHMARK(BM_Chains64_tbb)->Apply(Timed);
BENCHMARK(BM_Chains64_omp)->Apply(Timed);
BENCHMARK(BM_FanOutIn_qrun)->Apply(Timed);
BENCHMARK(BM_FanOutIn_tbb)->Apply(Timed);
BENCHMARK(BM_FanOutIn_omp)->Apply(Timed);
BENCHMARK(BM_Fib_qrun)->Apply(Timed);
BENCHMARK(BM_Fib_tbb)->Apply(Timed);
BENCHMARK(BM_Fib_omp)->Apply(Timed);
BENCHMARK(BM_Switch_qrun)->Setup(qrun_bench::WaitForIdleThreads);
BENCHMARK(BM_Switch_fcontext)->Setup(qrun_bench::WaitForIdleThreads);

class PeerRatios : public qrun_bench::RatioReporter {
public:
    void PrintRatios()
    {
        const char* groups[] = {"Empty", "Chain", "Chains64", "FanOutIn", "Fib"};
        printf("\nthroughput ratio qrun/peer (>1 means qrun is faster), %d threads:\n", g_threads);
        for (const char* g : groups) {
            if (Get(std::string("BM_") + g + "_qrun") > 0) {
                printf("  %-9s qrun/tbb %.2f  qrun/omp %.2f\n", g, Ratio(g, "tbb"), Ratio(g, "omp"));
            }
        }
        if (Get("BM_Submitters_qrun") > 0) {
            printf("  %-9s qrun/tbb %.2f  (%d submitting threads, %d tasks each)\n", "Submit8",
                   Ratio("Submitters", "tbb"), SUBMITTERS, SUBMITTER_TASKS);
        }
        if (g_chainSwitchesPer1k >= 0) {
            printf("  Chain     %.1f context switches per 1000 chained tasks\n", g_chainSwitchesPer1k);
        }
        double sq = Get("BM_Switch_qrun"), sf = Get("BM_Switch_fcontext");
        if (sq > 0) {
            printf("  Switch    co2 %.1f ns there and back, fcontext %.1f ns, co2/fcontext speed %.2f\n", sq, sf,
                   sf / sq);
        }
    }
};

}  // namespace

int main(int argc, char** argv)
{
    std::vector<char*> rest;
    if (!qrun_bench::ParseCountOption(argc, argv, "--threads=", g_threads, rest)) {
        return 2;
    }
    qrun_bench::ConfigureRuntime(g_threads);
    tbb::global_control control(tbb::global_control::max_allowed_parallelism, g_threads);
    tbb::task_arena arena(g_threads, 1);
    g_arena = &arena;
    // Warm every pool.
    for (int round = 0; round < 3; ++round) {
        QrunChains(SIDE_CHAINS, 50);
        TbbChains(SIDE_CHAINS, 50);
        OmpChains(SIDE_CHAINS, 50);
    }
    PeerRatios reporter;
    qrun_bench::RunSelected(rest, reporter);
    reporter.PrintRatios();
    printf("  Idle      workers used %.2f %% of one core over 1 s without tasks\n", qrun_bench::IdleWorkerLoad());
    return 0;
}
