// The metadata engine against its peers, one run, ratios printed:
// ResolveMetadata over 20 files against gst-discoverer-1.0 (limit 1.5x the
// time) and against ffprobe -show_format -show_streams (reported); a frame
// at 5 s against ffmpeg -ss (reported); peak resident memory per request,
// the first requests apart from the later ones.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "avmetadatahelper_engine_gst_impl.h"
#include "media_errors.h"
#include "mivo_bench/run_collector.h"
#include "parameters.h"
#include "vulog/testing/log_capture.h"

namespace {
using namespace MIVO::Media;
using Clock = std::chrono::steady_clock;

// Times the metadata engine and three command-line tools on the same files and prints how they
// compare. main registers five benchmarks, each timing itself by hand, and a collector keeps their
// runs; afterwards the quickest run of each goes into the ratios. The engine's resolve benchmark
// also adds up the growth of the process's peak memory in globals that main prints at the end. It
// has to stay first in the registration order, so that its first pass is the one that pays for
// loading plug-ins.
std::vector<std::string> BenchFiles()
{
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(METADATA_FIXTURE_DIR) + "/bench")) {
    files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string Clip()
{
  return std::string(PLAYER_FIXTURE_DIR) + "/c.mp4";
}

// VmHWM of this process in KiB.
long PeakRssKib()
{
  // The kernel's high-water mark does not fall when memory is freed. A difference of two readings
  // is therefore growth of the peak, and is 0 when the work between them fitted under an earlier
  // peak.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) {
      // Skips the six characters of "VmHWM:"; stol then passes over the blanks and stops before
      // the unit.
      return std::stol(line.substr(6));
    }
  }
  return 0;
}

double TimeCommand(const std::string& command)
{
  auto t0 = Clock::now();
  // The parentheses make the redirection cover a whole && chain, not just its last command. The
  // time includes starting the shell and the tools.
  int status = system(("(" + command + ") >/dev/null 2>&1").c_str());
  double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  // A failed command gives -1, which callers catch with their test for <= 0, so a quick failure is
  // not taken for a quick run.
  return status == 0 ? seconds : -1;
}

// Peak growth over the first 20 requests (plug-ins and first set-up paid
// there) and over all later ones.
long g_firstPeakGrowthKib = 0;
long g_laterPeakGrowthKib = 0;
// Counts finished passes over the files. At 0 the growth goes to the first-pass total, afterwards
// to the later one; main also derives the number of later requests from it, so three passes give
// (3 - 1) * 20 = 40.
int g_resolveRuns = 0;

void BM_EngineResolve(benchmark::State& state)
{
  auto files = BenchFiles();
  for (auto _ : state) {
    // Read before the clock starts, and again after the time is set, so that parsing /proc is not
    // counted.
    long before = PeakRssKib();
    auto t0 = Clock::now();
    for (const auto& file : files) {
      // A new engine for each file, so its construction and destruction are part of the measured
      // time.
      AVMetadataHelperEngineGstImpl engine;
      if (engine.SetSource("file://" + file, 0) != MSERR_OK || engine.ResolveMetadata().size() != 18) {
        state.SkipWithError(("engine failed on " + file).c_str());
        return;
      }
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    (g_resolveRuns++ == 0 ? g_firstPeakGrowthKib : g_laterPeakGrowthKib) += PeakRssKib() - before;
  }
  state.counters["files"] = static_cast<double>(files.size());
}

void BM_Discoverer(benchmark::State& state)
{
  // One process takes all the files, so its start-up is paid once per pass.
  std::string command = "gst-discoverer-1.0";
  for (const auto& file : BenchFiles()) {
    command += " '" + file + "'";
  }
  for (auto _ : state) {
    double seconds = TimeCommand(command);
    if (seconds <= 0) {
      state.SkipWithError("gst-discoverer-1.0 failed");
      return;
    }
    state.SetIterationTime(seconds);
  }
}

void BM_Ffprobe(benchmark::State& state)
{
  // A harmless head for the chain, so each file can be appended in the same way. Here a new
  // process starts per file, and the first failure ends the chain with a non-zero status.
  std::string command = "true";
  for (const auto& file : BenchFiles()) {
    command += " && ffprobe -v error -show_format -show_streams '" + file + "'";
  }
  for (auto _ : state) {
    double seconds = TimeCommand(command);
    if (seconds <= 0) {
      state.SkipWithError("ffprobe failed");
      return;
    }
    state.SetIterationTime(seconds);
  }
}

void BM_EngineFrame(benchmark::State& state)
{
  for (auto _ : state) {
    auto t0 = Clock::now();
    AVMetadataHelperEngineGstImpl engine;
    OutputConfiguration config;
    config.colorFormat = PixelFormat::RGBA_8888;
    // 5000000 microseconds is the same 5 s that the ffmpeg command seeks to. The fetch runs only
    // if the source was accepted.
    if (engine.SetSource("file://" + Clip(), 1) != MSERR_OK || engine.FetchFrameAtTime(5000000, 2, config) == nullptr) {
      state.SkipWithError("engine gave no frame");
      return;
    }
    // The time is taken while the engine still exists, so its destruction is left out, unlike in
    // BM_EngineResolve.
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
  }
}

void BM_FfmpegFrame(benchmark::State& state)
{
  for (auto _ : state) {
    // Converts one frame to RGBA, the format asked of the engine, and discards it, so no disk
    // writing is timed.
    double seconds = TimeCommand("ffmpeg -nostdin -v error -ss 5 -i '" + Clip() +
                                 "' -frames:v 1 -pix_fmt rgba -f rawvideo -y /dev/null");
    if (seconds <= 0) {
      state.SkipWithError("ffmpeg failed");
      return;
    }
    state.SetIterationTime(seconds);
  }
}
}  // namespace

