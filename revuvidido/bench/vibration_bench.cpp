// The vibration paths of the service in process, each against its floor:
//  - 200 PlayOnce runs of 20 ms and 200 stops of a running one on the
//    play thread (a recording vibrator), against the same wait and wake-up
//    on a bare condition variable: p99 of the end-time error and of the
//    stop latency, limit 2x the floor's each.
//  - the matcher's cost per event at 100,000 events against 1,000: 1.5x.
//  - a warm verdict of the priority manager against two atomic loads:
//    printed (debug lines off).
#include <benchmark/benchmark.h>
#include <mivo_bench/run_collector.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <thread>

#include "custom_vibration_matcher.h"
#include "parameters.h"
#include "fake_vibrator.h"
#include "vibration_priority_manager.h"
#include "vibrator_thread.h"
#include "vibrator_zoqa_connection.h"
#include "vulog/testing/log_capture.h"

namespace {
using namespace MIVO::Sensors;
using Clock = std::chrono::steady_clock;
// Samples per benchmark for the end error and for the stop latency alike. P99 sees all 200 at
// once, since both timing benchmarks run a single iteration.
constexpr int RUNS = 200;
constexpr int64_t PLAY_MS = 20;

double MicrosBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::micro>(to - from).count();
}

// Takes the vector by value, so sorting leaves the caller's samples in their order. With 200
// samples the index is 200 * 99 / 100 = 198, the second largest, so one outlier doesn't set the
// result. An empty vector gives 0, which PrintRatio reports as not measured.
double P99(std::vector<double> samples)
{
    if (samples.empty()) {
        return 0;
    }
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
}

// The recorded Stop after the last StartOnce.
Clock::time_point LastStop(revuvidido_test::FakeVibrator& vibrator)
{
    auto calls = vibrator.Calls();
    // Takes the last call of whatever kind, so it is a stop only once the run has ended. With no
    // calls it is the clock's epoch.
    return calls.empty() ? Clock::time_point{} : calls.back().at;
}

void BM_PlayThread(benchmark::State& state)
{
    revuvidido_test::FakeVibrator vibrator;
    VibratorThread thread(vibrator);
    std::vector<double> endErrors;
    std::vector<double> stopLatencies;
    VibrateInfo info;
    info.mode = VIBRATE_TIME;
    for (auto _ : state) {
        for (int i = 0; i < RUNS; ++i) {
            info.duration = PLAY_MS;
            thread.UpdateVibratorEffect(info);
            thread.Start("VibratorThread");
            // The polling step adds nothing to the error, which is computed from the times the
            // vibrator recorded.
            while (thread.IsRunning()) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            auto calls = vibrator.Calls();
            // The last two calls are this run's start and stop, so the run must have recorded
            // both. A stop 20,150 us after the start gives an error of 150 us; an early one gives
            // a negative error.
            endErrors.push_back(MicrosBetween(calls[calls.size() - 2].at, calls.back().at) - PLAY_MS * 1000.0);

            // Long enough that the stop below arrives well before the run would end by itself.
            info.duration = 1000;
            thread.UpdateVibratorEffect(info);
            thread.Start("VibratorThread");
            // Gives the new thread time to start the vibrator and reach its wait.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            auto stopAt = Clock::now();
            // The exit flag is set before the wake-up, so a woken thread finds it. It is cleared
            // again after NotifyExitSync, so that the next turn doesn't start with an exit
            // pending.
            thread.SetExitStatus(true);
            thread.WakeUp();
            thread.NotifyExitSync();
            thread.SetExitStatus(false);
            stopLatencies.push_back(MicrosBetween(stopAt, LastStop(vibrator)));
        }
    }
    state.counters["p99_end_error_us"] = P99(endErrors);
    state.counters["p99_stop_us"] = P99(stopLatencies);
}

