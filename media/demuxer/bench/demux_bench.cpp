// Reading every track of a 1080p H.264 + AAC MP4:
//   through the plug-in (cache, Annex B filter, sample copy) against a plain
//   av_read_frame loop with the same bitstream filter in this binary
//   (samples/s and MB/s; the plug-in should reach 0.8 of it), and against
//   `ffmpeg -map 0 -c copy -bsf:v h264_mp4toannexb -f null -` (reported);
//   peak memory of a child that reads one of two selected tracks only, the
//   other's packets all cached, against one that reads both (reported).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "demux_fixtures.h"
#include "ffmpeg_demuxer_plugin.h"
#include "mivo_bench/run_collector.h"
#include "parameters.h"

namespace {

using MIVO::DemuxTesting::InputPtr;
using MIVO::DemuxTesting::OpenInput;
using MIVO::MediaAVCodec::Plugin::FFmpeg::FFmpegDemuxerPlugin;
using MIVO::MediaAVCodec::Plugin::FFmpeg::kResultPartialSample;
using MIVO::MediaAVCodec::Plugin::FFmpeg::kSampleFlagEos;

constexpr int32_t kCapacity = 4 << 20;
std::string g_input;

struct Totals {
    int64_t samples = 0;
    int64_t bytes = 0;
};

// Every selected track read in turn until each ends.
Totals ReadThroughPlugin(FFmpegDemuxerPlugin& plugin, const std::vector<uint32_t>& read)
{
    // The framework's sample buffers outlive a read; made once, as it would.
    static std::vector<std::shared_ptr<MIVO::Media::AVBuffer>> buffers;
    while (buffers.size() < read.size()) {
        buffers.push_back(MIVO::Media::AVBuffer::CreateAVBuffer(kCapacity));
    }
    std::vector<bool> done(read.size(), false);
    size_t finished = 0;
    Totals totals;
    while (finished < read.size()) {
        for (size_t i = 0; i < read.size(); ++i) {
            if (done[i]) {
                continue;
            }
            int32_t ret = plugin.ReadSample(read[i], buffers[i]);
            if ((ret != 0 && ret != kResultPartialSample) || buffers[i]->flag_ == kSampleFlagEos) {
                done[i] = true;
                ++finished;
                continue;
            }
            totals.samples += ret == 0 ? 1 : 0;
            totals.bytes += buffers[i]->memory_->GetSize();
        }
    }
    return totals;
}

// copyTo, when given, takes a copy of each sample, as the plug-in must give
// the caller its own bytes.
Totals ReadFrameLoop(AVFormatContext* context, std::vector<uint8_t>* copyTo = nullptr)
{
    std::vector<AVBSFContext*> filters(context->nb_streams, nullptr);
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        if (context->streams[i]->codecpar->codec_id == AV_CODEC_ID_H264) {
            av_bsf_alloc(av_bsf_get_by_name("h264_mp4toannexb"), &filters[i]);
            avcodec_parameters_copy(filters[i]->par_in, context->streams[i]->codecpar);
            av_bsf_init(filters[i]);
        }
    }
    Totals totals;
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(context, pkt) >= 0) {
        AVBSFContext* filter = filters[pkt->stream_index];
        if (filter != nullptr) {
            av_bsf_send_packet(filter, pkt);
            av_bsf_receive_packet(filter, pkt);
        }
        if (copyTo != nullptr && pkt->size > 0 && static_cast<size_t>(pkt->size) <= copyTo->size()) {
            std::memcpy(copyTo->data(), pkt->data, static_cast<size_t>(pkt->size));
            benchmark::ClobberMemory();
        }
        ++totals.samples;
        totals.bytes += pkt->size;
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    for (auto* filter : filters) {
        av_bsf_free(&filter);
    }
    return totals;
}