int main(int argc, char** argv)
{
  char pattern[] = "/tmp/metadata_bench_XXXXXX";
  // mkdtemp fills in the X characters in place and returns the same array, so pattern must be
  // writable and outlive dir.
  const char* dir = mkdtemp(pattern);
  if (dir != nullptr) {
    setenv("MIVO_PARAM_DIR", dir, 1);
  }
  MIVO::testing::LogCapture logs;
  MIVO::system::SetParameter("persist.vulog.level", "4");
  // Comes before benchmark::Initialize so that GStreamer's own options are already removed from
  // argv when the benchmark library parses it.
  gst_init(&argc, &argv);
  for (auto [name, fn] : std::vector<std::pair<const char*, void (*)(benchmark::State&)>>{
           {"BM_EngineResolve", BM_EngineResolve},
           {"BM_Discoverer", BM_Discoverer},
           {"BM_Ffprobe", BM_Ffprobe},
           {"BM_EngineFrame", BM_EngineFrame},
           {"BM_FfmpegFrame", BM_FfmpegFrame}}) {
    // One iteration with three repetitions gives three separate times per benchmark for best to
    // choose from.
    benchmark::RegisterBenchmark(name, fn)->Iterations(1)->Repetitions(3)->UseManualTime();
  }
  benchmark::Initialize(&argc, argv);
  MIVO::bench::RunCollector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);

  auto best = [&](const std::string& name) {
    double value = 0;
    for (const auto& run : collector.runs()) {
      // Matches by prefix because the library appends settings to the run name; no registered name
      // may therefore begin with another. The type test drops the mean, median and deviation rows.
      if (run.error_occurred || run.benchmark_name().rfind(name, 0) != 0 || run.run_type != run.RT_Iteration) {
        continue;
      }
      double v = run.GetAdjustedRealTime();
      // 0 stands for no run yet, and is also what the caller gets if all runs failed; the tests
      // for > 0 below keep it out of the divisions.
      if (value == 0 || v < value) {
        value = v;
      }
    }
    return value;
  };
  double engine = best("BM_EngineResolve");
  double discoverer = best("BM_Discoverer");
  double ffprobe = best("BM_Ffprobe");
  if (engine > 0 && discoverer > 0) {
    // The verdict is only text: the program returns 0 even when it prints OUT.
    std::printf("ratio engine / gst-discoverer-1.0, time of 20 files = %.3f (limit <=1.50) %s\n",
                engine / discoverer, engine / discoverer <= 1.5 ? "ok" : "OUT");
  } else {
    std::printf("ratio against gst-discoverer-1.0: missing runs\n");
  }
  if (engine > 0 && ffprobe > 0) {
    std::printf("ratio engine / ffprobe -show_format -show_streams, time of 20 files = %.3f (reported)\n",
                engine / ffprobe);
  }
  double frame = best("BM_EngineFrame");
  double ffmpegFrame = best("BM_FfmpegFrame");
  if (frame > 0 && ffmpegFrame > 0) {
    std::printf("ratio engine / ffmpeg -ss 5, one frame = %.3f (reported)\n", frame / ffmpegFrame);
  }
  std::printf("peak resident memory growth over the first 20 requests = %ld KiB, %.1f KiB per request (set-up "
              "included); over the %d later = %ld KiB, %.1f KiB per request; peak %ld KiB (reported)\n",
              g_firstPeakGrowthKib, g_firstPeakGrowthKib / 20.0, (g_resolveRuns - 1) * 20, g_laterPeakGrowthKib,
              g_resolveRuns > 1 ? g_laterPeakGrowthKib / ((g_resolveRuns - 1) * 20.0) : 0.0, PeakRssKib());
  if (dir != nullptr) {
    std::error_code ignored;
    // The overload with an error code does not throw, so a failed clean-up cannot spoil a finished
    // run.
    std::filesystem::remove_all(dir, ignored);
  }
  return 0;
}
