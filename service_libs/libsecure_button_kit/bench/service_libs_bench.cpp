// service_libs_bench: the small service libraries against the bare calls
// they make. A descriptor's JSON read and write against nlohmann-json
// parsing and dumping the same text; a click's parcel round trip against
// the same writes and reads made directly; a display block round trip
// against WriteUnpadBuffer, ReadUnpadBuffer and memcpy. Each pair runs
// interleaved, ten times a side (a few seconds in all); the ratio of the
// medians (CPU time per iteration) is printed at the end with each side's
// spread, the fastest and the slowest run.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "display_common_types_block.h"
#include "mivo_bench/interleaved.h"
#include "mivo_bench/run_collector.h"
#include "parameters.h"
#include "paste_button.h"
#include "sec_comp_click_event_parcel.h"

namespace {

using namespace MIVO::Security::SecurityComponent;
using MIVO::Parcel;
namespace Display = MIVO::ZOQA::Display::Graphic::Common::V1_0;

const std::string& DescriptorText()
{
    static const std::string text = [] {
        PasteButton button;
        button.type = PASTE_COMPONENT;
        button.fontSize = 16.0;
        button.iconSize = 24.0;
        button.textIconSpace = 4.0;
        button.padding = {8.0, 12.0, 8.0, 12.0};
        button.fontColor.value = 0xFFFFFFFF;
        button.iconColor.value = 0xFFFFFFFF;
        button.bgColor.value = 0xFF007DFF;
        button.borderWidth = 1.0;
        button.rect = {100.5, 2000.25, 320.0, 96.0};
        button.windowRect = {0.0, 0.0, 1080.0, 2340.0};
        button.text = 0;
        button.icon = 1;
        button.bg = 1;
        button.nodeId = 42;
        button.windowId = 3;
        return button.ToJsonStr();
    }();
    return text;
}

void BM_DescriptorJson(benchmark::State& state)
{
    for (auto _ : state) {
        PasteButton button;
        if (!button.FromJson(nlohmann::json::parse(DescriptorText()))) {
            state.SkipWithError("descriptor refused");
            break;
        }
        std::string out = button.ToJsonStr();
        benchmark::DoNotOptimize(out);
    }
}

void BM_BareJson(benchmark::State& state)
{
    for (auto _ : state) {
        std::string out = nlohmann::json::parse(DescriptorText()).dump();
        benchmark::DoNotOptimize(out);
    }
}

void BM_ClickParcel(benchmark::State& state)
{
    uint8_t extra[16] = {1, 2, 3};
    SecCompClickEventParcel click;
    click.clickInfo.type = POINT_EVENT_TYPE;
    click.clickInfo.point = {540.5, 1170.25, 123456789ULL};
    click.clickInfo.extraInfo = {sizeof(extra), extra};
    for (auto _ : state) {
        Parcel parcel;
        click.Marshalling(parcel);
        std::unique_ptr<SecCompClickEventParcel> back(SecCompClickEventParcel::Unmarshalling(parcel));
        benchmark::DoNotOptimize(back.get());
    }
}

void BM_BareClickParcel(benchmark::State& state)
{
    uint8_t extra[16] = {1, 2, 3};
    for (auto _ : state) {
        Parcel parcel;
        parcel.WriteInt32(POINT_EVENT_TYPE);
        parcel.WriteDouble(540.5);
        parcel.WriteDouble(1170.25);
        parcel.WriteUint64(123456789ULL);
        parcel.WriteUint32(sizeof(extra));
        parcel.WriteBuffer(extra, sizeof(extra));
        // The same record the parcel's reader returns, filled directly.
        auto record = std::make_unique<SecCompClickEventParcel>();
        SecCompClickEvent* event = &record->clickInfo;
        event->type = parcel.ReadInt32();
        parcel.ReadDouble(event->point.touchX);
        parcel.ReadDouble(event->point.touchY);
        parcel.ReadUint64(event->point.timestamp);
        parcel.ReadUint32(event->extraInfo.dataSize);
        event->extraInfo.data = const_cast<uint8_t*>(parcel.ReadUnpadBuffer(event->extraInfo.dataSize));
        benchmark::DoNotOptimize(record.get());
    }
}

void BM_DisplayBlock(benchmark::State& state)
{
    Display::HdrStaticMetadata record{};
    record.cta861 = {1000.0f, 400.0f};
    Display::HdrStaticMetadata back{};
    for (auto _ : state) {
        MIVO::MessageParcel parcel;
        Display::HdrStaticMetadataBlockMarshalling(parcel, record);
        Display::HdrStaticMetadataBlockUnmarshalling(parcel, back);
        benchmark::DoNotOptimize(back);
    }
}

void BM_BareDisplayBlock(benchmark::State& state)
{
    Display::HdrStaticMetadata record{};
    record.cta861 = {1000.0f, 400.0f};
    Display::HdrStaticMetadata back{};
    for (auto _ : state) {
        MIVO::MessageParcel parcel;
        parcel.WriteUnpadBuffer(&record, sizeof(record));
        const uint8_t* block = parcel.ReadUnpadBuffer(sizeof(back));
        if (block != nullptr) {
            memcpy(&back, block, sizeof(back));
        }
        benchmark::DoNotOptimize(back);
    }
}

constexpr int RUNS_PER_SIDE = 10;

// The spread of the CPU times per iteration of name's runs.
MIVO::bench::Spread SpreadOfRuns(const MIVO::bench::RunCollector& collector, const std::string& name)
{
    std::vector<double> times;
    for (const auto& run : collector.runs()) {
        if (run.run_name.str() == name && !run.error_occurred && run.iterations > 0) {
            times.push_back(run.GetAdjustedCPUTime());
        }
    }
    return MIVO::bench::SpreadOf(times);
}

void PrintRatio(const MIVO::bench::RunCollector& collector, const char* what, const std::string& subject,
                const std::string& peer, double limit)
{
    MIVO::bench::Spread s = SpreadOfRuns(collector, subject);
    MIVO::bench::Spread p = SpreadOfRuns(collector, peer);
    if (s.median <= 0 || p.median <= 0) {
        printf("ratio %s: not measured\n", what);
        return;
    }
    double ratio = s.median / p.median;
    bool noisy = s.Relative() > MIVO::bench::kSpreadLimit || p.Relative() > MIVO::bench::kSpreadLimit;
    printf("ratio %s = %.3f (limit %.2f) %s; %s, %s%s\n", what, ratio, limit, ratio <= limit ? "ok" : "OVER",
           MIVO::bench::DescribeSide(subject.c_str(), s, 1, "ns").c_str(),
           MIVO::bench::DescribeSide(peer.c_str(), p, 1, "ns").c_str(),
           noisy ? " [SPREAD OVER 20 %, ratio unreliable]" : "");
}

}  // namespace

