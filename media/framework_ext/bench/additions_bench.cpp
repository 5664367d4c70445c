// The additions' cost on the rebuilt libraries against Debian's stock ones
// (gst-launch-1.0 in a child process per run): demuxing 60 s of 1080p
// MPEG-TS (the DRM checks run on every PES), and an MP4 remux whose muxer
// writes the orientation matrix and the location box (stock: the plain
// remux). Prints the ratios after the runs.
#include <benchmark/benchmark.h>
#include <mivo_bench/run_collector.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "gst_launch.h"

namespace {

using MIVO::Media::bench::Launch;

struct Case {
  const char* name;
  std::string patched;
  std::string stock;
};

const std::string kFixtures = MIVO_MEDIA_FIXTURE_DIR;
const Case kCases[] = {
    {"tsdemux_1080p", "filesrc location=" + kFixtures + "/hd60.ts ! tsdemux ! fakesink sync=false",
     "filesrc location=" + kFixtures + "/hd60.ts ! tsdemux ! fakesink sync=false"},
    {"mp4mux_remux",
     "filesrc location=" + kFixtures + "/hd60.ts ! tsdemux ! h264parse ! mp4mux faststart=true orientation-hint=90 "
     "set-latitude=123456 set-longitude=-1234567 ! fakesink sync=false",
     "filesrc location=" + kFixtures + "/hd60.ts ! tsdemux ! h264parse ! mp4mux faststart=true ! fakesink sync=false"},
};

std::mutex g_mutex;
std::map<std::string, double> g_seconds;  // "<case>/<side>" -> mean wall time

void BM_Case(benchmark::State& state, const Case* c, bool patched) {
  std::string registry = std::string("/tmp/mivo-additions-registry-") + (patched ? "patched-" : "stock-") +
                         std::to_string(getpid());
  Launch(patched, "fakesrc num-buffers=1 ! fakesink", registry);  // warms the registry
  double total = 0;
  for (auto _ : state) {
    double seconds = Launch(patched, patched ? c->patched : c->stock, registry);
    if (seconds < 0) {
      state.SkipWithError("gst-launch-1.0 failed");
      break;
    }
    state.SetIterationTime(seconds);
    total += seconds;
  }
  unlink(registry.c_str());
  if (total > 0) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_seconds[std::string(c->name) + (patched ? "/patched" : "/stock")] = total / state.iterations();
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (const Case& c : kCases) {
    for (bool patched : {false, true}) {
      benchmark::RegisterBenchmark((std::string("BM_Additions/") + c.name + (patched ? "/patched" : "/stock")).c_str(),
                                   BM_Case, &c, patched)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond)
          ->Iterations(3);
    }
  }
  benchmark::Initialize(&argc, argv);
  MIVO::bench::RunCollector reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  for (const Case& c : kCases) {
    double stock = g_seconds[std::string(c.name) + "/stock"];
    double patched = g_seconds[std::string(c.name) + "/patched"];
    if (stock > 0 && patched > 0) {
      std::printf("%-16s rebuilt/stock throughput: %.3fx (%.3f s vs %.3f s)\n", c.name, stock / patched, patched,
                  stock);
    }
  }
  return 0;
}
