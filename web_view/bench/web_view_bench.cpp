// The web view against its bare peers, in one run; the ratios are printed
// at the end.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>
#include <thread>

#include "base/logging.h"
#include "base/trace_event/trace_event.h"
#include "devtools/connection.h"
#include "include/cef_app.h"
#include "include/cef_task.h"
#include "mivo_bench/pairs.h"
#include "mivo_bench/run_collector.h"
#include "pexa_engine.h"
#include "pexa_impl.h"
#include "pexa_log.h"
#include "cef_delegate/pexa_preference_delegate.h"
#include "pexa_delegate_interface.h"
#include "pexa_output_handler.h"
#include "pexa_script_values.h"
#include "pexa_value.h"
#include "port/base/log_sink.h"
#include "port/base/trace_shim.h"
#include "vulog/testing/log_capture.h"

namespace {

using devtools::Json;

// A data URL carries the whole page, so both first-frame peers load the same content without a
// network.
const char kPage[] = "data:text/html,<body style='background:#0a0'>bench</body>";

// Runs the UI loop, as a host does, until done() holds (20 s at most). The
// views' callbacks poke the pump, which then tests done() at once; a check
// each millisecond covers states no callback announces.
std::function<bool()> g_pump_done;
// Raised by each Pump. A delayed check carries the number it was started with, so one left over
// from an earlier Pump sees a different number and stops instead of ending a later loop.
int g_pump_generation = 0;

void TestPump()
{
    // An empty g_pump_done means no Pump is waiting, so a late poke does nothing.
    if (g_pump_done && g_pump_done()) CefQuitMessageLoop();
}

// Posts rather than tests in place: the condition is then read, and the loop quit, on the UI
// thread, whichever thread the callback came on.
void PokePump() { CefPostTask(TID_UI, [] { TestPump(); }); }

void CheckPumpEachMillisecond(int generation, std::chrono::steady_clock::time_point deadline)
{
    // Ends the chain of checks once its Pump has returned or a newer one has begun.
    if (generation != g_pump_generation || !g_pump_done) return;
    // The deadline quits the loop as well, so a Pump whose condition never holds still returns.
    // Callers have to test the condition again afterwards.
    if (g_pump_done() || std::chrono::steady_clock::now() >= deadline) {
        CefQuitMessageLoop();
        return;
    }
    // Each check posts the next one, so a Pump has one chain of checks beside the pokes.
    CefPostDelayedTask(TID_UI, CefCreateClosureTask([generation, deadline] {
                           CheckPumpEachMillisecond(generation, deadline);
                       }),
                       1);
}

// Returns nothing about the outcome: done() may be false on return, after 20 seconds. Not
// reentrant, since the condition and the generation are globals.
void Pump(const std::function<bool()>& done)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    g_pump_done = done;
    int generation = ++g_pump_generation;
    // The first check runs here, before the loop is entered, and posts the next one, so the loop
    // starts with a wake-up already queued.
    CheckPumpEachMillisecond(generation, deadline);
    while (!done() && std::chrono::steady_clock::now() < deadline) CefRunMessageLoop();
    // The stored condition usually refers to the caller's locals. Dropping it here keeps a poke or
    // check that arrives later from calling it after they are gone.
    g_pump_done = nullptr;
}

// Pokes the pump on the callbacks a load ends with.
class PokingHandler : public MIVO::Pexa::PexaHandler {
public:
    // The handler keeps no state of its own. It only wakes the pump, and the waiting condition
    // reads title or progress from the view itself.
    void OnPageLoadEnd(int32_t, const std::string&) override { PokePump(); }
    void OnPageTitle(const std::string&) override { PokePump(); }
    void OnLoadProgress(int32_t) override { PokePump(); }
};

