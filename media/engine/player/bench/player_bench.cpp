// The player engine against playbin driven directly, one run, ratios
// printed:
//  - SetSource and PrepareAsync to the prepared report on the 10 s MP4,
//    against a playbin with fakesinks to PAUSED (median of the runs);
//  - 30 s of 1080p H.264 to the end, every frame released by the surface's
//    consumer at once, the display sink unsynced, against playbin into
//    videoconvert ! RGBA ! fakesink sync=false: frames per second.
// Run on the prefix: build/default/gst-env <this binary>.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "mivo_bench/run_collector.h"
#include "parameters.h"
#include "player_engine_gst_impl.h"
#include "surface.h"
#include "surface_buffer.h"
#include "vulog/testing/log_capture.h"

namespace MIVO {
namespace Media {
// Measures the engine and a bare playbin on the same files, first for the time to get ready, then
// for the frame rate over a whole clip. On the engine side, Obs turns callbacks into states that a
// benchmark can wait for, while Surfaces supplies a consumer whose Releaser counts each frame and
// gives it back. On the playbin side, PopUntil waits on the bus and a fakesink signal does the
// counting. Each benchmark reports its own measured span, leaving teardown out, and main compares
// the best results. The peer class here lets the frame benchmark reach the engine's video sink.
class PlayerEngineTestPeer {
 public:
  // Takes the engine's own mutex for reading the provider, and returns null while there is none.
  static GstElement* VideoSink(PlayerEngineGstImpl& engine)
  {
    std::lock_guard<std::mutex> lock(engine.sinkProviderMutex_);
    return engine.sinkProvider_ != nullptr ? engine.sinkProvider_->GetVideoSink() : nullptr;
  }
};
}  // namespace Media
}  // namespace MIVO

namespace {
using namespace MIVO;
using namespace MIVO::Media;
using Clock = std::chrono::steady_clock;

std::string Fixture(const char* name) { return std::string(PLAYER_FIXTURE_DIR) + "/" + name; }

// Hands each buffer back as soon as it is acquired, so the producer isn't held up waiting for a
// free one. Only successful acquisitions are counted.
class Releaser : public IBufferConsumerListener {
 public:
  void OnBufferAvailable() override
  {
    sptr<SurfaceBuffer> buffer;
    int32_t fence = -1;
    int64_t timestamp = 0;
    Rect damage;
    if (surface_->AcquireBuffer(buffer, fence, timestamp, damage) == GSERROR_OK) {
      frames_++;
      (void)surface_->ReleaseBuffer(buffer, -1);
    }
  }
  // Borrowed pointer: Surfaces sets it before registering the listener and owns both objects.
  IConsumerSurface* surface_ = nullptr;
  // Atomic because the benchmark reads it while callbacks may still be adding to it from another
  // thread.
  std::atomic<uint64_t> frames_{0};
};

// Keeps the whole history of reported states, so WaitState also succeeds for a state that arrived
// before the call. Nothing clears the history or the failure flag, which is why each iteration
// makes a new one.
class Obs : public IPlayerEngineObs {
 public:
  void OnError(int32_t, int32_t) override {}
  void OnErrorMessage(int32_t, const std::string&) override
  {
    // A failure wakes the waiter at once instead of letting it sit out the 60 seconds.
    std::lock_guard<std::mutex> lock(mutex_);
    failed_ = true;
    cond_.notify_all();
  }
  void OnInfo(int32_t type, int32_t extra, const Format&) override
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only type 5 has its extra value recorded as a state; other reports just wake the waiter,
    // which checks again and sleeps on.
    if (type == 5) {
      states_.push_back(extra);
    }
    cond_.notify_all();
  }
  // False on timeout and also after any error message, even if the state had been seen. The last
  // test of failed_ still runs under the lock.
  bool WaitState(int32_t state)
  {
    std::unique_lock<std::mutex> lock(mutex_);
    return cond_.wait_for(lock, std::chrono::seconds(60), [&] {
      return failed_ || std::find(states_.begin(), states_.end(), state) != states_.end();
    }) && !failed_;
  }
  std::mutex mutex_;
  std::condition_variable cond_;
  std::vector<int32_t> states_;
  bool failed_ = false;
};

struct Surfaces {
  Surfaces()
  {
    consumer = IConsumerSurface::Create("bench", false);
    releaser = new Releaser;
    releaser->surface_ = consumer.GetRefPtr();
    sptr<IBufferConsumerListener> listener = releaser;
    consumer->RegisterConsumerListener(listener);
  }
  // Unregisters before the members are destroyed, so that the consumer is detached from the
  // listener while both still exist.
  ~Surfaces() { consumer->UnregisterConsumerListener(); }
  sptr<IConsumerSurface> consumer;
  sptr<Releaser> releaser;
};

