// Audio element figures, one run each, printed as ratios:
//  - throughput of 10 minutes of audio through "audioserversink" (fast
//    mode) against "wavenc ! filesink" on the same source, in turns (three
//    pairs, medians);
//  - drift of "last-render-pts" against the pipeline clock over 60 s of
//    paced playback (MIVO_AUDIO_BENCH_DRIFT_S shortens it): how far the
//    offset (running time minus the last rendered pts) moved from the
//    first ten seconds' median to the last ten seconds', in buffers of 1024
//    samples, and the largest offset seen;
//  - CPU of the capture thread while the consumer takes nothing for 10 s,
//    in % of one core.
// Run it through the build's gst-env: build/default/gst-env ./audio_bench
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gst/gst.h>

#include "mivo_bench/interleaved.h"
#include "audio_stand_in.h"

namespace {

using Clock = std::chrono::steady_clock;

// Builds real GStreamer pipelines from text, runs three benchmarks over them and leaves the
// results in the g_ globals, which main prints after all benchmarks have finished. The figures
// therefore come from those globals and not from the benchmark library's own timings. main sets up
// the scratch directory and its environment variable before GStreamer starts, and removes the
// directory last, once no pipeline uses it. The division rounds down: 26460000 / 1024 gives 25839
// buffers, or 599.98 s of audio.
constexpr int kTenMinuteBuffers = 10 * 60 * 44100 / 1024;
// A printf format whose %d takes the buffer count. It ends in a link sign, so the caller must
// append a sink description.
const char* kSource = "audiotestsrc num-buffers=%d samplesperbuffer=1024 ! "
                      "audio/x-raw,format=S16LE,rate=44100,channels=2 ! ";

std::string g_dir;
std::vector<double> g_sink_s;
std::vector<double> g_wavenc_s;
// -1 means "not measured". main skips the line of a figure that is still negative, so a benchmark
// that did not run prints nothing.
double g_drift_buffers = -1;
double g_max_offset_buffers = -1;
double g_capture_cpu_percent = -1;

// Plays a pipeline until it ends and returns the wall time in seconds, or -1 if it can't be parsed
// or posts an error. The time includes start-up but not the teardown, because the clock is read as
// soon as the bus delivers the message.
double RunToEos(const std::string& description)
{
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    if (pipeline == nullptr) {
        std::fprintf(stderr, "bad pipeline: %s\n", error != nullptr ? error->message : "?");
        return -1;
    }
    auto begin = Clock::now();
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    // Waits with no time limit, so a pipeline that posts neither end of stream nor an error would
    // hang the run here.
    GstMessage* msg = gst_bus_timed_pop_filtered(bus, GST_CLOCK_TIME_NONE,
                                                 static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
        seconds = -1;
    }
    gst_message_unref(msg);
    gst_object_unref(bus);
    // An element must be in the NULL state before its last reference goes, so this has to come
    // before the unref.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return seconds;
}

void BM_Throughput(benchmark::State& state)
{
    char source[256];
    std::snprintf(source, sizeof(source), kSource, kTenMinuteBuffers);
    setenv("MIVO_AUDIO_FAST", "1", 1);
    for (auto _ : state) {
        // Taking turns spreads a slow change in machine load over both sides, where two separate
        // blocks would charge it to one of them.
        for (int pair = 0; pair < 3; pair++) {
            g_wavenc_s.push_back(RunToEos(std::string(source) + "wavenc ! filesink location=" + g_dir + "/ref.wav"));
            g_sink_s.push_back(RunToEos(std::string(source) + "audioserversink sync=false"));
            // Each run handles about 106 MB of samples (25839 * 1024 * 4 bytes), so the renderer's
            // files go after each pair. ref.wav needs no removal here, since the next filesink run
            // overwrites it.
            for (const auto& file : MIVO::AudioStandard::AudioStandIn::RendererFiles()) {
                std::filesystem::remove(file);
            }
        }
    }
    unsetenv("MIVO_AUDIO_FAST");
}
BENCHMARK(BM_Throughput)->Iterations(1)->Unit(benchmark::kSecond);

void BM_Drift(benchmark::State& state)
{
    const char* env = std::getenv("MIVO_AUDIO_BENCH_DRIFT_S");
    // atoi gives 0 for text that is not a number, and max turns that into a run of 1 s.
    int seconds = env != nullptr ? std::max(1, std::atoi(env)) : 60;
    for (auto _ : state) {
        char description[256];
        // The 50 extra buffers, about 1.16 s, keep the source playing past the sampling loop. For
        // 60 s the count is 2583 + 50 = 2633.
        std::snprintf(description, sizeof(description), kSource, seconds * 44100 / 1024 + 50);
        GstElement* pipeline = gst_parse_launch((std::string(description) + "audioserversink name=sink").c_str(),
                                                nullptr);
        GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        // The state change may complete asynchronously, so this waits up to 10 s for it before the
        // sampling period starts.
        gst_element_get_state(pipeline, nullptr, nullptr, 10 * GST_SECOND);
        double worst = 0;
        std::vector<double> offsets;
        auto end = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            GstClock* clock = gst_element_get_clock(pipeline);
            if (clock == nullptr) {
                continue;
            }
            GstClockTime running = gst_clock_get_time(clock) - gst_element_get_base_time(pipeline);
            gst_object_unref(clock);
            guint64 pts = 0;
            g_object_get(sink, "last-render-pts", &pts, nullptr);
            // Zero is taken as "nothing rendered yet". A first buffer whose pts really is 0 is
            // skipped as well, which costs at most a few samples.
            if (pts == 0) {
                continue;
            }
            // Both values become double before the subtraction, as unsigned ones would wrap when
            // the pts is ahead of the running time. One buffer lasts about 23.22 ms, so a lag of
            // 46.44 ms gives 2.0.
            double offset = (static_cast<double>(running) - static_cast<double>(pts)) / (1024.0 * GST_SECOND / 44100);
            offsets.push_back(offset);
            worst = std::max(worst, std::abs(offset));
        }
        // Half the samples is the upper limit, so head and tail never overlap: 1200 samples give
        // windows of 200, but 100 samples give 50.
        size_t window = std::min<size_t>(offsets.size() / 2, 200);  // 10 s of 50 ms samples
        if (window > 0) {
            std::vector<double> head(offsets.begin(), offsets.begin() + static_cast<std::ptrdiff_t>(window));
            std::vector<double> tail(offsets.end() - static_cast<std::ptrdiff_t>(window), offsets.end());
            std::sort(head.begin(), head.end());
            std::sort(tail.begin(), tail.end());
            g_drift_buffers = std::abs(tail[window / 2] - head[window / 2]);
        }
        g_max_offset_buffers = worst;
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(sink);
        gst_object_unref(pipeline);
    }
}
BENCHMARK(BM_Drift)->Iterations(1)->Unit(benchmark::kSecond);

