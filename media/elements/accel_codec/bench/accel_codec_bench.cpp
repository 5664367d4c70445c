// The hardware codec elements over the codec service stand-in against their
// peers, in one run:
//   1080p H.264 decoding through the AVC decoder element vs avdec_h264 at the
//   same thread count (frames per second, sync=false);
//   720p encoding through the AVC encoder element vs x264enc at the same bit
//   rate, preset, threads and no B frames;
//   buffer-done to woken pull (component callback, codec task, manager wait)
//   vs a bare condition-variable ping-pong, reported.
#include <benchmark/benchmark.h>
#include <gst/gst.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "codec_zoqa_test_control.h"
#include "mivo_bench/run_collector.h"

namespace {

constexpr int kThreads = 4;

std::string Fixture(const char* name) { return std::string(MIVO_ACCEL_FIXTURE_DIR) + "/" + name; }

// Runs a pipeline to its end; the buffers its sink "sink" saw, or -1.
int RunToEnd(const std::string& description) {
  GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
  if (pipeline == nullptr) return -1;
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
  static int count;
  count = 0;
  GstPad* pad = gst_element_get_static_pad(sink, "sink");
  gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER,
                    [](GstPad*, GstPadProbeInfo*, gpointer) -> GstPadProbeReturn {
                      ++count;
                      return GST_PAD_PROBE_OK;
                    }, nullptr, nullptr);
  gst_object_unref(pad);
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* message = gst_bus_timed_pop_filtered(bus, 120 * GST_SECOND,
      static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  bool ok = message != nullptr && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
  if (message != nullptr) gst_message_unref(message);
  gst_object_unref(bus);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(sink);
  gst_object_unref(pipeline);
  return ok ? count : -1;
}

void Run(benchmark::State& state, const std::string& description) {
  int frames = 0;
  for (auto _ : state) {
    int n = RunToEnd(description);
    if (n <= 0) {
      state.SkipWithError("pipeline failed");
      return;
    }
    frames += n;
  }
  state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
}

const std::string kThreadText = std::to_string(kThreads);

void BM_AccelAvcDecode(benchmark::State& state) {
  Run(state, "filesrc location=" + Fixture("avc_1080p.mp4") +
                 " ! qtdemux ! h264parse ! omx_vna_video_decoder_avc ! fakesink name=sink sync=false");
}
void BM_AvdecH264(benchmark::State& state) {
  Run(state, "filesrc location=" + Fixture("avc_1080p.mp4") + " ! qtdemux ! h264parse ! avdec_h264 max-threads=" +
                 kThreadText + " ! fakesink name=sink sync=false");
}
const std::string kRaw =
    "videotestsrc pattern=ball num-buffers=150 ! video/x-raw,format=NV12,width=1280,height=720,framerate=30/1 ! ";
void BM_AccelAvcEncode(benchmark::State& state) {
  Run(state, kRaw + "omx_vna_video_encoder_avc bitrate=2000000 ! fakesink name=sink sync=false");
}
void BM_X264enc(benchmark::State& state) {
  // The core's x264 settings: veryfast, zero latency, no B frames.
  Run(state, kRaw + "x264enc bitrate=2000 speed-preset=veryfast tune=zerolatency bframes=0 threads=" + kThreadText +
                 " ! fakesink name=sink sync=false");
}

// The bare ping-pong: one thread wakes another through a condition
// variable and waits to be woken back.
void BM_CondVarPingPong(benchmark::State& state) {
  std::mutex mutex;
  std::condition_variable cond;
  int turn = 0;
  bool quit = false;
  std::thread peer([&] {
    std::unique_lock<std::mutex> lock(mutex);
    while (true) {
      cond.wait(lock, [&] { return turn == 1 || quit; });
      if (quit) return;
      turn = 0;
      cond.notify_all();
    }
  });
  for (auto _ : state) {
    std::unique_lock<std::mutex> lock(mutex);
    turn = 1;
    cond.notify_all();
    cond.wait(lock, [&] { return turn == 0; });
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    quit = true;
    cond.notify_all();
  }
  peer.join();
}

// A fill-buffer-done from the component's thread through the codec's
// callback task into the output manager, which wakes a waiting pull: an
// unknown record id takes the whole path and changes nothing.
void BM_BufferDoneToPull(benchmark::State& state) {
  OmxCodecBuffer record = {};
  record.bufferId = 0xFFFFFFF0u;
  record.size = sizeof(record);
  for (auto _ : state) CodecZoqaInjectBufferDone(false, &record);
}

void PrintRatio(const char* what, double subject, double peer, double floor) {
  if (subject <= 0 || peer <= 0) {
    std::printf("ratio %s: missing run\n", what);
    return;
  }
  double ratio = subject / peer;
  if (floor > 0) {
    std::printf("ratio %s = %.3f (floor %.2f) %s\n", what, ratio, floor, ratio >= floor ? "ok" : "UNDER");
  } else {
    std::printf("ratio %s = %.3f (reported)\n", what, ratio);
  }
}

}  // namespace

