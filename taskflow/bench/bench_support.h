// What the runtime's benchmarks share: submitting a closure as a task, the
// worker-count option and the qrun/peer throughput ratios printed at the end.
#ifndef QRUN_BENCH_BENCH_SUPPORT_H
#define QRUN_BENCH_BENCH_SUPPORT_H

#include <benchmark/benchmark.h>
#include <mivo_bench/run_collector.h>
#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "api/function_wrapper.h"
#include "qrun/task.h"

namespace qrun_bench {

// Submits body as a task of the default QoS with the given dependences.
template <typename F>
void QrunSubmit(F&& body, const qrun_deps_t* ins = nullptr, const qrun_deps_t* outs = nullptr)
{
    void* storage = qrun_alloc_auto_managed_function_storage_base(qrun_function_kind_general);
    qrun_submit_base(qrun::create_function_wrapper(storage, std::forward<F>(body)), ins, outs, nullptr);
}

// Takes "<option>N" out of argv into count (default kept when absent) and
// leaves the other arguments in rest for Google Benchmark. False, after a
// message, when N is outside 1..128.
inline bool ParseCountOption(int argc, char** argv, const char* option, int& count, std::vector<char*>& rest)
{
    size_t length = std::strlen(option);
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], option, length) == 0) {
            count = std::atoi(argv[i] + length);
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (count < 1 || count > 128) {
        fprintf(stderr, "%sN: N must be 1..128\n", option);
        return false;
    }
    return true;
}

// Runtime settings every benchmark starts from: errors-only log, as in
// production, and workers task-running threads for the default QoS.
inline void ConfigureRuntime(int workers)
{
    SetQRUNLogLevel(0);
    qrun_set_cpu_worker_max_num(qrun_qos_default, static_cast<uint32_t>(workers));
}

// True when no thread of this process but the caller is running or
// runnable.
inline bool OtherThreadsIdle()
{
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr) {
        return true;
    }
    std::string self = std::to_string(syscall(SYS_gettid));
    bool idle = true;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.' || self == entry->d_name) {
            continue;
        }
        std::ifstream stat(std::string("/proc/self/task/") + entry->d_name + "/stat");
        std::string line;
        std::getline(stat, line);
        size_t close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'R') {
            idle = false;
            break;
        }
    }
    closedir(dir);
    return idle;
}

// Benchmark set-up: waits (a second at most) until the threads of the
// runtime measured before have stopped spinning, so that they do not take
// processors from the one measured next.
inline void WaitForIdleThreads(const benchmark::State&)
{
    for (int i = 0; i < 100 && !OtherThreadsIdle(); ++i) {
        usleep(10000);
    }
}

// Processor time (user and system, in clock ticks) of each of the runtime's
// worker threads by thread id, read from /proc/self/task/<tid>/stat.
inline std::map<long, long> WorkerTicks()
{
    std::map<long, long> ticks;
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr) {
        return ticks;
    }
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        std::ifstream stat(std::string("/proc/self/task/") + entry->d_name + "/stat");
        std::string line;
        std::getline(stat, line);
        size_t open = line.find('(');
        size_t close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos ||
            line.compare(open + 1, 8, "OS_QRUN_") != 0) {
            continue;
        }
        // After the name: state, then fields 4..13, then utime and stime.
        std::vector<std::string> fields;
        size_t at = close + 2;
        while (at < line.size() && fields.size() < 13) {
            size_t space = line.find(' ', at);
            fields.push_back(line.substr(at, space - at));
            at = space == std::string::npos ? line.size() : space + 1;
        }
        if (fields.size() == 13) {
            ticks[std::atol(entry->d_name)] = std::atol(fields[11].c_str()) + std::atol(fields[12].c_str());
        }
    }
    closedir(dir);
    return ticks;
}

// Percent of one core the workers use over one second without tasks, once
// those still spinning after the last run have gone to sleep.
inline double IdleWorkerLoad()
{
    usleep(100000);
    std::map<long, long> before = WorkerTicks();
    usleep(1000000);
    // A worker that retired meanwhile is left out; one started counts whole.
    long used = 0;
    for (const auto& entry : WorkerTicks()) {
        auto found = before.find(entry.first);
        used += entry.second - (found == before.end() ? 0 : found->second);
    }
    return 100.0 * static_cast<double>(used) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The runs kept with qrun/peer throughput ratios on top.
class RatioReporter : public MIVO::bench::RunCollector {
protected:
    // Time per iteration of the run whose name starts with name; 0 if none ran.
    double Get(const std::string& name) const
    {
        const Run* run = FindPrefix(name);
        return run != nullptr && run->iterations > 0 ? run->GetAdjustedRealTime() : 0;
    }
    // Throughput of qrun over peer in group ("BM_<group>_qrun" against
    // "BM_<group>_<peer>"); 0 when either did not run.
    double Ratio(const char* group, const char* peer) const
    {
        double q = Get(std::string("BM_") + group + "_qrun");
        double p = Get(std::string("BM_") + group + "_" + peer);
        return q > 0 && p > 0 ? p / q : 0;
    }
};

// Hands the remaining arguments to Google Benchmark and runs the selected
// benchmarks through reporter.
inline void RunSelected(std::vector<char*>& rest, benchmark::BenchmarkReporter& reporter)
{
    int restArgc = static_cast<int>(rest.size());
    benchmark::Initialize(&restArgc, rest.data());
    benchmark::RunSpecifiedBenchmarks(&reporter);
}

}  // namespace qrun_bench

#endif
