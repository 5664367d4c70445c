// The kit against the raw pipe, in one run: each kit path is measured with
// its bare protocol peer on the same browser process kind, and the ratios
// are printed at the end (real time: both sides wait for the browser).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>

#include "devtools/connection.h"
#include "include/cef_app.h"
#include "include/cef_client.h"
#include "kit/browser_host_core.h"
#include "kit/kit.h"
#include "mivo_bench/pairs.h"

namespace {

using devtools::Json;

// Steps the message loop until done() holds or 20 seconds have passed. Both outcomes return alike,
// so the condition itself is what tells them apart.
void Pump(const std::function<bool()>& done)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        CefDoMessageLoopWork();
        // The short sleep keeps the wait from spinning a core. Pump is used for set-up only, so no
        // measured time contains it.
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

// One object acts as the client and as its three handlers. The callbacks only store the browser
// and keep counts, which the waiting code compares with earlier values.
class BenchClient : public CefClient, public CefLifeSpanHandler, public CefLoadHandler, public CefRenderHandler {
public:
    BenchClient(int w, int h, float ratio) : w_(w), h_(h), ratio_(ratio) {}
    CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
    CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
    CefRefPtr<CefRenderHandler> GetRenderHandler() override { return this; }
    void OnAfterCreated(CefRefPtr<CefBrowser> b) override { browser = b; }
    void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int) override
    {
        ++load_ends;
        if (quit_on_load) CefQuitMessageLoop();
    }
    // On only while a load is timed under CefRunMessageLoop. MakeBrowser steps the loop through
    // Pump and has no run to quit.
    bool quit_on_load = false;
    // The rectangle is in view units and the device scale factor turns it into pixels: 540x1170 at
    // 2.0 gives the 1080x2340 of the paint benchmark.
    void GetViewRect(CefRefPtr<CefBrowser>, CefRect& r) override { r = CefRect(0, 0, w_, h_); }
    bool GetScreenInfo(CefRefPtr<CefBrowser>, CefScreenInfo& info) override
    {
        info.device_scale_factor = ratio_;
        return true;
    }
    void OnPaint(CefRefPtr<CefBrowser>, PaintElementType, const RectList&, const void*, int, int) override { ++paints; }
    CefRefPtr<CefBrowser> browser;
    int load_ends = 0, paints = 0;

private:
    int w_, h_;
    float ratio_;
    IMPLEMENT_REFCOUNTING(BenchClient);
};

// Waits until the browser exists and, for a non-empty url, until its first load has ended. An
// empty url skips the second wait, and the caller then issues its own LoadURL, as BM_LoadPairs
// does.
CefRefPtr<BenchClient> MakeBrowser(int w, int h, float ratio, const std::string& url)
{
    CefRefPtr<BenchClient> client = new BenchClient(w, h, ratio);
    CefWindowInfo window;
    CefBrowserHost::CreateBrowser(window, client, url, CefBrowserSettings(), nullptr,
                                  CefRequestContext::CreateContext(CefRequestContextSettings()));
    Pump([&] { return client->browser && (url.empty() || client->load_ends > 0); });
    return client;
}

// The raw peer: one connection of its own, one page, events counted on
// the IO thread's poster directly.
struct RawPage {
    std::unique_ptr<devtools::Connection> connection;
    std::string session;
    std::mutex mutex;
    std::condition_variable cv;
    // Grows under mutex and is never reset, so a waiter compares it with a count taken earlier.
    int load_events = 0;
    std::vector<std::string> recorded;  // event texts, for the parse benchmark

    // Creates a blank page and attaches to it with flatten set, so that later commands reach the
    // page by passing the session id on this same connection. Returns false when no connection
    // started or no session id came back.
    bool Start()
    {
        devtools::Connection::Callbacks callbacks;
        // Tasks run right where the connection posts them, so waiters are woken through cv and
        // need no message loop.
        callbacks.post = [this](std::function<void()> task) { task(); };
        callbacks.on_event = [this](const devtools::Message& m) {
            std::lock_guard<std::mutex> lock(mutex);
            if (m.method == "Page.loadEventFired") ++load_events;
            // The cap bounds the input of the parse benchmark. Events past it still count and
            // still notify.
            if (recorded.size() < 2000) {
                // Puts the message back into its protocol form, so that the recorded text can be
                // fed to a reader again.
                Json whole = {{"method", m.method}, {"params", m.body}};
                if (!m.session_id.empty()) whole["sessionId"] = m.session_id;
                recorded.push_back(whole.dump());
            }
            cv.notify_all();
        };
        devtools::LaunchOptions options;
        options.extra_switches = {"--no-sandbox"};
        std::string error;
        connection = devtools::Connection::Start(options, callbacks, &error);
        if (!connection) return false;
        devtools::Reply t = connection->Call("Target.createTarget", {{"url", "about:blank"}});
        devtools::Reply a = connection->Call("Target.attachToTarget", {{"targetId", t.result["targetId"]}, {"flatten", true}});
        session = a.result.value("sessionId", "");
        // Without Page.enable no Page.loadEventFired would arrive, and each raw navigation would
        // run into its timeout.
        for (const char* m : {"Page.enable", "Runtime.enable", "Network.enable"}) connection->Call(m, {}, session);
        return !session.empty();
    }
};