// The 60 s limit applies to each message awaited, not to the whole call. Messages of other types
// are discarded from the bus on the way, so a later call can't find them. An error from any
// element ends the wait with false.
bool PopUntil(GstElement* pipeline, GstMessageType type, GstState state = GST_STATE_VOID_PENDING)
{
  GstBus* bus = gst_element_get_bus(pipeline);
  bool found = false;
  while (!found) {
    GstMessage* msg =
        gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND, static_cast<GstMessageType>(type | GST_MESSAGE_ERROR));
    if (msg == nullptr || GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
      if (msg != nullptr) {
        gst_message_unref(msg);
      }
      break;
    }
    // Each element inside the pipeline posts state changes too; only the pipeline's own say that
    // the whole has arrived.
    if (GST_MESSAGE_SRC(msg) == GST_OBJECT(pipeline)) {
      if (type == GST_MESSAGE_STATE_CHANGED) {
        GstState newState = GST_STATE_VOID_PENDING;
        gst_message_parse_state_changed(msg, nullptr, &newState, nullptr);
        // Intermediate steps are skipped: going from NULL to PAUSED first reports READY, which
        // doesn't match, and the loop goes on.
        found = newState == state;
      } else {
        found = true;
      }
    }
    gst_message_unref(msg);
  }
  gst_object_unref(bus);
  return found;
}

void BM_EnginePrepare(benchmark::State& state)
{
  Surfaces surfaces;
  for (auto _ : state) {
    auto obs = std::make_shared<Obs>();
    PlayerEngineGstImpl engine;
    engine.SetObs(obs);
    engine.SetVideoSurface(surfaces.consumer->GetProducer());
    // The clock starts after the engine is built and given its surface, and stops before Reset, so
    // neither set-up nor teardown is counted.
    auto t0 = Clock::now();
    engine.SetSource(Fixture("c.mp4"));
    engine.PrepareAsync();
    bool ok = obs->WaitState(4);
    // With UseManualTime the library takes this value as the iteration's time; without it the
    // iteration would count as zero.
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    engine.Reset();
    if (!ok) {
      state.SkipWithError("not prepared");
      return;
    }
  }
}

void BM_PlaybinPrepare(benchmark::State& state)
{
  for (auto _ : state) {
    auto t0 = Clock::now();
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    std::string uri = "file://" + Fixture("c.mp4");
    g_object_set(playbin, "uri", uri.c_str(), "video-sink", gst_element_factory_make("fakesink", nullptr),
                 "audio-sink", gst_element_factory_make("fakesink", nullptr), nullptr);
    gst_element_set_state(playbin, GST_STATE_PAUSED);
    // The change to PAUSED finishes asynchronously, once the sinks have their first data, so the
    // state call returning doesn't mean it is ready.
    bool ok = PopUntil(playbin, GST_MESSAGE_STATE_CHANGED, GST_STATE_PAUSED);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    // An element must be back in NULL before its last reference is dropped.
    gst_element_set_state(playbin, GST_STATE_NULL);
    gst_object_unref(playbin);
    if (!ok) {
      state.SkipWithError("not paused");
      return;
    }
  }
}

void BM_EngineFrames(benchmark::State& state)
{
  Surfaces surfaces;
  for (auto _ : state) {
    auto obs = std::make_shared<Obs>();
    PlayerEngineGstImpl engine;
    engine.SetObs(obs);
    engine.SetVideoSurface(surfaces.consumer->GetProducer());
    engine.SetSource(Fixture("c_1080p.mp4"));
    engine.PrepareAsync();
    bool ok = obs->WaitState(4);
    // Fetched only after the wait for the prepared state, and null is tolerated, in which case the
    // sink keeps its own sync setting.
    GstElement* sink = PlayerEngineTestPeer::VideoSink(engine);
    if (sink != nullptr) {
      // Without clock sync the sink takes frames as fast as they are decoded; otherwise a 30 s
      // clip would take about 30 s and the rate would only show the clip's own.
      g_object_set(sink, "sync", FALSE, nullptr);
    }
    // Frames delivered while preparing are subtracted, as they fall outside the timed span: 1
    // before and 901 after, over 3 s, give 300 frames per second.
    uint64_t before = surfaces.releaser->frames_.load();
    auto t0 = Clock::now();
    engine.Play();
    ok = ok && obs->WaitState(8);
    double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    uint64_t frames = surfaces.releaser->frames_.load() - before;
    state.SetIterationTime(seconds);
    state.counters["fps"] = frames / seconds;
    engine.Stop();
    engine.Reset();
    if (!ok) {
      state.SkipWithError("no completion");
      return;
    }
  }
}

