// The play-bin side's costs against plain GStreamer, one run, ratios printed:
//  - post-to-notifier latency of element messages through the message
//    processor (conversion, filter, GLib loop) against a thread doing
//    gst_bus_timed_pop on the same bus: p50 and p99;
//  - messages per second through each, a burst at a time;
//  - ParseTagList of 20 tags against gst_tag_list_foreach into a std::map;
//  - playbin decoding the two-audio MKV to EOS (sync=false, text streams
//    left out: playbin's text selector keeps to the clock) with the track
//    parser against without, in alternating pairs.
// Run on the prefix: build/default/gst-env <this binary>.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mivo_bench/interleaved.h"
#include "gst_meta_parser.h"
#include "gst_msg_processor.h"
#include "mivo_bench/log_daemon.h"
#include "mivo_bench/run_collector.h"
#include "parameters.h"
#include "playbin_probe.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPingPongs = 2000;
constexpr int kBurst = 20000;
constexpr int kDecodePairs = 21;

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// The source of the timed messages: an element the filter names.
struct BusFixture {
  BusFixture() {
    bus = gst_bus_new();
    source = GST_ELEMENT(gst_object_ref_sink(gst_element_factory_make("identity", "multiqueue0")));
  }
  ~BusFixture() {
    gst_object_unref(source);
    gst_object_unref(bus);
  }
  void Post(int64_t stamp) {
    gst_bus_post(bus, gst_message_new_buffering_time(GST_OBJECT(source), stamp, 0));
  }
  GstBus* bus;
  GstElement* source;
};

// One message at a time; the latency of each, sorted.
struct Latencies {
  std::mutex mutex;
  std::condition_variable cond;
  int received = 0;
  std::vector<int64_t> samples;
  void Arrived(int64_t stamp) {
    std::lock_guard<std::mutex> lock(mutex);
    samples.push_back(NowNs() - stamp);
    received++;
    cond.notify_all();
  }
  void WaitFor(int count) {
    std::unique_lock<std::mutex> lock(mutex);
    cond.wait(lock, [&] { return received >= count; });
  }
  void Report(benchmark::State& state) {
    std::sort(samples.begin(), samples.end());
    if (samples.empty()) {
      return;
    }
    state.counters["p50_us"] = samples[samples.size() / 2] / 1000.0;
    state.counters["p99_us"] = samples[samples.size() * 99 / 100] / 1000.0;
  }
};

