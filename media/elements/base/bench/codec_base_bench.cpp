// The codec bases with the software codec core behind them against their
// peers, in one run:
//   1080p H.264 and HEVC decoding through the soft decoders vs avdec_h264 and
//   avdec_h265 at the same thread count (frames per second, sync=false);
//   the soft AVC encoder element vs its core in a plain loop on the same
//   pictures; x264enc at the core's preset, reported.
#include <benchmark/benchmark.h>
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "mivo_bench/run_collector.h"
#include "soft_codec_core.h"

namespace {

// One number for the soft core, the avdec decoders and x264enc, so that a change here keeps the
// ratios comparable.
constexpr int kThreads = 4;
constexpr int kEncWidth = 1280;
constexpr int kEncHeight = 720;
constexpr int kEncFrames = 90;

std::string Fixture(const char* name) { return std::string(MIVO_CODEC_FIXTURE_DIR) + "/" + name; }

// Runs a pipeline to its end; the number of buffers its sink "sink" saw.
int RunToEnd(const std::string& description) {
  // -1 stands for any failure. RunDecode also refuses 0, so a stream that ends without a single
  // frame is not taken for a fast run.
  GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
  if (pipeline == nullptr) return -1;
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
  // Static because a lambda that captures nothing is needed to convert to GStreamer's plain
  // function pointer. The counter is therefore shared between calls: it is reset each time, and
  // only one pipeline may run at once.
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
  // A null message means that two minutes passed without an end or an error, and counts as a
  // failure.
  GstMessage* message = gst_bus_timed_pop_filtered(bus, 120 * GST_SECOND,
      static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  bool ok = message != nullptr && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
  if (message != nullptr) gst_message_unref(message);
  gst_object_unref(bus);
  // Going to NULL stops the streaming threads that run the probe, so the count is final when it is
  // read below. An element must also be in this state before its last reference goes.
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(sink);
  gst_object_unref(pipeline);
  return ok ? count : -1;
}

// The pipeline is built and torn down inside the timed loop, so start-up is part of the figure for
// both peers. kIsRate divides the total by the elapsed time: 300 frames in 2 seconds report 150.
void RunDecode(benchmark::State& state, const std::string& description) {
  int frames = 0;
  for (auto _ : state) {
    int n = RunToEnd(description);
    if (n <= 0) {
      // The run is marked as failed and gets no fps counter, so main leaves it out when it looks
      // for the best one.
      state.SkipWithError("pipeline failed");
      return;
    }
    frames += n;
  }
  state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
}

std::string Threads() { return std::to_string(kThreads); }

// No thread count is set on the element; the soft core's comes from the environment variable that
// main sets.
void BM_SoftAvcDecode(benchmark::State& state) {
  RunDecode(state, "filesrc location=" + Fixture("sliced_1080p.mp4") +
                       " ! qtdemux ! h264parse ! omx_vna_video_decoder_avc_soft ! fakesink name=sink sync=false");
}
// Same file, demuxer, parser and sink as the soft run, so that the decoder is what differs.
void BM_AvdecH264(benchmark::State& state) {
  RunDecode(state, "filesrc location=" + Fixture("sliced_1080p.mp4") + " ! qtdemux ! h264parse ! avdec_h264 max-threads=" +
                       Threads() + " ! fakesink name=sink sync=false");
}
void BM_SoftHevcDecode(benchmark::State& state) {
  RunDecode(state, "filesrc location=" + Fixture("hevc_1080p.mp4") +
                       " ! qtdemux ! omx_vna_video_decoder_hevc_soft ! fakesink name=sink sync=false");
}
// This pipeline has an h265parse in it while the soft one links the demuxer straight to the
// decoder, so the ratio covers the parser as well.
void BM_AvdecH265(benchmark::State& state) {
  RunDecode(state, "filesrc location=" + Fixture("hevc_1080p.mp4") + " ! qtdemux ! h265parse ! avdec_h265 max-threads=" +
                       Threads() + " ! fakesink name=sink sync=false");
}

// The same NV21 pictures for every encoder.
std::vector<GstBuffer*>& Pictures() {
  // Built on the first call and kept. main makes that call before any benchmark, which keeps the
  // generation out of the timings. The vector owns one reference to each picture until main drops
  // them.
  static std::vector<GstBuffer*> pictures = [] {
    std::vector<GstBuffer*> out;
    std::string description = "videotestsrc pattern=ball num-buffers=" + std::to_string(kEncFrames) +
        " ! video/x-raw,format=NV21,width=" + std::to_string(kEncWidth) + ",height=" + std::to_string(kEncHeight) +
        ",framerate=30/1 ! appsink name=sink sync=false";
    GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    // Ends on a null sample, which comes at the end of the stream or after ten seconds without a
    // picture.
    while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND)) {
      // A deep copy, so the pictures own their memory and do not hold on to buffers of a pipeline
      // that is about to go.
      out.push_back(gst_buffer_copy_deep(gst_sample_get_buffer(sample)));
      gst_sample_unref(sample);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
    return out;
  }();
  return pictures;
}

// An encoder element fed the pictures from an appsrc.
void RunEncoderElement(benchmark::State& state, const std::string& encoder, const char* format) {
  std::vector<GstBuffer*>& pictures = Pictures();
  int frames = 0;
  for (auto _ : state) {
    std::string description = std::string("appsrc name=src format=time caps=video/x-raw,format=") + format +
        ",width=" + std::to_string(kEncWidth) + ",height=" + std::to_string(kEncHeight) +
        ",framerate=30/1 ! " + encoder + " ! fakesink name=sink sync=false";
    GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
    GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    // Room for every picture: the pushes never wait on the encoder.
    g_object_set(src, "max-bytes", static_cast<guint64>(512) << 20, nullptr);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    for (size_t i = 0; i < pictures.size(); ++i) {
      // A shallow copy: the pixels are shared, but the time stamps set below belong to the copy
      // and leave the common picture untouched. The push takes over the copy's reference, so it is
      // not released here.
      GstBuffer* buffer = gst_buffer_copy(pictures[i]);
      // Multiplying before dividing keeps rounding from adding up: picture 1 is at 33,333,333 ns
      // and picture 30 at exactly one second.
      GST_BUFFER_PTS(buffer) = i * GST_SECOND / 30;
      GST_BUFFER_DURATION(buffer) = GST_SECOND / 30;
      gst_app_src_push_buffer(GST_APP_SRC(src), buffer);
    }
    // Without this the sink would never report the end, and the wait below would run its full two
    // minutes.
    gst_app_src_end_of_stream(GST_APP_SRC(src));
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message = gst_bus_timed_pop_filtered(bus, 120 * GST_SECOND,
        static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    bool ok = message != nullptr && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message != nullptr) gst_message_unref(message);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(src);
    gst_object_unref(pipeline);
    if (!ok) {
      state.SkipWithError("pipeline failed");
      return;
    }
    // Counts the pictures fed in, not the buffers at the sink; reaching the end of the stream is
    // what shows that they went through.
    frames += static_cast<int>(pictures.size());
  }
  state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
}

void BM_SoftAvcEncoderElement(benchmark::State& state) {
  RunEncoderElement(state, "omx_vna_video_encoder_avc_soft bitrate=2000000 bitrate-mode=0", "NV21");
}
void BM_X264enc(benchmark::State& state) {
  // x264enc takes its bitrate in kbit/s, so 2000 is the same rate as the 2000000 given to the soft
  // encoder.
  RunEncoderElement(state,
                    "x264enc speed-preset=veryfast tune=zerolatency bitrate=2000 threads=" + Threads(),
                    "NV12");  // x264enc takes no NV21; the same bytes, chroma order swapped
}

// The core alone: the pictures in, coded units out, nothing else.
void BM_SoftAvcEncoderCore(benchmark::State& state) {
  using namespace MIVO::HwCodec;
  std::vector<GstBuffer*>& pictures = Pictures();
  int frames = 0;
  for (auto _ : state) {
    std::mutex mutex;
    std::condition_variable cond;
    bool eos = false;
    std::vector<uint32_t> free_in, free_out;
    CoreCallbacks callbacks;
    // The callbacks only note ids and flags under the mutex and wake the loop. Calls into the core
    // are left to the loop, which makes them without the lock.
    callbacks.on_event = [&](CoreEvent event, uint32_t, uint32_t) {
      std::lock_guard<std::mutex> lock(mutex);
      if (event == CoreEvent::kEos) eos = true;
      cond.notify_all();
    };
    callbacks.on_empty_done = [&](const CoreBufferHeader& h) {
      std::lock_guard<std::mutex> lock(mutex);
      free_in.push_back(h.id);
      cond.notify_all();
    };
    callbacks.on_fill_done = [&](const CoreBufferHeader& h) {
      std::lock_guard<std::mutex> lock(mutex);
      free_out.push_back(h.id);
      cond.notify_all();
    };
    auto core = SoftCodecCore::Create(CodecRole::kAvcEncoder, callbacks);
    core->SetThreadCount(kThreads);
    CorePortDefinition def;
    // The definition is read first so that the fields not set here keep the core's own values.
    core->GetPortDefinition(kPortInput, &def);
    def.width = kEncWidth;
    def.height = kEncHeight;
    def.stride = kEncWidth;
    def.slice_height = kEncHeight;
    def.format = kPixelNv21;
    core->SetPortDefinition(kPortInput, def);
    EncoderConfig config;
    config.bitrate = 2000000;
    config.rc_mode = kRateCbr;
    core->SetEncoderConfig(config);
    core->Start();
    // NV21 has a full-size luma plane and half as much again for chroma, 1,382,400 bytes here. The
    // output buffers get the same size, room for a whole uncompressed picture.
    size_t size = static_cast<size_t>(kEncWidth) * kEncHeight * 3 / 2;
    std::vector<std::vector<uint8_t>> ins(4, std::vector<uint8_t>(size));
    std::vector<std::vector<uint8_t>> outs(8, std::vector<uint8_t>(size));
    std::map<uint32_t, uint8_t*> in_data;
    for (auto& in : ins) {
      uint32_t id = 0;
      core->UseBuffer(kPortInput, in.data(), static_cast<uint32_t>(size), 0, false, &id);
      // No lock is taken: no input has been handed over yet, so there is none for on_empty_done to
      // report.
      free_in.push_back(id);
      in_data[id] = in.data();
    }
    for (auto& out : outs) {
      uint32_t id = 0;
      core->UseBuffer(kPortOutput, out.data(), static_cast<uint32_t>(size), 0, false, &id);
      // The outputs are queued before the first picture, so the core has somewhere to write from
      // the start.
      core->FillThisBuffer(id);
    }
    // One pass more than there are pictures: passes 0 to 89 send pictures, and pass 90 sends an
    // empty buffer with the end flag.
    for (size_t i = 0; i <= pictures.size(); ++i) {
      uint32_t id;
      std::vector<uint32_t> refill;
      {
        std::unique_lock<std::mutex> lock(mutex);
        // Only four inputs exist, so this wait holds the loop to the pace of the core.
        cond.wait(lock, [&] { return !free_in.empty(); });
        id = free_in.back();
        free_in.pop_back();
        refill.swap(free_out);
      }
      // Made after the lock is dropped: a callback that came from inside the call would lock the
      // same mutex, which is not recursive.
      for (uint32_t out : refill) core->FillThisBuffer(out);
      if (i == pictures.size()) {
        core->EmptyThisBuffer(id, 0, 0, -1, kFlagEos);
        break;
      }
      // Copying the picture into the core's input is part of the measured time.
      gst_buffer_extract(pictures[i], 0, in_data[id], size);
      core->EmptyThisBuffer(id, 0, static_cast<uint32_t>(size), static_cast<int64_t>(i), 0);
    }
    // Outputs must go on being returned after the last picture, or the core could run out of them
    // before it has written everything and reported the end.
    std::unique_lock<std::mutex> lock(mutex);
    while (!eos) {
      std::vector<uint32_t> refill;
      refill.swap(free_out);
      lock.unlock();
      for (uint32_t out : refill) core->FillThisBuffer(out);
      lock.lock();
      // The lock was open during the refill, so a wake-up may already have passed. The 5 ms limit
      // makes sure the loop looks again.
      cond.wait_for(lock, std::chrono::milliseconds(5));
    }
    // Released before Stop, since a callback that arrives during it needs the mutex. Stop in turn
    // comes before the buffers and the variables the callbacks refer to go out of scope.
    lock.unlock();
    core->Stop();
    frames += static_cast<int>(pictures.size());
  }
  state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
}

// With a floor of 0.9, 190 against 200 prints 0.950 and "ok", 170 against 200 prints 0.850 and
// "UNDER". A floor of 0 only reports. The verdict is printed text and does not change the exit
// code.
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
  // Equal thread counts for the soft core and GStreamer's decoders.
  setenv("MIVO_SOFT_CODEC_THREADS", std::to_string(kThreads).c_str(), 1);
  // Comes before benchmark::Initialize, so GStreamer's own options are already out of argv by
  // then.
  gst_init(&argc, &argv);
  GError* error = nullptr;
  // Loaded by path, so that the soft elements named in the pipeline descriptions can be found
  // without being installed.
  GstPlugin* plugin = gst_plugin_load_file(MIVO_SOFT_CODEC_PLUGIN, &error);
  if (plugin == nullptr) {
    std::fprintf(stderr, "soft codec plug-in: %s\n", error != nullptr ? error->message : "?");
    return 1;
  }
  gst_object_unref(plugin);
  Pictures();
  const std::pair<const char*, void (*)(benchmark::State&)> benches[] = {
      {"BM_SoftAvcDecode", BM_SoftAvcDecode},         {"BM_AvdecH264", BM_AvdecH264},
      {"BM_SoftHevcDecode", BM_SoftHevcDecode},       {"BM_AvdecH265", BM_AvdecH265},
      {"BM_SoftAvcEncoderElement", BM_SoftAvcEncoderElement}, {"BM_SoftAvcEncoderCore", BM_SoftAvcEncoderCore},
      {"BM_X264enc", BM_X264enc},
  };
  // Interleaved repetitions share the machine's load alike; the best counts.
  for (int i = 0; i < 3; ++i) {
    for (const auto& bench : benches) {
      // One iteration is one whole pipeline or core run. Real time is used because the work
      // happens on other threads, which the CPU time of the calling thread would miss.
      benchmark::RegisterBenchmark(bench.first, bench.second)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::Initialize(&argc, argv);
  MIVO::bench::RunCollector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  // The library adds suffixes for the iteration count and real time to a name, hence the match on
  // its beginning. No benchmark name may therefore be the beginning of another. The result is 0
  // when each matching run failed or was filtered out, which PrintRatio shows as a missing run.
  auto fps = [&](const char* name) {
    double best = 0;
    for (const auto& run : collector.runs()) {
      if (run.error_occurred || run.benchmark_name().rfind(name, 0) != 0) continue;
      auto it = run.counters.find("fps");
      if (it != run.counters.end() && it->second.value > best) best = it->second.value;
    }
    return best;
  };
  PrintRatio("BM_SoftAvcDecode / BM_AvdecH264 (fps, best of 3)", fps("BM_SoftAvcDecode"), fps("BM_AvdecH264"), 0.9);
  PrintRatio("BM_SoftHevcDecode / BM_AvdecH265 (fps, best of 3)", fps("BM_SoftHevcDecode"), fps("BM_AvdecH265"), 0.9);
  PrintRatio("BM_SoftAvcEncoderElement / BM_SoftAvcEncoderCore (fps, best of 3)", fps("BM_SoftAvcEncoderElement"),
             fps("BM_SoftAvcEncoderCore"), 0.9);
  // The floor of 0 makes this a reported figure without a verdict.
  PrintRatio("BM_SoftAvcEncoderElement / BM_X264enc (fps, best of 3)", fps("BM_SoftAvcEncoderElement"),
             fps("BM_X264enc"), 0);
  // Drops the references the static vector holds; its pictures must not be used after this.
  for (GstBuffer* buffer : Pictures()) gst_buffer_unref(buffer);
  return 0;
}