void BM_BareConditionVariable(benchmark::State& state)
{
    std::mutex mutex;
    std::condition_variable condition;
    std::atomic<bool> exit{false};
    std::vector<double> endErrors;
    std::vector<double> stopLatencies;
    // The predicate keeps a spurious wake-up from ending the wait: it ends at the deadline or once
    // exit is true. The time is written through the pointer and read only after join, so it needs
    // no lock of its own.
    auto wait = [&](int64_t ms, Clock::time_point* woke) {
        std::unique_lock<std::mutex> lock(mutex);
        condition.wait_until(lock, Clock::now() + std::chrono::milliseconds(ms), [&] { return exit.load(); });
        *woke = Clock::now();
    };
    for (auto _ : state) {
        for (int i = 0; i < RUNS; ++i) {
            Clock::time_point woke;
            // Taken before the thread exists, so thread creation counts towards this end error.
            auto start = Clock::now();
            std::thread waiter(wait, PLAY_MS, &woke);
            waiter.join();
            endErrors.push_back(MicrosBetween(start, woke) - PLAY_MS * 1000.0);

            std::thread sleeper(wait, 1000, &woke);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            auto stopAt = Clock::now();
            {
                // Under the mutex the flag can't change between the sleeper's check and its block,
                // so the notification isn't lost. A sleeper that hasn't begun to wait sees the
                // flag at its first check.
                std::lock_guard<std::mutex> lock(mutex);
                exit = true;
                condition.notify_one();
            }
            sleeper.join();
            exit = false;
            stopLatencies.push_back(MicrosBetween(stopAt, woke));
        }
    }
    state.counters["p99_end_error_us"] = P99(endErrors);
    state.counters["p99_stop_us"] = P99(stopLatencies);
}

// Builds one pattern of back-to-back events, 20 apart and 20 long. Event 150 becomes {1, 3000, 20,
// 49, 0, 0, {}}: 150 % 3 is 0, 150 % 101 is 49 and 150 % 50 is 0.
VibratePackage Events(int64_t count)
{
    VibratePackage package;
    package.patterns.push_back({});
    for (int64_t i = 0; i < count; ++i) {
        // At 100,000 events the last time is 1,999,980, well inside int32_t.
        int32_t time = static_cast<int32_t>(i * 20);
        package.patterns[0].events.push_back(
            {i % 3 == 0 ? 1 : 0, time, 20, static_cast<int32_t>(i % 101), static_cast<int32_t>(i % 50), 0, {}});
    }
    return package;
}

void BM_Matcher(benchmark::State& state)
{
    // Built outside the timed loop, so only the matching and its fresh output vector are measured.
    VibratePackage package = Events(state.range(0));
    for (auto _ : state) {
        std::vector<CompositeEffect> effects;
        CustomVibrationMatcher matcher;
        benchmark::DoNotOptimize(matcher.TransformEffect(package, effects));
        benchmark::DoNotOptimize(effects.data());
    }
    // The inverted rate is seconds per event: 1000 events in 50 us give 5e-8, which main scales to
    // 50 ns.
    state.counters["ns_per_event"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                        benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
}

// Points at a local of main, so it is valid only while main runs the benchmarks.
VibrationPriorityManager* g_manager = nullptr;
std::shared_ptr<VibratorThread> g_idleThread;

void BM_WarmVerdict(benchmark::State& state)
{
    VibrateInfo info;
    info.mode = VIBRATE_TIME;
    info.usage = 5;
    for (auto _ : state) {
        benchmark::DoNotOptimize(g_manager->ShouldIgnoreVibrate(info, g_idleThread));
    }
}

void BM_TwoAtomicLoads(benchmark::State& state)
{
    std::atomic<int32_t> feedback{1};
    std::atomic<int32_t> ringerMode{2};
    for (auto _ : state) {
        benchmark::DoNotOptimize(feedback.load() + ringerMode.load());
    }
}

// The fixed count becomes part of the run's name, "/iterations:1", by which main looks up the
// counters.
BENCHMARK(BM_PlayThread)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareConditionVariable)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Matcher)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WarmVerdict);
BENCHMARK(BM_TwoAtomicLoads);

