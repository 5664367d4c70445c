// The recorder engine against the same chain built with gst_parse_launch,
// one run, ratios printed:
//  - CPU time per recorded second of 1280x720 30 fps MPEG-4 plus 48 kHz
//    AAC, the same test producer feeding both (limit 1.15x);
//  - Stop with drain to a finalised file (reported);
//  - the start times of the audio and the video stream (limit 40 ms apart).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <gst/gst.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "encoder_timestamp_restorer.h"
#include "media_errors.h"
#include "mivo_bench/run_collector.h"
#include "recorder_engine_gst_impl.h"
#include "surface_test_producer.h"

namespace {
using namespace MIVO::Media;
using Clock = std::chrono::steady_clock;

// Two benchmarks record the same synthetic video plus captured audio, one after the other, into
// one temporary file whose path main puts in g_out before they run. Each starts its producer
// before the chain plays, samples process CPU time around play, drain and shutdown, and stores the
// cost per recorded second as a counter. BM_Engine also leaves the start gap in g_avStartGapMs,
// and has to measure it itself because BM_ParseLaunch truncates the file afterwards. main then
// reads the counters back by benchmark name and prints the verdicts.
constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 720;
constexpr uint32_t kFps = 30;
constexpr double kSeconds = 3.0;

std::string g_out;
// Milliseconds. A negative value means not measured, and main reports that as OUT.
double g_avStartGapMs = -1;

// Adds user and system time over the whole process, so encoder and producer threads count too.
// Only differences between two calls are meaningful. With 1 s + 250000 us user and 0 s + 500000 us
// system it gives 1.75.
double CpuSeconds()
{
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

MIVO::testing::TestFrame Frame()
{
  MIVO::testing::TestFrame frame;
  frame.width = kWidth;
  frame.height = kHeight;
  frame.format = MIVO::GRAPHIC_PIXEL_FMT_YCRCB_420_SP;
  return frame;
}

// Runs the command through the shell and joins its standard output; a line longer than the buffer
// arrives in pieces and is put together again. The exit status is dropped and a failed popen gives
// an empty string, so callers must judge by the text.
std::string Capture(const std::string& command)
{
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof(buf), pipe) != nullptr) {
      out += buf;
    }
    pclose(pipe);
  }
  return out;
}

// |audio start - video start| of the file, in ms; -1 when unreadable.
double StartGapMs(const std::string& path)
{
  std::string out = Capture("ffprobe -v error -show_entries stream=codec_type,start_time -of csv=p=0 '" + path + "'");
  double video = NAN;
  double audio = NAN;
  size_t pos = 0;
  while (pos < out.size()) {
    size_t end = out.find('\n', pos);
    // A last line without a newline is taken up to the end of the text.
    std::string line = out.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    size_t comma = line.find(',');
    if (comma != std::string::npos) {
      // For "audio,0.021000" the comma is at 5 and the number is read from index 6.
      double value = std::atof(line.c_str() + comma + 1);
      (line.compare(0, comma, "video") == 0 ? video : audio) = value;
    }
    pos = end == std::string::npos ? out.size() : end + 1;
  }
  // A stream that printed no line leaves its NAN in place, which becomes -1 here. Video at 0 and
  // audio at 0.021 give 21 ms.
  return std::isnan(video) || std::isnan(audio) ? -1 : std::fabs(video - audio) * 1000;
}

