// Codec bin and subtitle sink figures, one run each, printed:
//  - 1080p H.264 decoding through "codecbin" (avdec_h264 with "sink-convert",
//    appsrc and fakesink inside) against the same elements linked by hand
//    (appsrc ! avdec_h264 ! videoconvert ! fakesink), in turns (seven pairs,
//    medians); ratio hand/codecbin, at least 0.98x wanted;
//  - delay from a cue's end to its empty notification through
//    "subtitledisplaysink" at 1x and 2x playback, in running time.
// Run it through the build's gst-env: build/default/gst-env ./codecbin_bench
#include <benchmark/benchmark.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "gst_subtitle_sink.h"
#include "mivo_bench/interleaved.h"

namespace {

using Clock = std::chrono::steady_clock;

// Filled once in main before the benchmarks run; each decode pushes copies of these units, so both
// sides of a pair get identical input.
std::vector<std::vector<uint8_t>> g_units;
MIVO::bench::Interleaved g_decodes;  // a: through the bin, b: by hand
std::string g_dir;

// Cuts a byte-stream H.264 file into access units, one per access unit delimiter. A unit runs from
// its delimiter's start code to the next one, the last to the end of the file. Bytes before the
// first delimiter are dropped, and a stream with none gives an empty list, as does a file that
// can't be read.
std::vector<std::vector<uint8_t>> ReadAccessUnits(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> stream((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<size_t> starts;
    for (size_t i = 0; i + 4 < stream.size(); ++i) {
        // Only a four-byte start code followed by NAL type 9, the delimiter, opens a unit. The
        // mask strips the upper header bits, so 0x09 and 0x29 both count as type 9.
        if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 0 && stream[i + 3] == 1 &&
            (stream[i + 4] & 0x1F) == 9) {
            starts.push_back(i);
        }
    }
    std::vector<std::vector<uint8_t>> units;
    for (size_t n = 0; n < starts.size(); ++n) {
        size_t end = n + 1 < starts.size() ? starts[n + 1] : stream.size();
        units.emplace_back(stream.begin() + starts[n], stream.begin() + end);
    }
    return units;
}

GstElement* Source()
{
    GstElement* src = gst_element_factory_make("appsrc", "source");
    GstCaps* caps = gst_caps_from_string("video/x-h264,stream-format=byte-stream,alignment=au");
    // Time format makes the buffer timestamps count, and zero for max-bytes lifts the queue's byte
    // limit, since the whole clip is queued before playback starts.
    g_object_set(src, "caps", caps, "format", GST_FORMAT_TIME, "max-bytes", G_GUINT64_CONSTANT(0), nullptr);
    gst_caps_unref(caps);
    return src;
}

// Seconds from PLAYING to end of stream with every access unit queued.
double Decode(GstElement* pipeline, GstElement* src)
{
    // The pipeline must already be in PAUSED here, with src inside it. This function takes over
    // the caller's pipeline reference and drops it at the end, so neither pointer may be used
    // afterwards.
    for (size_t n = 0; n < g_units.size(); ++n) {
        GstBuffer* buffer = gst_buffer_new_memdup(g_units[n].data(), g_units[n].size());
        // Timestamps assume 30 units a second: unit 1 gets 33333333 ns and unit 30 exactly 1 s.
        // Scaling from n each time keeps rounding errors from adding up.
        GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(n, GST_SECOND, 30);
        // The push takes ownership of the buffer, so there is no unref here.
        gst_app_src_push_buffer(GST_APP_SRC(src), buffer);
    }
    // End of stream queues behind the buffers, so its message reaches the bus only after the last
    // frame has gone through the sink.
    gst_app_src_end_of_stream(GST_APP_SRC(src));
    auto begin = Clock::now();
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    // Other messages are discarded while waiting. The result is null if neither end of stream nor
    // an error comes within 120 seconds.
    GstMessage* msg = gst_bus_timed_pop_filtered(bus, 120 * GST_SECOND,
        static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    // Read before the pipeline is shut down, so teardown isn't part of the figure.
    double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    if (msg == nullptr || GST_MESSAGE_TYPE(msg) != GST_MESSAGE_EOS) {
        // A negative time marks an error or a timeout, as no real run can give one.
        seconds = -1;
    }
    if (msg != nullptr) {
        gst_message_unref(msg);
    }
    gst_object_unref(bus);
    // An element has to be back in NULL before its last reference goes.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return seconds;
}

double DecodeThroughBin()
{
    GstElement* pipeline = gst_pipeline_new(nullptr);
    GstElement* bin = gst_element_factory_make("codecbin", nullptr);
    GstElement* src = Source();
    GstElement* sink = gst_element_factory_make("fakesink", "sink");
    g_object_set(bin, "type", 1, "coder-name", "avdec_h264", "use-software", TRUE, "sink-convert", TRUE, "src", src,
        "sink", sink, nullptr);
    gst_bin_add(GST_BIN(pipeline), bin);
    gst_element_set_state(pipeline, GST_STATE_PAUSED);  // builds the chain
    return Decode(pipeline, src);
}

double DecodeByHand()
{
    GstElement* pipeline = gst_pipeline_new(nullptr);
    GstElement* src = Source();
    GstElement* coder = gst_element_factory_make("avdec_h264", nullptr);
    GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    // Without sync the sink doesn't wait for timestamps, so the run measures decoding speed and
    // not the clip's length.
    g_object_set(sink, "sync", FALSE, nullptr);
    // The pipeline takes over the new elements' floating references, which keeps src valid until
    // Decode releases the pipeline. Elements need a common parent before they can be linked.
    gst_bin_add_many(GST_BIN(pipeline), src, coder, convert, sink, nullptr);
    gst_element_link_many(src, coder, convert, sink, nullptr);
    gst_element_set_state(pipeline, GST_STATE_PAUSED);
    return Decode(pipeline, src);
}

void BM_Decode1080p(benchmark::State& state)
{
    for (auto _ : state) {
        // Each run is under half a second: seven pairs keep one slow run
        // of a loaded machine from deciding the ratio.
        for (int pair = 0; pair < 7 && !g_decodes.failed; pair++) {
            g_decodes.Pair(DecodeThroughBin, DecodeByHand);
        }
    }
}
// One iteration is enough because the repetition is in the seven pairs; the figures come from
// g_decodes and not from the library's own timing.
BENCHMARK(BM_Decode1080p)->Iterations(1)->Unit(benchmark::kSecond);

// Running times of the deliveries: shows and clears.
struct Deliveries {
    std::mutex mutex;
    GstElement* pipeline = nullptr;
    std::vector<std::pair<bool, GstClockTime>> items;
    static GstFlowReturn OnSample(GstBuffer* buffer, gpointer data)
    {
        auto* self = static_cast<Deliveries*>(data);
        GstClock* clock = gst_element_get_clock(self->pipeline);
        // A pipeline has no clock until it first goes to PLAYING, so a delivery made before then
        // has no running time and isn't recorded.
        if (clock == nullptr) {
            return GST_FLOW_OK;
        }
        // Running time advances with the clock whatever the playback rate, so at 2x a cue takes up
        // half its duration.
        GstClockTime running = gst_clock_get_time(clock) - gst_element_get_base_time(self->pipeline);
        gst_object_unref(clock);
        std::lock_guard<std::mutex> lock(self->mutex);
        // True stands for a cue shown, false for the empty notification that clears it. The lock
        // is needed because MeasureClearDelay copies the list from another thread.
        self->items.emplace_back(buffer != nullptr, running);
        return GST_FLOW_OK;
    }
};

constexpr int kCues = 5;
constexpr int kCueMs = 300;
// Entries stay at -1 until a measurement has seen all its cues cleared; main prints only those
// above -1.
double g_delay_ms[2][2] = {{-1, -1}, {-1, -1}};  // [rate index][mean, max]

// The cue's end is its show plus its duration at the rate; the delay is how
// much later the empty notification came.
void MeasureClearDelay(double rate, int index)
{
    std::string srt = g_dir + "/cues.srt";
    {
        std::ofstream out(srt);
        for (int n = 0; n < kCues; ++n) {
            // Cues start 500 ms apart and last 300, leaving a 200 ms gap so that each is cleared
            // before the next. The last, n = 4, runs from 00:00:02,200 to 00:00:02,500.
            int start = 200 + 500 * n;
            char line[128];
            std::snprintf(line, sizeof(line), "%d\n00:00:%02d,%03d --> 00:00:%02d,%03d\ncue %d\n\n", n + 1,
                start / 1000, start % 1000, (start + kCueMs) / 1000, (start + kCueMs) % 1000, n);
            out << line;
        }
    }
    std::string description = "filesrc location=" + srt + " ! subparse ! subtitledisplaysink name=sink";
    GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    Deliveries deliveries;
    deliveries.pipeline = pipeline;
    GstSubtitleSinkCallbacks callbacks = {&Deliveries::OnSample};
    gst_subtitle_sink_set_callback(GST_SUBTITLE_SINK(sink), &callbacks, &deliveries, nullptr);
    gst_element_set_state(pipeline, GST_STATE_PAUSED);
    // State changes finish asynchronously; the seek below needs a pipeline that has prerolled.
    gst_element_get_state(pipeline, nullptr, nullptr, 10 * GST_SECOND);
    if (rate != 1.0) {
        gst_element_seek(pipeline, rate, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, GST_SEEK_TYPE_SET, 0,
            GST_SEEK_TYPE_NONE, GST_CLOCK_TIME_NONE);
        // The flushing seek makes the sink preroll again, so wait once more before starting the
        // clock.
        gst_element_get_state(pipeline, nullptr, nullptr, 10 * GST_SECOND);
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    // Sleeps 3.2 s: 2.7 s covers the last cue's end at 2.5 s, and the rest leaves room for late
    // notifications. At 2x the cues are over sooner.
    g_usleep((200 + 500 * kCues) * 1000 + 500000);
    std::vector<std::pair<bool, GstClockTime>> items;
    {
        std::lock_guard<std::mutex> lock(deliveries.mutex);
        items = deliveries.items;
    }
    // Stops the streaming threads before deliveries, which the callback writes to, goes out of
    // scope.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
    double sum = 0;
    double max = 0;
    int pairs = 0;
    for (size_t n = 0; n + 1 < items.size(); ++n) {
        // Only a show directly followed by a clear counts as a pair.
        if (items[n].first && !items[n + 1].first) {
            // At 2x a 300 ms cue should last 150 ms of running time, so a show at 100 ms and a
            // clear at 255 ms give a delay of 5 ms.
            double delay = static_cast<double>(items[n + 1].second - items[n].second) / GST_MSECOND - kCueMs / rate;
            sum += delay;
            max = std::max(max, delay);
            ++pairs;
        }
    }
    // A mean over fewer cues would mislead, so an incomplete run leaves the entry at -1.
    if (pairs != kCues) {
        std::fprintf(stderr, "rate %.0f: %d cues cleared of %d\n", rate, pairs, kCues);
        return;
    }
    g_delay_ms[index][0] = sum / kCues;
    g_delay_ms[index][1] = max;
}

void BM_ClearDelay(benchmark::State& state)
{
    for (auto _ : state) {
        MeasureClearDelay(1.0, 0);
        MeasureClearDelay(2.0, 1);
    }
}
BENCHMARK(BM_ClearDelay)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv)
{
    char pattern[] = "/tmp/codecbin_bench_XXXXXX";
    g_dir = mkdtemp(pattern);
    // GStreamer takes its own options out of argv first, leaving the rest to the benchmark
    // library.
    gst_init(&argc, &argv);
    g_units = ReadAccessUnits(MIVO_CODEC_BIN_BENCH_CLIP);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (!g_decodes.failed && !g_decodes.a.empty()) {
        // Side a is the bin and b the hand-linked chain, following the argument order of Pair.
        // Medians of 5.0 s and 4.9 s would give 4.9 / 5.0 = 0.98; above 1 the bin is faster.
        double bin = g_decodes.SpreadA().median;
        double hand = g_decodes.SpreadB().median;
        std::printf("1080p H.264, %zu frames: %s, %s; ratio hand/codecbin %.3fx (at least 0.98x wanted) %s\n",
            g_units.size(), MIVO::bench::DescribeSide("codecbin", g_decodes.SpreadA(), 1, "s").c_str(),
            MIVO::bench::DescribeSide("linked by hand", g_decodes.SpreadB(), 1, "s").c_str(), hand / bin,
            MIVO::bench::DescribeRuns(g_decodes).c_str());
    } else {
        std::printf("1080p H.264: a decoding run failed, no ratio\n");
    }
    for (int index = 0; index < 2; ++index) {
        if (g_delay_ms[index][0] > -1) {
            // The index plus one is also the rate: entry 0 was measured at 1x, entry 1 at 2x.
            std::printf("cue end to empty notification at %dx: mean %.1f ms, largest %.1f ms (%d cues)\n", index + 1,
                g_delay_ms[index][0], g_delay_ms[index][1], kCues);
        }
    }
    std::filesystem::remove_all(g_dir);
    return 0;
}
