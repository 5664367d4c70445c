// The handler path against its bare peers, in one run; the ratios are
// printed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "cef_delegate/pexa_handler_delegate.h"
#include "cef_delegate/pexa_key_code_tables.h"
#include "devtools/message.h"
#include "kit/browser_host_core.h"
#include "mivo_bench/run_collector.h"
#include "vulog/testing/log_capture.h"
#include "zentri_adapter.h"

namespace {

using K = MIVO::Pexa::ZentriAdapter::KeyEvent;

// Recorded console events of a page, as the browser sends them.
std::vector<devtools::Message> ConsoleEvents()
{
    std::vector<devtools::Message> events;
    for (int i = 0; i < 64; ++i) {
        devtools::Message m;
        std::string text = "{\"method\":\"Runtime.consoleAPICalled\",\"params\":{\"type\":\"" +
                           std::string(i % 3 ? "log" : "warning") + "\",\"args\":[{\"type\":\"string\",\"value\":\"line " +
                           std::to_string(i) +
                           "\"}],\"stackTrace\":{\"callFrames\":[{\"url\":\"https://page.test.invalid/app.js\","
                           "\"lineNumber\":" + std::to_string(i) + "}]}}}";
        std::string error;
        devtools::ParseMessage(text, &m, &error);
        events.push_back(m);
    }
    return events;
}

class ConsumingHost : public MIVO::Pexa::PexaHandler {
public:
    bool OnConsoleMessage(const MIVO::Pexa::PexaConsoleLog& log) override
    {
        benchmark::DoNotOptimize(log.message.data());
        return true;
    }
};

// The peer: a client whose display handler takes every message and does
// nothing with it.
class EmptyClient : public CefClient, public CefDisplayHandler {
public:
    CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
    bool OnConsoleMessage(CefRefPtr<CefBrowser>, int, const CefString&, const CefString&, int) override { return true; }
    IMPLEMENT_REFCOUNTING(EmptyClient);
};

class DetachedHost : public CefBrowserHostCore {
public:
    explicit DetachedHost(const CreateParams& params) : CefBrowserHostCore(params) {}
};

void Dispatch(benchmark::State& state, CefRefPtr<CefClient> client)
{
    std::vector<devtools::Message> events = ConsoleEvents();
    CefBrowserHostCore::CreateParams params;
    params.client = client;
    CefRefPtr<DetachedHost> host = new DetachedHost(params);
    size_t i = 0;
    for (auto _ : state) host->OnProtocolEvent(events[i++ % events.size()]);
}

void BM_ConsoleToHostHandler(benchmark::State& state)
{
    auto delegate = MIVO::Pexa::PexaHandlerDelegate::Create(nullptr, nullptr, nullptr, true, nullptr);
    delegate->RegisterPexaHandler(std::make_shared<ConsumingHost>());
    Dispatch(state, delegate.get());
}

void BM_ConsoleToEmptyClient(benchmark::State& state) { Dispatch(state, new EmptyClient()); }

std::vector<int32_t> KeySequence()
{
    std::vector<int32_t> keys;
    for (int32_t code = 0; code < 256; ++code) keys.push_back(code);
    return keys;
}

void BM_ConvertInputCode(benchmark::State& state)
{
    std::vector<int32_t> keys = KeySequence();
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(MIVO::Pexa::ConvertInputCode("keycode", keys[i++ & 255]));
}

void BM_BareHashMapLookup(benchmark::State& state)
{
    std::unordered_map<int32_t, int32_t> table;
    for (int32_t code = 0; code < 256; ++code) {
        int32_t v = MIVO::Pexa::ConvertInputCode("keycode", code);
        if (v != -1) table[code] = v;
    }
    std::vector<int32_t> keys = KeySequence();
    size_t i = 0;
    for (auto _ : state) {
        auto it = table.find(keys[i++ & 255]);
        benchmark::DoNotOptimize(it == table.end() ? -1 : it->second);
    }
}

constexpr int kRepetitions = 9;

// The fastest repetition of each (the machine's load only ever adds time),
// by CPU time per iteration.
void PrintRatio(const MIVO::bench::RunCollector& c, const std::string& subject, const std::string& peer, double limit)
{
    using Run = benchmark::BenchmarkReporter::Run;
    const std::string suffix = "/repeats:" + std::to_string(kRepetitions);
    const Run* s = c.Fastest(subject + suffix, &Run::GetAdjustedCPUTime);
    const Run* p = c.Fastest(peer + suffix, &Run::GetAdjustedCPUTime);
    if (!s || !p || p->GetAdjustedCPUTime() <= 0) {
        std::printf("ratio %s / %s: not measured\n", subject.c_str(), peer.c_str());
        return;
    }
    double ratio = s->GetAdjustedCPUTime() / p->GetAdjustedCPUTime();
    std::printf("ratio %s / %s = %.3f (limit %.2f) %s\n", subject.c_str(), peer.c_str(), ratio, limit,
                ratio <= limit ? "ok" : "OVER");
}

}  // namespace

BENCHMARK(BM_ConsoleToHostHandler)->Repetitions(kRepetitions);
BENCHMARK(BM_ConsoleToEmptyClient)->Repetitions(kRepetitions);
BENCHMARK(BM_ConvertInputCode)->Repetitions(kRepetitions);
BENCHMARK(BM_BareHashMapLookup)->Repetitions(kRepetitions);

int main(int argc, char** argv)
{
    // Log records go to a socket of this process, not to the machine's daemon.
    MIVO::testing::LogCapture capture;
    // Repetitions of subject and peer interleaved, so that a change of the
    // machine's load hits both alike.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    MIVO::bench::RunCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    std::printf("\nratios of the fastest of %d interleaved repetitions\n", kRepetitions);
    PrintRatio(collector, "BM_ConsoleToHostHandler", "BM_ConsoleToEmptyClient", 1.2);
    PrintRatio(collector, "BM_ConvertInputCode", "BM_BareHashMapLookup", 1.2);
    std::printf("ratio navigation with the OnBeforeBrowse pause / without document interception: not measured "
                "(the kit does not pause document requests for the handler yet)\n");
    return 0;
}