void BM_PlaybinFrames(benchmark::State& state)
{
  for (auto _ : state) {
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    std::string uri = "file://" + Fixture("c_1080p.mp4");
    GError* error = nullptr;
    // TRUE makes the bin expose the unlinked pad of videoconvert as its own, which playbin needs
    // to link it as a video sink. The handoff signal is emitted only with signal-handoffs=true.
    GstElement* bin = gst_parse_bin_from_description(
        "videoconvert ! video/x-raw,format=RGBA ! fakesink name=count sync=false signal-handoffs=true", TRUE, &error);
    g_clear_error(&error);
    // Written by the handoff callback from a streaming thread through a plain pointer, so the
    // pipeline must be stopped before this leaves scope; the change to NULL at the end of the
    // iteration sees to that.
    std::atomic<uint64_t> frames{0};
    GstElement* fakesink = gst_bin_get_by_name(GST_BIN(bin), "count");
    g_signal_connect(fakesink, "handoff", G_CALLBACK(+[](GstElement*, GstBuffer*, GstPad*, gpointer data) {
                       (*static_cast<std::atomic<uint64_t>*>(data))++;
                     }),
                     &frames);
    // gst_bin_get_by_name returned a new reference; the bin keeps its own, so the sink and its
    // signal handler live on.
    gst_object_unref(fakesink);
    g_object_set(playbin, "uri", uri.c_str(), "video-sink", bin, nullptr);
    gst_element_set_state(playbin, GST_STATE_PAUSED);
    bool ok = PopUntil(playbin, GST_MESSAGE_STATE_CHANGED, GST_STATE_PAUSED);
    uint64_t before = frames.load();
    auto t0 = Clock::now();
    gst_element_set_state(playbin, GST_STATE_PLAYING);
    ok = ok && PopUntil(playbin, GST_MESSAGE_EOS);
    double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(seconds);
    state.counters["fps"] = (frames.load() - before) / seconds;
    gst_element_set_state(playbin, GST_STATE_NULL);
    gst_object_unref(playbin);
    if (!ok) {
      state.SkipWithError("no end of stream");
      return;
    }
  }
}
}  // namespace

int main(int argc, char** argv)
{
  char pattern[] = "/tmp/player_bench_XXXXXX";
  const char* dir = mkdtemp(pattern);
  if (dir != nullptr) {
    // Must precede SetParameter, so the log level is written to the temporary directory.
    setenv("MIVO_PARAM_DIR", dir, 1);
  }
  MIVO::testing::LogCapture logs;
  MIVO::system::SetParameter("persist.vulog.level", "4");
  // Both sides decode in software: no codec service components.
  setenv("MIVO_HW_CODEC_COMPONENTS", "", 1);
  gst_init(&argc, &argv);
  // Engine and playbin take turns over two rounds of five iterations, and best keeps the faster
  // round's mean for each.
  for (int i = 0; i < 2; ++i) {
    benchmark::RegisterBenchmark("BM_EnginePrepare", BM_EnginePrepare)->Iterations(5)->UseManualTime();
    benchmark::RegisterBenchmark("BM_PlaybinPrepare", BM_PlaybinPrepare)->Iterations(5)->UseManualTime();
  }
  benchmark::RegisterBenchmark("BM_EngineFrames", BM_EngineFrames)->Iterations(1)->UseManualTime();
  benchmark::RegisterBenchmark("BM_PlaybinFrames", BM_PlaybinFrames)->Iterations(1)->UseManualTime();
  benchmark::Initialize(&argc, argv);
  MIVO::bench::RunCollector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);

  // Matches by prefix, because the library appends options such as "/iterations:5/manual_time".
  // That works as none of the four names begins with another. Failed runs are skipped, and 0 means
  // nothing usable was found.
  auto best = [&](const std::string& name, const std::string& counter, bool highest) {
    double value = 0;
    for (const auto& run : collector.runs()) {
      if (run.error_occurred || run.benchmark_name().rfind(name, 0) != 0) {
        continue;
      }
      double v = counter.empty() ? run.GetAdjustedRealTime() : run.counters.at(counter).value;
      if (value == 0 || (highest ? v > value : v < value)) {
        value = v;
      }
    }
    return value;
  };
  double engine = best("BM_EnginePrepare", "", false);
  double peer = best("BM_PlaybinPrepare", "", false);
  if (engine > 0 && peer > 0) {
    // The verdict uses the unrounded ratio, so 1.2504 prints as 1.250 and is still marked OUT.
    std::printf("ratio engine / playbin, SetSource and PrepareAsync to prepared = %.3f (limit <=1.25) %s\n",
                engine / peer, engine / peer <= 1.25 ? "ok" : "OUT");
  } else {
    std::printf("ratio prepare: missing runs\n");
  }
  double engineFps = best("BM_EngineFrames", "fps", true);
  double peerFps = best("BM_PlaybinFrames", "fps", true);
  if (engineFps > 0 && peerFps > 0) {
    // Here higher is better, so the limit is a floor: 240 against 300 frames per second is 0.800
    // and passes.
    std::printf("ratio engine / playbin, 1080p frames per second = %.3f (limit >=0.80) %s\n", engineFps / peerFps,
                engineFps / peerFps >= 0.8 ? "ok" : "OUT");
  } else {
    std::printf("ratio frame rate: missing runs\n");
  }
  return 0;
}
