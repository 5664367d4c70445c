// Cost of tracing a file workload with vuebpf, and the highest syscall rate
// whose calls all reach the data file. Needs root with BPF rights.
//
// The workload cases: worker processes run the same round of file calls
// (300 files written, read back and checksummed, on tmpfs), one untraced and
// one for each tracer, all tracers attached at once, each to its own worker:
// vuebpf ("fs" events with user stacks), the same with the programs older
// kernels get (start records in the hash map, paths by probe reads), vuebpf
// without stacks, bpftrace with a program of the same reach (raw syscall
// enter and exit of the same file-system calls, the user stack of each into
// a map) and `perf trace -s` on its worker's pid. A repetition runs one round
// of every worker, one after another, starting one worker further each
// time, so that a change of the machine's load reaches every side alike;
// after kWarmupRepetitions unrecorded ones, kRepetitions are recorded. A
// round is about 13 ms, which one interrupt or a busy neighbour stretches by
// half, so the repetitions are many. A tracer's slowdown is the median over
// the repetitions of its round's time against the untraced round of the
// same repetition; its line gives that median's 95 % interval (a run whose
// median falls outside another's differs by more than noise), the ratio's
// min–max, the same median and min–max for the workers' CPU time
// over the round (which waits on a busy machine do not stretch), each
// side's median, min–max and spread, and flags a spread over 20 %. Nothing
// is pinned to a core. Every tracer's programs run for every process's
// calls and leave at once for the others' workers, so each traced and
// untraced round carries the others' filters alike.
//
// While vuebpf traces, perf stat counts each vuebpf's CPU time, context
// switches and system calls (ring polls, data-file syncs, worker wake-ups),
// given per recorded call. After the timed repetitions, with the kernel's
// BPF statistics on, each vuebpf's worker runs kStatRounds rounds alone:
// the run time of that vuebpf's two syscall programs over those rounds, less
// their runs for other processes' calls at the cost per run measured over
// an idle spell just before, gives the BPF run time per recorded call.
// bpftrace 0.17 finds tracepoints only under /sys/kernel/debug/tracing:
// without debugfs mounted there, bpftrace runs in a mount namespace of its
// own with debugfs mounted.
//
// The rate case: a child makes pread(1 byte) calls for one second at rising
// target rates, traced without stacks, until a rate loses calls.
//
// A whole run takes about two minutes: 15 s for the tracers' starts, 60 s
// for the repetitions and the BPF statistics, the rest the rate case's 4 s
// trace at each rate.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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
// Where the workers' files go: tmpfs where there is one.
std::string g_work;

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
    // Not inherited by the tracers started after.
    if (pipe2(c, O_CLOEXEC) != 0 || pipe2(r, O_CLOEXEC) != 0) {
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
            timespec begin {};
            timespec end {};
            clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &begin);
            uint32_t sum = WorkloadRound(dir, 300);
            clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &end);
            // The checksum's low bit keeps the round from being optimised away.
            double cpu = static_cast<double>(end.tv_sec - begin.tv_sec) + (end.tv_nsec - begin.tv_nsec) * 1e-9 +
                         static_cast<double>(sum & 1) * 1e-12;
            (void)!write(r[1], &cpu, sizeof(cpu));
        }
        _exit(0);
    }
    close(c[0]);
    close(r[1]);
    w.cmd = c[1];
    w.reply = r[0];
    return w;
}

// Runs one round; returns its wall time and puts the worker's CPU time for
// it (the BPF programs run in the traced calls, so they count there) in cpu.
double RunRound(const Worker& w, double* cpu = nullptr)
{
    auto begin = Clock::now();
    char op = 'r';
    double used = 0;
    (void)!write(w.cmd, &op, 1);
    (void)!read(w.reply, &used, sizeof(used));
    if (cpu != nullptr) {
        *cpu = used;
    }
    return std::chrono::duration<double>(Clock::now() - begin).count();
}

