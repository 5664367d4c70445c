// service_libs_bench: the small service libraries against the bare calls
// they make. A descriptor's JSON read and write against nlohmann-json
// parsing and dumping the same text; a click's parcel round trip against
// the same writes and reads made directly; a display block round trip
// against WriteUnpadBuffer, ReadUnpadBuffer and memcpy. The ratios of the
// fastest of five repetitions (CPU time) are printed at the end.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "display_common_types_block.h"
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

constexpr int REPETITIONS = 5;
BENCHMARK(BM_DescriptorJson)->Repetitions(REPETITIONS);
BENCHMARK(BM_BareJson)->Repetitions(REPETITIONS);
BENCHMARK(BM_ClickParcel)->Repetitions(REPETITIONS);
BENCHMARK(BM_BareClickParcel)->Repetitions(REPETITIONS);
BENCHMARK(BM_DisplayBlock)->Repetitions(REPETITIONS);
BENCHMARK(BM_BareDisplayBlock)->Repetitions(REPETITIONS);

void PrintRatio(const MIVO::bench::RunCollector& collector, const char* what, const std::string& subject,
                const std::string& peer, double limit)
{
    using Run = benchmark::BenchmarkReporter::Run;
    const Run* s = collector.Fastest(subject + "/repeats:5", &Run::GetAdjustedCPUTime);
    const Run* p = collector.Fastest(peer + "/repeats:5", &Run::GetAdjustedCPUTime);
    if (s == nullptr || p == nullptr || p->GetAdjustedCPUTime() <= 0) {
        printf("ratio %s: not measured\n", what);
        return;
    }
    double ratio = s->GetAdjustedCPUTime() / p->GetAdjustedCPUTime();
    printf("ratio %s = %.3f (limit %.2f) %s\n", what, ratio, limit, ratio <= limit ? "ok" : "OVER");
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
    benchmark::Initialize(&argc, argv);
    MIVO::bench::RunCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printf("\nratios of the fastest repetitions, CPU time\n");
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
