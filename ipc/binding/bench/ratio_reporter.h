// Console reporter that also keeps each benchmark's CPU time per iteration,
// so a binary can print the ratio of a pair at the end.
#ifndef MIVO_BENCH_RATIO_REPORTER_H
#define MIVO_BENCH_RATIO_REPORTER_H

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.iterations > 0) {
                times_[run.benchmark_name()] = run.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatio(const std::string& subject, const std::string& peer, double limit) const
    {
        auto s = times_.find(subject);
        auto p = times_.find(peer);
        if (s == times_.end() || p == times_.end() || p->second <= 0) {
            return;
        }
        double ratio = s->second / p->second;
        printf("ratio %s / %s = %.3f (limit %.2f) %s\n", subject.c_str(), peer.c_str(), ratio, limit,
               ratio <= limit ? "ok" : "OVER");
    }

private:
    std::map<std::string, double> times_;
};

#endif