// Starts argv with its output in out, and waits until the output holds
// ready (when given) and a moment more for the probes to be in place.
pid_t StartProcess(const std::vector<std::string>& args, const std::string& out, const char* ready)
{
    pid_t pid = fork();
    if (pid == 0) {
        // The tracers are stopped with SIGINT, which a shell's background
        // job (nohup, `&`) hands down ignored: vuebpf would never end.
        signal(SIGINT, SIG_DFL);
        signal(SIGQUIT, SIG_DFL);
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        std::vector<char*> argv;
        for (const auto& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    for (int i = 0; ready != nullptr && i < 200; ++i) {
        std::ifstream in(out);
        std::stringstream ss;
        ss << in.rdbuf();
        if (ss.str().find(ready) != std::string::npos) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    return pid;
}

pid_t StartTracer(const std::vector<std::string>& args, const std::string& out, const char* featuresOff = "")
{
    std::vector<std::string> argv = {VUEBPF_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    setenv("VUEBPF_FEATURES_OFF", featuresOff, 1);
    // Attached once the target line is out and the loop has started.
    pid_t pid = StartProcess(argv, out, "target pid = ");
    unsetenv("VUEBPF_FEATURES_OFF");
    return pid;
}

void StopTracer(pid_t pid)
{
    kill(pid, SIGINT);
    int status = 0;
    waitpid(pid, &status, 0);
}

// At least ten: fewer make the median move with a single slow round; with
// 401 the median's interval is about a tenth of the ratios' quartile range.
constexpr int kRepetitions = 401;
constexpr int kWarmupRepetitions = 2;
constexpr int kStatRounds = 8;

// The file-system calls vuebpf's "fs" group takes, for the bpftrace
// program of the same reach.
#if defined(__x86_64__)
const char* const kFsSyscalls = "0 1 2 3 17 18 19 20 85 257 295 296 327 328 437";
#else
const char* const kFsSyscalls = "63 64 57 67 68 65 66 56 69 70 286 287 437";
#endif

std::string BpftraceProgram(pid_t pid)
{
    std::string filter;
    std::istringstream ids(kFsSyscalls);
    for (std::string id; ids >> id;) {
        filter += (filter.empty() ? "" : " || ") + std::string("args->id == ") + id;
    }
    std::string self = "pid == " + std::to_string(pid);
    return "tracepoint:raw_syscalls:sys_enter /" + self + " && (" + filter + ")/ { @start[tid] = nsecs; } " +
           "tracepoint:raw_syscalls:sys_exit /@start[tid]/ { @events[ustack, args->id] = count(); " +
           "@ns = hist(nsecs - @start[tid]); delete(@start[tid]); }";
}

bool HasCommand(const char* name)
{
    std::string probe = std::string("command -v ") + name + " >/dev/null 2>&1";
    return system(probe.c_str()) == 0;
}

// BPF programs loaded now: id, name, run time and runs (the last two while
// BPF statistics are on), from bpftool.
struct BpfProgram {
    unsigned long long id {0};
    std::string name;
    unsigned long long ns {0};
    unsigned long long runs {0};
};

std::vector<BpfProgram> LoadedPrograms()
{
    std::vector<BpfProgram> progs;
    FILE* pipe = popen("bpftool prog show -j 2>/dev/null", "r");
    if (pipe == nullptr) {
        return progs;
    }
    std::string json;
    char chunk[4096];
    for (size_t n; (n = fread(chunk, 1, sizeof(chunk), pipe)) > 0;) {
        json.append(chunk, n);
    }
    pclose(pipe);
    // One flat object per program; nested objects come after the fields read here.
    for (size_t at = json.find("{\"id\":"); at != std::string::npos; at = json.find("{\"id\":", at + 1)) {
        size_t end = json.find('}', at);
        auto number = [&](const char* key) -> unsigned long long {
            size_t k = json.find(key, at);
            return k != std::string::npos && k < end ? std::strtoull(json.c_str() + k + std::strlen(key), nullptr, 10)
                                                     : 0;
        };
        BpfProgram p;
        p.id = number("\"id\":");
        size_t name = json.find("\"name\":\"", at);
        if (name != std::string::npos && name < end) {
            name += 8;
            p.name = json.substr(name, json.find('"', name) - name);
        }
        p.ns = number("\"run_time_ns\":");
        p.runs = number("\"run_cnt\":");
        progs.push_back(p);
    }
    return progs;
}

// Ids of the syscall programs ("sys_enter_fs", "sys_enter_fs_typed",
// "sys_exit_fs") loaded now that were not in before.
std::vector<unsigned long long> NewSyscallPrograms(const std::vector<BpfProgram>& before)
{
    std::vector<unsigned long long> ids;
    for (const auto& p : LoadedPrograms()) {
        bool old = std::any_of(before.begin(), before.end(), [&](const BpfProgram& b) { return b.id == p.id; });
        if (!old && p.name.rfind("sys_e", 0) == 0) {
            ids.push_back(p.id);
        }
    }
    return ids;
}

// Run time and runs of the programs with the given ids, summed.
std::pair<unsigned long long, unsigned long long> RunTimeOf(const std::vector<unsigned long long>& ids)
{
    std::pair<unsigned long long, unsigned long long> total {0, 0};
    for (const auto& p : LoadedPrograms()) {
        if (std::find(ids.begin(), ids.end(), p.id) != ids.end()) {
            total.first += p.ns;
            total.second += p.runs;
        }
    }
    return total;
}

// Calls of the "fs" group a data file recorded.
uint64_t RecordedCalls(const std::string& path)
{
    uint64_t calls = 0;
    for (const auto& r : vuebpf_check::ReadDataFile(path).records) {
        calls += r.type == 2 ? 1 : 0;
    }
    return calls;
}

// The tracer's own cost while it traces the rounds, counted by perf stat on
// its process: CPU time, context switches, system calls, and of those the
// ring-buffer polls (epoll_wait), data-file syncs (msync) and worker
// wake-ups (futex).
const char* const kTracerCounters =
    "task-clock,context-switches,raw_syscalls:sys_enter,syscalls:sys_enter_epoll_wait,"
    "syscalls:sys_enter_msync,syscalls:sys_enter_futex";

pid_t StartTracerCounters(pid_t tracer, const std::string& out)
{
    if (!HasCommand("perf") || access("/sys/kernel/tracing/events/syscalls/sys_enter_msync", F_OK) != 0) {
        return -1;
    }
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::string target = std::to_string(tracer);
        execlp("perf", "perf", "stat", "-x,", "-e", kTracerCounters, "-o", out.c_str(), "-p", target.c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    // perf attaches to the process's threads within a few milliseconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return pid;
}

// Stops perf stat and gives its counts per recorded call, one line.
std::string TracerCostPerCall(pid_t perf, const std::string& out, uint64_t calls)
{
    if (perf < 0) {
        return "no perf stat with syscall tracepoints";
    }
    kill(perf, SIGINT);
    waitpid(perf, nullptr, 0);
    std::ifstream in(out);
    std::vector<std::pair<std::string, double>> counts;
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::stringstream ss(line);
        for (std::string f; std::getline(ss, f, ',');) {
            fields.push_back(f);
        }
        if (fields.size() >= 3 && !fields[0].empty() && fields[0][0] != '#') {
            counts.emplace_back(fields[2], std::strtod(fields[0].c_str(), nullptr));
        }
    }
    if (counts.empty() || calls == 0) {
        return "perf stat counted nothing";
    }
    auto per = [&](const char* event, double scale) {
        for (const auto& [name, value] : counts) {
            if (name == event) {
                return value * scale / static_cast<double>(calls);
            }
        }
        return 0.0;
    };
    char line[512];
    std::snprintf(line, sizeof(line),
                  "tracer per recorded call (%llu calls): CPU %.0f ns, context switches %.4f, system calls %.4f "
                  "(ring polls %.4f, data-file msync %.4f, futex %.4f)",
                  static_cast<unsigned long long>(calls), per("task-clock", 1e6), per("context-switches", 1),
                  per("raw_syscalls:sys_enter", 1), per("syscalls:sys_enter_epoll_wait", 1),
                  per("syscalls:sys_enter_msync", 1), per("syscalls:sys_enter_futex", 1));
    return line;
}

bool WriteFile(const char* path, const char* text)
{
    int fd = open(path, O_WRONLY);
    bool ok = fd >= 0 && write(fd, text, std::strlen(text)) == static_cast<ssize_t>(std::strlen(text));
    if (fd >= 0) {
        close(fd);
    }
    return ok;
}

enum class Peer { kVuebpfStacks, kVuebpfOlderKernels, kVuebpfNoStacks, kBpftrace, kPerfTrace };

struct Case {
    Peer peer;
    const char* name;
    const char* what;
    Worker worker;
    pid_t tracer {-1};
    std::string skipped;  // why the case did not run
    std::string extra;    // printed after its line
    std::vector<unsigned long long> programs;  // vuebpf's syscall programs
    pid_t counters {-1};                       // perf stat on vuebpf
    std::vector<double> rounds;                // traced rounds, one a repetition
    std::vector<double> ratios;                // each against its repetition's untraced round
    std::vector<double> cpuRatios;             // the same for the workers' CPU time

    bool Vuebpf() const
    {
        return peer == Peer::kVuebpfStacks || peer == Peer::kVuebpfOlderKernels || peer == Peer::kVuebpfNoStacks;
    }
};

Worker g_untraced;
std::vector<double> g_untracedRounds;
std::vector<Case> g_cases;

// Attaches the case's tracer to its worker; -1 with the reason in c.skipped
// when it cannot run here.
pid_t Attach(Case& c)
{
    std::string pid = std::to_string(c.worker.pid);
    std::string out = g_dir + "/" + c.name + ".out";
    switch (c.peer) {
        case Peer::kVuebpfStacks:
        case Peer::kVuebpfOlderKernels:
        case Peer::kVuebpfNoStacks:
            return StartTracer({"--events", "fs", "--pids", pid, "--duration", "600", "--unwind_stack",
                                c.peer == Peer::kVuebpfNoStacks ? "false" : "true", "--output_file",
                                g_dir + "/" + c.name + ".data"},
                               out, c.peer == Peer::kVuebpfOlderKernels ? "task_storage,typed_loads" : "");
        case Peer::kBpftrace:
            if (!HasCommand("bpftrace")) {
                c.skipped = "bpftrace is not installed";
                return -1;
            }
            if (access("/sys/kernel/debug/tracing/events/raw_syscalls", F_OK) == 0) {
                return StartProcess({"bpftrace", "-e", BpftraceProgram(c.worker.pid)}, out, "Attaching");
            }
            // bpftrace 0.17 looks for tracepoints only under debugfs: mount it
            // in a mount namespace of bpftrace's own, which leaves the
            // machine's mounts as they are.
            if (!HasCommand("unshare")) {
                c.skipped = "bpftrace finds no tracepoints: debugfs is not mounted and there is no unshare";
                return -1;
            }
            return StartProcess({"unshare", "-m", "sh", "-c",
                                 "mount -t debugfs none /sys/kernel/debug && exec bpftrace -e \"$1\"", "sh",
                                 BpftraceProgram(c.worker.pid)},
                                out, "Attaching");
        case Peer::kPerfTrace:
            if (!HasCommand("perf")) {
                c.skipped = "perf is not installed";
                return -1;
            }
            return StartProcess({"perf", "trace", "-s", "-p", pid, "-o", g_dir + "/perf_trace.txt"}, out, nullptr);
    }
    return -1;
}

// One round of every side, the untraced worker and each attached case's,
// starting at side first; records them when record is set.
double Repetition(std::size_t first, bool record)
{
    std::vector<Case*> attached;
    for (Case& c : g_cases) {
        if (c.tracer >= 0) {
            attached.push_back(&c);
        }
    }
    std::size_t sides = attached.size() + 1;
    std::vector<double> times(sides);
    std::vector<double> cpu(sides);
    double total = 0;
    for (std::size_t k = 0; k < sides; ++k) {
        std::size_t side = (first + k) % sides;
        times[side] = RunRound(side == 0 ? g_untraced : attached[side - 1]->worker, &cpu[side]);
        total += times[side];
    }
    if (record) {
        g_untracedRounds.push_back(times[0]);
        for (std::size_t i = 0; i < attached.size(); ++i) {
            attached[i]->rounds.push_back(times[i + 1]);
            attached[i]->ratios.push_back(times[i + 1] / times[0]);
            attached[i]->cpuRatios.push_back(cpu[0] > 0 ? cpu[i + 1] / cpu[0] : 0);
        }
    }
    return total;
}

// BPF run time per call a vuebpf recorded: its programs' time over rounds
// of its worker alone, less their runs for other processes' calls at the
// cost per run of an idle spell just before.
std::string BpfRunTimePerCall(const Case& c)
{
    if (c.programs.empty()) {
        return "BPF run time: vuebpf's programs not found";
    }
    std::string data = g_dir + "/" + c.name + ".data";
    auto idleBegin = RunTimeOf(c.programs);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto idleEnd = RunTimeOf(c.programs);
    uint64_t callsBefore = RecordedCalls(data);
    auto begin = RunTimeOf(c.programs);
    for (int i = 0; i < kStatRounds; ++i) {
        RunRound(c.worker);
    }
    auto end = RunTimeOf(c.programs);
    // Records still in the kernel ring reach the data file within a poll.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    uint64_t calls = RecordedCalls(data) - callsBefore;
    unsigned long long idleRuns = idleEnd.second - idleBegin.second;
    double foreignCost = idleRuns > 0 ? static_cast<double>(idleEnd.first - idleBegin.first) / idleRuns : 0;
    double runs = static_cast<double>(end.second - begin.second);
    double foreign = std::max(0.0, runs - 2.0 * static_cast<double>(calls));
    double own = static_cast<double>(end.first - begin.first) - foreign * foreignCost;
    char line[320];
    std::snprintf(line, sizeof(line),
                  "BPF run time: %.0f ns per recorded call (%llu calls over %d rounds alone; %.0f runs for other "
                  "processes' calls taken out at %.0f ns each)",
                  calls > 0 ? own / static_cast<double>(calls) : 0.0, static_cast<unsigned long long>(calls),
                  kStatRounds, foreign, foreignCost);
    return line;
}

void BM_FileWorkload(benchmark::State& state)
{
    for (Case& c : g_cases) {
        auto before = LoadedPrograms();
        c.worker = StartWorker(g_work + "/" + c.name);
        c.tracer = Attach(c);
        if (c.tracer >= 0 && c.Vuebpf()) {
            c.programs = NewSyscallPrograms(before);
            // Counted from before the warm-up, so that the tracer's counts and
            // the calls in the data file cover the same rounds.
            c.counters = StartTracerCounters(c.tracer, g_dir + "/" + c.name + ".perfstat");
        }
    }
    for (int i = 0; i < kWarmupRepetitions; ++i) {
        Repetition(i, false);
    }
    std::size_t first = 0;
    for (auto _ : state) {
        state.SetIterationTime(Repetition(first++, true));
    }
    bool stats = WriteFile("/proc/sys/kernel/bpf_stats_enabled", "1");
    for (Case& c : g_cases) {
        if (c.tracer >= 0 && c.Vuebpf()) {
            c.extra = stats ? BpfRunTimePerCall(c) : "BPF run time: BPF statistics cannot be switched on";
        }
    }
    if (stats) {
        WriteFile("/proc/sys/kernel/bpf_stats_enabled", "0");
    }
    for (Case& c : g_cases) {
        if (c.tracer < 0) {
            continue;
        }
        StopTracer(c.tracer);
        if (c.Vuebpf()) {
            uint64_t calls = RecordedCalls(g_dir + "/" + c.name + ".data");
            c.extra = TracerCostPerCall(c.counters, g_dir + "/" + c.name + ".perfstat", calls) + "\n  " + c.extra;
        }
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
    g_work = access("/dev/shm", W_OK) == 0 ? "/dev/shm" + g_dir.substr(4) : g_dir;
    mkdir(g_work.c_str(), 0755);
    g_untraced = StartWorker(g_work + "/u");
    auto add = [](Peer peer, const char* name, const char* what) {
        Case c;
        c.peer = peer;
        c.name = name;
        c.what = what;
        g_cases.push_back(c);
    };
    add(Peer::kVuebpfStacks, "vuebpf", "vuebpf with stacks");
    add(Peer::kVuebpfOlderKernels, "vuebpf_older_kernels", "vuebpf with stacks, programs of older kernels");
    add(Peer::kVuebpfNoStacks, "vuebpf_no_stacks", "vuebpf without stacks");
    add(Peer::kBpftrace, "bpftrace", "bpftrace, same reach with stacks");
    add(Peer::kPerfTrace, "perf_trace", "perf trace -s");
    benchmark::RegisterBenchmark("BM_FileWorkload/every_tracer_in_turn", BM_FileWorkload)
        ->UseManualTime()
        ->Iterations(kRepetitions)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::vector<Worker*> workers = {&g_untraced};
    for (Case& c : g_cases) {
        workers.push_back(&c.worker);
    }
    // Every worker holds the command pipes of those started before it.
    for (Worker* w : workers) {
        close(w->cmd);
    }
    for (Worker* w : workers) {
        if (w->pid > 0) {
            waitpid(w->pid, nullptr, 0);
        }
    }
    MIVO::bench::Spread plain = MIVO::bench::SpreadOf(g_untracedRounds);
    auto slowdown = [](const Case& c) { return c.ratios.empty() ? -1 : MIVO::bench::MedianOf(c.ratios) - 1; };
    for (const Case& c : g_cases) {
        if (!c.skipped.empty() || c.ratios.empty()) {
            printf("file workload, %s: not run (%s)\n", c.what, c.skipped.empty() ? "filtered out" : c.skipped.c_str());
            continue;
        }
        MIVO::bench::Spread traced = MIVO::bench::SpreadOf(c.rounds);
        MIVO::bench::Spread ratio = MIVO::bench::SpreadOf(c.ratios);
        MIVO::bench::Spread interval = MIVO::bench::MedianInterval(c.ratios);
        bool noisy = plain.Relative() > MIVO::bench::kSpreadLimit || traced.Relative() > MIVO::bench::kSpreadLimit;
        const char* target = c.peer == Peer::kVuebpfNoStacks ? " (target < 10 %)" : "";
        MIVO::bench::Spread cpuRatio = MIVO::bench::SpreadOf(c.cpuRatios);
        printf("file workload, %s / untraced: slowdown %.1f %%%s (95 %% interval %.1f–%.1f %%; %.1f–%.1f %% over "
               "the repetitions; the worker's CPU time %.1f %%, %.1f–%.1f %%); %s, %s [%zu repetitions%s]\n",
               c.what, slowdown(c) * 100, target, (interval.min - 1) * 100, (interval.max - 1) * 100,
               (ratio.min - 1) * 100, (ratio.max - 1) * 100,
               (cpuRatio.median - 1) * 100, (cpuRatio.min - 1) * 100, (cpuRatio.max - 1) * 100,
               MIVO::bench::DescribeSide("traced", traced).c_str(),
               MIVO::bench::DescribeSide("untraced", plain).c_str(), c.ratios.size(),
               noisy ? "; SPREAD OVER 20 %, ratio unreliable" : "");
        if (!c.extra.empty()) {
            printf("  %s\n", c.extra.c_str());
        }
    }
    if (slowdown(g_cases[0]) >= 0 && slowdown(g_cases[3]) >= 0) {
        auto cpuSlowdown = [](const Case& c) { return MIVO::bench::MedianOf(c.cpuRatios) - 1; };
        printf("vuebpf with stacks against bpftrace of the same reach: %.1f %% vs %.1f %% (target: no more) %s; "
               "the workers' CPU time %.1f %% vs %.1f %% %s\n",
               slowdown(g_cases[0]) * 100, slowdown(g_cases[3]) * 100,
               slowdown(g_cases[0]) <= slowdown(g_cases[3]) ? "ok" : "OUT", cpuSlowdown(g_cases[0]) * 100,
               cpuSlowdown(g_cases[3]) * 100, cpuSlowdown(g_cases[0]) <= cpuSlowdown(g_cases[3]) ? "ok" : "OUT");
        // Both rounds of a repetition meet the machine in the same state: their
        // difference varies far less than either against the untraced round.
        std::vector<double> gaps;
        for (std::size_t i = 0; i < g_cases[0].ratios.size() && i < g_cases[3].ratios.size(); ++i) {
            gaps.push_back(g_cases[0].ratios[i] - g_cases[3].ratios[i]);
        }
        MIVO::bench::Spread gap = MIVO::bench::MedianInterval(gaps);
        printf("  vuebpf with stacks less bpftrace, repetition by repetition: median %+.1f points (95 %% interval "
               "%+.1f to %+.1f)\n",
               gap.median * 100, gap.min * 100, gap.max * 100);
    }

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
        // A paced rate can reach more calls than the unpaced run after it.
        best = std::max(best, static_cast<double>(counted));
    }
    printf("highest loss-free rate: %.0f calls/s\n", best);
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(g_work, ignored);
    std::filesystem::remove_all(g_dir, ignored);
    return 0;
}
