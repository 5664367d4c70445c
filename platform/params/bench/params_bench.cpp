// The parameter and log-switch fast paths against their floors, in the
// same run: the log's "not loggable" check against one relaxed atomic load
// and compare, and GetParameter of a key that has a slot against getenv.
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "mivo_bench/run_collector.h"
#include "parameters.h"
#include "vulog/log.h"

namespace {

std::atomic<int> g_minimumLevel{4};
volatile int g_level = 3;

void BM_IsLoggableNo(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(VuLogIsLoggable(0xD000100, "bench", g_level));
    }
}

void BM_RelaxedLoadCompare(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(g_level >= g_minimumLevel.load(std::memory_order_relaxed));
    }
}

// The key is held as a service holds its constant keys; getenv gets the
// same as a literal.
void BM_GetParameterSlot(benchmark::State& state)
{
    const std::string key = "persist.bench.value";
    const std::string none;
    for (auto _ : state) {
        benchmark::DoNotOptimize(MIVO::system::GetParameter(key, none));
    }
}

void BM_Getenv(benchmark::State& state)
{
    for (auto _ : state) {
        const char* value = getenv("MIVO_BENCH_VALUE");
        benchmark::DoNotOptimize(std::string(value != nullptr ? value : ""));
    }
}

BENCHMARK(BM_IsLoggableNo);
BENCHMARK(BM_RelaxedLoadCompare);
BENCHMARK(BM_GetParameterSlot);
BENCHMARK(BM_Getenv);

}  // namespace

int main(int argc, char** argv)
{
    char pattern[] = "/tmp/params_bench_XXXXXX";
    std::string dir = mkdtemp(pattern);
    setenv("MIVO_PARAM_DIR", dir.c_str(), 1);
    // The same value both ways; the variable sits where a service's
    // environment would put it, after the usual ones.
    MIVO::system::SetParameter("persist.vulog.level", "4");
    MIVO::system::SetParameter("persist.bench.value", "on");
    setenv("MIVO_BENCH_VALUE", "on", 1);
    benchmark::Initialize(&argc, argv);
    MIVO::bench::RunCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    MIVO::bench::PrintCpuTimeRatio(reporter, "BM_IsLoggableNo", "BM_RelaxedLoadCompare", 3.0);
    MIVO::bench::PrintCpuTimeRatio(reporter, "BM_GetParameterSlot", "BM_Getenv", 1.0);
    benchmark::Shutdown();
    system(("rm -rf '" + dir + "'").c_str());
    return 0;
}