// Points at a local of main, which sets it before the benchmarks run and clears it afterwards.
RawPage* g_raw = nullptr;
std::string g_page = "data:text/html,<title>bench</title><p>hello</p>";

double SecondsOf(const std::function<void()>& work)
{
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The raw page's navigation to its load event; < 0 when none came.
double RawNavigateOnce()
{
    bool loaded = false;
    double seconds = SecondsOf([&] {
        std::unique_lock<std::mutex> lock(g_raw->mutex);
        // Read before the command goes out. If it were read later, a fast event could already be
        // included and the wait would look for one more that never comes. With 7 here, a count of
        // 8 ends the wait, even if it was reached before the wait began.
        int before = g_raw->load_events;
        // Released for the send, because the event callback takes the same mutex.
        lock.unlock();
        g_raw->connection->Send("Page.navigate", {{"url", g_page}}, g_raw->session, nullptr);
        lock.lock();
        loaded = g_raw->cv.wait_for(lock, std::chrono::seconds(20), [&] { return g_raw->load_events > before; });
    });
    return loaded ? seconds : -1;
}

// Times one evaluation up to its reply. A failed reply gives -1, which no real duration can be.
double RawEvaluateOnce()
{
    bool ok = false;
    double seconds = SecondsOf([&] {
        devtools::Reply r = g_raw->connection->Call("Runtime.evaluate", {{"expression", "1+2"}, {"returnByValue", true}},
                                                   g_raw->session);
        ok = r.ok;
    });
    return ok ? seconds : -1;
}

// One evaluation on a kit page, the UI loop run as a host runs it.
double KitEvaluateOnce(CefBrowserHostCore* host, const std::string& script)
{
    bool done = false;
    double seconds = SecondsOf([&] {
        host->EvaluateScript(script, [&](CefRefPtr<CefValue> v, const std::string&) {
            // Both scripts used here must yield 3. The loop is quit whatever the result, so a
            // wrong value ends in -1 and not in a hang.
            done = v->GetInt() == 3;
            CefQuitMessageLoop();
        });
        // The callback writes to locals by reference, so this frame has to last until it has run;
        // the running loop holds it here.
        CefRunMessageLoop();
    });
    return done ? seconds : -1;
}

using MIVO::bench::ReportPairs;

// Each kit path against its raw peer in alternating pairs: the two browsers
// and the machine change state between runs, so sides timed one after the
// other compared different machines.
void BM_LoadPairs(benchmark::State& state)
{
    CefRefPtr<BenchClient> client = MakeBrowser(200, 200, 1.0f, "");
    client->quit_on_load = true;
    // The UI loop itself, as a host runs it: it wakes on each posted task.
    auto kit = [&] {
        int before = client->load_ends;
        double seconds = SecondsOf([&] {
            client->browser->GetMainFrame()->LoadURL(g_page);
            CefRunMessageLoop();
        });
        // A loop that was quit without a new load end counts as a failure, not as a fast load.
        return client->load_ends > before ? seconds : -1;
    };
    MIVO::bench::Interleaved pairs;
    for (auto _ : state) {
        if (pairs.Pair(kit, RawNavigateOnce) < 0) {
            // SkipWithError does not leave the loop by itself, hence the break.
            state.SkipWithError("a load did not end");
            break;
        }
    }
    // Switched off before closing, so that a late load end cannot quit a loop that a later
    // benchmark runs.
    client->quit_on_load = false;
    client->browser->GetHost()->CloseBrowser(true);
    ReportPairs(state, pairs);
}

void BM_ScriptPairs(benchmark::State& state)
{
    CefRefPtr<BenchClient> client = MakeBrowser(100, 100, 1.0f, g_page);
    // The cast is unchecked and relies on the browser's host being a CefBrowserHostCore.
    auto* host = static_cast<CefBrowserHostCore*>(client->browser->GetHost().get());
    // The raw page paints nothing; neither does this one while measured.
    host->WasHidden(true);
    MIVO::bench::Interleaved pairs;
    for (auto _ : state) {
        if (pairs.Pair([&] { return KitEvaluateOnce(host, "1+2"); }, RawEvaluateOnce) < 0) {
            state.SkipWithError("wrong result");
            break;
        }
    }
    client->browser->GetHost()->CloseBrowser(true);
    ReportPairs(state, pairs);
}

void BM_SyncBridgePairs(benchmark::State& state)
{
    // Echoes the request body: the script sends '3', reads "3" back, and the unary plus makes it
    // the number that KitEvaluateOnce expects.
    cef_kit::SetSyncBridgeHandler(
        [](CefRefPtr<CefBrowser>, const std::string&, const std::string&, const std::string& body) { return body; });
    CefRefPtr<BenchClient> client = MakeBrowser(100, 100, 1.0f, g_page);
    auto* host = static_cast<CefBrowserHostCore*>(client->browser->GetHost().get());
    // The false passed to open() makes the request synchronous. The script blocks until the
    // handler's answer is there, so one evaluation holds one full bridge trip.
    const std::string call =
        "(() => { const x = new XMLHttpRequest(); x.open('POST', 'https://bridge.pexa.invalid/c', false);"
        " x.send('3'); return +x.responseText; })()";
    MIVO::bench::Interleaved pairs;
    for (auto _ : state) {
        if (pairs.Pair([&] { return KitEvaluateOnce(host, call); }, RawEvaluateOnce) < 0) {
            state.SkipWithError("wrong result");
            break;
        }
    }
    client->browser->GetHost()->CloseBrowser(true);
    // The handler is not tied to this browser, so it is taken out before other benchmarks run.
    cef_kit::SetSyncBridgeHandler(nullptr);
    ReportPairs(state, pairs);
}

// Joins the events in the framing of the protocol pipe, each text followed by one NUL. The JSON
// writer escapes control characters, so a NUL cannot occur inside a text and is a reliable
// separator.
std::string RecordedStream()
{
    std::string stream;
    for (const std::string& m : g_raw->recorded) {
        stream += m;
        stream.push_back('\0');
    }
    return stream;
}

// The kit's reader and a bare nlohmann parse of the same recorded stream, in
// alternating pairs: run one after the other, each side met the machine in
// another state and the ratio followed the load rather than the code.
void BM_ReaderParseAgainstNlohmann(benchmark::State& state)
{
    const std::string stream = RecordedStream();
    std::atomic<int> dispatched{0};
    devtools::Connection::Callbacks callbacks;
    // Running each task where it is posted adds no queue or thread change to the reader's side.
    callbacks.post = [&](std::function<void()> task) { task(); };
    callbacks.on_event = [&](const devtools::Message&) { ++dispatched; };
    auto reader = devtools::Connection::CreateDetachedForTesting(callbacks);
    auto kit = [&] { return SecondsOf([&] { reader->FeedForTesting(stream.data(), stream.size()); }); };
    auto peer = [&] {
        return SecondsOf([&] {
            size_t start = 0;
            // Each text ends in a NUL, so the search succeeds while start is inside the stream.
            // Texts of 10 and 4 bytes move start from 0 to 11 to 16, which is the size and ends
            // the loop.
            while (start < stream.size()) {
                size_t nul = stream.find('\0', start);
                Json j = Json::parse(stream.begin() + static_cast<std::ptrdiff_t>(start),
                                     stream.begin() + static_cast<std::ptrdiff_t>(nul), nullptr, false);
                benchmark::DoNotOptimize(j);
                start = nul + 1;
            }
        });
    };
    MIVO::bench::Interleaved pairs;
    for (auto _ : state) pairs.Pair(kit, peer);
    // A reader that gave up early would look fast, so it must still be alive and have dispatched
    // events. An empty recording is caught here too.
    if (!reader->alive() || dispatched.load() == 0) state.SkipWithError("the reader failed on the recorded stream");
    ReportPairs(state, pairs);
}

// In a data: URL %25 stands for a percent sign, so the page computes i++%256 and the red channel
// steps from 0 to 255 and starts over. Each animation frame therefore differs from the last and
// calls for a new paint.
void BM_PaintRate1080x2340(benchmark::State& state)
{
    // An animated page: every animation frame changes the colour.
    const std::string animated =
        "data:text/html,<body style='margin:0'><script>let i=0;function f(){document.body.style.background="
        "'rgb('+(i++%25256)+',0,0)';requestAnimationFrame(f)}f()</script>";
    CefRefPtr<BenchClient> client = MakeBrowser(540, 1170, 2.0f, animated);
    for (auto _ : state) {
        // Posted before the loop starts, since nothing else ends this run: quit_on_load stays
        // false here.
        CefPostDelayedTask(TID_UI, CefCreateClosureTask([] { CefQuitMessageLoop(); }), 3000);
        CefRunMessageLoop();
    }
    cef_kit::FrameStats stats = cef_kit::GetFrameStats(client->browser->GetHost());
    std::vector<double> lat = stats.latencies_ms;
    std::sort(lat.begin(), lat.end());
    // Takes the upper middle of the sorted list: of 4 latencies the third smallest. Without
    // samples it is 0.
    double p50 = lat.empty() ? 0 : lat[lat.size() / 2];
    state.counters["frame_events"] = static_cast<double>(stats.received);
    state.counters["paints"] = static_cast<double>(stats.delivered);
    // With no frame events the ratio is 0, which main prints as UNDER.
    state.counters["paint_ratio"] = stats.received ? static_cast<double>(stats.delivered) / stats.received : 0;
    state.counters["latency_p50_ms"] = p50;
    client->browser->GetHost()->CloseBrowser(true);
}

using MIVO::bench::PrintPairs;

}  // namespace

