// The buffer sources against their GStreamer peers, one run:
//   1080p NV12 frames per second through surfacesrc ! fakesink (the producer
//   draws into the surface buffer) vs appsrc ! fakesink (the application
//   draws into its frame and pushes a copy);
//   shmemsrc pull-fill-push round trips vs appsrc pushes of pooled blocks of
//   the same size;
//   a memcpy of one frame, the bandwidth limit of any copying path.
#include <stdlib.h>

#include <benchmark/benchmark.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gst_mem_src.h"
#include "mivo_bench/run_collector.h"
#include "parameters.h"
#include "surface_test_producer.h"

namespace {

constexpr int kFrames = 600;
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// NV12 has a full-size luma plane and a half-size interleaved chroma plane: 1920 * 1080 * 3 / 2 =
// 3110400 bytes.
constexpr size_t kFrameSize = kWidth * kHeight * 3 / 2;
// The width and height repeat kWidth and kHeight; change them together.
constexpr const char* kHdCaps = "video/x-raw,format=NV12,width=1920,height=1080,framerate=30/1";
constexpr int kBlocks = 3000;
constexpr guint kBlockSize = 65536;

// Prints a parse error and returns whatever GStreamer built. The caller releases the pipeline.
GstElement* Launch(const std::string& description) {
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
  if (error != nullptr) {
    std::fprintf(stderr, "%s: %s\n", description.c_str(), error->message);
    g_error_free(error);
  }
  return pipeline;
}

// Blocks for up to 60 seconds. An error message and a timeout, where the message is null, both
// give false.
bool WaitEos(GstElement* pipeline) {
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* message = gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND,
                                                   static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  bool eos = message != nullptr && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
  if (message != nullptr) gst_message_unref(message);
  gst_object_unref(bus);
  return eos;
}

// Building and tearing down the pipeline fall inside the timed loop, as in the other pipeline
// benchmarks, so their cost is spread over the frames.
void BM_SurfaceSrc(benchmark::State& state) {
  for (auto _ : state) {
    GstElement* pipeline = Launch(std::string("surfacesrc name=src caps=\"") + kHdCaps + "\" ! fakesink sync=false");
    GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    gst_element_set_state(pipeline, GST_STATE_READY);
    gpointer surface = nullptr;
    g_object_get(src, "surface", &surface, nullptr);
    {
      // The inner scope destroys the producer after the pipeline has reached NULL but before the
      // source and pipeline references are dropped.
      MIVO::testing::TestProducer producer(MIVO::sptr<MIVO::Surface>(static_cast<MIVO::Surface*>(surface)));
      gst_element_set_state(pipeline, GST_STATE_PLAYING);
      MIVO::testing::TestFrame frame;
      frame.width = kWidth;
      frame.height = kHeight;
      for (int i = 0; i < kFrames; ++i) {
        // The fill wraps at a byte, so frame 256 is filled with 0 again.
        frame.fill = static_cast<uint8_t>(i);
        frame.timeStamp = static_cast<int64_t>(i) * 33333333;
        if (!MIVO::GSErrorIsOk(producer.Queue(frame, 2000))) {
          // Marks the run as failed, which makes rate() in main ignore it. The break still leads
          // through end of stream and teardown.
          state.SkipWithError("queue failed");
          break;
        }
      }
      g_object_set(src, "notify-eos", TRUE, nullptr);
      if (!WaitEos(pipeline)) state.SkipWithError("no end of stream");
      gst_element_set_state(pipeline, GST_STATE_NULL);
    }
    gst_object_unref(src);
    gst_object_unref(pipeline);
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

// Each frame is written twice, once by the memset and once by the memdup. With sync=false the sink
// ignores timestamps, so the rate is not held to 30 frames per second.
void BM_AppSrcCopy(benchmark::State& state) {
  std::vector<uint8_t> frame(kFrameSize);
  for (auto _ : state) {
    // With block=true a push waits while four buffers are queued, so the loop cannot run far ahead
    // of the sink.
    GstElement* pipeline = Launch(std::string("appsrc name=src is-live=true format=time block=true max-buffers=4 caps=\"") +
                                  kHdCaps + "\" ! fakesink sync=false");
    GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    for (int i = 0; i < kFrames; ++i) {
      std::memset(frame.data(), i, frame.size());
      GstBuffer* buffer = gst_buffer_new_memdup(frame.data(), frame.size());
      // Nanoseconds for 30 frames per second: frame 30 is stamped 999999990, just under one
      // second.
      GST_BUFFER_PTS(buffer) = static_cast<GstClockTime>(i) * 33333333;
      // The push takes over the buffer reference, so there is no unref here.
      gst_app_src_push_buffer(GST_APP_SRC(src), buffer);
    }
    gst_app_src_end_of_stream(GST_APP_SRC(src));
    if (!WaitEos(pipeline)) state.SkipWithError("no end of stream");
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(src);
    gst_object_unref(pipeline);
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

// The engine's side of shmemsrc: announced buffers are pulled in the
// callback and filled and pushed by the engine's own thread.
struct Engine {
  std::mutex mutex;
  std::condition_variable cond;
  // Holds a reference to each buffer pulled but not yet pushed back, guarded by the mutex.
  std::deque<GstBuffer*> empty;
  // Static so that it fits the C callback, with the Engine passed as data. The pull happens before
  // locking, so the mutex is never held during a call into the source. A null pull queues nothing.
  static GstFlowReturn Available(GstMemSrc* memsrc, gpointer data) {
    auto self = static_cast<Engine*>(data);
    GstBuffer* buffer = gst_mem_src_pull_buffer(memsrc);
    if (buffer != nullptr) {
      std::lock_guard<std::mutex> lock(self->mutex);
      self->empty.push_back(buffer);
      self->cond.notify_all();
    }
    return GST_FLOW_OK;
  }
};

// Touches at most 64 bytes, so the block benchmarks measure buffer handling rather than memory
// bandwidth.
void FillBlock(GstBuffer* buffer, int i) {
  GstMapInfo info;
  if (gst_buffer_map(buffer, &info, GST_MAP_WRITE)) {
    std::memset(info.data, i, std::min<size_t>(info.size, 64));
    gst_buffer_unmap(buffer, &info);
  }
}

void BM_ShmemSrcRoundTrip(benchmark::State& state) {
  for (auto _ : state) {
    GstElement* pipeline = Launch("shmemsrc name=src ! fakesink sync=false");
    GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    GstCaps* caps = gst_caps_from_string("video/x-h264,stream-format=byte-stream");
    // g_object_set is variadic and converts nothing, so the numbers must already be unsigned,
    // hence 8u.
    g_object_set(src, "caps", caps, "buffer-num", 8u, "buffer-size", kBlockSize, nullptr);
    gst_caps_unref(caps);
    Engine engine;
    // Set before PLAYING so that early announcements are caught. The source gets a bare pointer to
    // the engine, which must stay alive until the pipeline is back at NULL.
    gst_mem_src_set_callback(GST_MEM_SRC(src), &Engine::Available, &engine, nullptr);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    for (int i = 0; i < kBlocks; ++i) {
      GstBuffer* buffer = nullptr;
      {
        std::unique_lock<std::mutex> lock(engine.mutex);
        // The predicate is tested before sleeping, so a buffer queued earlier is not missed.
        if (!engine.cond.wait_for(lock, std::chrono::seconds(5), [&] { return !engine.empty.empty(); })) break;
        buffer = engine.empty.front();
        engine.empty.pop_front();
      }
      // Filled and pushed outside the lock, so the callback can queue more buffers meanwhile.
      FillBlock(buffer, i);
      gst_mem_src_push_buffer(GST_MEM_SRC(src), buffer);
    }
    gst_element_send_event(src, gst_event_new_eos());
    if (!WaitEos(pipeline)) state.SkipWithError("no end of stream");
    gst_element_set_state(pipeline, GST_STATE_NULL);
    {
      std::lock_guard<std::mutex> lock(engine.mutex);
      // Buffers announced but never pushed still belong to the engine.
      for (GstBuffer* buffer : engine.empty) gst_buffer_unref(buffer);
    }
    gst_object_unref(src);
    gst_object_unref(pipeline);
  }
  state.SetItemsProcessed(state.iterations() * kBlocks);
}

void BM_AppSrcBlocks(benchmark::State& state) {
  for (auto _ : state) {
    GstElement* pipeline =
        Launch("appsrc name=src is-live=true format=time block=true max-buffers=8 ! fakesink sync=false");
    GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    GstBufferPool* pool = gst_buffer_pool_new();
    GstStructure* config = gst_buffer_pool_get_config(pool);
    // Minimum and maximum are both 8, so acquire blocks while all eight are in flight, until the
    // sink drops one back into the pool.
    gst_buffer_pool_config_set_params(config, nullptr, kBlockSize, 8, 8);
    // Takes ownership of the config, and must come before the pool is activated.
    gst_buffer_pool_set_config(pool, config);
    gst_buffer_pool_set_active(pool, TRUE);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    for (int i = 0; i < kBlocks; ++i) {
      GstBuffer* buffer = nullptr;
      if (gst_buffer_pool_acquire_buffer(pool, &buffer, nullptr) != GST_FLOW_OK) break;
      FillBlock(buffer, i);
      gst_app_src_push_buffer(GST_APP_SRC(src), buffer);
    }
    gst_app_src_end_of_stream(GST_APP_SRC(src));
    if (!WaitEos(pipeline)) state.SkipWithError("no end of stream");
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_buffer_pool_set_active(pool, FALSE);
    gst_object_unref(pool);
    gst_object_unref(src);
    gst_object_unref(pipeline);
  }
  state.SetItemsProcessed(state.iterations() * kBlocks);
}

void BM_FrameMemcpy(benchmark::State& state) {
  std::vector<uint8_t> from(kFrameSize, 1);
  std::vector<uint8_t> to(kFrameSize);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kFrameSize);
    // Together with ClobberMemory this keeps the compiler from dropping a copy whose result is
    // never read.
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kFrameSize));
}

}  // namespace

int main(int argc, char** argv) {
  // A writable array, because mkdtemp replaces the X characters in place.
  char pattern[] = "/tmp/buffer_source_bench_XXXXXX";
  std::string dir = mkdtemp(pattern);
  setenv("MIVO_PARAM_DIR", dir.c_str(), 1);
  MIVO::system::SetParameter("persist.vulog.level", "4");
  // The project's plug-ins first, then the prefix's, in a private registry.
  setenv("GST_PLUGIN_SYSTEM_PATH_1_0", MIVO_BENCH_PLUGIN_PATH, 0);
  // Must be set before gst_init, which loads the registry. The 1 overrides an inherited value,
  // whereas the 0 above keeps the caller's plug-in path.
  setenv("GST_REGISTRY_1_0", (dir + "/registry.bin").c_str(), 1);
  gst_init(&argc, &argv);
  const std::pair<const char*, void (*)(benchmark::State&)> pairs[] = {
      {"BM_SurfaceSrc", BM_SurfaceSrc},
      {"BM_AppSrcCopy", BM_AppSrcCopy},
      {"BM_ShmemSrcRoundTrip", BM_ShmemSrcRoundTrip},
      {"BM_AppSrcBlocks", BM_AppSrcBlocks},
  };
  for (int i = 0; i < 3; ++i) {
    // Registering whole rounds interleaves the two sides of each ratio. Real time is used because
    // much of the work runs on streaming threads, which the main thread's CPU time would miss.
    for (const auto& bench : pairs) benchmark::RegisterBenchmark(bench.first, bench.second)->Iterations(1)->UseRealTime();
  }
  benchmark::RegisterBenchmark("BM_FrameMemcpy", BM_FrameMemcpy);
  benchmark::Initialize(&argc, argv);
  MIVO::bench::RunCollector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  // Best rate among the runs that succeeded, or 0 if there is none. The options add suffixes to
  // the names, so it matches the name plus a slash; BM_FrameMemcpy has no options and is compared
  // whole below.
  auto rate = [&](const std::string& name) {
    double best = 0;
    for (const auto& run : collector.runs()) {
      if (run.error_occurred || run.benchmark_name().rfind(name + "/", 0) != 0) continue;
      auto it = run.counters.find("items_per_second");
      if (it != run.counters.end()) best = std::max(best, it->second.value);
    }
    return best;
  };
  // A missing baseline gives 0 instead of a division by zero, and so prints UNDER. Rates of 900
  // and 500 would give 1.8, above the floor.
  double surface = rate("BM_AppSrcCopy") > 0 ? rate("BM_SurfaceSrc") / rate("BM_AppSrcCopy") : 0;
  double shmem = rate("BM_AppSrcBlocks") > 0 ? rate("BM_ShmemSrcRoundTrip") / rate("BM_AppSrcBlocks") : 0;
  double copies = 0;
  for (const auto& run : collector.runs()) {
    if (run.benchmark_name() != "BM_FrameMemcpy" || run.error_occurred) continue;
    auto it = run.counters.find("items_per_second");
    if (it != run.counters.end()) copies = it->second.value;
  }
  std::printf("ratio surfacesrc / appsrc copy (1080p NV12 frames per second, best of 3) = %.3f (floor 1.50) %s\n",
              surface, surface >= 1.5 ? "ok" : "UNDER");
  std::printf("ratio shmemsrc round trip / appsrc blocks (blocks per second, best of 3) = %.3f (floor 0.90) %s\n",
              shmem, shmem >= 0.9 ? "ok" : "UNDER");
  std::printf("memcpy of one 1080p NV12 frame: %.0f frames per second, %.2f GB/s (the limit of a copying path)\n",
              copies, copies * kFrameSize / 1e9);
  std::error_code ignored;
  // The error_code overload does not throw on a failed removal, so cleanup cannot spoil a finished
  // run.
  std::filesystem::remove_all(dir, ignored);
  return 0;
}
