// The codec engine against its peers, one run, ratios printed:
//  - 1080p H.264 decoding through the byte-buffer ports (every output buffer
//    taken and released) against filesrc ! h264parse ! avdec_h264 ! fakesink
//    sync=false, both coders with kDecodeThreads threads: frames per second;
//  - the same clip against ffmpeg -threads kDecodeThreads -i clip.h264 -f
//    null -: reported;
//  - AAC encoding of the 2 s stereo tone through the ports against ffmpeg's
//    aac encoder on the same PCM: reported.
// Run on the prefix: build/default/gst-env <this binary>.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "annexb.h"
#include "avcodec_engine_ctrl.h"
#include "avcodec_engine_gst_impl.h"
#include "codec_test_obs.h"
#include "mivo_bench/run_collector.h"
#include "parameters.h"
#include "vulog/testing/log_capture.h"

namespace {
using namespace MIVO::Media;
using MIVO::Media::testing::CodecReport;
using MIVO::Media::testing::QueueingObs;
using Clock = std::chrono::steady_clock;

std::string Fixture(const char* name)
{
  return std::string(CODEC_FIXTURE_DIR) + "/" + name;
}

// Reads the whole file unchanged, binary mode included; a file that cannot be opened gives an
// empty string, not an error.
std::string ReadFile(const std::string& path)
{
  std::ifstream file(path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// Feeds `chunks` (the first flagged as codec data when asked) and drains the
// output; the number of output buffers, or -1 on a failure.
template <typename Engine>
int RunEngine(Engine& engine, QueueingObs& obs, const std::vector<std::string>& chunks,
              bool firstIsCodecData, int64_t chunkUs)
{
  // Chunks are handed over in order as the engine reports free input slots, so this loop never
  // picks a slot itself: the reports drive both feeding and draining.
  size_t next = 0;
  bool eosQueued = false;
  int outputs = 0;
  for (;;) {
    CodecReport report{CodecReport::kError};
    // Getting no report at all counts as a failure just like a reported error, so a stalled coder
    // cannot pass for a short run.
    if (!obs.NextAny(report) || report.kind == CodecReport::kError) {
      return -1;
    }
    if (report.kind == CodecReport::kInput) {
      // Once the end of stream is queued, further free slots are left alone and the loop goes on
      // only to drain outputs.
      if (eosQueued) {
        continue;
      }
      std::shared_ptr<AVSharedMemory> block = engine.GetInputBuffer(report.index);
      if (block == nullptr) {
        return -1;
      }
      AVCodecBufferInfo info;
      AVCodecBufferFlag flag = AVCODEC_BUFFER_FLAG_NONE;
      if (next < chunks.size()) {
        std::memcpy(block->GetBase(), chunks[next].data(), chunks[next].size());
        info.size = static_cast<int32_t>(chunks[next].size());
        // The timestamp is the chunk's index times its duration: with 33333 us, chunk 3 gets
        // 99999. A leading codec data chunk also uses up index 0.
        info.presentationTimeUs = static_cast<int64_t>(next) * chunkUs;
        flag = next == 0 && firstIsCodecData ? AVCODEC_BUFFER_FLAG_CODEC_DATA : AVCODEC_BUFFER_FLAG_NONE;
        next++;
      } else {
        // All chunks are in, so this slot carries no data, only the end of stream, and it is sent
        // exactly once.
        flag = AVCODEC_BUFFER_FLAG_EOS;
        eosQueued = true;
      }
      if (engine.QueueInputBuffer(report.index, info, flag) != MSERR_OK) {
        return -1;
      }
    } else if (report.kind == CodecReport::kOutput) {
      // The end of stream arrives as a marker in place of a slot number, so it has to be tested
      // before the index is used to fetch a buffer. This is the only successful way out of the
      // loop.
      if (report.index == EOS_BUFFER_INDEX) {
        return outputs;
      }
      // Each output is released as soon as it has been fetched, so the engine gets its slots back
      // and output does not stall on this client.
      if (engine.GetOutputBuffer(report.index) == nullptr || engine.ReleaseOutputBuffer(report.index, false) != 0) {
        return -1;
      }
      outputs++;
    }
  }
}

// The coders of both sides decode with this many threads: the input port
// keeps 10 blocks, and a frame-threaded decoder holds one input per thread.
constexpr int kDecodeThreads = 4;

// Builds a new engine for each iteration and times it from just before Start to the last output.
// Reading and splitting the clip, configuring and stopping stay outside the clock, so the rate is
// that of starting and decoding alone.
void BM_EngineDecode(benchmark::State& state)
{
  std::vector<std::string> units = SplitAnnexB(ReadFile(Fixture("clip_1080p.h264")));
  for (auto _ : state) {
    auto obs = std::make_shared<QueueingObs>();
    AVCodecEngineCtrl ctrl;
    ctrl.SetObs(obs);
    Format format;
    (void)format.PutIntValue("width", 1920);
    (void)format.PutIntValue("height", 1080);
    (void)format.PutIntValue("pixel_format", YUVI420);
    (void)format.PutIntValue("frame_rate", 30);
    ProcessorVdecImpl processor;
    (void)processor.Init(CODEC_MIME_TYPE_VIDEO_AVC, true);
    // The order matters: the processor must have worked through the format before its two port
    // configurations are passed to Prepare. The chain stops at the first step that fails.
    if (ctrl.Init(AVCODEC_TYPE_VIDEO_DECODER, true, "avdec_h264") != MSERR_OK ||
        processor.DoProcess(format) != MSERR_OK ||
        ctrl.Prepare(processor.GetInputPortConfig(), processor.GetOutputPortConfig()) != MSERR_OK) {
      state.SkipWithError("engine set-up failed");
      return;
    }
    // The lookup returns a reference of its own, hence the unref below. The thread count is set
    // before Start so that the decoder has it before any data arrives; without an element of this
    // name the default stays.
    GstElement* coder = gst_bin_get_by_name(GST_BIN(ctrl.GetCodecBin()), "coder");
    if (coder != nullptr) {
      g_object_set(coder, "max-threads", kDecodeThreads, nullptr);
      gst_object_unref(coder);
    }
    auto t0 = Clock::now();
    if (ctrl.Start() != MSERR_OK) {
      state.SkipWithError("start failed");
      return;
    }
    int frames = RunEngine(ctrl, *obs, units, true, 33333);
    // The clock is read before Stop, which keeps the teardown out of the result.
    double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    (void)ctrl.Stop();
    // Catches the -1 of a failed run and also a run that ended without a single frame, whose rate
    // of 0 would mean nothing.
    if (frames <= 0) {
      state.SkipWithError("decoding failed");
      return;
    }
    state.SetIterationTime(seconds);
    state.counters["fps"] = frames / seconds;
  }
}

void BM_GstLaunchDecode(benchmark::State& state)
{
  for (auto _ : state) {
    std::string description = "filesrc location=" + Fixture("clip_1080p.h264") +
                              " ! h264parse ! avdec_h264 max-threads=" + std::to_string(kDecodeThreads) + " ! fakesink name=count sync=false signal-handoffs=true";
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    g_clear_error(&error);
    // The handoff callback runs on a streaming thread while this one waits on the bus, so the
    // counter is atomic. It is passed by address and must outlive the pipeline, which is shut down
    // further below in the same iteration.
    std::atomic<uint64_t> frames{0};
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "count");
    g_signal_connect(sink, "handoff", G_CALLBACK(+[](GstElement*, GstBuffer*, GstPad*, gpointer data) {
                       (*static_cast<std::atomic<uint64_t>*>(data))++;
                     }),
                     &frames);
    gst_object_unref(sink);
    auto t0 = Clock::now();
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    // Waits up to 60 s for either message. A timeout gives null, so the check below treats it like
    // an error.
    GstMessage* done = gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND,
                                                  static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    bool ok = done != nullptr && GST_MESSAGE_TYPE(done) == GST_MESSAGE_EOS;
    if (done != nullptr) {
      gst_message_unref(done);
    }
    gst_object_unref(bus);
    // An element has to be back in the NULL state before its last reference is dropped; this also
    // stops the threads that use the counter.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    if (!ok) {
      state.SkipWithError("no end of stream");
      return;
    }
    state.SetIterationTime(seconds);
    state.counters["fps"] = frames.load() / seconds;
  }
}

// Seconds one command takes, or -1 when it fails.
double TimeCommand(const std::string& command)
{
  // The time covers the shell and the start of the process as well as the work, unlike the
  // in-process benchmarks. The command's output is discarded, so its exit status is the only sign
  // of failure.
  auto t0 = Clock::now();
  int status = system((command + " >/dev/null 2>&1").c_str());
  double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  return status == 0 ? seconds : -1;
}

void BM_FfmpegDecode(benchmark::State& state)
{
  unsigned threads = kDecodeThreads;
  for (auto _ : state) {
    double seconds = TimeCommand("ffmpeg -nostdin -v error -threads " + std::to_string(threads) + " -i " +
                                 Fixture("clip_1080p.h264") + " -f null -");
    if (seconds <= 0) {
      state.SkipWithError("ffmpeg failed");
      return;
    }
    state.SetIterationTime(seconds);
    // The frame count is fixed because nothing of ffmpeg's output is read: 0.5 s would give 300
    // fps. A different clip needs a different number here.
    state.counters["fps"] = 150 / seconds;  // 5 s at 30 fps
  }
}

void BM_EngineAacEncode(benchmark::State& state)
{
  std::string pcm = ReadFile(Fixture("tone.s16"));
  std::vector<std::string> chunks;
  // 4096 bytes are 1024 stereo frames of 16-bit samples (1024 * 2 * 2), the length of one AAC
  // frame. At 44100 Hz that lasts 23219 us, the step passed to RunEngine. The last chunk may be
  // shorter.
  for (size_t offset = 0; offset < pcm.size(); offset += 4096) {
    chunks.push_back(pcm.substr(offset, 4096));
  }
  for (auto _ : state) {
    auto obs = std::make_shared<QueueingObs>();
    AVCodecEngineGstImpl engine;
    (void)engine.SetObs(obs);
    Format format;
    (void)format.PutIntValue("channel_count", 2);
    (void)format.PutIntValue("sample_rate", 44100);
    (void)format.PutIntValue("audio_sample_format", 1);
    if (engine.Init(AVCODEC_TYPE_AUDIO_ENCODER, true, "audio/mp4a-latm") != MSERR_OK ||
        engine.Configure(format) != MSERR_OK || engine.Prepare() != MSERR_OK) {
      state.SkipWithError("engine set-up failed");
      return;
    }
    auto t0 = Clock::now();
    (void)engine.Start();
    int frames = RunEngine(engine, *obs, chunks, false, 23219);
    double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    (void)engine.Stop();
    if (frames <= 0) {
      state.SkipWithError("encoding failed");
      return;
    }
    state.SetIterationTime(seconds);
  }
}

void BM_FfmpegAacEncode(benchmark::State& state)
{
  for (auto _ : state) {
    double seconds = TimeCommand("ffmpeg -nostdin -v error -f s16le -ar 44100 -ac 2 -i " + Fixture("tone.s16") +
                                 " -c:a aac -f adts -y /dev/null");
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
  // mkdtemp writes the generated name into this array, so it must be writable, and dir points into
  // it until the removal at the end.
  char pattern[] = "/tmp/codec_bench_XXXXXX";
  const char* dir = mkdtemp(pattern);
  if (dir != nullptr) {
    setenv("MIVO_PARAM_DIR", dir, 1);
  }
  MIVO::testing::LogCapture logs;
  MIVO::system::SetParameter("persist.vulog.level", "4");
  // The last argument 0 keeps a value already set in the environment, while the 1 used for the
  // other variables replaces it.
  setenv("MIVO_CODEC_CAPS_FILE", CODEC_CAPS_FILE, 0);
  setenv("MIVO_HW_CODEC_COMPONENTS", "", 1);
  // GStreamer takes its own options out of argv first, so the benchmark library then sees only
  // what is left.
  gst_init(&argc, &argv);
  // One iteration per repetition gives separate runs to pick the best from, and manual time makes
  // the library report the seconds each function measured instead of its whole duration.
  benchmark::RegisterBenchmark("BM_EngineDecode", BM_EngineDecode)->Iterations(1)->Repetitions(2)->UseManualTime();
  benchmark::RegisterBenchmark("BM_GstLaunchDecode", BM_GstLaunchDecode)->Iterations(1)->Repetitions(2)->UseManualTime();
  benchmark::RegisterBenchmark("BM_FfmpegDecode", BM_FfmpegDecode)->Iterations(1)->Repetitions(2)->UseManualTime();
  benchmark::RegisterBenchmark("BM_EngineAacEncode", BM_EngineAacEncode)->Iterations(1)->Repetitions(3)->UseManualTime();
  benchmark::RegisterBenchmark("BM_FfmpegAacEncode", BM_FfmpegAacEncode)->Iterations(1)->Repetitions(3)->UseManualTime();
  benchmark::Initialize(&argc, argv);
  MIVO::bench::RunCollector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);

  // Picks the best single run of a benchmark, 0 meaning none was usable: of 210 and 230 fps the
  // highest is 230, of 40 and 35 time units the lowest is 35. Names are matched by prefix because
  // the library appends its settings to them, and the mean, median and similar summary rows are
  // skipped. Failed runs must be dropped before the counter is read, since they return before
  // setting it and at() would throw.
  auto best = [&](const std::string& name, const std::string& counter, bool highest) {
    double value = 0;
    for (const auto& run : collector.runs()) {
      if (run.error_occurred || run.benchmark_name().rfind(name, 0) != 0 || run.run_type != run.RT_Iteration) {
        continue;
      }
      double v = counter.empty() ? run.GetAdjustedRealTime() : run.counters.at(counter).value;
      if (value == 0 || (highest ? v > value : v < value)) {
        value = v;
      }
    }
    return value;
  };
  double engine = best("BM_EngineDecode", "fps", true);
  double launch = best("BM_GstLaunchDecode", "fps", true);
  double ffmpeg = best("BM_FfmpegDecode", "fps", true);
  // The limit only changes the printed word: 190 against 200 fps gives 0.950 and ok, 170 gives
  // 0.850 and OUT, and the exit status is 0 in both cases.
  if (engine > 0 && launch > 0) {
    std::printf("ratio engine / gst-launch avdec_h264, 1080p frames per second = %.3f (limit >=0.90) %s\n",
                engine / launch, engine / launch >= 0.9 ? "ok" : "OUT");
  } else {
    std::printf("ratio decode against gst-launch: missing runs\n");
  }
  if (engine > 0 && ffmpeg > 0) {
    std::printf("ratio engine / ffmpeg, 1080p frames per second = %.3f (reported)\n", engine / ffmpeg);
  }
  double aac = best("BM_EngineAacEncode", "", false);
  double ffmpegAac = best("BM_FfmpegAacEncode", "", false);
  // These are times, not rates, so here a ratio below 1 means the engine was faster.
  if (aac > 0 && ffmpegAac > 0) {
    std::printf("ratio engine / ffmpeg, AAC encoding time of 2 s stereo = %.3f (reported)\n", aac / ffmpegAac);
  }
  if (dir != nullptr) {
    // The error_code overload reports a failed removal instead of throwing, so cleaning up cannot
    // end the program abnormally.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  return 0;
}