// One view made, loaded to its first host frame and dropped; seconds, or
// -1 without a frame.
double PexaCreateLoadToFirstFrameOnce()
{
    // Static, so the pointer put into the create info stays valid after this function returns.
    static char surface[1];
    bool framed = false;
    MIVO::Pexa::PexaCreateInfo info;
    info.width = 300;
    info.height = 300;
    info.init_args.is_enhance_surface = true;
    info.enhance_surface_info = surface;
    // The callback writes to a local through a reference, which is why the view is destroyed below
    // before the function returns.
    info.output_frame_callback = [&](const char*, uint32_t, uint32_t) {
        framed = true;
        PokePump();
        return true;
    };
    // Taken before CreatePexa, so making the view counts as well as loading the page.
    auto start = std::chrono::steady_clock::now();
    std::shared_ptr<MIVO::Pexa::PexaImpl> pexa;
    CreatePexa(info, pexa);
    if (!pexa || pexa->Load(kPage) != 0) return -1;
    Pump([&] { return framed; });
    // Read before OnDestroy: tearing the view down is not part of the measured time.
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    pexa->OnDestroy();
    pexa.reset();
    return framed ? seconds : -1;
}

// The raw peer: a connection of its own, a target, a screencast, the first frame.
struct RawBrowser {
    std::unique_ptr<devtools::Connection> connection;
    // Guards frames and loads, which the event callback changes and the benchmark thread waits on
    // through cv.
    std::mutex mutex;
    std::condition_variable cv;
    // Frames by session: a closed page's screencast goes on for a while,
    // and its late frames are not the next page's first.
    std::map<std::string, int> frames;
    // Only ever grows. A waiter notes the count before it navigates and waits for a higher one.
    int loads = 0;
    std::string target;   // a page kept for the script and load peers
    std::string session;
    bool Start()
    {
        devtools::Connection::Callbacks callbacks;
        // Runs a task at once on the thread that posts it, with no queue between, so on_event has
        // to take the mutex for what it shares.
        callbacks.post = [](std::function<void()> task) { task(); };
        callbacks.on_event = [this](const devtools::Message& m) {
            if (m.method == "Page.loadEventFired") {
                std::lock_guard<std::mutex> lock(mutex);
                ++loads;
                cv.notify_all();
                return;
            }
            if (m.method != "Page.screencastFrame") return;
            // The browser holds back further screencast frames until earlier ones are
            // acknowledged. The two ids differ: the number in the body names the screencast frame,
            // while m.session_id names the attached page. Sent without waiting for a reply, and
            // before the mutex is taken.
            connection->Send("Page.screencastFrameAck", {{"sessionId", m.body.value("sessionId", 0)}}, m.session_id,
                             nullptr);
            std::lock_guard<std::mutex> lock(mutex);
            ++frames[m.session_id];
            cv.notify_all();
        };
        devtools::LaunchOptions options;
        options.extra_switches = {"--no-sandbox"};
        std::string error;
        connection = devtools::Connection::Start(options, callbacks, &error);
        if (!connection) return false;
        target = connection->Call("Target.createTarget", {{"url", "about:blank"}}).result.value("targetId", "");
        // With flatten, the page's messages travel over this same connection and are told apart by
        // their session id.
        session = connection->Call("Target.attachToTarget", {{"targetId", target}, {"flatten", true}})
                      .result.value("sessionId", "");
        // Page events, loadEventFired among them, are reported only to a session that has enabled
        // the Page domain.
        connection->Call("Page.enable", {}, session);
        // A missing targetId or sessionId in a reply reads as an empty string, so a failed attach
        // shows up here.
        return !session.empty();
    }
};
// Points at a local of main, set before the benchmarks run and cleared before the connection is
// dropped.
RawBrowser* g_raw = nullptr;