// Drives `post` for ping-pongs and a burst; `arrivals` counts deliveries.
template <typename Post>
void Drive(benchmark::State& state, Latencies& latencies, Post post, std::atomic<int>& arrivals) {
  for (auto _ : state) {
    latencies.samples.clear();
    latencies.received = 0;
    for (int i = 0; i < kPingPongs; ++i) {
      post(NowNs());
      latencies.WaitFor(i + 1);
    }
    latencies.Report(state);
    int base = arrivals.load();
    auto start = Clock::now();
    for (int i = 0; i < kBurst; ++i) {
      post(0);
    }
    while (arrivals.load() < base + kBurst) {
      std::this_thread::yield();
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.counters["msgs_per_s"] = kBurst / seconds;
  }
}

void BM_ProcessorLatency(benchmark::State& state) {
  BusFixture fixture;
  Latencies latencies;
  std::atomic<int> arrivals{0};
  MIVO::Media::GstMsgProcessor processor(*fixture.bus, [&](const MIVO::Media::InnerMessage& msg) {
    int64_t stamp = std::any_cast<int64_t>(msg.extra);
    if (stamp != 0) {
      latencies.Arrived(stamp);
    }
    arrivals++;
  });
  if (processor.Init() != 0) {
    state.SkipWithError("processor init failed");
    return;
  }
  processor.AddMsgFilter("multiqueue0");
  Drive(state, latencies, [&](int64_t stamp) { fixture.Post(stamp); }, arrivals);
  processor.Reset();
}

void BM_TimedPopLatency(benchmark::State& state) {
  BusFixture fixture;
  Latencies latencies;
  std::atomic<int> arrivals{0};
  std::atomic<bool> stop{false};
  std::thread popper([&] {
    while (!stop.load()) {
      GstMessage* msg = gst_bus_timed_pop(fixture.bus, 100 * GST_MSECOND);
      if (msg == nullptr) {
        continue;
      }
      gint64 stamp = 0;
      gst_message_parse_buffering_time(msg, &stamp, nullptr);
      if (stamp != 0) {
        latencies.Arrived(stamp);
      }
      arrivals++;
      gst_message_unref(msg);
    }
  });
  Drive(state, latencies, [&](int64_t stamp) { fixture.Post(stamp); }, arrivals);
  stop = true;
  popper.join();
}

// With the orientation tag, whose parsing logs two info lines (each a
// datagram to the log daemon); without it, a keyword list in its place.
GstTagList* TwentyTags(bool orientation) {
  GstTagList* tags = gst_tag_list_new(
      GST_TAG_TITLE, "Title", GST_TAG_ARTIST, "Artist", GST_TAG_ALBUM, "Album", GST_TAG_ALBUM_ARTIST, "Album artist",
      GST_TAG_COMPOSER, "Composer", GST_TAG_GENRE, "Genre", GST_TAG_LANGUAGE_CODE, "en", GST_TAG_DURATION,
      G_GUINT64_CONSTANT(180000000000), GST_TAG_BITRATE, 320000u,
      orientation ? GST_TAG_IMAGE_ORIENTATION : GST_TAG_KEYWORDS, orientation ? "rotate-90" : "keyword",
      GST_TAG_ENCODER, "lame", GST_TAG_COMMENT, "Comment", GST_TAG_COPYRIGHT, "Copyright", GST_TAG_ORGANIZATION,
      "Organization", GST_TAG_DESCRIPTION, "Description", GST_TAG_TRACK_NUMBER, 3u, GST_TAG_TRACK_COUNT, 12u,
      GST_TAG_NOMINAL_BITRATE, 320000u, GST_TAG_CONTACT, "Contact", GST_TAG_CODEC, "MPEG-1 Layer 3", nullptr);
  return tags;
}

void BM_ParseTagList(benchmark::State& state, bool orientation) {
  GstTagList* tags = TwentyTags(orientation);
  for (auto _ : state) {
    MIVO::Media::Format out;
    MIVO::Media::GstMetaParser::ParseTagList(*tags, out);
    benchmark::DoNotOptimize(out);
  }
  gst_tag_list_unref(tags);
}

void BM_TagListForeachToMap(benchmark::State& state) {
  GstTagList* tags = TwentyTags(true);
  for (auto _ : state) {
    std::map<std::string, std::string> out;
    gst_tag_list_foreach(
        tags,
        [](const GstTagList* list, const gchar* tag, gpointer user) {
          auto& map = *static_cast<std::map<std::string, std::string>*>(user);
          const GValue* value = gst_tag_list_get_value_index(list, tag, 0);
          if (G_VALUE_HOLDS_STRING(value)) {
            map[tag] = g_value_get_string(value);
          } else if (G_VALUE_HOLDS_UINT(value)) {
            map[tag] = std::to_string(g_value_get_uint(value));
          } else if (G_VALUE_HOLDS_UINT64(value)) {
            map[tag] = std::to_string(g_value_get_uint64(value));
          }
        },
        &out);
    benchmark::DoNotOptimize(out);
  }
  gst_tag_list_unref(tags);
}

// One decode to EOS and the pipeline's teardown: its wall time and the CPU
// time of every thread of the process, in ms; negative without EOS.
struct DecodeCost {
  double wallMs = -1;
  double cpuMs = -1;
};

double ProcessCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

DecodeCost Decode(bool trackParser) {
  auto t0 = Clock::now();
  double cpu0 = ProcessCpuMs();
  {
    MIVO::Media::PlaybinProbe probe(
        {std::string("file://") + MIVO_MEDIA_FIXTURE_DIR + "/two_audio.mkv", "", trackParser, false, nullptr});
    if (probe.Run(60) != MIVO::Media::PlaybinProbe::kEos) {
      return {};
    }
  }
  return {std::chrono::duration<double, std::milli>(Clock::now() - t0).count(), ProcessCpuMs() - cpu0};
}

// Subject and peer alternate run by run (the first of each pair swapping);
// each ratio is the median of the pairs' (peer / subject: higher is
// better). A decode is a few hundred ms of streaming threads whose wall
// time moves by a factor of two with the machine's load, so the wall ratio
// has a noise floor of its own: the same ratio with the peer on both sides
// (BM_PlaybinDecodePairs/same) shows it. The CPU ratio (every thread of
// the process) leaves out the scheduling delays and keeps the parser's work.
void BM_PlaybinDecodePairs(benchmark::State& state, bool subjectParser) {
  std::vector<double> wallRatios;
  std::vector<double> cpuRatios;
  std::vector<double> subjectWall;
  std::vector<double> peerWall;
  for (auto _ : state) {
    for (int i = 0; i < kDecodePairs; ++i) {
      bool subjectFirst = i % 2 == 0;
      DecodeCost first = Decode(subjectFirst ? subjectParser : false);
      DecodeCost second = Decode(subjectFirst ? false : subjectParser);
      if (first.wallMs < 0 || second.wallMs < 0) {
        state.SkipWithError("no EOS");
        return;
      }
      const DecodeCost& subject = subjectFirst ? first : second;
      const DecodeCost& peer = subjectFirst ? second : first;
      subjectWall.push_back(subject.wallMs);
      peerWall.push_back(peer.wallMs);
      wallRatios.push_back(peer.wallMs / subject.wallMs);
      cpuRatios.push_back(peer.cpuMs / subject.cpuMs);
    }
  }
  state.counters["subject_ms"] = MIVO::bench::MedianOf(subjectWall);
  state.counters["peer_ms"] = MIVO::bench::MedianOf(peerWall);
  state.counters["speed_ratio"] = MIVO::bench::MedianOf(wallRatios);
  state.counters["cpu_ratio"] = MIVO::bench::MedianOf(cpuRatios);
}


void PrintRatio(const char* what, double subject, double peer, double limit, bool higherIsBetter = false) {
  if (subject <= 0 || peer <= 0) {
    std::printf("ratio %s: missing runs\n", what);
    return;
  }
  double ratio = subject / peer;
  bool ok = higherIsBetter ? ratio >= limit : ratio <= limit;
  std::printf("ratio %s = %.3f (limit %s%.2f) %s\n", what, ratio, higherIsBetter ? ">=" : "<=", limit,
              ok ? "ok" : "OUT");
}

}  // namespace