void PrintRatio(const char* what, double subject, double peer, double limit)
{
    // Also catches a negative p99, for which a ratio would mean nothing.
    if (subject <= 0 || peer <= 0) {
        printf("ratio %s: not measured\n", what);
        return;
    }
    printf("ratio %s = %.3f (%.1f / %.1f, limit %.2f) %s\n", what, subject / peer, subject, peer, limit,
           subject / peer <= limit ? "ok" : "OVER");
}

}  // namespace

int main(int argc, char** argv)
{
    char pattern[] = "/tmp/vibration_bench_XXXXXX";
    std::string dir = mkdtemp(pattern);
    // No registry: the manager's settings are unreadable and it assumes
    // feedback on and ringer mode not silent; the selector falls back to
    // the simulated vibrator.
    setenv("MIVO_IPC_DIR", dir.c_str(), 1);
    setenv("MIVO_DATASHARE_DB", (dir + "/settings.db").c_str(), 1);
    // Debug lines off, as on a device: a verdict's cost is its own.
    std::string params = dir + "/params";
    mkdir(params.c_str(), 0755);
    setenv("MIVO_PARAM_DIR", params.c_str(), 1);
    // Needs the parameter directory and its variable to be in place first.
    MIVO::system::SetParameter("persist.vulog.level", "4");
    MIVO::testing::LogCapture logs;
    VibratorZoqaConnection::GetInstance().ConnectZoqa();
    revuvidido_test::FakeVibrator idleVibrator;
    g_idleThread = std::make_shared<VibratorThread>(idleVibrator);
    VibrationPriorityManager manager;
    g_manager = &manager;
    VibrateInfo first;
    // An untimed first verdict, so that BM_WarmVerdict doesn't measure the first call.
    manager.ShouldIgnoreVibrate(first, g_idleThread);

    benchmark::Initialize(&argc, argv);
    MIVO::bench::RunCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    printf("\n");
    PrintRatio("p99 end-time error PlayOnce / bare wait (us)",
               collector.Counter("BM_PlayThread/iterations:1", "p99_end_error_us"),
               collector.Counter("BM_BareConditionVariable/iterations:1", "p99_end_error_us"), 2.0);
    PrintRatio("p99 stop latency PlayOnce / bare wake-up (us)",
               collector.Counter("BM_PlayThread/iterations:1", "p99_stop_us"),
               collector.Counter("BM_BareConditionVariable/iterations:1", "p99_stop_us"), 2.0);
    constexpr double NS_PER_S = 1e9;
    // The factor cancels in the ratio; it only makes the printed values nanoseconds.
    PrintRatio("matcher ns per event 100000 / 1000", collector.Counter("BM_Matcher/100000", "ns_per_event") * NS_PER_S,
               collector.Counter("BM_Matcher/1000", "ns_per_event") * NS_PER_S, 1.5);
    const auto* verdict = collector.Find("BM_WarmVerdict");
    const auto* loads = collector.Find("BM_TwoAtomicLoads");
    // Either is null when a command-line filter left its benchmark out.
    if (verdict != nullptr && loads != nullptr) {
        printf("warm verdict %.1f ns, two atomic loads %.2f ns (ratio %.1f)\n", verdict->GetAdjustedRealTime(),
               loads->GetAdjustedRealTime(), verdict->GetAdjustedRealTime() / loads->GetAdjustedRealTime());
    }
    // The global would otherwise outlive idleVibrator, the local its thread was built on.
    g_idleThread.reset();
    std::string command = "rm -rf '" + dir + "'";
    // The exit status tells only whether the clean-up worked; a ratio over its limit is printed
    // but doesn't change it.
    return system(command.c_str()) == 0 ? 0 : 1;
}