double RawCreateNavigateToFirstFrameOnce()
{
    auto start = std::chrono::steady_clock::now();
    devtools::Reply t = g_raw->connection->Call("Target.createTarget", {{"url", "about:blank"}});
    std::string target = t.result.value("targetId", "");
    devtools::Reply a = g_raw->connection->Call("Target.attachToTarget", {{"targetId", target}, {"flatten", true}});
    std::string session = a.result.value("sessionId", "");
    g_raw->connection->Call("Page.enable", {}, session);
    // 100 x 100 CSS pixels at a scale factor of 3 make 300 x 300 device pixels, the size of the
    // view on the other side.
    g_raw->connection->Call("Emulation.setDeviceMetricsOverride",
                            {{"width", 100}, {"height", 100}, {"deviceScaleFactor", 3}, {"mobile", true}}, session);
    g_raw->connection->Call("Page.startScreencast", {{"format", "jpeg"}, {"quality", 90}}, session);
    g_raw->connection->Call("Page.navigate", {{"url", kPage}}, session);
    std::unique_lock<std::mutex> lock(g_raw->mutex);
    // The lookup creates a zero entry when no frame has come yet. Counting by this session leaves
    // out frames of pages closed in earlier rounds.
    bool framed = g_raw->cv.wait_for(lock, std::chrono::seconds(20), [&] { return g_raw->frames[session] > 0; });
    g_raw->frames.erase(session);
    // Released before the blocking Call below, because the event callback needs the same mutex to
    // record its events.
    lock.unlock();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    g_raw->connection->Call("Target.closeTarget", {{"targetId", target}});
    return framed ? seconds : -1;
}

// In alternating pairs: run one after the other, the two sides met the
// browsers and the machine in different states.
void BM_CreateLoadToFirstFramePairs(benchmark::State& state)
{
    MIVO::bench::Interleaved pairs;
    for (auto _ : state) {
        if (pairs.Pair(PexaCreateLoadToFirstFrameOnce, RawCreateNavigateToFirstFrameOnce) < 0) {
            // SkipWithError does not leave the loop by itself, hence the break.
            state.SkipWithError("no first frame");
            break;
        }
    }
    MIVO::bench::ReportPairs(state, pairs);
}

// One web view on a page that echoes what its port gets.
struct EchoView {
    std::shared_ptr<MIVO::Pexa::PexaImpl> pexa;
    // Two entries once set up: the host keeps ports[0], and ports[1] is handed to the page.
    std::vector<std::string> ports;
    std::shared_ptr<MIVO::Pexa::PexaScriptValueCallback> receiver;
    // Never reset. It is at least 1 after StartEchoView, so later waits compare with a value read
    // beforehand.
    std::atomic<int> received{0};
};
EchoView* g_echo = nullptr;

class CountingReceiver : public MIVO::Pexa::PexaScriptValueCallback {
public:
    // The counter is borrowed, not owned, and has to outlive the receiver.
    explicit CountingReceiver(std::atomic<int>* count) : count_(count) {}
    void OnReceiveValue(std::shared_ptr<MIVO::Pexa::PexaValue>) override
    {
        // Counted before the poke, so the condition that the poke tests already sees this value.
        ++*count_;
        PokePump();
    }

private:
    std::atomic<int>* count_;
};

// The title becomes 'loaded' before onmessage is set, but both happen in one script run, so no
// message can be handled in between. A message with a port then turns the page into an echo.
const char kEchoPage[] =
    "<script>document.title = 'loaded'; onmessage = (e) => { if (e.ports.length) { const p = e.ports[0];"
    " p.onmessage = (m) => p.postMessage(m.data); document.title = 'ready'; } };</script>";