void Report(benchmark::State& state, const Totals& totals)
{
    state.counters["samples_per_s"] =
        benchmark::Counter(static_cast<double>(totals.samples), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["MB_per_s"] =
        benchmark::Counter(static_cast<double>(totals.bytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// An instance over the input with every track selected.
std::unique_ptr<FFmpegDemuxerPlugin> SelectAll(AVFormatContext* context, std::vector<uint32_t>& tracks)
{
    auto plugin = std::make_unique<FFmpegDemuxerPlugin>();
    plugin->InitWithSource(reinterpret_cast<uintptr_t>(context));
    for (uint32_t i = 0; i < context->nb_streams; ++i) {
        if (plugin->SelectTrackByID(i) == 0) {
            tracks.push_back(i);
        }
    }
    return plugin;
}

// Both readers take the same input, opened once and rewound before each
// pass (the plug-in through its own seek), so that a pass measures reading
// alone; the set-up of an instance is a cost per file, not per sample.
void BM_PluginReadAllTracks(benchmark::State& state)
{
    InputPtr input = OpenInput(g_input);
    std::vector<uint32_t> tracks;
    auto plugin = SelectAll(input.get(), tracks);
    Totals totals;
    for (auto _ : state) {
        plugin->SeekToTime(0, MIVO::MediaAVCodec::Plugin::AVSeekMode::SEEK_MODE_PREVIOUS_SYNC);
        totals = ReadThroughPlugin(*plugin, tracks);
    }
    Report(state, totals);
}

void BM_ReadFrameLoopWithFilter(benchmark::State& state)
{
    InputPtr input = OpenInput(g_input);
    Totals totals;
    for (auto _ : state) {
        avformat_seek_file(input.get(), -1, INT64_MIN, 0, 0, 0);
        totals = ReadFrameLoop(input.get());
    }
    Report(state, totals);
}

void BM_ReadFrameLoopWithFilterAndCopy(benchmark::State& state)
{
    InputPtr input = OpenInput(g_input);
    std::vector<uint8_t> sample(kCapacity);
    Totals totals;
    for (auto _ : state) {
        avformat_seek_file(input.get(), -1, INT64_MIN, 0, 0, 0);
        totals = ReadFrameLoop(input.get(), &sample);
    }
    Report(state, totals);
}

// Seconds of the ffmpeg program's stream copy of every track.
double FFmpegSeconds()
{
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        auto start = std::chrono::steady_clock::now();
        int status = MIVO::DemuxTesting::RunShell("ffmpeg -nostdin -loglevel error -i '" + g_input +
                                                  "' -map 0 -c copy -bsf:v h264_mp4toannexb -f null -");
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (status != 0) {
            return 0;
        }
        best = std::min(best, seconds);
    }
    return best;
}

// Peak resident size (kB) of a child that reads the given tracks with both
// selected.
long PeakKilobytes(const std::vector<uint32_t>& tracks)
{
    int fds[2];
    if (pipe(fds) != 0) {
        return -1;
    }
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        InputPtr input = OpenInput(g_input);
        std::vector<uint32_t> selected;
        auto plugin = SelectAll(input.get(), selected);
        ReadThroughPlugin(*plugin, tracks);
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        long peak = usage.ru_maxrss;
        ssize_t written = write(fds[1], &peak, sizeof(peak));
        _exit(written == sizeof(peak) ? 0 : 1);
    }
    close(fds[1]);
    long peak = -1;
    if (read(fds[0], &peak, sizeof(peak)) != sizeof(peak)) {
        peak = -1;
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return peak;
}

}  // namespace

int main(int argc, char** argv)
{
    // Debug lines are not sent, as on a device at its default level; the few
    // info lines of each instance's set-up are kept out too, since with no
    // log daemon on this machine each one costs a failed connect and a line
    // on stderr, which a device does not pay.
    MIVO::DemuxTesting::QuietDebugLogs(true);
    MIVO::system::SetParameter("persist.vulog.level", "5");
    g_input = MIVO::DemuxTesting::Fixture("big_1080p.mp4");
    if (g_input.empty()) {
        std::fprintf(stderr, "demux_bench: could not make the 1080p fixture\n");
        return 1;
    }
    for (int i = 0; i < 3; ++i) {
        benchmark::RegisterBenchmark("BM_PluginReadAllTracks", BM_PluginReadAllTracks)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_ReadFrameLoopWithFilter", BM_ReadFrameLoopWithFilter)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_ReadFrameLoopWithFilterAndCopy", BM_ReadFrameLoopWithFilterAndCopy)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    MIVO::bench::RunCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);

    auto fastest = [&](const std::string& name) {
        const benchmark::BenchmarkReporter::Run* best = nullptr;
        for (const auto& run : collector.runs()) {
            if (!run.error_occurred && run.benchmark_name() == name &&
                (best == nullptr || run.GetAdjustedRealTime() < best->GetAdjustedRealTime())) {
                best = &run;
            }
        }
        return best;
    };
    const auto* plugin = fastest("BM_PluginReadAllTracks");
    const auto* loop = fastest("BM_ReadFrameLoopWithFilter");
    if (plugin == nullptr || loop == nullptr) {
        std::fprintf(stderr, "demux_bench: a run failed\n");
        return 1;
    }
    double pluginSamples = plugin->counters.at("samples_per_s").value;
    double loopSamples = loop->counters.at("samples_per_s").value;
    double pluginMb = plugin->counters.at("MB_per_s").value;
    double loopMb = loop->counters.at("MB_per_s").value;
    std::printf("\nplug-in vs av_read_frame loop + filter: samples/s %.0f vs %.0f, ratio %.2f (want >= 0.80)\n",
                pluginSamples, loopSamples, pluginSamples / loopSamples);
    std::printf("plug-in vs av_read_frame loop + filter: MB/s %.1f vs %.1f, ratio %.2f\n", pluginMb, loopMb,
                pluginMb / loopMb);
    if (const auto* copying = fastest("BM_ReadFrameLoopWithFilterAndCopy")) {
        double copySamples = copying->counters.at("samples_per_s").value;
        std::printf("plug-in vs the same loop copying each sample out (the copy the plug-in owes its caller): "
                    "samples/s %.0f vs %.0f, ratio %.2f (reported)\n", pluginSamples, copySamples,
                    pluginSamples / copySamples);
    }
    double ffmpegSeconds = FFmpegSeconds();
    double pluginSeconds = plugin->GetAdjustedRealTime() / 1e3;  // the unit is milliseconds
    if (ffmpegSeconds > 0) {
        std::printf("plug-in vs ffmpeg -c copy -f null (whole program, start-up included): %.3f s vs %.3f s, "
                    "speed ratio %.2f\n", pluginSeconds, ffmpegSeconds, ffmpegSeconds / pluginSeconds);
    } else {
        std::printf("ffmpeg peer did not run\n");
    }
    long oneRead = PeakKilobytes({1});
    long bothRead = PeakKilobytes({0, 1});
    std::printf("peak RSS reading audio only with video selected too (all video cached): %ld kB; "
                "reading both: %ld kB\n", oneRead, bothRead);
    return 0;
}
