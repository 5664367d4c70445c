// Throughput of the rebuilt GStreamer libraries against Debian's stock ones
// (each pipeline run by the matching gst-launch-1.0 in a child process), and
// TaskQueue enqueue-to-run latency against a bare thread and condition
// variable. Prints the ratios after the runs.
#include <benchmark/benchmark.h>
#include <mivo_bench/run_collector.h>
#include <spawn.h>
#include <sys/wait.h>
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

#include "task_queue.h"

extern char** environ;

namespace {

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

// Environment of one side: the prefix ahead of Debian, or Debian alone.
std::vector<std::string> SideEnvironment(bool patched, const std::string& registry) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    if (entry.rfind("GST_", 0) != 0 && entry.rfind("LD_LIBRARY_PATH=", 0) != 0) env.push_back(entry);
  }
  env.push_back("GST_REGISTRY_1_0=" + registry);
  if (patched) {
    env.push_back("LD_LIBRARY_PATH=" MIVO_GST_LIBDIR);
    env.push_back("GST_PLUGIN_SYSTEM_PATH_1_0=" MIVO_GST_PLUGINDIR ":/usr/lib/x86_64-linux-gnu/gstreamer-1.0");
    env.push_back("GST_PLUGIN_SCANNER_1_0=" MIVO_GST_PREFIX "/libexec/gstreamer-1.0/gst-plugin-scanner");
  } else {
    env.push_back("GST_PLUGIN_SYSTEM_PATH_1_0=/usr/lib/x86_64-linux-gnu/gstreamer-1.0");
  }
  return env;
}

// Runs gst-launch-1.0 on one side; returns the wall time in seconds or < 0.
double Launch(bool patched, const std::string& description, const std::string& registry) {
  std::string tool = patched ? MIVO_GST_PREFIX "/bin/gst-launch-1.0" : "/usr/bin/gst-launch-1.0";
  std::vector<std::string> args = {tool, "-q"};
  for (size_t start = 0; start < description.size();) {
    size_t end = description.find(' ', start);
    if (end == std::string::npos) end = description.size();
    if (end > start) args.push_back(description.substr(start, end - start));
    start = end + 1;
  }
  std::vector<std::string> env = SideEnvironment(patched, registry);
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(&e[0]);
  envp.push_back(nullptr);
  auto begin = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double>(end - begin).count();
}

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
