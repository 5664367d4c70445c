// The device glue against its bare peers, in one run: a clipboard write and
// read of 1 MiB of HTML through ClipboardMIVO against the same record
// written and read with the pasteboard adapter's own calls (and the same
// UTF-16 result), and the user agent built from its parts against snprintf
// of the same string. The ratios are printed at the end.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "mivo_adapter_helper.h"
#include "mivo_bench/pairs.h"
#include "pasteboard_client_adapter.h"
#include "port/content/common/user_agent_mivo.h"
#include "port/ui/base/clipboard/clipboard_mivo.h"

namespace {

std::string Html()
{
    std::string html = "<div>";
    while (html.size() < (1u << 20)) html += "<p class=\"row\">clipboard text \xc3\xa9 0123456789</p>";
    return html + "</div>";
}

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The clipboard's write and read against the pasteboard adapter's own calls
// in alternating pairs: run one after the other, each side met the machine
// in another state (whole runs moved between 1 and 2 ms a round).
void BM_ClipboardAgainstPasteboardPairs(benchmark::State& state)
{
    const std::string html = Html();
    ui::ClipboardMIVO clipboard;
    MIVO::Pexa::PasteBoardClientAdapter* pasteboard = MIVO::Pexa::MivoAdapterHelper::GetInstance()->GetPasteBoard();
    auto through_clipboard = [&] {
        auto start = Clock::now();
        clipboard.WriteHTML(html, "");
        clipboard.CommitPendingData("");
        std::u16string markup;
        uint32_t begin = 0, end = 0;
        clipboard.ReadHTML(ui::ClipboardBuffer::kCopyPaste, &markup, nullptr, &begin, &end);
        benchmark::DoNotOptimize(markup);
        return end == 0 ? -1 : SecondsSince(start);
    };
    auto through_pasteboard = [&] {
        auto start = Clock::now();
        auto record = MIVO::Pexa::PasteDataRecordAdapter::NewRecord("text/html");
        record->SetHtml(std::make_shared<std::string>(html));
        pasteboard->WriteRecords({record}, MIVO::Pexa::CopyOptionMode::NONE);
        MIVO::Pexa::PasteRecordVector records;
        if (!pasteboard->ReadRecords(records) || records.empty() || !records[0]->GetHtml()) return -1.0;
        std::u16string markup = ui::UTF8ToUTF16(*records[0]->GetHtml());
        benchmark::DoNotOptimize(markup);
        return SecondsSince(start);
    };
    MIVO::bench::Interleaved pairs;
    for (auto _ : state) {
        if (pairs.Pair(through_clipboard, through_pasteboard) < 0) {
            state.SkipWithError("nothing read");
            return;
        }
    }
    MIVO::bench::ReportPairs(state, pairs);
}

// Blocks of a thousand builds against a thousand snprintf calls, alternating.
void BM_UserAgentAgainstSnprintfPairs(benchmark::State& state)
{
    constexpr int kBlock = 1000;
    const std::string os = content::BuildOSCpuInfo();
    auto build = [&] {
        auto start = Clock::now();
        for (int i = 0; i < kBlock; ++i) {
            std::string agent = content::BuildUserAgentFromOSAndProduct(os, "Chrome/114.0.0.0");
            benchmark::DoNotOptimize(agent);
        }
        return SecondsSince(start);
    };
    auto print = [&] {
        auto start = Clock::now();
        for (int i = 0; i < kBlock; ++i) {
            char out[512];
            std::snprintf(out, sizeof(out),
                          "Mozilla/5.0 (%s) AppleWebKit/537.36 (KHTML, like Gecko) %s Safari/537.36  LumoWeb/%s Mobile",
                          os.c_str(), "Chrome/114.0.0.0", "4.1.6.1");
            std::string agent(out);
            benchmark::DoNotOptimize(agent);
        }
        return SecondsSince(start);
    };
    MIVO::bench::Interleaved pairs;
    for (auto _ : state) pairs.Pair(build, print);
    MIVO::bench::ReportPairs(state, pairs);
}

}  // namespace

BENCHMARK(BM_ClipboardAgainstPasteboardPairs)->UseRealTime()->Iterations(600);
BENCHMARK(BM_UserAgentAgainstSnprintfPairs)->UseRealTime()->Iterations(400);

using MIVO::bench::PrintPairs;

int main(int argc, char** argv)
{
    char pattern[] = "/tmp/device_glue_bench.XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("device_glue_bench: mkdtemp");
        return 1;
    }
    const std::string dir = pattern;
    setenv("MIVO_WEB_ADAPTER_ROOT", dir.c_str(), 1);
    setenv("MIVO_PARAM_DIR", (dir + "/params").c_str(), 1);
    // glibc moves its mmap threshold up when a large block is freed and trims
    // the heap behind it, so whichever side ran first paid for both sides' 1 MiB
    // strings in fresh pages; fixed thresholds give both the same allocator.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    benchmark::Initialize(&argc, argv);
    MIVO::bench::RunCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    PrintPairs(collector, "BM_ClipboardAgainstPasteboardPairs", "clipboard write+read 1 MiB HTML / pasteboard adapter",
               1.3);
    PrintPairs(collector, "BM_UserAgentAgainstSnprintfPairs", "user agent build / snprintf", 2.0);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return 0;
}
