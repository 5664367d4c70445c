// Script with a result through the web view against the bare Runtime.evaluate
// round trip of the kit, in one run over one browser; the ratios are printed
// at the end.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "include/cef_app.h"
#include "mivo_bench/run_collector.h"
#include "pexa_delegate.h"
#include "pexa_engine.h"
#include "pexa_impl.h"
#include "vulog/testing/log_capture.h"

namespace {

std::shared_ptr<MIVO::Pexa::PexaDelegate> g_delegate;

bool Pump(const std::function<bool()>& done)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        CefDoMessageLoopWork();
    }
    return true;
}

class CountingCallback : public MIVO::Pexa::PexaScriptValueCallback {
public:
    void OnReceiveValue(std::shared_ptr<MIVO::Pexa::PexaValue> value) override
    {
        benchmark::DoNotOptimize(value.get());
        ++received;
    }
    std::atomic<int> received{0};
};

void BM_ExecuteJavaScriptWithResult(benchmark::State& state)
{
    auto callback = std::make_shared<CountingCallback>();
    int sent = 0;
    for (auto _ : state) {
        g_delegate->ExecuteJavaScript("[1, 'a', 2.5]", callback, false);
        ++sent;
        if (!Pump([&] { return callback->received == sent; })) {
            state.SkipWithError("no result");
            return;
        }
    }
    Pump([&] { return g_delegate->PendingJavaScriptCallbacks() == 0; });
}

void BM_RawRuntimeEvaluate(benchmark::State& state)
{
    CefRefPtr<CefBrowserHostBase> host = g_delegate->GetHostBase();
    for (auto _ : state) {
        bool done = false;
        host->EvaluateScript("[1, 'a', 2.5]", [&](CefRefPtr<CefValue> value, const std::string&) {
            benchmark::DoNotOptimize(value.get());
            done = true;
        });
        if (!Pump([&] { return done; })) {
            state.SkipWithError("no result");
            return;
        }
    }
}

BENCHMARK(BM_ExecuteJavaScriptWithResult)->Iterations(200)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_RawRuntimeEvaluate)->Iterations(200)->Repetitions(3)->UseRealTime();

void PrintRatio(const MIVO::bench::RunCollector& c, const std::string& subject, const std::string& peer, double limit)
{
    const auto* s = c.Find(subject);
    const auto* p = c.Find(peer);
    if (!s || !p) {
        std::printf("ratio %s / %s: not measured\n", subject.c_str(), peer.c_str());
        return;
    }
    double ratio = s->GetAdjustedRealTime() / p->GetAdjustedRealTime();
    std::printf("ratio %s / %s = %.3f (limit %.2f) %s\n", subject.c_str(), peer.c_str(), ratio, limit,
                ratio <= limit ? "ok" : "OVER");
}

}  // namespace

int main(int argc, char** argv)
{
    MIVO::testing::LogCapture capture;
    benchmark::Initialize(&argc, argv);
    InitializeWebEngine(MIVO::Pexa::PexaInitArgs());
    static char surface[1];
    MIVO::Pexa::PexaCreateInfo info;
    info.width = 300;
    info.height = 300;
    info.init_args.is_enhance_surface = true;
    info.enhance_surface_info = surface;
    info.output_frame_callback = [](const char*, uint32_t, uint32_t) { return true; };
    std::shared_ptr<MIVO::Pexa::PexaImpl> pexa;
    CreatePexa(info, pexa);
    if (!pexa) return 1;
    pexa->GetPreference()->PutJavaScriptEnabled(true);
    g_delegate = std::dynamic_pointer_cast<MIVO::Pexa::PexaDelegate>(pexa->GetDelegate());
    if (!g_delegate || !Pump([] { return g_delegate->GetHostBase() != nullptr; })) return 1;
    MIVO::bench::RunCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    std::printf("ratio page call of a native method with three arguments / Runtime.evaluate round trip: not measured "
                "(the page side of the bridge is not in the kit yet)\n");
    PrintRatio(collector, "BM_ExecuteJavaScriptWithResult/iterations:200/repeats:3/real_time_median",
               "BM_RawRuntimeEvaluate/iterations:200/repeats:3/real_time_median", 1.3);
    std::printf("ratio load with two document-start scripts / plain new-document scripts: not measured "
                "(the kit does not yet run the injection channel's scripts in pages)\n");
    g_delegate.reset();
    pexa->OnDestroy();
    pexa.reset();
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    Pump([&] { return std::chrono::steady_clock::now() > until; });
    CefShutdown();
    return 0;
}
