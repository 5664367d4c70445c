// Rows timed in alternating pairs (see interleaved.h) as benchmark runs: the
// run keeps its two sides' medians, the report prints their ratio.
#ifndef MIVO_BENCH_PAIRS_H
#define MIVO_BENCH_PAIRS_H

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "mivo_bench/interleaved.h"
#include "mivo_bench/run_collector.h"

namespace MIVO {
namespace bench {

// Keeps the sides' medians, in microseconds, as the counters "subject_us"
// and "peer_us" of the run.
inline void ReportPairs(benchmark::State& state, const Interleaved& pairs)
{
    state.counters["subject_us"] = pairs.SpreadA().median * 1e6;
    state.counters["peer_us"] = pairs.SpreadB().median * 1e6;
}

// Times blocks of n calls of each side in alternating pairs: per-call rows
// timed one side after the other followed the machine's load rather than
// the code.
template <typename A, typename B>
void BlockPairs(benchmark::State& state, int n, A subject, B peer)
{
    auto block = [n](auto& call) {
        return [n, &call] {
            auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < n; ++i) call();
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        };
    };
    Interleaved pairs;
    for (auto _ : state) pairs.Pair(block(subject), block(peer));
    ReportPairs(state, pairs);
}

// Prints "ratio <what> = r (medians s and p us of alternating pairs, limit l)
// ok|OVER" for the run named name, or "ratio <what>: not measured".
inline void PrintPairs(const RunCollector& collector, const std::string& name, const char* what, double limit)
{
    const benchmark::BenchmarkReporter::Run* run = collector.FindPrefix(name);
    if (run == nullptr || run->counters.count("subject_us") == 0 || run->counters.count("peer_us") == 0) {
        std::printf("ratio %s: not measured\n", what);
        return;
    }
    double subject = run->counters.at("subject_us").value;
    double peer = run->counters.at("peer_us").value;
    double ratio = peer > 0 ? subject / peer : 0;
    std::printf("ratio %s = %.3f (medians %.1f and %.1f us of alternating pairs, limit %.2f) %s\n", what, ratio,
                subject, peer, limit, ratio <= limit ? "ok" : "OVER");
}

}  // namespace bench
}  // namespace MIVO

#endif
