// Loading the module shells of the tree (dlopen with registration, dlclose)
// against libraries of the same payloads and dependencies that register
// nothing, each round in a fresh child process; and the time script_payload
// takes to write their bytecode payloads.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <node_api.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <mivo_bench/run_collector.h>
#include "native_module_manager.h"

extern char** environ;

namespace {

size_t g_registrations = 0;

}  // namespace

extern "C" __attribute__((visibility("default"))) void napi_module_register(napi_module*)
{
    ++g_registrations;
}

namespace {

std::vector<std::string> Lines(const char* path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

const std::vector<std::string>& Shells()
{
    static const std::vector<std::string> files = Lines(SHELL_FILES);
    return files;
}

const std::vector<std::string>& Empties()
{
    static const std::vector<std::string> files = Lines(EMPTY_FILES);
    return files;
}

// One round in a child: load and unload every library. The child sends the
// round's time, or -1 when a library did not load or the registrations
// were not the expected number.
double Round(const std::vector<std::string>& libraries, size_t expected_registrations)
{
    int fds[2];
    if (pipe(fds) != 0) {
        return -1;
    }
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        size_t native_before = MIVO::NativeModuleManager::GetInstance()->Modules().size();
        auto start = std::chrono::steady_clock::now();
        bool loaded = true;
        for (const auto& library : libraries) {
            void* handle = dlopen(library.c_str(), RTLD_LAZY | RTLD_LOCAL);
            if (handle == nullptr) {
                loaded = false;
                break;
            }
            dlclose(handle);
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        size_t native = MIVO::NativeModuleManager::GetInstance()->Modules().size() - native_before;
        if (!loaded || g_registrations + native != expected_registrations) {
            seconds = -1;
        }
        ssize_t written = write(fds[1], &seconds, sizeof(seconds));
        _exit(written == sizeof(seconds) ? 0 : 1);
    }
    close(fds[1]);
    double seconds = -1;
    if (pid < 0 || read(fds[0], &seconds, sizeof(seconds)) != sizeof(seconds)) {
        seconds = -1;
    }
    close(fds[0]);
    int status = 0;
    if (pid > 0) {
        waitpid(pid, &status, 0);
    }
    return seconds;
}

void BM_LoadShells(benchmark::State& state)
{
    for (auto _ : state) {
        double seconds = Round(Shells(), Shells().size());
        if (seconds < 0) {
            state.SkipWithError("a shell did not load or register");
            break;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["libraries"] = static_cast<double>(Shells().size());
}

void BM_LoadEmptyLibraries(benchmark::State& state)
{
    for (auto _ : state) {
        double seconds = Round(Empties(), 0);
        if (seconds < 0) {
            state.SkipWithError("an empty library did not load");
            break;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["libraries"] = static_cast<double>(Empties().size());
}

// script_payload over every shell's script, as the build runs it.
void BM_PayloadGeneration(benchmark::State& state)
{
    std::vector<std::string> scripts;
    for (const auto& row : Lines(SHELL_ROWS)) {
        scripts.push_back(row.substr(row.rfind('|') + 1));
    }
    char dir[] = "/tmp/shell_bench-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        state.SkipWithError("no temporary directory");
        return;
    }
    std::string out = std::string(dir) + "/payload.qexo";
    for (auto _ : state) {
        for (const auto& script : scripts) {
            std::string source = "--source=" + script.substr(std::string(SOURCE_ROOT).size() + 1);
            char* argv[] = {const_cast<char*>(SCRIPT_PAYLOAD), source.data(), const_cast<char*>(script.c_str()),
                            out.data(), nullptr};
            pid_t pid = 0;
            int status = 0;
            if (posix_spawn(&pid, SCRIPT_PAYLOAD, nullptr, nullptr, argv, environ) != 0 ||
                waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                state.SkipWithError("script_payload failed");
                break;
            }
        }
    }
    state.counters["payloads"] = static_cast<double>(scripts.size());
    std::remove(out.c_str());
    rmdir(dir);
}

BENCHMARK(BM_LoadShells)->UseManualTime()->Unit(benchmark::kMicrosecond)->Repetitions(20);
BENCHMARK(BM_LoadEmptyLibraries)->UseManualTime()->Unit(benchmark::kMicrosecond)->Repetitions(20);
BENCHMARK(BM_PayloadGeneration)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // Repetitions of the shells and of their peers run interleaved, so that
    // a change of machine load hits both alike.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    MIVO::bench::RunCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    using Run = benchmark::BenchmarkReporter::Run;
    const Run* shells = reporter.Fastest("BM_LoadShells/repeats:20/manual_time", &Run::GetAdjustedRealTime);
    const Run* empty = reporter.Fastest("BM_LoadEmptyLibraries/repeats:20/manual_time", &Run::GetAdjustedRealTime);
    if (shells != nullptr && empty != nullptr && empty->GetAdjustedRealTime() > 0) {
        double ratio = shells->GetAdjustedRealTime() / empty->GetAdjustedRealTime();
        std::printf("ratio shells / empty libraries (fastest rounds) = %.3f (limit 1.15) %s\n", ratio,
                    ratio <= 1.15 ? "ok" : "OVER");
    }
    benchmark::Shutdown();
    return 0;
}