bool StartEchoView(EchoView& view)
{
    static char surface[1];
    MIVO::Pexa::PexaCreateInfo info;
    info.width = 300;
    info.height = 300;
    info.init_args.is_enhance_surface = true;
    info.enhance_surface_info = surface;
    info.output_frame_callback = [](const char*, uint32_t, uint32_t) { return true; };
    CreatePexa(info, view.pexa);
    if (!view.pexa || !view.pexa->GetDelegate()) return false;
    // Set before the load, since the page does all its work in script.
    view.pexa->GetPreference()->PutJavaScriptEnabled(true);
    // Installed before the first wait, so that title and progress changes wake the pump rather
    // than leaving it to the millisecond check.
    view.pexa->SetPexaHandler(std::make_shared<PokingHandler>());
    Pump([&] { return view.pexa->GetDelegate()->IsReady(); });
    view.pexa->LoadWithData(kEchoPage, "text/html", "");
    Pump([&] { return view.pexa->Title() == "loaded"; });
    view.pexa->CreateWebMessagePorts(view.ports);
    if (view.ports.size() != 2) return false;
    view.receiver = std::make_shared<CountingReceiver>(&view.received);
    // Registered before anything is posted, so the first echo finds its receiver.
    view.pexa->SetPortMessageCallback(view.ports[0], view.receiver);
    // Transfers the second port to the page; "*" accepts whatever origin the page has.
    view.pexa->PostWebMessage("init", {view.ports[1]}, "*");
    // The first echo says the page holds its port.
    view.pexa->PostPortMessage(view.ports[0], std::make_shared<MIVO::Pexa::PexaValue>(1));
    Pump([&] { return view.received > 0; });
    return view.received > 0;
}

