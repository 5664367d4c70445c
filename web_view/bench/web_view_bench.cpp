// The web view against its bare peers, in one run; the ratios are printed
// at the end.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>

#include "base/logging.h"
#include "base/trace_event/trace_event.h"
#include "devtools/connection.h"
#include "include/cef_app.h"
#include "mivo_bench/run_collector.h"
#include "pexa_engine.h"
#include "pexa_impl.h"
#include "pexa_log.h"
#include "pexa_output_handler.h"
#include "port/base/log_sink.h"
#include "port/base/trace_shim.h"
#include "vulog/testing/log_capture.h"

namespace {

using devtools::Json;

const char kPage[] = "data:text/html,<body style='background:#0a0'>bench</body>";

void Pump(const std::function<bool()>& done)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        CefDoMessageLoopWork();
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

void BM_PexaCreateLoadToFirstFrame(benchmark::State& state)
{
    static char surface[1];
    for (auto _ : state) {
        bool framed = false;
        MIVO::Pexa::PexaCreateInfo info;
        info.width = 300;
        info.height = 300;
        info.init_args.is_enhance_surface = true;
        info.enhance_surface_info = surface;
        info.output_frame_callback = [&](const char*, uint32_t, uint32_t) {
            framed = true;
            return true;
        };
        std::shared_ptr<MIVO::Pexa::PexaImpl> pexa;
        CreatePexa(info, pexa);
        if (!pexa || pexa->Load(kPage) != 0) {
            state.SkipWithError("no web view");
            return;
        }
        Pump([&] { return framed; });
        state.PauseTiming();
        pexa->OnDestroy();
        pexa.reset();
        state.ResumeTiming();
    }
}

// The raw peer: a connection of its own, a target, a screencast, the first frame.
struct RawBrowser {
    std::unique_ptr<devtools::Connection> connection;
    std::mutex mutex;
    std::condition_variable cv;
    int frames = 0;
    bool Start()
    {
        devtools::Connection::Callbacks callbacks;
        callbacks.post = [](std::function<void()> task) { task(); };
        callbacks.on_event = [this](const devtools::Message& m) {
            if (m.method != "Page.screencastFrame") return;
            connection->Send("Page.screencastFrameAck", {{"sessionId", m.body.value("sessionId", 0)}}, m.session_id,
                             nullptr);
            std::lock_guard<std::mutex> lock(mutex);
            ++frames;
            cv.notify_all();
        };
        devtools::LaunchOptions options;
        options.extra_switches = {"--no-sandbox"};
        std::string error;
        connection = devtools::Connection::Start(options, callbacks, &error);
        return connection != nullptr;
    }
};
RawBrowser* g_raw = nullptr;

void BM_RawCreateNavigateToFirstFrame(benchmark::State& state)
{
    for (auto _ : state) {
        int before;
        {
            std::lock_guard<std::mutex> lock(g_raw->mutex);
            before = g_raw->frames;
        }
        devtools::Reply t = g_raw->connection->Call("Target.createTarget", {{"url", "about:blank"}});
        std::string target = t.result.value("targetId", "");
        devtools::Reply a = g_raw->connection->Call("Target.attachToTarget", {{"targetId", target}, {"flatten", true}});
        std::string session = a.result.value("sessionId", "");
        g_raw->connection->Call("Page.enable", {}, session);
        g_raw->connection->Call("Emulation.setDeviceMetricsOverride",
                                {{"width", 100}, {"height", 100}, {"deviceScaleFactor", 3}, {"mobile", true}}, session);
        g_raw->connection->Call("Page.startScreencast", {{"format", "jpeg"}, {"quality", 90}}, session);
        g_raw->connection->Call("Page.navigate", {{"url", kPage}}, session);
        std::unique_lock<std::mutex> lock(g_raw->mutex);
        g_raw->cv.wait_for(lock, std::chrono::seconds(20), [&] { return g_raw->frames > before; });
        lock.unlock();
        state.PauseTiming();
        g_raw->connection->Call("Target.closeTarget", {{"targetId", target}});
        state.ResumeTiming();
    }
}

// The host consumes each frame by copying it, as a host that keeps it does.
void RenderUpdates(benchmark::State& state, bool statistics)
{
    constexpr uint32_t kWidth = 360, kHeight = 640;
    std::vector<char> host(kWidth * kHeight * 4);
    auto handler = MIVO::Pexa::PexaOutputHandler::Create(kWidth, kHeight, [&](const char* frame, uint32_t w, uint32_t h) {
        std::memcpy(host.data(), frame, static_cast<size_t>(w) * h * 4);
        benchmark::ClobberMemory();
        return true;
    });
    handler->SetFrameStatistics(statistics);
    std::vector<char> frame(kWidth * kHeight * 4, 1);
    for (auto _ : state) handler->OnRenderUpdate(frame.data(), kWidth, kHeight);
}
void BM_OnRenderUpdateStatisticsOn(benchmark::State& state) { RenderUpdates(state, true); }
void BM_OnRenderUpdateStatisticsOff(benchmark::State& state) { RenderUpdates(state, false); }

void BM_TracePointTracingOff(benchmark::State& state)
{
    unsetenv("VUTRACE_TAGS");
    MIVO::Pexa::InstallTraceShim();
    for (auto _ : state) {
        TRACE_EVENT1("base", "bench", "n", 1);
    }
}
void BM_BareTime(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(time(nullptr));
}

void BM_KitLogStatement(benchmark::State& state)
{
    MIVO::Pexa::InstallLogSink();
    int n = 0;
    for (auto _ : state) LOG(INFO) << "bench line " << ++n;
}
void BM_DirectPrintLog(benchmark::State& state)
{
    int n = 0;
    for (auto _ : state) {
        std::string line = "bench line " + std::to_string(++n);
        MIVO::Pexa::VuLogAdapter::PrintLog(MIVO::Pexa::LogLevelAdapter::INFO, "chromium", "%{public}s", line.c_str());
    }
}

void PrintRatio(const MIVO::bench::RunCollector& c, const std::string& subject, const std::string& peer, double limit,
                bool real_time)
{
    const auto* s = c.Find(subject);
    const auto* p = c.Find(peer);
    if (!s || !p) {
        std::printf("ratio %s / %s: not measured\n", subject.c_str(), peer.c_str());
        return;
    }
    double ratio = real_time ? s->GetAdjustedRealTime() / p->GetAdjustedRealTime()
                             : s->GetAdjustedCPUTime() / p->GetAdjustedCPUTime();
    std::printf("ratio %s / %s = %.3f (limit %.2f) %s\n", subject.c_str(), peer.c_str(), ratio, limit,
                ratio <= limit ? "ok" : "OVER");
}

}  // namespace