int main(int argc, char** argv) {
  setenv(CODEC_ZOQA_TABLE_VARIABLE, MIVO_HW_CODEC_TABLE, 0);
  gst_init(&argc, &argv);
  GstPlugin* plugin = gst_plugin_load_by_name("_accel_codec_elements");
  if (plugin == nullptr) {
    std::fprintf(stderr, "the _accel_codec_elements plug-in is not on the plug-in path (run through gst-env)\n");
    return 1;
  }
  gst_object_unref(plugin);
  CodecZoqaSetCoreThreads(kThreads);
  // A live decoder component for the callback path: its codec waits in a pull.
  GstElement* idle = gst_parse_launch(
      "videotestsrc num-buffers=1 ! video/x-raw,width=320,height=240 ! x264enc ! h264parse ! "
      "omx_vna_video_decoder_avc ! fakesink", nullptr);
  gst_element_set_state(idle, GST_STATE_PLAYING);
  gst_element_get_state(idle, nullptr, nullptr, 5 * GST_SECOND);
  const std::pair<const char*, void (*)(benchmark::State&)> pipelines[] = {
      {"BM_AccelAvcDecode", BM_AccelAvcDecode}, {"BM_AvdecH264", BM_AvdecH264},
      {"BM_AccelAvcEncode", BM_AccelAvcEncode}, {"BM_X264enc", BM_X264enc},
  };
  // Interleaved repetitions share the machine's load alike; the best counts.
  for (int i = 0; i < 3; ++i) {
    for (const auto& bench : pipelines) {
      benchmark::RegisterBenchmark(bench.first, bench.second)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::RegisterBenchmark("BM_BufferDoneToPull", BM_BufferDoneToPull)->UseRealTime()->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_CondVarPingPong", BM_CondVarPingPong)->UseRealTime()->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  MIVO::bench::RunCollector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  gst_element_set_state(idle, GST_STATE_NULL);
  gst_object_unref(idle);
  auto fps = [&](const char* name) {
    double best = 0;
    for (const auto& run : collector.runs()) {
      if (run.error_occurred || run.benchmark_name().rfind(name, 0) != 0) continue;
      auto it = run.counters.find("fps");
      if (it != run.counters.end() && it->second.value > best) best = it->second.value;
    }
    return best;
  };
  auto rate = [&](const char* name) {
    for (const auto& run : collector.runs()) {
      if (!run.error_occurred && run.benchmark_name().rfind(name, 0) == 0 && run.iterations > 0) {
        return static_cast<double>(run.iterations) / run.GetAdjustedRealTime();
      }
    }
    return 0.0;
  };
  PrintRatio("BM_AccelAvcDecode / BM_AvdecH264 (fps, best of 3)", fps("BM_AccelAvcDecode"), fps("BM_AvdecH264"), 0.9);
  PrintRatio("BM_AccelAvcEncode / BM_X264enc (fps, best of 3)", fps("BM_AccelAvcEncode"), fps("BM_X264enc"), 0.9);
  PrintRatio("BM_BufferDoneToPull / BM_CondVarPingPong (round trips per time)", rate("BM_BufferDoneToPull"),
             rate("BM_CondVarPingPong"), 0);
  return 0;
}