// In alternating pairs with the raw round trip: run one after the other,
// the sides' round trips moved by more than the row's margin from run to run.
void BM_PortRoundTripPairs(benchmark::State& state)
{
    auto value = std::make_shared<MIVO::Pexa::PexaValue>(42);
    auto port = [&] {
        // After startup with one echo this is 1, and the wait below ends when the count reaches 2.
        int before = g_echo->received;
        auto start = std::chrono::steady_clock::now();
        g_echo->pexa->PostPortMessage(g_echo->ports[0], value);
        Pump([&] { return g_echo->received > before; });
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Pump also returns at its deadline, so the count decides whether this was an echo or a
        // timeout.
        return g_echo->received > before ? seconds : -1;
    };
    auto raw = [] {
        auto start = std::chrono::steady_clock::now();
        // A constant expression leaves next to no work for the page, so the time is mostly the
        // round trip itself.
        g_raw->connection->Call("Runtime.evaluate", {{"expression", "1"}, {"returnByValue", true}}, g_raw->session);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    MIVO::bench::Interleaved pairs;
    for (auto _ : state) {
        if (pairs.Pair(port, raw) < 0) {
            state.SkipWithError("an echo did not come back");
            break;
        }
    }
    MIVO::bench::ReportPairs(state, pairs);
}

// Not paired: its median is the peer that PrintRatio sets against BM_GetHitData.
void BM_RawEvaluate(benchmark::State& state)
{
    for (auto _ : state) {
        g_raw->connection->Call("Runtime.evaluate", {{"expression", "1"}, {"returnByValue", true}}, g_raw->session);
    }
}

void BM_LoadWithDataPairs(benchmark::State& state)
{
    // Shared by both sides, so no title repeats: if the first load is t1, the next, on the other
    // side, is t2.
    int n = 0;
    auto kit = [&] {
        std::string title = "t" + std::to_string(++n);
        auto start = std::chrono::steady_clock::now();
        g_echo->pexa->LoadWithData("<title>" + title + "</title>x", "text/html", "");
        // A title not used before proves that the new document is in place, not the previous one;
        // progress 100 adds that its load has ended.
        Pump([&] { return g_echo->pexa->Title() == title && g_echo->pexa->PageLoadProgress() == 100; });
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return g_echo->pexa->Title() == title ? seconds : -1;
    };
    auto raw = [&] {
        std::string url = "data:text/html,<title>t" + std::to_string(++n) + "</title>x";
        int before;
        {
            std::lock_guard<std::mutex> lock(g_raw->mutex);
            // Read before navigating. Read afterwards, it could already include the awaited load,
            // and the wait would run to its timeout.
            before = g_raw->loads;
        }
        auto start = std::chrono::steady_clock::now();
        g_raw->connection->Call("Page.navigate", {{"url", url}}, g_raw->session);
        std::unique_lock<std::mutex> lock(g_raw->mutex);
        bool loaded = g_raw->cv.wait_for(lock, std::chrono::seconds(20), [&] { return g_raw->loads > before; });
        return loaded ? std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() : -1;
    };
    MIVO::bench::Interleaved pairs;
    for (auto _ : state) {
        if (pairs.Pair(kit, raw) < 0) {
            state.SkipWithError("a load did not end");
            break;
        }
    }
    MIVO::bench::ReportPairs(state, pairs);
}

// The query a host makes after a tap: the hit data the frame keeps.
void BM_GetHitData(benchmark::State& state)
{
    // One tap, outside the timed loop; the iterations then only read the result.
    g_echo->pexa->OnTouchPress(1, 10, 10, false);
    g_echo->pexa->OnTouchRelease(1, 10, 10, false);
    for (auto _ : state) benchmark::DoNotOptimize(g_echo->pexa->GetHitTestResult());
}

// The host consumes each frame by copying it, as a host that keeps it does.
void BM_RenderUpdateStatisticsPairs(benchmark::State& state)
{
    constexpr uint32_t kWidth = 360, kHeight = 640;
    std::vector<char> host(kWidth * kHeight * 4);
    auto consume = [&](const char* frame, uint32_t w, uint32_t h) {
        // A 360 x 640 frame takes 921,600 bytes, exactly the size of the host buffer. A larger
        // frame would need a larger buffer.
        std::memcpy(host.data(), frame, static_cast<size_t>(w) * h * 4);
        // Makes the compiler treat the copied bytes as used, so the copy is not dropped.
        benchmark::ClobberMemory();
        return true;
    };
    // Both handlers get the same callback, size and source frame; only the statistics setting
    // differs.
    auto on = MIVO::Pexa::PexaOutputHandler::Create(kWidth, kHeight, consume);
    on->SetFrameStatistics(true);
    auto off = MIVO::Pexa::PexaOutputHandler::Create(kWidth, kHeight, consume);
    off->SetFrameStatistics(false);
    std::vector<char> frame(kWidth * kHeight * 4, 1);
    MIVO::bench::BlockPairs(state, 20, [&] { on->OnRenderUpdate(frame.data(), kWidth, kHeight); },
               [&] { off->OnRenderUpdate(frame.data(), kWidth, kHeight); });
}

void BM_TracePointPairs(benchmark::State& state)
{
    // Cleared before the shim is installed, as this row is about trace points with tracing off.
    unsetenv("VUTRACE_TAGS");
    MIVO::Pexa::InstallTraceShim();
    MIVO::bench::BlockPairs(state, 100000, [] { TRACE_EVENT1("base", "bench", "n", 1); },
               [] { benchmark::DoNotOptimize(time(nullptr)); });
}

void BM_LogStatementPairs(benchmark::State& state)
{
    MIVO::Pexa::InstallLogSink();
    int n = 0;
    MIVO::bench::BlockPairs(state, 100, [&] { LOG(INFO) << "bench line " << ++n; },
               [&] {
                   // The peer formats its line too, so the ratio shows the cost of the log
                   // statement's path and not that of building the text.
                   std::string line = "bench line " + std::to_string(++n);
                   MIVO::Pexa::VuLogAdapter::PrintLog(MIVO::Pexa::LogLevelAdapter::INFO, "chromium", "%{public}s",
                                                      line.c_str());
               });
}

// Compares two separately run rows by name. It only prints: an OVER does not change the exit code
// of main.
void PrintRatio(const MIVO::bench::RunCollector& c, const std::string& subject, const std::string& peer, double limit,
                bool real_time)
{
    const auto* s = c.Find(subject);
    const auto* p = c.Find(peer);
    // A row left out, for example by a benchmark filter, has no run to find.
    if (!s || !p) {
        std::printf("ratio %s / %s: not measured\n", subject.c_str(), peer.c_str());
        return;
    }
    // Subject over peer, so lower is better: 3 against 2 gives 1.500, which is ok under a limit of
    // 2.0. A ratio equal to the limit still passes.
    double ratio = real_time ? s->GetAdjustedRealTime() / p->GetAdjustedRealTime()
                             : s->GetAdjustedCPUTime() / p->GetAdjustedCPUTime();
    std::printf("ratio %s / %s = %.3f (limit %.2f) %s\n", subject.c_str(), peer.c_str(), ratio, limit,
                ratio <= limit ? "ok" : "OVER");
}

}  // namespace