BENCHMARK(BM_PexaCreateLoadToFirstFrame)->UseRealTime()->Iterations(20)->Repetitions(3);
BENCHMARK(BM_RawCreateNavigateToFirstFrame)->UseRealTime()->Iterations(20)->Repetitions(3);
BENCHMARK(BM_OnRenderUpdateStatisticsOn)->Repetitions(3);
BENCHMARK(BM_OnRenderUpdateStatisticsOff)->Repetitions(3);
BENCHMARK(BM_TracePointTracingOff)->Repetitions(3);
BENCHMARK(BM_BareTime)->Repetitions(3);
BENCHMARK(BM_KitLogStatement)->Repetitions(3);
BENCHMARK(BM_DirectPrintLog)->Repetitions(3);

int main(int argc, char** argv)
{
    // Log records go to a socket of this process, not to the machine's daemon.
    MIVO::testing::LogCapture capture;
    benchmark::Initialize(&argc, argv);
    InitializeWebEngine(MIVO::Pexa::PexaInitArgs());
    RawBrowser raw;
    if (!raw.Start()) return 1;
    g_raw = &raw;
    MIVO::bench::RunCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    PrintRatio(collector, "BM_PexaCreateLoadToFirstFrame/iterations:20/repeats:3/real_time_median",
               "BM_RawCreateNavigateToFirstFrame/iterations:20/repeats:3/real_time_median", 1.3, true);
    PrintRatio(collector, "BM_OnRenderUpdateStatisticsOn/repeats:3_median", "BM_OnRenderUpdateStatisticsOff/repeats:3_median",
               1.1, false);
    PrintRatio(collector, "BM_TracePointTracingOff/repeats:3_median", "BM_BareTime/repeats:3_median", 2.0, false);
    PrintRatio(collector, "BM_KitLogStatement/repeats:3_median", "BM_DirectPrintLog/repeats:3_median", 1.3, false);
    g_raw = nullptr;
    raw.connection.reset();
    CefShutdown();
    return 0;
}