// The iteration count is the number of pairs, one kit run and one raw run each.
BENCHMARK(BM_LoadPairs)->UseRealTime()->Iterations(120);
BENCHMARK(BM_ScriptPairs)->UseRealTime()->Iterations(600);
BENCHMARK(BM_SyncBridgePairs)->UseRealTime()->Iterations(400);
BENCHMARK(BM_ReaderParseAgainstNlohmann)->UseRealTime()->Iterations(600);
// One iteration is already three seconds of animation.
BENCHMARK(BM_PaintRate1080x2340)->UseRealTime()->Iterations(1);

// Starts both browsers before any benchmark runs. CEF gets a fixed argument list of its own, and
// the command line goes to the benchmark library alone.
int main(int argc, char** argv)
{
    static char program[] = "engine_kit_bench";
    static char no_sandbox[] = "--no-sandbox";
    // CefMainArgs keeps only the pointer, so the array and its strings are static.
    static char* kit_argv[] = {program, no_sandbox, nullptr};
    CefSettings settings;
    settings.log_severity = LOGSEVERITY_WARNING;
    if (!CefInitialize(CefMainArgs(2, kit_argv), settings, nullptr, nullptr)) return 1;
    RawPage raw;
    if (!raw.Start()) return 1;
    g_raw = &raw;
    // Some traffic to record for the parse benchmark: loads and evaluations.
    for (int i = 0; i < 20; ++i) {
        raw.connection->Call("Page.navigate", {{"url", g_page}}, raw.session);
        raw.connection->Call("Runtime.evaluate", {{"expression", "console.log('x', {a: 1}, [1, 2, 3])"}}, raw.session);
    }
    benchmark::Initialize(&argc, argv);
    MIVO::bench::RunCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    PrintPairs(collector, "BM_LoadPairs", "load of a data: page to load end / raw navigate to loadEventFired", 1.2);
    PrintPairs(collector, "BM_ScriptPairs", "script with result / raw Runtime.evaluate", 1.3);
    PrintPairs(collector, "BM_ReaderParseAgainstNlohmann", "reader parse and dispatch / nlohmann parse", 1.2);
    PrintPairs(collector, "BM_SyncBridgePairs", "synchronous bridge call / raw Runtime.evaluate", 6.0);
    // Looked up by prefix because the library appends its settings to the registered name. It is
    // null when the benchmark was filtered out.
    const auto* paint = collector.FindPrefix("BM_PaintRate1080x2340");
    if (paint) {
        double ratio = paint->counters.at("paint_ratio").value;
        double p50 = paint->counters.at("latency_p50_ms").value;
        std::printf("ratio OnPaint / screencast frame events = %.3f (limit >= 0.95) %s\n", ratio,
                    ratio >= 0.95 ? "ok" : "UNDER");
        std::printf("added latency p50 = %.2f ms at 1080x2340 (limit 8) %s\n", p50, p50 <= 8 ? "ok" : "OVER");
    }
    g_raw = nullptr;
    // Members are destroyed in reverse order, so the connection, declared first, would outlive the
    // mutex, cv and list that its event callback uses. Resetting it here ends it while they still
    // exist.
    raw.connection.reset();
    CefShutdown();
    return 0;
}