void BM_Engine(benchmark::State& state)
{
  for (auto _ : state) {
    RecorderEngineGstImpl engine(getuid(), getpid(), 0, 0);
    int fd = open(g_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int32_t video = -1;
    int32_t audio = -1;
    // The chain stops at the first failure. The order matters: the two source calls fill in the
    // ids that the later Configure calls use, id 0 addresses the recording as a whole, and Prepare
    // comes last, once everything is configured.
    bool ok = engine.Init() == MSERR_OK && engine.SetVideoSource(VIDEO_SOURCE_SURFACE_YUV, video) == MSERR_OK &&
              engine.SetAudioSource(AUDIO_MIC, audio) == MSERR_OK && engine.SetOutputFormat(FORMAT_MPEG_4) == MSERR_OK &&
              engine.Configure(video, VideoEncodeFormatParam(MPEG4)) == MSERR_OK &&
              engine.Configure(video, VideoSizeParam(kWidth, kHeight)) == MSERR_OK &&
              engine.Configure(video, VideoFrameRateParam(kFps)) == MSERR_OK &&
              engine.Configure(audio, AudioEncodeFormatParam(AAC_LC)) == MSERR_OK &&
              engine.Configure(audio, AudioSampleRateParam(48000)) == MSERR_OK &&
              engine.Configure(audio, AudioChannelsParam(2)) == MSERR_OK &&
              engine.Configure(0, OutputFdParam(fd)) == MSERR_OK && engine.Prepare() == MSERR_OK;
    // Closed ahead of the check below so that the failure path releases it as well.
    close(fd);
    MIVO::sptr<MIVO::Surface> surface = ok ? engine.GetSurface(video) : nullptr;
    if (surface == nullptr) {
      state.SkipWithError("engine set-up failed");
      return;
    }
    MIVO::testing::TestProducer producer(surface);
    // Asks for (3 + 2) * 30 = 150 frames, five seconds' worth, so the producer outlasts the three
    // seconds recorded. It has to run before Start, because a video recording waits for its first
    // frame.
    producer.Start(Frame(), kFps, static_cast<uint32_t>((kSeconds + 2) * kFps), 0);
    // Sampled after set-up and again once Stop has returned, so preparation stays out of the
    // figure and draining is in it.
    double cpu = CpuSeconds();
    if (engine.Start() != MSERR_OK) {
      state.SkipWithError("start failed");
      return;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds));
    auto stopBegin = Clock::now();
    int32_t stopped = engine.Stop(true);
    double stopMs = std::chrono::duration<double, std::milli>(Clock::now() - stopBegin).count();
    cpu = CpuSeconds() - cpu;
    producer.Stop();
    if (stopped != MSERR_OK) {
      state.SkipWithError("stop failed");
      return;
    }
    // Divides by the nominal recording time, not the measured one: 1.5 CPU seconds over 3.0 give
    // 0.5.
    state.counters["cpu_per_s"] = cpu / kSeconds;
    state.counters["stop_drain_ms"] = stopMs;
    // Read only after Stop has drained, when the file is complete.
    g_avStartGapMs = StartGapMs(g_out);
  }
}

