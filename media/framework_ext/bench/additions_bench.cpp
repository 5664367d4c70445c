// The additions' cost on the rebuilt libraries against Debian's stock ones
// (gst-launch-1.0 in a child process per run): demuxing 60 s of 1080p
// MPEG-TS (the DRM checks run on every PES), its protected twin from
// drm_ts_tool against the clear one on stock, an MP4 remux whose muxer writes
// the orientation matrix and the location box (stock: the plain remux), and
// the three-variant VOD HLS to EOS over HTTP from media_http_server (stock:
// souphttpsrc and the legacy hlsdemux). Prints the ratios after the runs.
#include <benchmark/benchmark.h>
#include <mivo_bench/run_collector.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "gst_launch.h"

extern char** environ;

namespace {

using MIVO::Media::bench::Launch;

struct Case {
  const char* name;
  std::string patched;
  std::string stock;
};

const std::string kFixtures = MIVO_MEDIA_FIXTURE_DIR;

pid_t g_server = -1;

void StopHttpServer() {
  if (g_server > 0) {
    kill(g_server, SIGTERM);
    waitpid(g_server, nullptr, 0);
  }
}

// Starts media_http_server on the HLS fixtures (stopped at exit); returns its
// base URL, or an empty string.
std::string StartHttpServer() {
  int out[2];
  if (pipe(out) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string root = kFixtures + "/hls";
  std::vector<char*> argv = {const_cast<char*>(MIVO_MEDIA_HTTP_SERVER), const_cast<char*>("--root"), &root[0],
                             const_cast<char*>("--log"), const_cast<char*>("/dev/null"), nullptr};
  int spawned = posix_spawn(&g_server, MIVO_MEDIA_HTTP_SERVER, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    g_server = -1;
    return "";
  }
  std::atexit(StopHttpServer);
  FILE* server = fdopen(out[0], "r");
  int port = 0;
  bool ok = server != nullptr && std::fscanf(server, "port %d", &port) == 1;
  if (server != nullptr) std::fclose(server);
  return ok ? "http://127.0.0.1:" + std::to_string(port) : "";
}

const std::string kHls = StartHttpServer() + "/master.m3u8";
const std::string kHlsPipeline = "playbin uri=" + kHls + " video-sink=fakesink audio-sink=fakesink";

const Case kCases[] = {
    {"tsdemux_1080p", "filesrc location=" + kFixtures + "/hd60.ts ! tsdemux ! fakesink sync=false",
     "filesrc location=" + kFixtures + "/hd60.ts ! tsdemux ! fakesink sync=false"},
    // The protected twin of hd60.ts (CEI walk, key state and protection
    // metadata on every video PES) against its clear twin on stock.
    {"drm_ts_1080p", "filesrc location=" + kFixtures + "/drm_hd60.ts ! tsdemux ! fakesink sync=false",
     "filesrc location=" + kFixtures + "/drm_hd60_clear.ts ! tsdemux ! fakesink sync=false"},
    {"mp4mux_remux",
     "filesrc location=" + kFixtures + "/hd60.ts ! tsdemux ! h264parse ! mp4mux faststart=true orientation-hint=90 "
     "set-latitude=123456 set-longitude=-1234567 ! fakesink sync=false",
     "filesrc location=" + kFixtures + "/hd60.ts ! tsdemux ! h264parse ! mp4mux faststart=true ! fakesink sync=false"},
    {"hls_vod", kHlsPipeline, kHlsPipeline},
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
