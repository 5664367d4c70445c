// The data-source feeder against its peers, one run, ratios printed:
//  - playbin "appsrc://" (zero copy, then copy mode) against "file://" on a
//    1080p MP4 to EOS with sync=false sinks;
//  - bytes per second of appsrc ! fakesink through the feeder with 4 KiB and
//    64 KiB requests against the design's own ceiling (a bare loop of
//    204,800-byte reads from the same source with 3,000 us pauses), and
//    against filesrc ! fakesink (reported: the pause caps the feeder).
// Run on the prefix: build/default/gst-env <this binary>.
#include <benchmark/benchmark.h>
#include <gst/gst.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "gst_appsrc_engine.h"
#include "mivo_bench/run_collector.h"
#include "parameters.h"
#include "test_data_source.h"

namespace {

using MIVO::Media::GstAppsrcEngine;
using MIVO::Media::testing::ScriptedSource;
// Size of the generated stream file. It must stay a multiple of the 1 MiB chunk written in main(),
// or the file would be shorter than the byte count used for the rates.
constexpr size_t kStreamBytes = 32 * 1024 * 1024;
std::string g_streamFile;

// playbin creates the source element by itself, so the engine can be attached only when this
// signal hands the element over, before data flows.
void OnSourceSetup(GstElement*, GstElement* source, gpointer data) {
  g_object_set(source, "datasrc-mode", TRUE, nullptr);
  static_cast<GstAppsrcEngine*>(data)->SetAppsrc(source);
}

// Returns true only for end of stream; an error message and 120 seconds without either message
// both give false. The pipeline is set back to NULL in every case, as GStreamer requires before
// the caller drops the last reference.
bool RunToEos(GstElement* pipeline) {
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* msg = gst_bus_timed_pop_filtered(bus, 120 * GST_SECOND,
                                               static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  bool eos = msg != nullptr && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS;
  if (msg != nullptr) gst_message_unref(msg);
  gst_object_unref(bus);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  return eos;
}

// mode: 0 file://, 1 appsrc:// zero copy, 2 appsrc:// copy mode.
void BM_Playbin(benchmark::State& state, int mode) {
  auto bytes = ScriptedSource::Load(APPSRC_BENCH_MP4);
  // Set before Prepare(), which reads it. Mode 1 writes FALSE explicitly, since an earlier
  // copy-mode run in the same process leaves TRUE behind.
  MIVO::system::SetParameter("sys.media.datasrc.set.copymode", mode == 2 ? "TRUE" : "FALSE");
  for (auto _ : state) {
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    GstElement* video = gst_element_factory_make("fakesink", nullptr);
    GstElement* audio = gst_element_factory_make("fakesink", nullptr);
    g_object_set(video, "sync", FALSE, nullptr);
    g_object_set(audio, "sync", FALSE, nullptr);
    g_object_set(playbin, "video-sink", video, "audio-sink", audio, nullptr);
    // Declared outside the branch so that it outlives playbin, which is released further down: the
    // signal handler holds only a raw pointer to the engine.
    std::shared_ptr<GstAppsrcEngine> engine;
    if (mode == 0) {
      gchar* uri = gst_filename_to_uri(APPSRC_BENCH_MP4, nullptr);
      g_object_set(playbin, "uri", uri, nullptr);
      g_free(uri);
    } else {
      engine = GstAppsrcEngine::Create(std::make_shared<ScriptedSource>(bytes));
      engine->Prepare();
      g_signal_connect(playbin, "source-setup", G_CALLBACK(OnSourceSetup), engine.get());
      g_object_set(playbin, "uri", "appsrc://", nullptr);
    }
    bool eos = RunToEos(playbin);
    gst_object_unref(playbin);
    if (!eos) {
      state.SkipWithError("no EOS");
      return;
    }
  }
}

// Takes it that each iteration moved the whole stream, which is why the callers give up without a
// rate if a run misses end of stream. Three iterations in 0.5 s give 33554432 * 3 / 0.5, about 201
// MB/s.
void SetBytesPerSecond(benchmark::State& state, double seconds) {
  state.counters["bytes_per_s"] = static_cast<double>(kStreamBytes) * state.iterations() / seconds;
}

// Times the whole life of an engine, from Create() to its destruction, not just the flow of data.
// The benchmark argument becomes the element's blocksize, which sets how much it asks for at a
// time.
void BM_Feeder(benchmark::State& state) {
  auto source = std::make_shared<ScriptedSource>(ScriptedSource::Load(g_streamFile));
  double seconds = 0;
  for (auto _ : state) {
    auto begin = std::chrono::steady_clock::now();
    auto engine = GstAppsrcEngine::Create(source);
    engine->Prepare();
    GstElement* pipeline = gst_pipeline_new(nullptr);
    GstElement* src = gst_element_factory_make("appsrc", nullptr);
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    g_object_set(src, "blocksize", static_cast<guint>(state.range(0)), "datasrc-mode", TRUE, nullptr);
    g_object_set(sink, "sync", FALSE, nullptr);
    gst_bin_add_many(GST_BIN(pipeline), src, sink, nullptr);
    gst_element_link(src, sink);
    engine->SetAppsrc(src);
    bool eos = RunToEos(pipeline);
    gst_object_unref(pipeline);
    // Destroyed after the pipeline, so the element is done with its signals first, and before the
    // clock is read, so stopping the two loops counts in the time.
    engine.reset();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    if (!eos) {
      state.SkipWithError("no EOS");
      return;
    }
  }
  SetBytesPerSecond(state, seconds);
}

void BM_ReadLoopCeiling(benchmark::State& state) {
  auto source = std::make_shared<ScriptedSource>(ScriptedSource::Load(g_streamFile));
  auto block = MIVO::Media::AVDataSrcMemory::CreateFromLocal(2048000, 1, "ceiling");
  double seconds = 0;
  for (auto _ : state) {
    auto begin = std::chrono::steady_clock::now();
    int64_t pos = 0;
    uint32_t at = 0;
    while (true) {
      // Goes back to the front when a full read no longer fits, here after ten full reads. Nothing
      // consumes the bytes, so overwriting them does no harm.
      if (at + 204800 > 2048000) at = 0;
      block->SetOffset(at);
      int32_t n = source->ReadAt(block, 204800, pos);
      if (n <= 0) break;
      pos += n;
      at += static_cast<uint32_t>(n);
      // With full reads the stream takes 164 of them, so the pauses alone last at least 492 ms and
      // the ceiling cannot pass about 68 MB/s.
      std::this_thread::sleep_for(std::chrono::microseconds(3000));
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  }
  SetBytesPerSecond(state, seconds);
}

void BM_Filesrc(benchmark::State& state) {
  double seconds = 0;
  for (auto _ : state) {
    auto begin = std::chrono::steady_clock::now();
    std::string line = "filesrc location=" + g_streamFile + " ! fakesink sync=false";
    GstElement* pipeline = gst_parse_launch(line.c_str(), nullptr);
    bool eos = RunToEos(pipeline);
    gst_object_unref(pipeline);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    if (!eos) {
      state.SkipWithError("no EOS");
      return;
    }
  }
  SetBytesPerSecond(state, seconds);
}

void PrintRatio(const char* what, double subject, double peer, double limit) {
  if (subject <= 0 || peer <= 0) {
    std::printf("ratio %s: missing runs\n", what);
    return;
  }
  double ratio = subject / peer;
  if (limit > 0) {
    std::printf("ratio %s = %.3f (limit >=%.2f) %s\n", what, ratio, limit, ratio >= limit ? "ok" : "OUT");
  } else {
    std::printf("ratio %s = %.3f (reported)\n", what, ratio);
  }
}

}  // namespace

int main(int argc, char** argv) {
  char pattern[] = "/tmp/appsrc_bench_XXXXXX";
  const char* dir = mkdtemp(pattern);
  if (dir == nullptr) return 1;
  // Both variables are set before the first SetParameter() and before gst_init(), so code that
  // reads the environment from there on finds them.
  setenv("MIVO_PARAM_DIR", dir, 1);
  setenv("VULOG_SOCKET", (std::string(dir) + "/no-log-daemon").c_str(), 1);
  // Debug lines are not sent, as on a device at its default level.
  MIVO::system::SetParameter("persist.vulog.level", "4");
  gst_init(&argc, &argv);
  g_streamFile = std::string(dir) + "/stream.bin";
  {
    // The inner scope closes the stream, which flushes the file before any benchmark opens it.
    std::ofstream out(g_streamFile, std::ios::binary);
    std::string chunk(1 << 20, '\0');
    for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>(i * 31);
    for (size_t i = 0; i < kStreamBytes / chunk.size(); ++i) out.write(chunk.data(), chunk.size());
  }
  // Two rounds give each playbin mode two results, and best() keeps the faster, so a slow first
  // round with cold caches does not decide the ratio.
  for (int i = 0; i < 2; ++i) {
    benchmark::RegisterBenchmark("BM_Playbin/file", BM_Playbin, 0)->Iterations(2)->UseRealTime();
    benchmark::RegisterBenchmark("BM_Playbin/appsrc", BM_Playbin, 1)->Iterations(2)->UseRealTime();
    benchmark::RegisterBenchmark("BM_Playbin/appsrc_copy", BM_Playbin, 2)->Iterations(2)->UseRealTime();
  }
  benchmark::RegisterBenchmark("BM_ReadLoopCeiling", BM_ReadLoopCeiling)->Iterations(1)->UseRealTime();
  benchmark::RegisterBenchmark("BM_Feeder", BM_Feeder)->Arg(4096)->Arg(65536)->Iterations(1)->UseRealTime();
  benchmark::RegisterBenchmark("BM_Filesrc", BM_Filesrc)->Iterations(3)->UseRealTime();
  benchmark::Initialize(&argc, argv);
  MIVO::bench::RunCollector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);

  auto best = [&](const std::string& name, bool fastest) {
    double value = 0;
    for (const auto& run : collector.runs()) {
      const std::string runName = run.benchmark_name();
      // The name must end after the prefix or go on with "/iterations:", which is 12 characters
      // long. This keeps "BM_Playbin/appsrc" from also picking up the "BM_Playbin/appsrc_copy"
      // runs.
      if (run.error_occurred || runName.compare(0, name.size(), name) != 0 ||
          (runName.size() > name.size() && runName.compare(name.size(), 12, "/iterations:") != 0)) {
        continue;
      }
      double v = fastest ? run.GetAdjustedRealTime() : run.counters.at("bytes_per_s").value;
      // A value of 0 stands for "none found yet", so the first matching run is always taken. After
      // that the lowest time or the highest rate wins.
      if (value == 0 || (fastest ? v < value : v > value)) value = v;
    }
    return value;
  };
  // Speed is the inverse of the time: file / appsrc.
  PrintRatio("playbin speed, appsrc:// / file:// (zero copy)", best("BM_Playbin/file", true),
             best("BM_Playbin/appsrc", true), 0.95);
  PrintRatio("playbin speed, appsrc:// / file:// (copy mode)", best("BM_Playbin/file", true),
             best("BM_Playbin/appsrc_copy", true), 0.9);
  double ceiling = best("BM_ReadLoopCeiling", false);
  double filesrc = best("BM_Filesrc", false);
  // These strings must match the arguments given to BM_Feeder above, because they are looked up as
  // part of the run name.
  for (const char* size : {"4096", "65536"}) {
    double feeder = best(std::string("BM_Feeder/") + size, false);
    std::string what = std::string("feeder bytes/s, ") + size + "-byte requests / read-loop ceiling";
    PrintRatio(what.c_str(), feeder, ceiling, 0.8);
    what = std::string("feeder bytes/s, ") + size + "-byte requests / filesrc";
    PrintRatio(what.c_str(), feeder, filesrc, 0);
  }
  std::printf("read-loop ceiling %.1f MB/s, filesrc %.1f MB/s\n", ceiling / 1e6, filesrc / 1e6);
  return 0;
}