double ProcessCpuSeconds()
{
    // RUSAGE_SELF covers every thread of the process, so the figure is an upper bound for the
    // capture thread.
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_CaptureStall(benchmark::State& state)
{
    for (auto _ : state) {
        // appsink with a queue of one buffer that nobody pulls: after the
        // first blocks the source waits downstream and the capture queue
        // fills to its 100 blocks.
        GstElement* pipeline = gst_parse_launch(
            "audiocapturesrc sample-rate=48000 channels=2 name=src ! appsink max-buffers=1 sync=false", nullptr);
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        std::this_thread::sleep_for(std::chrono::seconds(3));  // 100 blocks of 20 ms fill in 2 s
        // Read only after the fill phase, so start-up and the filling of the queue stay out of the
        // figure.
        double before = ProcessCpuSeconds();
        auto begin = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        double cpu = ProcessCpuSeconds() - before;
        double wall = std::chrono::duration<double>(Clock::now() - begin).count();
        // Divides by the measured time because the sleep may overrun. 0.2 s of CPU over 10 s gives
        // 2 %.
        g_capture_cpu_percent = 100.0 * cpu / wall;
        GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
        g_object_set(src, "bypass-audio-service", TRUE, nullptr);
        gst_object_unref(src);
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    }
}
BENCHMARK(BM_CaptureStall)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv)
{
    // mkdtemp writes the final name into this array, so it can't be a pointer to a string literal.
    char pattern[] = "/tmp/audio_bench_XXXXXX";
    g_dir = mkdtemp(pattern);
    setenv("MIVO_AUDIO_RENDER_DIR", g_dir.c_str(), 1);
    // gst_init takes its own options out of argv first, so the benchmark library does not meet
    // them.
    gst_init(&argc, &argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    double sink = MIVO::bench::MedianOf(g_sink_s);
    double wavenc = MIVO::bench::MedianOf(g_wavenc_s);
    if (sink > 0 && wavenc > 0) {
        // The ratio compares speeds, so the times are divided the other way round: 2.0 s for
        // wavenc and 2.5 s for the sink give 0.80x.
        std::printf("throughput, 10 min of audio: audioserversink %.3f s, wavenc ! filesink %.3f s (medians of %zu); "
                    "ratio sink/wavenc %.2fx (at least 0.9x wanted)\n",
                    sink, wavenc, g_sink_s.size(), wavenc / sink);
    }
    if (g_drift_buffers >= 0) {
        std::printf("drift of last-render-pts against the clock over the run: %.2f buffers (at most 1 wanted); "
                    "largest offset %.2f buffers\n",
                    g_drift_buffers, g_max_offset_buffers);
    }
    if (g_capture_cpu_percent >= 0) {
        std::printf("capture while the consumer stalls 10 s: %.2f %% of a core (at most 2 %% wanted)\n",
                    g_capture_cpu_percent);
    }
    std::filesystem::remove_all(g_dir);
    return 0;
}
