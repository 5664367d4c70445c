// Throughput of the rebuilt GStreamer libraries against Debian's stock ones
// (each pipeline run by the matching gst-launch-1.0 in a child process), and
// TaskQueue enqueue-to-run latency against a bare thread and condition
// variable (rounds of 2000 tasks, taking turns the same way).
//
// Each pipeline is one case: after a warm-up round per side (which also
// fills each side's registry), the stock and rebuilt runs take turns, stock
// then rebuilt, then the other way round, for the case's pairs, so that a
// change of the machine's load reaches both sides alike. A run is timed by
// what gst-launch-1.0 reports from PLAYING to EOS: the data flow alone, not
// the process's start, the registry and the preroll. Per case it prints one
// line: the rebuilt / stock ratio of buffers per second, the median of the
// per-pair ratios with its 95 % interval, each side's median, min–max and
// spread of the run time, and each side's median voluntary context switches
// (in the multiqueue pipeline the queue thread sleeps whenever it empties
// the queue: how often that happens, set by where the scheduler puts the two
// threads, moves a run's time by half, and is why that case takes more
// pairs); a spread over 20 % is flagged there. Nothing is pinned to a core.
// A whole run takes about three and a half minutes (205 s measured, 190 s
// of it the pipelines' pairs).
#include <benchmark/benchmark.h>
#include <mivo_bench/interleaved.h>
#include <mivo_bench/run_collector.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gst_launch.h"
#include "task_queue.h"

namespace {


struct Pipeline {
  const char* name;
  const char* description;
  long buffers;
  int pairs;
};

const Pipeline kPipelines[] = {
    {"fakesrc", "fakesrc num-buffers=2000000 ! fakesink sync=false", 2000000, 21},
    {"videotestsrc16x16",
     "videotestsrc num-buffers=200000 ! video/x-raw,width=16,height=16 ! fakesink sync=false", 200000, 21},
    {"fakesrc_multiqueue", "fakesrc num-buffers=1000000 ! multiqueue use-buffering=true ! fakesink sync=false",
     1000000, 41},
};

// At least ten pairs: fewer make the median move with a single slow round.
constexpr int kRepetitions = 11;

std::map<std::string, MIVO::bench::Interleaved> g_runs;  // pipeline name -> its rounds
// pipeline name -> each run's voluntary context switches, stock and rebuilt
std::map<std::string, std::pair<std::vector<double>, std::vector<double>>> g_switches;

using MIVO::Media::bench::LaunchTimed;

// Time from PLAYING to EOS of one run, its switches added to switches;
// < 0 when it failed.
double PlayingTime(bool patched, const Pipeline* pipeline, const std::string& registry,
                   std::vector<double>& switches) {
  MIVO::Media::bench::LaunchTimes times = LaunchTimed(patched, pipeline->description, registry);
  if (times.wall < 0 || times.playing < 0) return -1;
  switches.push_back(static_cast<double>(times.switches));
  return times.playing;
}

void BM_Pipeline(benchmark::State& state, const Pipeline* pipeline) {
  std::string suffix = std::to_string(getpid());
  std::string stockRegistry = "/tmp/mivo-bench-registry-stock-" + suffix;
  std::string patchedRegistry = "/tmp/mivo-bench-registry-patched-" + suffix;
  MIVO::bench::Interleaved& runs = g_runs[pipeline->name];
  auto& switches = g_switches[pipeline->name];
  auto stock = [&] { return PlayingTime(false, pipeline, stockRegistry, switches.first); };
  auto patched = [&] { return PlayingTime(true, pipeline, patchedRegistry, switches.second); };
  // warm-up, unrecorded: fills each side's registry and page cache
  if (stock() < 0 || patched() < 0) {
    runs.failed = true;
    state.SkipWithError("gst-launch-1.0 failed");
  }
  switches.first.clear();
  switches.second.clear();
  for (auto _ : state) {
    double seconds = runs.Pair(stock, patched);
    if (seconds < 0) {
      state.SkipWithError("gst-launch-1.0 failed");
      break;
    }
    state.SetIterationTime(seconds);
  }
  unlink(stockRegistry.c_str());
  unlink(patchedRegistry.c_str());
}

using Clock = std::chrono::steady_clock;

// The peer of TaskQueue: one thread that runs one job at a time, handed over
// under a mutex and condition variable.
class BareThread {
 public:
  BareThread() : worker_([this] { Loop(); }) {}
  ~BareThread() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
      cond_.notify_all();
    }
    worker_.join();
  }

  void Run(std::function<void()> job) {
    std::unique_lock<std::mutex> lock(mutex_);
    done_ = false;
    job_ = std::move(job);
    cond_.notify_one();
    doneCond_.wait(lock, [this] { return done_; });
  }

 private:
  void Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
      cond_.wait(lock, [this] { return stop_ || job_ != nullptr; });
      if (job_) {
        auto run = std::move(job_);
        job_ = nullptr;
        lock.unlock();
        run();
        lock.lock();
        done_ = true;
        doneCond_.notify_all();
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable cond_;
  std::condition_variable doneCond_;
  std::function<void()> job_;
  bool done_ = false;
  bool stop_ = false;
  std::thread worker_;  // last: starts once the rest is built
};

