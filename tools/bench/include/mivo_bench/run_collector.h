// Console reporter that also keeps every run, so that a benchmark binary can
// compare its runs with their peers once all of them have run.
#ifndef MIVO_BENCH_RUN_COLLECTOR_H
#define MIVO_BENCH_RUN_COLLECTOR_H

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace MIVO {
namespace bench {

class RunCollector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        runs_.insert(runs_.end(), runs.begin(), runs.end());
        ConsoleReporter::ReportRuns(runs);
    }

    // Every run in report order, failed ones included.
    const std::vector<Run>& runs() const { return runs_; }

    // The last run reported as name (aggregates carry their "_mean",
    // "_median" ... suffix); nullptr when none ran or it failed.
    const Run* Find(const std::string& name) const
    {
        for (auto it = runs_.rbegin(); it != runs_.rend(); ++it) {
            if (it->benchmark_name() == name) {
                return it->error_occurred ? nullptr : &*it;
            }
        }
        return nullptr;
    }

    // The counter of the run Find gives for name; 0 when either is missing.
    double Counter(const std::string& name, const std::string& counter) const
    {
        const Run* run = Find(name);
        if (run == nullptr) {
            return 0;
        }
        auto it = run->counters.find(counter);
        return it == run->counters.end() ? 0 : it->second.value;
    }

    // The first successful run whose name starts with prefix, or nullptr.
    const Run* FindPrefix(const std::string& prefix) const
    {
        for (const Run& run : runs_) {
            if (!run.error_occurred && run.benchmark_name().compare(0, prefix.size(), prefix) == 0) {
                return &run;
            }
        }
        return nullptr;
    }

    // Of the repetitions of name, the one that took least time by the
    // given measure: the machine's load only ever adds time.
    const Run* Fastest(const std::string& name, double (Run::*time)() const) const
    {
        const Run* best = nullptr;
        for (const Run& run : runs_) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0 &&
                run.run_name.str() == name && (best == nullptr || (run.*time)() < (best->*time)())) {
                best = &run;
            }
        }
        return best;
    }

private:
    std::vector<Run> runs_;
};

// Prints "ratio <subject> / <peer> = r (limit l) ok|OVER" by CPU time per
// iteration; nothing when either did not run.
inline void PrintCpuTimeRatio(const RunCollector& collector, const std::string& subject, const std::string& peer,
                              double limit)
{
    const benchmark::BenchmarkReporter::Run* s = collector.Find(subject);
    const benchmark::BenchmarkReporter::Run* p = collector.Find(peer);
    if (s == nullptr || p == nullptr || p->GetAdjustedCPUTime() <= 0) {
        return;
    }
    double ratio = s->GetAdjustedCPUTime() / p->GetAdjustedCPUTime();
    std::printf("ratio %s / %s = %.3f (limit %.2f) %s\n", subject.c_str(), peer.c_str(), ratio, limit,
                ratio <= limit ? "ok" : "OVER");
}

// Prints "ratio <subject> / <peer> = r (limit l) ok|OVER" by real time per
// iteration, or "ratio <subject> / <peer>: not measured" when either did not
// run.
inline void PrintRatioByRealTime(const RunCollector& collector, const std::string& subject, const std::string& peer,
                               double limit)
{
    const benchmark::BenchmarkReporter::Run* s = collector.Find(subject);
    const benchmark::BenchmarkReporter::Run* p = collector.Find(peer);
    if (s == nullptr || p == nullptr || p->GetAdjustedRealTime() <= 0) {
        std::printf("ratio %s / %s: not measured\n", subject.c_str(), peer.c_str());
        return;
    }
    double ratio = s->GetAdjustedRealTime() / p->GetAdjustedRealTime();
    std::printf("ratio %s / %s = %.3f (limit %.2f) %s\n", subject.c_str(), peer.c_str(), ratio, limit,
                ratio <= limit ? "ok" : "OVER");
}

// Prints "ratio <what> = r (>= l) ok|OUT" (or "<=") for a / b, by the runs'
// real times or by one of their counters; "ratio <what>: not measured" when
// either did not run.
inline void PrintRatioAgainstLimit(const RunCollector& collector, const char* what, const std::string& a, const std::string& b,
                       double limit, bool atLeast, const char* counter = nullptr)
{
    const benchmark::BenchmarkReporter::Run* ra = collector.Find(a);
    const benchmark::BenchmarkReporter::Run* rb = collector.Find(b);
    if (ra == nullptr || rb == nullptr) {
        std::printf("ratio %s: not measured\n", what);
        return;
    }
    double va = counter != nullptr ? collector.Counter(a, counter) : ra->GetAdjustedRealTime();
    double vb = counter != nullptr ? collector.Counter(b, counter) : rb->GetAdjustedRealTime();
    double ratio = vb > 0 ? va / vb : 0;
    bool ok = atLeast ? ratio >= limit : ratio <= limit;
    std::printf("ratio %s = %.3f (%s %.2f) %s\n", what, ratio, atLeast ? ">=" : "<=", limit, ok ? "ok" : "OUT");
}

}  // namespace bench
}  // namespace MIVO

#endif
