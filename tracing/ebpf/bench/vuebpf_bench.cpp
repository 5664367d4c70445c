// Cost of tracing a file workload with vuebpf, and the highest syscall rate
// whose calls all reach the data file. Needs root with BPF rights.
//
// The workload case: two worker processes run the same round of file calls
// (300 files written, read back and checksummed, on tmpfs), one of them
// traced by vuebpf ("fs" events with user stacks), the other not. After
// kWarmupPairs unrecorded pairs the untraced and traced rounds take turns,
// untraced then traced, for kRepetitions pairs, so that a change of the
// machine's load reaches both alike; one line gives the slowdown from the
// median round of each side, each side's median, min–max and spread, and
// flags a spread over 20 %. Nothing is pinned to a core.
//
// The rate case: a child makes pread(1 byte) calls for one second at rising
// target rates, traced without stacks, until a rate loses calls.
//
// A whole run takes about 35 s (34 s measured): under 2 s for the workload
// pairs, the rest the tracer's start and its 4 s trace at each rate.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <mivo_bench/interleaved.h>

#include "data_file_reader.h"

namespace {
using Clock = std::chrono::steady_clock;

std::string g_dir;

// A child that runs one workload round per byte it reads and answers with
// the round's checksum byte.
struct Worker {
    pid_t pid {-1};
    int cmd {-1};
    int reply {-1};
};

uint32_t WorkloadRound(const std::string& dir, int files)
{
    static std::vector<char> buf(16384);
    uint32_t sum = 0;
    for (int i = 0; i < files; ++i) {
        std::string name = dir + "/b" + std::to_string(i);
        for (std::size_t j = 0; j < buf.size(); ++j) {
            buf[j] = static_cast<char>(i + j);
        }
        int fd = open(name.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        (void)!write(fd, buf.data(), buf.size());
        close(fd);
        fd = open(name.c_str(), O_RDONLY);
        (void)!read(fd, buf.data(), buf.size());
        close(fd);
        for (char c : buf) {
            sum = sum * 31 + static_cast<unsigned char>(c);
        }
    }
    return sum;
}

Worker StartWorker(const std::string& dir)
{
    int c[2];
    int r[2];
    if (pipe(c) != 0 || pipe(r) != 0) {
        return {};
    }
    Worker w;
    w.pid = fork();
    if (w.pid == 0) {
        close(c[1]);
        close(r[0]);
        mkdir(dir.c_str(), 0755);
        char op;
        while (read(c[0], &op, 1) == 1) {
            uint32_t sum = WorkloadRound(dir, 300);
            char out = static_cast<char>(sum);
            (void)!write(r[1], &out, 1);
        }
        _exit(0);
    }
    close(c[0]);
    close(r[1]);
    w.cmd = c[1];
    w.reply = r[0];
    return w;
}

double RunRound(const Worker& w)
{
    auto begin = Clock::now();
    char op = 'r';
    (void)!write(w.cmd, &op, 1);
    (void)!read(w.reply, &op, 1);
    return std::chrono::duration<double>(Clock::now() - begin).count();
}

pid_t StartTracer(const std::vector<std::string>& args, const std::string& out)
{
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        std::vector<char*> argv = {const_cast<char*>(VUEBPF_BIN)};
        for (const auto& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        execv(VUEBPF_BIN, argv.data());
        _exit(127);
    }
    // Attached once the target line is out and the loop has started.
    for (int i = 0; i < 200; ++i) {
        std::ifstream in(out);
        std::stringstream ss;
        ss << in.rdbuf();
        if (ss.str().find("target pid = ") != std::string::npos) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    return pid;
}

void StopTracer(pid_t pid)
{
    kill(pid, SIGINT);
    int status = 0;
    waitpid(pid, &status, 0);
}

// At least ten pairs: fewer make the median move with a single slow round.
constexpr int kRepetitions = 15;
constexpr int kWarmupPairs = 2;

struct Pair {
    Worker untraced;
    Worker traced;
    pid_t tracer {-1};
    MIVO::bench::Interleaved runs;
} g_pair;

void BM_FileWorkload(benchmark::State& state)
{
    auto untraced = [] { return RunRound(g_pair.untraced); };
    auto traced = [] { return RunRound(g_pair.traced); };
    for (int i = 0; i < kWarmupPairs; ++i) {
        untraced();
        traced();
    }
    for (auto _ : state) {
        state.SetIterationTime(g_pair.runs.Pair(untraced, traced));
    }
}

// Calls of pread(count 1) at a target rate for about one second; returns
// how many it made.
uint64_t SyscallBurst(double rate, int fd)
{
    char c;
    uint64_t calls = 0;
    auto begin = Clock::now();
    auto end = begin + std::chrono::seconds(1);
    while (Clock::now() < end) {
        (void)!pread(fd, &c, 1, 0);
        calls++;
        if (rate > 0) {
            auto due = begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(calls / rate));
            while (Clock::now() < due) {
            }
        }
    }
    return calls;
}

bool LossFree(double rate, uint64_t& counted, uint64_t& recorded)
{
    int go[2];
    int res[2];
    if (pipe(go) != 0 || pipe(res) != 0) {
        return false;
    }
    pid_t child = fork();
    if (child == 0) {
        int fd = open("/dev/zero", O_RDONLY);
        char op;
        (void)!read(go[0], &op, 1);
        uint64_t n = SyscallBurst(rate, fd);
        (void)!write(res[1], &n, sizeof(n));
        _exit(0);
    }
    std::string data = g_dir + "/rate.data";
    pid_t tracer = StartTracer({"--events", "fs:read", "--pids", std::to_string(child), "--unwind_stack", "false",
                                "--duration", "4", "--output_file", data},
                               g_dir + "/rate.out");
    char op = 'g';
    (void)!write(go[1], &op, 1);
    (void)!read(res[0], &counted, sizeof(counted));
    waitpid(child, nullptr, 0);
    int status = 0;
    waitpid(tracer, &status, 0);
    auto df = vuebpf_check::ReadDataFile(data);
    recorded = 0;
    for (const auto& r : df.records) {
        recorded += (r.type == 2 && r.At<uint16_t>(62) == 4) ? 1 : 0;
    }
    close(go[0]);
    close(go[1]);
    close(res[0]);
    close(res[1]);
    return recorded >= counted;
}
}  // namespace

BENCHMARK(BM_FileWorkload)
    ->Name("BM_FileWorkload/untraced_then_traced")
    ->UseManualTime()
    ->Iterations(kRepetitions)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (geteuid() != 0) {
        printf("vuebpf_bench needs root with BPF rights\n");
        return 0;
    }
    char tmpl[] = "/tmp/vuebpf_bench_XXXXXX";
    g_dir = mkdtemp(tmpl);
    for (const char* d : {"/data", "/data/local", "/data/local/tmp", "/dev", "/dev/unix", "/dev/unix/socket"}) {
        mkdir((g_dir + d).c_str(), 0755);
    }
    setenv("VUEBPF_ROOT", g_dir.c_str(), 1);
    // Files on tmpfs, so disk writeback does not swamp the tracing cost.
    std::string work = access("/dev/shm", W_OK) == 0 ? "/dev/shm" + g_dir.substr(4) : g_dir;
    mkdir(work.c_str(), 0755);
    g_pair.untraced = StartWorker(work + "/u");
    g_pair.traced = StartWorker(work + "/t");
    g_pair.tracer = StartTracer({"--events", "fs", "--pids", std::to_string(g_pair.traced.pid), "--duration", "600",
                                 "--output_file", g_dir + "/bench.data"},
                                g_dir + "/bench.out");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    StopTracer(g_pair.tracer);
    close(g_pair.untraced.cmd);
    close(g_pair.traced.cmd);
    waitpid(g_pair.untraced.pid, nullptr, 0);
    waitpid(g_pair.traced.pid, nullptr, 0);
    MIVO::bench::Spread plain = g_pair.runs.SpreadA();
    MIVO::bench::Spread traced = g_pair.runs.SpreadB();
    printf("file workload traced with stacks / untraced: slowdown %.1f %% (target < 10 %%); %s, %s %s\n",
           plain.median > 0 ? (traced.median / plain.median - 1) * 100 : 0,
           MIVO::bench::DescribeSide("traced", traced).c_str(), MIVO::bench::DescribeSide("untraced", plain).c_str(),
           MIVO::bench::DescribeRuns(g_pair.runs).c_str());

    double best = 0;
    for (double rate : {1000.0, 10000.0, 100000.0, 300000.0, 600000.0, 900000.0, 0.0}) {
        uint64_t counted = 0;
        uint64_t recorded = 0;
        bool ok = LossFree(rate, counted, recorded);
        printf("pread rate %s: %llu calls, %llu recorded%s\n", rate > 0 ? std::to_string(static_cast<int>(rate)).c_str()
                                                                      : "full speed",
               static_cast<unsigned long long>(counted), static_cast<unsigned long long>(recorded),
               ok ? "" : " (loss)");
        if (!ok) {
            break;
        }
        best = static_cast<double>(counted);
    }
    printf("highest loss-free rate: %.0f calls/s\n", best);
    benchmark::Shutdown();
    return 0;
}
