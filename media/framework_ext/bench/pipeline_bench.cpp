// Throughput of the rebuilt GStreamer libraries against Debian's stock ones
// (each pipeline run by the matching gst-launch-1.0 in a child process), and
// TaskQueue enqueue-to-run latency against a bare thread and condition
// variable. Prints the ratios after the runs.
#include <benchmark/benchmark.h>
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

using MIVO::Media::bench::Launch;

struct Pipeline {
  const char* name;
  const char* description;
  long buffers;
};

const Pipeline kPipelines[] = {
    {"fakesrc", "fakesrc num-buffers=2000000 ! fakesink sync=false", 2000000},
    {"videotestsrc16x16",
     "videotestsrc num-buffers=200000 ! video/x-raw,width=16,height=16 ! fakesink sync=false", 200000},
    {"fakesrc_multiqueue", "fakesrc num-buffers=1000000 ! multiqueue use-buffering=true ! fakesink sync=false",
     1000000},
};

std::mutex g_mutex;
std::map<std::string, double> g_rates;  // "<pipeline>/<side>" -> buffers per second

void BM_Pipeline(benchmark::State& state, const Pipeline* pipeline, bool patched) {
  std::string registry = std::string("/tmp/mivo-bench-registry-") + (patched ? "patched-" : "stock-") +
                         std::to_string(getpid());
  Launch(patched, "fakesrc num-buffers=1 ! fakesink", registry);  // warms the registry
  double total = 0;
  for (auto _ : state) {
    double seconds = Launch(patched, pipeline->description, registry);
    if (seconds < 0) {
      state.SkipWithError("gst-launch-1.0 failed");
      break;
    }
    state.SetIterationTime(seconds);
    total += seconds;
  }
  unlink(registry.c_str());
  if (total > 0) {
    double rate = static_cast<double>(pipeline->buffers) * static_cast<double>(state.iterations()) / total;
    state.counters["buffers_per_s"] = rate;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_rates[std::string(pipeline->name) + (patched ? "/patched" : "/stock")] = rate;
  }
}

// Enqueue-to-run latency of one task.
void BM_TaskQueueLatency(benchmark::State& state) {
  MIVO::Media::TaskQueue queue("bench");
  queue.Start();
  for (auto _ : state) {
    auto enqueued = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point ran;
    auto task = std::make_shared<MIVO::Media::TaskHandler<void>>([&ran] { ran = std::chrono::steady_clock::now(); });
    queue.EnqueueTask(task);
    task->GetResult();
    state.SetIterationTime(std::chrono::duration<double>(ran - enqueued).count());
  }
  queue.Stop();
}

void BM_BareThreadLatency(benchmark::State& state) {
  std::mutex mutex;
  std::condition_variable cond;
  std::condition_variable done_cond;
  std::function<void()> job;
  bool done = false;
  bool stop = false;
  std::thread worker([&] {
    std::unique_lock<std::mutex> lock(mutex);
    while (!stop) {
      cond.wait(lock, [&] { return stop || job != nullptr; });
      if (job) {
        auto run = std::move(job);
        job = nullptr;
        lock.unlock();
        run();
        lock.lock();
        done = true;
        done_cond.notify_all();
      }
    }
  });
  for (auto _ : state) {
    auto enqueued = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point ran;
    {
      std::lock_guard<std::mutex> lock(mutex);
      done = false;
      job = [&ran] { ran = std::chrono::steady_clock::now(); };
      cond.notify_one();
    }
    std::unique_lock<std::mutex> lock(mutex);
    done_cond.wait(lock, [&] { return done; });
    state.SetIterationTime(std::chrono::duration<double>(ran - enqueued).count());
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    stop = true;
    cond.notify_all();
  }
  worker.join();
}

}  // namespace

BENCHMARK(BM_TaskQueueLatency)->UseManualTime()->Iterations(20000);
BENCHMARK(BM_BareThreadLatency)->UseManualTime()->Iterations(20000);

int main(int argc, char** argv) {
  for (const Pipeline& pipeline : kPipelines) {
    for (bool patched : {false, true}) {
      benchmark::RegisterBenchmark((std::string("BM_Pipeline/") + pipeline.name + (patched ? "/patched" : "/stock")).c_str(),
                                   BM_Pipeline, &pipeline, patched)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond)
          ->Iterations(3);
    }
  }
  benchmark::Initialize(&argc, argv);
  MIVO::bench::RunCollector reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  for (const Pipeline& pipeline : kPipelines) {
    double stock = g_rates[std::string(pipeline.name) + "/stock"];
    double patched = g_rates[std::string(pipeline.name) + "/patched"];
    if (stock > 0 && patched > 0) {
      std::printf("%-20s rebuilt/stock buffers per second: %.3fx (%.0f vs %.0f)\n", pipeline.name, patched / stock,
                  patched, stock);
    }
  }
  const auto* queueRun = reporter.Find("BM_TaskQueueLatency/iterations:20000/manual_time");
  const auto* bareRun = reporter.Find("BM_BareThreadLatency/iterations:20000/manual_time");
  double queue = queueRun != nullptr ? queueRun->GetAdjustedRealTime() : 0;
  double bare = bareRun != nullptr ? bareRun->GetAdjustedRealTime() : 0;
  if (queue > 0 && bare > 0) {
    std::printf("TaskQueue/bare thread enqueue-to-run latency: %.3fx (%.0f ns vs %.0f ns)\n", queue / bare, queue, bare);
  }
  return 0;
}