int main(int argc, char** argv)
{
    // Debug lines are not sent while measuring, as on a device; the switch
    // lives in a private parameter directory.
    char pattern[] = "/tmp/service_libs_bench_XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (dir == nullptr) {
        fprintf(stderr, "service_libs_bench: no temporary directory\n");
        return 1;
    }
    setenv("MIVO_PARAM_DIR", dir, 1);
    MIVO::system::SetParameter("persist.vulog.level", "4");
    // Interleaved, each side first in every other pair: the two sides share
    // the machine's load, and what a run leaves behind, alike.
    const std::pair<const char*, void (*)(benchmark::State&)> pairs[][2] = {
        {{"BM_DescriptorJson", BM_DescriptorJson}, {"BM_BareJson", BM_BareJson}},
        {{"BM_ClickParcel", BM_ClickParcel}, {"BM_BareClickParcel", BM_BareClickParcel}},
        {{"BM_DisplayBlock", BM_DisplayBlock}, {"BM_BareDisplayBlock", BM_BareDisplayBlock}},
    };
    for (const auto& pair : pairs) {
        for (int run = 0; run < RUNS_PER_SIDE; ++run) {
            for (int side = 0; side < 2; ++side) {
                const auto& which = pair[(side + run) % 2];
                benchmark::RegisterBenchmark(which.first, which.second);
            }
        }
    }
    benchmark::Initialize(&argc, argv);
    MIVO::bench::RunCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printf("\nratios of the medians of %d interleaved runs a side, CPU time\n", RUNS_PER_SIDE);
    PrintRatio(reporter, "FromJson + ToJsonStr / nlohmann parse + dump", "BM_DescriptorJson", "BM_BareJson", 1.5);
    PrintRatio(reporter, "click Marshalling + Unmarshalling / direct writes and reads", "BM_ClickParcel",
               "BM_BareClickParcel", 1.2);
    PrintRatio(reporter, "display block round trip / WriteUnpadBuffer + ReadUnpadBuffer + memcpy", "BM_DisplayBlock",
               "BM_BareDisplayBlock", 1.05);
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return 0;
}
