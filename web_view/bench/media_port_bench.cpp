// The page-media port against bare peers, in one run: NV12 to I420 of a
// 1080p frame through the kit's ConvertAndScaleFrame against a direct
// sws_scale with its context made once. Subject and peer run in turns
// (five rounds each, interleaved); the fastest round of each gives the
// ratio, the peer's time over the subject's (>= 0.9).
#include <benchmark/benchmark.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/logging.h"
#include "media/base/video_frame.h"
#include "media/base/video_frame_convert.h"
#include "mivo_bench/run_collector.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kRounds = 5;

std::shared_ptr<media::VideoFrame> MakeNv12()
{
    auto frame = media::VideoFrame::CreateFrame(media::PIXEL_FORMAT_NV12, kWidth, kHeight, base::TimeDelta());
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) frame->data(0)[y * frame->stride(0) + x] = static_cast<uint8_t>(x + y);
    }
    for (int y = 0; y < kHeight / 2; ++y) {
        for (int x = 0; x < kWidth; ++x) frame->data(1)[y * frame->stride(1) + x] = static_cast<uint8_t>(x * 3 + y);
    }
    return frame;
}

void BM_KitConvertNv12ToI420(benchmark::State& state)
{
    auto source = MakeNv12();
    for (auto _ : state) {
        auto out = media::ConvertAndScaleFrame(*source, kWidth, kHeight);
        if (!out) {
            state.SkipWithError("conversion failed");
            return;
        }
        benchmark::DoNotOptimize(out->data(0));
    }
}

void BM_DirectSwsScaleNv12ToI420(benchmark::State& state)
{
    auto source = MakeNv12();
    std::vector<uint8_t> out(kWidth * kHeight * 3 / 2);
    SwsContext* context = sws_getContext(kWidth, kHeight, AV_PIX_FMT_NV12, kWidth, kHeight, AV_PIX_FMT_YUV420P,
                                         SWS_BILINEAR, nullptr, nullptr, nullptr);
    const uint8_t* src[4] = {source->data(0), source->data(1), nullptr, nullptr};
    int src_strides[4] = {source->stride(0), source->stride(1), 0, 0};
    uint8_t* dst[4] = {out.data(), out.data() + kWidth * kHeight, out.data() + kWidth * kHeight * 5 / 4, nullptr};
    int dst_strides[4] = {kWidth, kWidth / 2, kWidth / 2, 0};
    for (auto _ : state) {
        benchmark::DoNotOptimize(sws_scale(context, src, src_strides, 0, kHeight, dst, dst_strides));
        benchmark::ClobberMemory();
    }
    sws_freeContext(context);
}

double Fastest(const MIVO::bench::RunCollector& collector, const std::string& prefix)
{
    double best = 0;
    for (const auto& run : collector.runs()) {
        if (run.benchmark_name().rfind(prefix, 0) != 0) continue;
        double t = run.GetAdjustedRealTime();
        if (best == 0 || t < best) best = t;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    logging::SetMinLogLevel(logging::LOGGING_ERROR);
    benchmark::Initialize(&argc, argv);
    for (int round = 0; round < kRounds; ++round) {
        std::string suffix = "/round:" + std::to_string(round);
        benchmark::RegisterBenchmark(("BM_KitConvertNv12ToI420" + suffix).c_str(), BM_KitConvertNv12ToI420)
            ->UseRealTime()->MinTime(0.3);
        benchmark::RegisterBenchmark(("BM_DirectSwsScaleNv12ToI420" + suffix).c_str(), BM_DirectSwsScaleNv12ToI420)
            ->UseRealTime()->MinTime(0.3);
    }
    MIVO::bench::RunCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    double subject = Fastest(collector, "BM_KitConvertNv12ToI420");
    double peer = Fastest(collector, "BM_DirectSwsScaleNv12ToI420");
    double ratio = subject > 0 ? peer / subject : 0;
    std::printf("ratio NV12 to I420 1080p, kit ConvertAndScaleFrame vs direct sws_scale = %.3f (>= 0.90) %s\n", ratio,
                ratio >= 0.9 ? "ok" : "OUT");
    benchmark::Shutdown();
    return 0;
}