constexpr int kTasksPerRound = 2000;

MIVO::bench::Interleaved g_latency;  // seconds per task: A TaskQueue, B bare thread

// Enqueue-to-run latency of one task, averaged over a round of tasks, the
// TaskQueue's round and the bare thread's taking turns.
void BM_EnqueueToRunLatency(benchmark::State& state) {
  MIVO::Media::TaskQueue queue("bench");
  queue.Start();
  BareThread bare;
  auto queueRound = [&queue] {
    double total = 0;
    for (int i = 0; i < kTasksPerRound; ++i) {
      auto enqueued = Clock::now();
      Clock::time_point ran;
      auto task = std::make_shared<MIVO::Media::TaskHandler<void>>([&ran] { ran = Clock::now(); });
      queue.EnqueueTask(task);
      task->GetResult();
      total += std::chrono::duration<double>(ran - enqueued).count();
    }
    return total / kTasksPerRound;
  };
  auto bareRound = [&bare] {
    double total = 0;
    for (int i = 0; i < kTasksPerRound; ++i) {
      auto enqueued = Clock::now();
      Clock::time_point ran;
      bare.Run([&ran] { ran = Clock::now(); });
      total += std::chrono::duration<double>(ran - enqueued).count();
    }
    return total / kTasksPerRound;
  };
  queueRound();  // warm-up, unrecorded
  bareRound();
  for (auto _ : state) {
    state.SetIterationTime(g_latency.Pair(queueRound, bareRound));
  }
  queue.Stop();
}

}  // namespace

BENCHMARK(BM_EnqueueToRunLatency)
    ->Name("BM_EnqueueToRunLatency/task_queue_then_bare_thread")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(kRepetitions);

int main(int argc, char** argv) {
  for (const Pipeline& pipeline : kPipelines) {
    benchmark::RegisterBenchmark((std::string("BM_Pipeline/") + pipeline.name + "/stock_then_rebuilt").c_str(),
                                 BM_Pipeline, &pipeline)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(pipeline.pairs);
  }
  benchmark::Initialize(&argc, argv);
  MIVO::bench::RunCollector reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  for (const Pipeline& pipeline : kPipelines) {
    const MIVO::bench::Interleaved& runs = g_runs[pipeline.name];
    MIVO::bench::Spread stock = runs.SpreadA();
    MIVO::bench::Spread patched = runs.SpreadB();
    if (!runs.failed && runs.a.empty()) {
      continue;  // filtered out
    }
    if (runs.failed || stock.median <= 0 || patched.median <= 0) {
      std::printf("%-20s rebuilt/stock: not measured (gst-launch-1.0 failed)\n", pipeline.name);
      continue;
    }
    // buffers per second go as the inverse of the run time
    std::vector<double> ratios;
    for (size_t i = 0; i < runs.a.size(); ++i) ratios.push_back(runs.a[i] / runs.b[i]);
    MIVO::bench::Spread ratio = MIVO::bench::MedianInterval(ratios);
    const auto& switches = g_switches[pipeline.name];
    std::printf("%-20s rebuilt/stock buffers per second: %.3fx (95 %% interval %.3f–%.3f; %.0f vs %.0f); "
                "PLAYING to EOS %s, %s; voluntary context switches %.0f vs %.0f %s\n",
                pipeline.name, ratio.median, ratio.min, ratio.max, pipeline.buffers / patched.median,
                pipeline.buffers / stock.median, MIVO::bench::DescribeSide("rebuilt", patched).c_str(),
                MIVO::bench::DescribeSide("stock", stock).c_str(), MIVO::bench::MedianOf(switches.second),
                MIVO::bench::MedianOf(switches.first), MIVO::bench::DescribeRuns(runs).c_str());
  }
  MIVO::bench::Spread queue = g_latency.SpreadA();
  MIVO::bench::Spread bare = g_latency.SpreadB();
  if (queue.median > 0 && bare.median > 0) {
    std::printf("TaskQueue/bare thread enqueue-to-run latency: %.3fx; %s, %s %s\n", queue.median / bare.median,
                MIVO::bench::DescribeSide("TaskQueue", queue, 1e9, "ns").c_str(),
                MIVO::bench::DescribeSide("bare thread", bare, 1e9, "ns").c_str(),
                MIVO::bench::DescribeRuns(g_latency).c_str());
  }
  return 0;
}