int main(int argc, char** argv) {
  char pattern[] = "/tmp/player_msg_bench_XXXXXX";
  const char* dir = mkdtemp(pattern);
  if (dir != nullptr) {
    setenv("MIVO_PARAM_DIR", dir, 1);
  }
  // Lines that are sent go to a log daemon in its own process, as on a
  // device (a capture thread of this process kept every record and made
  // senders wait up to 2 s while its queue of 10 was full).
  pid_t logDaemon = dir != nullptr ? MIVO::bench::StartLogDaemon(MIVO_VULOGD, dir) : -1;
  // Debug lines are not sent, as on a device at its default level.
  MIVO::system::SetParameter("persist.vulog.level", "4");
  gst_init(&argc, &argv);

  for (int i = 0; i < 3; ++i) {
    benchmark::RegisterBenchmark("BM_ProcessorLatency", BM_ProcessorLatency)->Iterations(1)->UseRealTime();
    benchmark::RegisterBenchmark("BM_TimedPopLatency", BM_TimedPopLatency)->Iterations(1)->UseRealTime();
  }
  for (int i = 0; i < 3; ++i) {
    benchmark::RegisterBenchmark("BM_ParseTagList/orientation", BM_ParseTagList, true);
    benchmark::RegisterBenchmark("BM_ParseTagList/no_orientation", BM_ParseTagList, false);
    benchmark::RegisterBenchmark("BM_TagListForeachToMap", BM_TagListForeachToMap);
  }
  benchmark::RegisterBenchmark("BM_PlaybinDecodePairs/track_parser", BM_PlaybinDecodePairs, true)
      ->Iterations(1)
      ->UseRealTime();
  benchmark::RegisterBenchmark("BM_PlaybinDecodePairs/same", BM_PlaybinDecodePairs, false)->Iterations(1)->UseRealTime();
  benchmark::Initialize(&argc, argv);
  MIVO::bench::RunCollector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);

  // Of the interleaved repetitions, the best of each counts.
  auto best = [&](const std::string& name, const std::string& counter, bool lowest) {
    double value = 0;
    for (const auto& run : collector.runs()) {
      if (run.error_occurred || run.benchmark_name().compare(0, name.size(), name) != 0 ||
          (run.benchmark_name().size() > name.size() && run.benchmark_name()[name.size()] != '/')) {
        continue;
      }
      double v = counter.empty() ? run.GetAdjustedRealTime() : run.counters.at(counter).value;
      if (value == 0 || (lowest ? v < value : v > value)) {
        value = v;
      }
    }
    return value;
  };
  PrintRatio("processor / timed_pop latency p50", best("BM_ProcessorLatency", "p50_us", true),
             best("BM_TimedPopLatency", "p50_us", true), 1.5);
  std::printf("latency p99: processor %.1f us, timed_pop %.1f us (reported)\n",
              best("BM_ProcessorLatency", "p99_us", true), best("BM_TimedPopLatency", "p99_us", true));
  PrintRatio("processor / timed_pop messages per second", best("BM_ProcessorLatency", "msgs_per_s", false),
             best("BM_TimedPopLatency", "msgs_per_s", false), 0.7, true);
  PrintRatio("ParseTagList / gst_tag_list_foreach into std::map (20 tags)",
             best("BM_ParseTagList/orientation", "", true), best("BM_TagListForeachToMap", "", true), 1.5);
  PrintRatio("ParseTagList without the orientation tag's two log lines / foreach",
             best("BM_ParseTagList/no_orientation", "", true), best("BM_TagListForeachToMap", "", true), 1.5);
  // Speed is the inverse of the time: without / with, a pair at a time.
  std::printf("playbin decode to EOS (medians of %d pairs): track parser %.1f ms, none %.1f ms\n", kDecodePairs,
              best("BM_PlaybinDecodePairs/track_parser", "subject_ms", true),
              best("BM_PlaybinDecodePairs/track_parser", "peer_ms", true));
  PrintRatio("playbin decode speed, track parser / none (median of pairs)",
             best("BM_PlaybinDecodePairs/track_parser", "speed_ratio", true), 1.0, 0.98, true);
  PrintRatio("playbin decode CPU time, none / track parser (median of pairs)",
             best("BM_PlaybinDecodePairs/track_parser", "cpu_ratio", true), 1.0, 0.98, true);
  std::printf("noise floor of the speed ratio, none / none (median of pairs) = %.3f (reported)\n",
              best("BM_PlaybinDecodePairs/same", "speed_ratio", true));
  if (logDaemon > 0) {
    kill(logDaemon, SIGTERM);
    waitpid(logDaemon, nullptr, 0);
  }
  if (dir != nullptr) {
    std::system(("rm -rf " + std::string(dir)).c_str());
  }
  return 0;
}