BENCHMARK(BM_CreateLoadToFirstFramePairs)->UseRealTime()->Iterations(60);
// Has to run before BM_LoadWithDataPairs, which loads other documents into the same view and so
// replaces the page that holds the echo port.
BENCHMARK(BM_PortRoundTripPairs)->UseRealTime()->Iterations(400);
// The repetitions produce the median row that PrintRatio looks up.
BENCHMARK(BM_RawEvaluate)->UseRealTime()->Iterations(200)->Repetitions(3);
BENCHMARK(BM_LoadWithDataPairs)->UseRealTime()->Iterations(90);
BENCHMARK(BM_GetHitData)->UseRealTime()->Iterations(200)->Repetitions(3);
BENCHMARK(BM_RenderUpdateStatisticsPairs)->UseRealTime()->Iterations(200);
BENCHMARK(BM_TracePointPairs)->UseRealTime()->Iterations(200);
BENCHMARK(BM_LogStatementPairs)->UseRealTime()->Iterations(200);

int main(int argc, char** argv)
{
    // Log records go to a socket of this process, not to the machine's daemon.
    MIVO::testing::LogCapture capture;
    benchmark::Initialize(&argc, argv);
    InitializeWebEngine(MIVO::Pexa::PexaInitArgs());
    // Declared before echo and outside the benchmarks, since they reach it through g_raw.
    RawBrowser raw;
    if (!raw.Start()) {
        std::fprintf(stderr, "web_view_bench: no raw browser\n");
        return 1;
    }
    g_raw = &raw;
    EchoView echo;
    if (!StartEchoView(echo)) {
        std::fprintf(stderr, "web_view_bench: no echo page (url %s, title %s)\n",
                     echo.pexa ? echo.pexa->GetUrl().c_str() : "", echo.pexa ? echo.pexa->Title().c_str() : "");
        return 1;
    }
    g_echo = &echo;
    MIVO::bench::RunCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    MIVO::bench::PrintPairs(collector, "BM_CreateLoadToFirstFramePairs",
                            "CreatePexa+Load to the first host frame / raw createTarget+navigate+first frame", 1.3);
    MIVO::bench::PrintPairs(collector, "BM_RenderUpdateStatisticsPairs", "OnRenderUpdate statistics on / off", 1.1);
    MIVO::bench::PrintPairs(collector, "BM_TracePointPairs", "trace point, tracing off / time(nullptr)", 2.0);
    MIVO::bench::PrintPairs(collector, "BM_LogStatementPairs", "kit log statement / direct PrintLog", 1.3);
    MIVO::bench::PrintPairs(collector, "BM_PortRoundTripPairs", "port round trip / raw Runtime.evaluate", 3.0);
    MIVO::bench::PrintPairs(collector, "BM_LoadWithDataPairs", "LoadWithData to load end / raw navigate to loadEventFired",
                            1.2);
    // These names contain the iteration and repetition counts registered above. Changing 200 or 3
    // there without changing them here ends in "not measured".
    PrintRatio(collector, "BM_GetHitData/iterations:200/repeats:3/real_time_median",
               "BM_RawEvaluate/iterations:200/repeats:3/real_time_median", 2.0, true);
    g_echo = nullptr;
    // The view is destroyed and released before CefShutdown.
    echo.pexa->OnDestroy();
    echo.pexa.reset();
    g_raw = nullptr;
    // Dropped explicitly while the mutex, the condition variable and the frame map that its event
    // callback uses still exist.
    raw.connection.reset();
    CefShutdown();
    return 0;
}