// The same chain by hand: a launch description, the surface and the output
// descriptor set on the named elements, the producer on the source's surface.
void BM_ParseLaunch(benchmark::State& state)
{
  for (auto _ : state) {
    int fd = open(g_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::string caps = "video/x-raw,format=NV21,width=" + std::to_string(kWidth) + ",height=" +
                       std::to_string(kHeight) + ",framerate=25/1";
    // The names v, enc and m are looked up again below, so they must match. The audio branch ends
    // at m.audio_%u, which requests an audio pad from the splitmuxsink.
    std::string description = "videocapturesrc name=v stream-type=2 surface-width=" + std::to_string(kWidth) +
                              " surface-height=" + std::to_string(kHeight) + " frame-rate=" + std::to_string(kFps) +
                              " caps=\"" + caps + "\" ! videoconvert ! avenc_mpeg4 name=enc ! splitmuxsink name=m "
                              "audiocapturesrc sample-rate=48000 channels=2 ! audioconvert ! avenc_aac ! m.audio_%u";
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    if (pipeline == nullptr) {
      state.SkipWithError(error != nullptr ? error->message : "parse failed");
      return;
    }
    // gst_bin_get_by_name returns a new reference; this one is dropped right after use, those of
    // mux and source at the end of the run.
    GstElement* encoder = gst_bin_get_by_name(GST_BIN(pipeline), "enc");
    AddEncoderTimestampRestorer(encoder);
    gst_object_unref(encoder);
    GstElement* mux = gst_bin_get_by_name(GST_BIN(pipeline), "m");
    GstElement* sink = gst_element_factory_make("fdsink", nullptr);
    g_object_set(sink, "fd", fd, nullptr);
    g_object_set(mux, "muxer", gst_element_factory_make("mp4mux", nullptr), "sink", sink, nullptr);
    GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline), "v");
    MIVO::sptr<MIVO::IConsumerSurface> consumer = MIVO::IConsumerSurface::Create("noname");
    g_object_set(source, "surface", static_cast<gpointer>(consumer.GetRefPtr()), nullptr);
    gst_element_set_state(pipeline, GST_STATE_PAUSED);
    // The surface property is used in both directions: the consumer surface is written to it
    // above, and after the change to PAUSED it is read back as the surface the producer fills.
    gpointer producerSurface = nullptr;
    g_object_get(source, "surface", &producerSurface, nullptr);
    MIVO::testing::TestProducer producer(static_cast<MIVO::Surface*>(producerSurface));
    producer.Start(Frame(), kFps, static_cast<uint32_t>((kSeconds + 2) * kFps), 0);
    double cpu = CpuSeconds();
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds));
    gst_element_send_event(pipeline, gst_event_new_eos());
    GstBus* bus = gst_element_get_bus(pipeline);
    // The MP4 muxer writes its index on EOS, so going to NULL earlier would leave an unreadable
    // file. After ten seconds the wait gives up with null; the stream check below then decides
    // whether the run counts.
    GstMessage* done = gst_bus_timed_pop_filtered(bus, 10 * GST_SECOND,
                                                  static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    gst_element_set_state(pipeline, GST_STATE_NULL);
    cpu = CpuSeconds() - cpu;
    producer.Stop();
    if (done != nullptr) {
      gst_message_unref(done);
    }
    gst_object_unref(bus);
    gst_object_unref(source);
    gst_object_unref(mux);
    gst_object_unref(pipeline);
    // fdsink does not close a descriptor it was given, so it is closed here, after the pipeline
    // has stopped writing.
    close(fd);
    state.counters["cpu_per_s"] = cpu / kSeconds;
    // Both chains must write the same kind of file.
    if (Capture("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + g_out + "'") != "mpeg4\naac\n") {
      // The comparison is exact, video stream first, so a missing stream, another order or empty
      // ffprobe output ends up here too.
      state.SkipWithError("the hand-built chain wrote no MPEG-4 and AAC file");
    }
  }
}

// Zero or negative values stand for a run that gave no figure and are not divided. With a limit of
// 1.15, 0.44 against 0.40 prints 1.100 ok, and 0.50 against 0.40 prints 1.250 OUT.
void PrintRatio(const char* what, double subject, double peer, double limit)
{
  if (subject <= 0 || peer <= 0) {
    std::printf("ratio %s: missing runs\n", what);
    return;
  }
  double ratio = subject / peer;
  std::printf("ratio %s = %.3f (limit <=%.2f) %s\n", what, ratio, limit, ratio <= limit ? "ok" : "OUT");
}
}  // namespace

// Iterations(1) and UseRealTime become part of the reported name,
// "BM_Engine/iterations:1/real_time". main looks the counters up by that string, so a change here
// must be made there as well.
BENCHMARK(BM_Engine)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ParseLaunch)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
  // Takes GStreamer's own options out of argv before the benchmark library parses the rest.
  gst_init(&argc, &argv);
  // The final 0 keeps a value already set in the environment.
  setenv("MIVO_CODEC_CAPS_FILE", MIVO_RECORDER_CAPS_FILE, 0);
  char path[] = "/tmp/recorder-bench-XXXXXX";
  // mkstemp writes the real name into path. Its descriptor is not needed, since the benchmarks
  // open the file by name.
  int fd = mkstemp(path);
  if (fd >= 0) {
    close(fd);
  }
  g_out = path;
  benchmark::Initialize(&argc, argv);
  MIVO::bench::RunCollector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  PrintRatio("engine/parse_launch CPU per recorded second", collector.Counter("BM_Engine/iterations:1/real_time", "cpu_per_s"),
             collector.Counter("BM_ParseLaunch/iterations:1/real_time", "cpu_per_s"), 1.15);
  std::printf("stop with drain to a finalised file: %.1f ms\n",
              collector.Counter("BM_Engine/iterations:1/real_time", "stop_drain_ms"));
  std::printf("audio/video start times differ by %.1f ms (limit <=40) %s\n", g_avStartGapMs,
              g_avStartGapMs >= 0 && g_avStartGapMs <= 40 ? "ok" : "OUT");
  unlink(g_out.c_str());
  benchmark::Shutdown();
  return 0;
}
