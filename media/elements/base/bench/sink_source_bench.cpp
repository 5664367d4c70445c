// The application-facing bases against their GStreamer peers, one run:
//   1080p raw buffers per second into testmemsink with callbacks vs appsink
//   pulled by an application thread (sync=false, the same frozen frame);
//   testmemsrc pull-fill-push vs appsrc push-buffer of pooled buffers;
//   p99 of |clear time - due time| of 200 short cues through the subtitle
//   sink vs the same delays on a bare TaskQueue, interleaved.
#include <stdlib.h>

#include <benchmark/benchmark.h>
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "element_base_test_elements.h"
#include "gst_subtitle_sink.h"
#include "mivo_bench/run_collector.h"
#include "parameters.h"
#include "task_queue.h"

namespace {

// Measures whole streams rather than single calls. The four throughput functions build, run and
// tear down a pipeline in every iteration and report kFrames items for it, which the benchmark
// library turns into items per second. The subtitle function instead drives a lone sink through a
// hand-made pad and leaves its results in two globals. main runs the throughput set in three
// interleaved rounds and the cue test once, then prints the best rates and the timing excess
// against their limits, returning 0 whatever the verdict.
constexpr int kFrames = 1500;
constexpr const char* kHdCaps = "video/x-raw,format=I420,width=1920,height=1080,framerate=30/1";
constexpr const char* kSrcCaps = "video/x-raw,format=NV12,width=320,height=240,framerate=30/1";
constexpr int kCues = 200;
// 15 ms, waited out twice per cue, once by the sink and once by the queue, so 200 cues take about
// 6 s.
constexpr gint64 kCueUs = 15000;

// A parse error is printed and freed here. The result is whatever the parser returned, which after
// an error can be null or a partly built pipeline.
GstElement* Launch(const std::string& description) {
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
  if (error != nullptr) {
    std::fprintf(stderr, "%s: %s\n", description.c_str(), error->message);
    g_error_free(error);
  }
  return pipeline;
}

// Blocks for up to 60 seconds. An error message and a timeout both give false, and the filtered
// pop discards other messages on the way.
bool WaitEos(GstElement* pipeline) {
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* message = gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND,
                                                   static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  bool eos = message != nullptr && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
  if (message != nullptr) gst_message_unref(message);
  gst_object_unref(bus);
  return eos;
}

// A single test frame is generated and imagefreeze repeats it 1500 times, so drawing frames hardly
// counts. Both sinks are appended to the same description and so receive the same stream.
std::string FrozenHd(const char* sink) {
  return std::string("videotestsrc num-buffers=1 ! ") + kHdCaps + " ! imagefreeze num-buffers=" +
         std::to_string(kFrames) + " ! " + sink;
}

GstFlowReturn RenderSample(GstMemSink* sink, GstBuffer* buffer, gpointer) {
  return gst_mem_sink_app_render(sink, buffer);
}

void BM_MemSinkCallbacks(benchmark::State& state) {
  for (auto _ : state) {
    GstElement* pipeline = Launch(FrozenHd("testmemsink name=sink caps=video/x-raw sync=false"));
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    GstMemSinkCallbacks callbacks = {nullptr, nullptr, RenderSample};
    // Installed before the pipeline starts, so the first buffer already finds the callback. The
    // struct stays in scope until after the pipeline has gone to NULL.
    gst_mem_sink_set_callback(GST_MEM_SINK(sink), &callbacks, nullptr, nullptr);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    if (!WaitEos(pipeline)) state.SkipWithError("no EOS");
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
  }
  // The rate covers start-up and teardown too, since both happen inside the timed loop.
  state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_AppSinkPull(benchmark::State& state) {
  for (auto _ : state) {
    GstElement* pipeline = Launch(FrozenHd("appsink name=sink sync=false"));
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    int pulled = 0;
    // Blocks until a sample is ready and returns null at end of stream, which ends the loop. Each
    // sample belongs to the caller.
    while (GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink))) {
      ++pulled;
      gst_sample_unref(sample);
    }
    if (pulled != kFrames) state.SkipWithError("lost samples");
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

// Writes just 64 bytes, so filling stays cheap next to the exchange being measured; the buffer
// must hold at least that many. The value wraps at 256: frame 300 writes 44.
void Fill(GstBuffer* buffer, int frame) {
  GstMapInfo map;
  if (gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
    memset(map.data, frame & 0xFF, 64);
    gst_buffer_unmap(buffer, &map);
  }
  // Computed from the frame number rather than by adding a rounded step, so rounding does not
  // build up: frame 1 is 33333333 ns and frame 3 exactly 100000000 ns.
  GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(frame, GST_SECOND, 30);
}

// A counting semaphore between the source's callback and the application thread. Announce adds a
// permit and Take removes one, so a notice that comes before anybody waits is kept in the count.
struct Availability {
  std::mutex lock;
  std::condition_variable cond;
  int free = 0;
  static GstFlowReturn Announce(GstMemSrc*, gpointer data) {
    auto* self = static_cast<Availability*>(data);
    std::lock_guard<std::mutex> guard(self->lock);
    ++self->free;
    self->cond.notify_one();
    return GST_FLOW_OK;
  }
  void Take() {
    std::unique_lock<std::mutex> guard(lock);
    // The predicate covers spurious wake-ups and returns at once if a permit is already there.
    cond.wait(guard, [&] { return free > 0; });
    --free;
  }
};

void BM_MemSrcExchange(benchmark::State& state) {
  for (auto _ : state) {
    GstElement* pipeline =
        Launch(std::string("testmemsrc name=src caps=\"") + kSrcCaps + "\" ! fakesink name=sink sync=false");
    GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    // The callback holds a pointer to this object, so the pipeline is brought to NULL before it
    // leaves scope.
    Availability availability;
    gst_mem_src_set_callback(GST_MEM_SRC(src), &Availability::Announce, &availability, nullptr);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    for (int frame = 0; frame < kFrames;) {
      availability.Take();
      GstBuffer* buffer = gst_mem_src_pull_buffer(GST_MEM_SRC(src));
      // A null pull uses up its notice but not a frame number, so the loop still pushes exactly
      // kFrames buffers.
      if (buffer == nullptr) continue;
      Fill(buffer, frame++);
      gst_mem_src_push_buffer(GST_MEM_SRC(src), buffer);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(src);
    gst_object_unref(pipeline);
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_AppSrcPushBuffer(benchmark::State& state) {
  for (auto _ : state) {
    // With block=true, a push waits while the queue is at its limit of 8, so the application
    // cannot run ahead of the pipeline.
    GstElement* pipeline = Launch(std::string("appsrc name=src is-live=true format=time block=true max-buffers=8 caps=\"") +
                                  kSrcCaps + "\" ! fakesink name=sink sync=false");
    GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    GstBufferPool* pool = gst_buffer_pool_new();
    GstStructure* config = gst_buffer_pool_get_config(pool);
    GstCaps* caps = gst_caps_from_string(kSrcCaps);
    // NV12 takes 12 bits per pixel: 320 * 240 * 3 / 2 = 115200 bytes. With 8 buffers at most,
    // acquiring waits while all of them are in the pipeline.
    gst_buffer_pool_config_set_params(config, caps, 320 * 240 * 3 / 2, 8, 8);
    gst_caps_unref(caps);
    gst_buffer_pool_set_config(pool, config);
    gst_buffer_pool_set_active(pool, TRUE);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    for (int frame = 0; frame < kFrames; ++frame) {
      GstBuffer* buffer = nullptr;
      if (gst_buffer_pool_acquire_buffer(pool, &buffer, nullptr) != GST_FLOW_OK) break;
      Fill(buffer, frame);
      // Takes over the reference; the buffer returns to the pool once the pipeline drops it.
      gst_app_src_push_buffer(GST_APP_SRC(src), buffer);
    }
    // Stopped first, so the pipeline lets go of its buffers before the pool is deactivated.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_buffer_pool_set_active(pool, FALSE);
    gst_object_unref(pool);
    gst_object_unref(src);
    gst_object_unref(pipeline);
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

// Sorts its own copy, leaving the caller's order alone. For 200 values the index is 200 * 99 / 100
// = 198, the second largest, so a single outlier does not set the result. An empty list gives 0.
double P99(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, values.size() * 99 / 100)];
}

// Written by the cue benchmark and read by main after the runs; both stay 0 if a filter leaves
// that benchmark out.
double g_cue_p99_us = 0;
double g_queue_p99_us = 0;

// Cue by cue, alternately: the sink plays a cue at once (sync=false) and
// clears it after its duration, and a bare TaskQueue runs a task after the
// same delay; both errors are distances from the due time, taken from when
// the delay was handed over (the push returns after the sink queued its
// clear), so both sides see the same load.
void BM_SubtitleClearTiming(benchmark::State& state) {
  for (auto _ : state) {
    GstElement* sink = GST_ELEMENT(g_object_new(GST_TYPE_SUBTITLE_SINK, nullptr));
    // Turns the floating reference into an owned one, matched by the unref at the end.
    gst_object_ref_sink(sink);
    // Cues are shown on arrival instead of at their timestamps, which lie a second apart.
    g_object_set(sink, "sync", FALSE, nullptr);
    std::mutex lock;
    std::condition_variable cond;
    std::vector<gint64> clears;
    // Carries the locals to the callback, which must be a plain function pointer and so cannot
    // capture them.
    struct Data {
      std::mutex* lock;
      std::condition_variable* cond;
      std::vector<gint64>* clears;
    } data{&lock, &cond, &clears};
    GstSubtitleSinkCallbacks callbacks = {+[](GstBuffer* buffer, gpointer user_data) -> GstFlowReturn {
      // A null buffer is the sink's call to clear the text. The time is read before taking the
      // lock, so waiting for the lock does not count as lateness.
      if (buffer == nullptr) {
        gint64 now = g_get_monotonic_time();
        auto* d = static_cast<Data*>(user_data);
        std::lock_guard<std::mutex> guard(*d->lock);
        d->clears->push_back(now);
        d->cond->notify_all();
      }
      return GST_FLOW_OK;
    }};
    gst_subtitle_sink_set_callback(GST_SUBTITLE_SINK(sink), &callbacks, &data, nullptr);
    GstPad* src = gst_pad_new("src", GST_PAD_SRC);
    gst_pad_set_active(src, TRUE);
    GstPad* sinkpad = gst_element_get_static_pad(sink, "sink");
    gst_pad_link(src, sinkpad);
    gst_object_unref(sinkpad);
    gst_element_set_state(sink, GST_STATE_PLAYING);
    // Stream-start and then segment have to precede the first buffer, and the pad must already be
    // active to push them.
    gst_pad_push_event(src, gst_event_new_stream_start("text"));
    GstSegment segment;
    gst_segment_init(&segment, GST_FORMAT_TIME);
    gst_pad_push_event(src, gst_event_new_segment(&segment));

    MIVO::Media::TaskQueue queue("BenchTaskQueue");
    queue.Start();
    std::vector<double> cue_errors;
    std::vector<double> queue_errors;
    for (int cue = 0; cue < kCues; ++cue) {
      GstBuffer* buffer = gst_buffer_new_memdup("cue", 3);
      GST_BUFFER_PTS(buffer) = static_cast<GstClockTime>(cue) * GST_SECOND;
      GST_BUFFER_DURATION(buffer) = static_cast<GstClockTime>(kCueUs) * GST_USECOND;
      size_t before;
      {
        std::lock_guard<std::mutex> guard(lock);
        // Counted before the push, so a clear that arrives before the wait below begins is still
        // noticed.
        before = clears.size();
      }
      gst_pad_push(src, buffer);
      gint64 due = g_get_monotonic_time() + kCueUs;
      {
        std::unique_lock<std::mutex> guard(lock);
        // The lock is held when this returns, so clears can be read. Early and late clears both
        // count by distance: 120 us either side of due records 120. A clear missing for a second
        // records nothing, which the size check after the loop turns into a failed run.
        if (cond.wait_for(guard, std::chrono::seconds(1), [&] { return clears.size() > before; })) {
          cue_errors.push_back(static_cast<double>(std::llabs(clears.back() - due)));
        }
      }

      std::atomic<gint64> ran{0};
      auto task = std::make_shared<MIVO::Media::TaskHandler<void>>([&ran] { ran = g_get_monotonic_time(); });
      queue.EnqueueTask(task, false, static_cast<uint64_t>(kCueUs));
      gint64 queue_due = g_get_monotonic_time() + kCueUs;
      // Waits for the task before ran is read and goes out of scope.
      task->GetResult();
      queue_errors.push_back(static_cast<double>(std::llabs(ran.load() - queue_due)));
    }
    queue.Stop();
    // Stops the sink while the lock, the condition and the list its callback uses still exist.
    gst_element_set_state(sink, GST_STATE_NULL);
    gst_object_unref(src);
    gst_object_unref(sink);
    if (cue_errors.size() != static_cast<size_t>(kCues)) state.SkipWithError("lost clears");
    g_cue_p99_us = P99(cue_errors);
    g_queue_p99_us = P99(queue_errors);
  }
  state.counters["cue_p99_us"] = g_cue_p99_us;
  state.counters["queue_p99_us"] = g_queue_p99_us;
}

}  // namespace

int main(int argc, char** argv) {
  char pattern[] = "/tmp/sink_source_bench_XXXXXX";
  std::string dir = mkdtemp(pattern);
  setenv("MIVO_PARAM_DIR", dir.c_str(), 1);
  MIVO::system::SetParameter("persist.vulog.level", "4");
  // The prefix's plug-ins, then Debian's (imagefreeze), in a private registry.
  setenv("GST_PLUGIN_SYSTEM_PATH_1_0", MIVO_BENCH_PLUGIN_PATH, 0);
  setenv("GST_REGISTRY_1_0", (dir + "/registry.bin").c_str(), 1);
  // The plug-in path and registry location are read here, so the environment must be complete by
  // now.
  gst_init(&argc, &argv);
  // Must precede any Launch, because the descriptions name testmemsink and testmemsrc.
  RegisterElementBaseTestElements();
  const std::pair<const char*, void (*)(benchmark::State&)> pairs[] = {
      {"BM_MemSinkCallbacks", BM_MemSinkCallbacks},
      {"BM_AppSinkPull", BM_AppSinkPull},
      {"BM_MemSrcExchange", BM_MemSrcExchange},
      {"BM_AppSrcPushBuffer", BM_AppSrcPushBuffer},
  };
  for (int i = 0; i < 3; ++i) {
    // Much of the work runs on streaming threads, which the benchmark thread's CPU time would
    // miss, so rates use wall time. This also appends "/real_time" to the run's name, which the
    // lookup below relies on.
    for (const auto& bench : pairs) benchmark::RegisterBenchmark(bench.first, bench.second)->UseRealTime();
  }
  // One iteration already holds all 200 cues; without the fixed count the library would choose its
  // own.
  benchmark::RegisterBenchmark("BM_SubtitleClearTiming", BM_SubtitleClearTiming)->Iterations(1)->UseRealTime();
  benchmark::Initialize(&argc, argv);
  MIVO::bench::RunCollector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  // Takes the highest rate among the runs without an error, or 0 if there are none.
  auto rate = [&](const char* name) {
    double best = 0;
    for (const auto& run : collector.runs()) {
      if (run.benchmark_name() != std::string(name) + "/real_time" || run.error_occurred) continue;
      auto it = run.counters.find("items_per_second");
      if (it != run.counters.end()) best = std::max(best, it->second.value);
    }
    return best;
  };
  // A peer without a rate gives 0 instead of a division by zero, and is then printed as UNDER.
  // Rates are compared, so higher is better: 2850 against 3000 is 0.95, under the sink's floor of
  // 1.00 but above the source's 0.90.
  double sink_ratio = rate("BM_AppSinkPull") > 0 ? rate("BM_MemSinkCallbacks") / rate("BM_AppSinkPull") : 0;
  double src_ratio = rate("BM_AppSrcPushBuffer") > 0 ? rate("BM_MemSrcExchange") / rate("BM_AppSrcPushBuffer") : 0;
  std::printf("ratio testmemsink callbacks / appsink pull (buffers per second, best of 3) = %.3f (floor 1.00) %s\n",
              sink_ratio, sink_ratio >= 1.0 ? "ok" : "UNDER");
  std::printf("ratio testmemsrc exchange / appsrc push-buffer (buffers per second, best of 3) = %.3f (floor 0.90) %s\n",
              src_ratio, src_ratio >= 0.9 ? "ok" : "UNDER");
  // Subtracting the bare queue's figure removes the lateness the machine itself adds: 2600 us
  // against 400 us leaves 2200 and is over. A negative excess passes.
  std::printf("subtitle clear p99 |clear - due| = %.0f us, bare TaskQueue p99 = %.0f us, excess %.0f us (limit 2000) %s\n",
              g_cue_p99_us, g_queue_p99_us, g_cue_p99_us - g_queue_p99_us,
              g_cue_p99_us - g_queue_p99_us <= 2000 ? "ok" : "OVER");
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return 0;
}
