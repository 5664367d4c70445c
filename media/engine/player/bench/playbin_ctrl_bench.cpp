// The play-bin controller against playbin driven directly with the same
// commands and waits, one run, ratios printed:
//  - prepare to prepared, play to playing, exact seek to its completion on
//    the 3 s MP4: for each step the median of the ratios of sequences run
//    in pairs with the peer's;
//  - the two-audio MKV played to its end with sync=false: the median of
//    the ratios of runs made in pairs with the peer's.
// Both sides build the same pipeline (the test sinks, scaletempo as the
// audio filter) inside the prepare step. Run on the prefix:
// build/default/gst-env <this binary>.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "i_playbin_ctrler.h"
#include "mivo_bench/interleaved.h"
#include "mivo_bench/run_collector.h"
#include "parameters.h"
#include "test_sink_provider.h"
#include "vulog/testing/log_capture.h"

namespace {

using Clock = std::chrono::steady_clock;
using MIVO::Media::IPlayBinCtrler;
using MIVO::Media::PlayBinMessage;

constexpr int kStepPairs = 31;
constexpr int kEosPairs = 15;

std::string Fixture(const char* name) { return std::string("file://") + MIVO_MEDIA_FIXTURE_DIR + "/" + name; }

double Ms(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// Waits for one message kind reported by the controller.
class Waiter {
 public:
  void OnMessage(const PlayBinMessage& msg) {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back({msg.type, msg.code});
    cond_.notify_all();
  }
  bool Wait(int32_t type, int32_t code) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cond_.wait_for(lock, std::chrono::seconds(30), [&] {
      for (size_t i = next_; i < messages_.size(); i++) {
        if (messages_[i].first == type && (code < 0 || messages_[i].second == code)) {
          next_ = i + 1;
          return true;
        }
      }
      return false;
    });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
  std::vector<std::pair<int32_t, int32_t>> messages_;
  size_t next_ = 0;
};

// One prepare, play and seek sequence's step times, in ms; the sequences
// below return false when a step timed out.
struct StepTimes {
  double prepare = 0;
  double play = 0;
  double seek = 0;
};

bool CtrlerSteps(StepTimes& times) {
  Waiter waiter;
  IPlayBinCtrler::PlayBinCreateParam param;
  param.notifier = [&waiter](const PlayBinMessage& msg) { waiter.OnMessage(msg); };
  param.sinkProvider = std::make_shared<MIVO::Media::testing::TestSinkProvider>();
  auto ctrler = IPlayBinCtrler::Create(IPlayBinCtrler::PlayBinKind::PLAYBIN2, param);
  ctrler->SetSource(Fixture("t.mp4"));
  auto t0 = Clock::now();
  ctrler->PrepareAsync();
  bool ok = waiter.Wait(MIVO::Media::PlayBinMsgType::StateChange, MIVO::Media::PLAYBIN_STATE_PREPARED);
  auto t1 = Clock::now();
  ctrler->Play();
  ok = ok && waiter.Wait(MIVO::Media::PlayBinMsgType::StateChange, MIVO::Media::PLAYBIN_STATE_PLAYING);
  auto t2 = Clock::now();
  ctrler->Seek(1000000, IPlayBinCtrler::Closest);
  ok = ok && waiter.Wait(MIVO::Media::PlayBinMsgType::SeekDone, 1000);
  auto t3 = Clock::now();
  ctrler->Stop(false);
  times = {Ms(t0, t1), Ms(t1, t2), Ms(t2, t3)};
  return ok;
}

GstElement* DirectPlaybin(const std::string& uri, MIVO::Media::testing::TestSinkProvider& sinks) {
  GstElement* playbin = gst_element_factory_make("playbin", nullptr);
  g_object_set(playbin, "uri", uri.c_str(), "video-sink", sinks.CreateVideoSink(), "audio-sink",
               sinks.CreateAudioSink(), "audio-filter", gst_element_factory_make("scaletempo", nullptr), nullptr);
  return playbin;
}

// Pops bus messages until `type` comes from the pipeline itself (for state
// changes: until it reaches `state`).
bool PopUntil(GstElement* playbin, GstMessageType type, GstState state = GST_STATE_VOID_PENDING) {
  GstBus* bus = gst_element_get_bus(playbin);
  bool found = false;
  while (!found) {
    GstMessage* msg = gst_bus_timed_pop_filtered(
        bus, 30 * GST_SECOND, static_cast<GstMessageType>(type | GST_MESSAGE_ERROR));
    if (msg == nullptr || GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
      if (msg != nullptr) {
        gst_message_unref(msg);
      }
      break;
    }
    if (GST_MESSAGE_SRC(msg) == GST_OBJECT(playbin)) {
      if (type == GST_MESSAGE_STATE_CHANGED) {
        GstState newState = GST_STATE_VOID_PENDING;
        gst_message_parse_state_changed(msg, nullptr, &newState, nullptr);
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

bool DirectSteps(StepTimes& times) {
  MIVO::Media::testing::TestSinkProvider sinks;
  auto t0 = Clock::now();
  GstElement* playbin = DirectPlaybin(Fixture("t.mp4"), sinks);
  gst_element_set_state(playbin, GST_STATE_PAUSED);
  bool ok = PopUntil(playbin, GST_MESSAGE_STATE_CHANGED, GST_STATE_PAUSED);
  auto t1 = Clock::now();
  gst_element_set_state(playbin, GST_STATE_PLAYING);
  ok = ok && PopUntil(playbin, GST_MESSAGE_STATE_CHANGED, GST_STATE_PLAYING);
  auto t2 = Clock::now();
  gst_element_seek(playbin, 1.0, GST_FORMAT_TIME, static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                   GST_SEEK_TYPE_SET, GST_SECOND, GST_SEEK_TYPE_SET, -1);
  ok = ok && PopUntil(playbin, GST_MESSAGE_ASYNC_DONE);
  auto t3 = Clock::now();
  gst_element_set_state(playbin, GST_STATE_READY);
  gst_element_set_state(playbin, GST_STATE_NULL);
  gst_object_unref(playbin);
  times = {Ms(t0, t1), Ms(t1, t2), Ms(t2, t3)};
  return ok;
}

// Subject and peer alternate sequence by sequence (the first of each pair
// swapping); each row's ratio is the median of the pairs' ratios, so that a
// change of the machine's load falls on both sides of a pair alike.
void BM_StepPairs(benchmark::State& state) {
  StepTimes ctrler;
  StepTimes direct;
  std::vector<double> ctrlerPlay;
  std::vector<double> directPlay;
  std::vector<double> prepareRatios;
  std::vector<double> playRatios;
  std::vector<double> seekRatios;
  for (auto _ : state) {
    for (int i = 0; i < kStepPairs; i++) {
      bool ok = (i % 2 == 0) ? CtrlerSteps(ctrler) && DirectSteps(direct) : DirectSteps(direct) && CtrlerSteps(ctrler);
      if (!ok) {
        state.SkipWithError("a step timed out");
        return;
      }
      ctrlerPlay.push_back(ctrler.play);
      directPlay.push_back(direct.play);
      prepareRatios.push_back(ctrler.prepare / direct.prepare);
      playRatios.push_back(ctrler.play / direct.play);
      seekRatios.push_back(ctrler.seek / direct.seek);
    }
  }
  state.counters["ctrler_play_ms"] = MIVO::bench::MedianOf(ctrlerPlay);
  state.counters["direct_play_ms"] = MIVO::bench::MedianOf(directPlay);
  state.counters["prepare_ratio"] = MIVO::bench::MedianOf(prepareRatios);
  state.counters["play_ratio"] = MIVO::bench::MedianOf(playRatios);
  state.counters["seek_ratio"] = MIVO::bench::MedianOf(seekRatios);
}

MIVO::Media::testing::TestSinkProvider::Options Unsynced() {
  MIVO::Media::testing::TestSinkProvider::Options options;
  options.sync = false;
  return options;
}

// One run to the end of stream, in ms from the prepare command; negative
// when it never came.
double CtrlerToEosMs() {
  Waiter waiter;
  IPlayBinCtrler::PlayBinCreateParam param;
  param.notifier = [&waiter](const PlayBinMessage& msg) { waiter.OnMessage(msg); };
  param.sinkProvider = std::make_shared<MIVO::Media::testing::TestSinkProvider>(Unsynced());
  auto ctrler = IPlayBinCtrler::Create(IPlayBinCtrler::PlayBinKind::PLAYBIN2, param);
  ctrler->SetSource(Fixture("two_audio.mkv"));
  auto t0 = Clock::now();
  ctrler->PrepareAsync();
  bool ok = waiter.Wait(MIVO::Media::PlayBinMsgType::StateChange, MIVO::Media::PLAYBIN_STATE_PREPARED);
  ctrler->Play();
  ok = ok && waiter.Wait(MIVO::Media::PlayBinMsgType::Eos, -1);
  double ms = Ms(t0, Clock::now());
  ctrler->Stop(false);
  return ok ? ms : -1;
}

double DirectToEosMs() {
  MIVO::Media::testing::TestSinkProvider sinks(Unsynced());
  auto t0 = Clock::now();
  GstElement* playbin = DirectPlaybin(Fixture("two_audio.mkv"), sinks);
  gst_element_set_state(playbin, GST_STATE_PAUSED);
  bool ok = PopUntil(playbin, GST_MESSAGE_STATE_CHANGED, GST_STATE_PAUSED);
  gst_element_set_state(playbin, GST_STATE_PLAYING);
  ok = ok && PopUntil(playbin, GST_MESSAGE_EOS);
  double ms = Ms(t0, Clock::now());
  gst_element_set_state(playbin, GST_STATE_NULL);
  gst_object_unref(playbin);
  return ok ? ms : -1;
}

// Subject and peer alternate run by run (the first of each pair swapping);
// the ratio is the median of each pair's, so that a change of the
// machine's load between pairs falls on both sides of each alike.
void BM_ToEosPairs(benchmark::State& state) {
  std::vector<double> ctrler;
  std::vector<double> direct;
  std::vector<double> ratios;
  for (auto _ : state) {
    for (int i = 0; i < kEosPairs; i++) {
      double first = (i % 2 == 0) ? CtrlerToEosMs() : DirectToEosMs();
      double second = (i % 2 == 0) ? DirectToEosMs() : CtrlerToEosMs();
      if (first < 0 || second < 0) {
        state.SkipWithError("no end of stream");
        return;
      }
      ctrler.push_back(i % 2 == 0 ? first : second);
      direct.push_back(i % 2 == 0 ? second : first);
      ratios.push_back(ctrler.back() / direct.back());
    }
  }
  state.counters["ctrler_ms"] = MIVO::bench::MedianOf(ctrler);
  state.counters["direct_ms"] = MIVO::bench::MedianOf(direct);
  state.counters["pair_ratio"] = MIVO::bench::MedianOf(ratios);
}

void PrintRatio(const char* what, double subject, double peer, double limit) {
  if (subject <= 0 || peer <= 0) {
    std::printf("ratio %s: missing runs\n", what);
    return;
  }
  double ratio = subject / peer;
  std::printf("ratio %s = %.3f (limit <=%.2f) %s\n", what, ratio, limit, ratio <= limit ? "ok" : "OUT");
}

}  // namespace

int main(int argc, char** argv) {
  char pattern[] = "/tmp/playbin_ctrl_bench_XXXXXX";
  const char* dir = mkdtemp(pattern);
  if (dir != nullptr) {
    setenv("MIVO_PARAM_DIR", dir, 1);
  }
  MIVO::testing::LogCapture logs;
  MIVO::system::SetParameter("persist.vulog.level", "4");
  gst_init(&argc, &argv);

  benchmark::RegisterBenchmark("BM_StepPairs", BM_StepPairs)->Iterations(1)->UseRealTime();
  benchmark::RegisterBenchmark("BM_ToEosPairs", BM_ToEosPairs)->Iterations(1)->UseRealTime();
  benchmark::Initialize(&argc, argv);
  MIVO::bench::RunCollector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);

  auto counter = [&](const std::string& name, const std::string& key) {
    for (const auto& run : collector.runs()) {
      if (!run.error_occurred && run.benchmark_name().rfind(name, 0) == 0) {
        return run.counters.at(key).value;
      }
    }
    return 0.0;
  };
  // Each already a ratio: printed against a peer of 1.
  auto printPairRatio = [&](const char* what, const std::string& name, const std::string& key, double limit) {
    double ratio = counter(name, key);
    PrintRatio(what, ratio, ratio > 0 ? 1.0 : 0.0, limit);
  };
  printPairRatio("controller / direct, prepare to prepared (median of pairs)", "BM_StepPairs", "prepare_ratio", 1.1);
  printPairRatio("controller / direct, play to playing (median of pairs)", "BM_StepPairs", "play_ratio", 1.1);
  printPairRatio("controller / direct, seek to SeekDone (median of pairs)", "BM_StepPairs", "seek_ratio", 1.1);
  printPairRatio("controller / direct, two-audio MKV to EOS (sync=false, median of pairs)", "BM_ToEosPairs",
                 "pair_ratio", 1.05);
  if (dir != nullptr) {
    // The parameters this run wrote, then the directory.
    std::string base(dir);
    unlink((base + "/persist.vulog.level").c_str());
    unlink((base + "/.param_area").c_str());
    rmdir(dir);
  }
  return 0;
}
