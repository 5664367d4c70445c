// The bridge against the kit's bare protocol, in one run over one browser:
// a page's call of a native method with three arguments and script with a
// result through the web view against the bare Runtime.evaluate round trip
// (in alternating pairs),
// and a load with two document-start scripts against the same scripts as
// the browser's own new-document scripts (in alternating pairs too). The
// ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "include/cef_app.h"
#include "mivo_bench/interleaved.h"
#include "mivo_bench/log_daemon.h"
#include "mivo_bench/run_collector.h"
#include "kit/browser_host_base.h"
#include "cef_delegate/pexa_handler_delegate.h"
#include "pexa_delegate.h"
#include "pexa_engine.h"
#include "pexa_impl.h"
#include "support/run_loop.h"

namespace {

std::shared_ptr<MIVO::Pexa::PexaDelegate> g_delegate;

bool Pump(const std::function<bool()>& done)
{
    return web_view_test::RunUntil(done, std::chrono::seconds(15), std::chrono::microseconds(0));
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

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// One ExecuteJavaScript with its result through the web view; < 0 when none came.
double ExecuteJavaScriptOnce(const std::shared_ptr<CountingCallback>& callback)
{
    int expected = callback->received + 1;
    auto start = Clock::now();
    g_delegate->ExecuteJavaScript("[1, 'a', 2.5]", callback, false);
    if (!Pump([&] { return callback->received == expected; })) return -1;
    return SecondsSince(start);
}

// The bare Runtime.evaluate round trip of the same script.
double RawEvaluateOnce()
{
    CefRefPtr<CefBrowserHostBase> host = g_delegate->GetHostBase();
    bool done = false;
    auto start = Clock::now();
    host->EvaluateScript("[1, 'a', 2.5]", [&](CefRefPtr<CefValue> value, const std::string&) {
        benchmark::DoNotOptimize(value.get());
        done = true;
    });
    if (!Pump([&] { return done; })) return -1;
    return SecondsSince(start);
}

// One evaluation whose script calls the native method: the round trip plus
// the page's synchronous call.
double PageNativeCallOnce()
{
    CefRefPtr<CefBrowserHostBase> host = g_delegate->GetHostBase();
    bool done = false;
    std::string text;
    auto start = Clock::now();
    host->EvaluateScript("o.f(1, 'a', [2])", [&](CefRefPtr<CefValue> value, const std::string&) {
        if (value && value->GetType() == VTYPE_STRING) text = value->GetString().ToString();
        done = true;
    });
    if (!Pump([&] { return done; }) || text != "done") return -1;
    return SecondsSince(start);
}

// Each kit path against the bare round trip in alternating pairs, so that
// the browser's state (its other pages, the machine's load) falls on both
// sides alike; run one after the other, the sides drifted apart by a third.
void BM_BridgeAgainstRawPairs(benchmark::State& state)
{
    auto callback = std::make_shared<CountingCallback>();
    MIVO::bench::Interleaved execute_pairs;
    MIVO::bench::Interleaved call_pairs;
    bool odd = false;
    for (auto _ : state) {
        double pair = odd ? call_pairs.Pair(PageNativeCallOnce, RawEvaluateOnce)
                          : execute_pairs.Pair([&] { return ExecuteJavaScriptOnce(callback); }, RawEvaluateOnce);
        odd = !odd;
        if (pair < 0) {
            state.SkipWithError("a call got no result or did not reach the native method");
            return;
        }
    }
    Pump([&] { return g_delegate->PendingJavaScriptCallbacks() == 0; });
    state.counters["execute_ratio"] = execute_pairs.SpreadA().median / execute_pairs.SpreadB().median;
    state.counters["call_ratio"] = call_pairs.SpreadA().median / call_pairs.SpreadB().median;
    state.counters["raw_us"] = execute_pairs.SpreadB().median * 1e6;
}

std::atomic<int> g_load_serial{0};

// Loads a fresh data page and waits until it completed and its scripts ran.
bool LoadOnce(CefRefPtr<CefBrowserHostBase> host)
{
    std::string mark = std::to_string(++g_load_serial);
    g_delegate->Load("data:text/html,<p>" + mark + "</p>");
    std::string probe = "document.readyState === 'complete' && document.body && document.body.textContent === '" +
                        mark + "' && window.a === 1 && window.b === 2";
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        bool done = false, ready = false;
        host->EvaluateScript(probe, [&](CefRefPtr<CefValue> value, const std::string&) {
            ready = value && value->GetType() == VTYPE_BOOL && value->GetBool();
            done = true;
        });
        if (!Pump([&] { return done; })) return false;
        if (ready) return true;
    }
    return false;
}

const char kScriptA[] = "window.a = 1;";
const char kScriptB[] = "window.b = 2;";

// One load timed between a set-up and a tear-down that stay off the clock;
// < 0 when the page did not load with its scripts.
double TimedLoad(CefRefPtr<CefBrowserHostBase> host, const std::function<void()>& set_up,
                 const std::function<void()>& tear_down)
{
    set_up();
    auto start = Clock::now();
    bool loaded = LoadOnce(host);
    double seconds = SecondsSince(start);
    tear_down();
    return loaded ? seconds : -1;
}

// One load with the two scripts as the web view's document-start scripts.
double LoadWithDocumentStartScriptsOnce(CefRefPtr<CefBrowserHostBase> host)
{
    return TimedLoad(
        host, [] { g_delegate->JavaScriptOnDocumentStart({{kScriptA, {"*"}}, {kScriptB, {"*"}}}); },
        [] { g_delegate->JavaScriptOnDocumentStart({}); });
}

// The same load with the scripts as the browser's own new-document scripts.
double LoadWithNewDocumentScriptsOnce(CefRefPtr<CefBrowserHostBase> host)
{
    std::vector<std::string> ids;
    return TimedLoad(
        host,
        [&] {
            for (const char* source : {kScriptA, kScriptB}) {
                devtools::Reply r = host->Call("Page.addScriptToEvaluateOnNewDocument", {{"source", source}});
                if (r.ok) ids.push_back(r.result.value("identifier", ""));
            }
        },
        [&] {
            for (const std::string& id : ids) {
                host->Call("Page.removeScriptToEvaluateOnNewDocument", {{"identifier", id}});
            }
        });
}

// In alternating pairs too: a load's time swings between about 25 and 60 ms
// from one run of loads to the next, which one side's run after the other's
// turned into ratios from 1.0 to 2.1.
void BM_LoadWithScriptsPairs(benchmark::State& state)
{
    CefRefPtr<CefBrowserHostBase> host = g_delegate->GetHostBase();
    MIVO::bench::Interleaved pairs;
    for (auto _ : state) {
        if (pairs.Pair([&] { return LoadWithDocumentStartScriptsOnce(host); },
                       [&] { return LoadWithNewDocumentScriptsOnce(host); }) < 0) {
            state.SkipWithError("the page did not load with its scripts");
            return;
        }
    }
    state.counters["load_ratio"] = pairs.SpreadA().median / pairs.SpreadB().median;
    state.counters["document_start_ms"] = pairs.SpreadA().median * 1e3;
    state.counters["new_document_ms"] = pairs.SpreadB().median * 1e3;
}

BENCHMARK(BM_BridgeAgainstRawPairs)->Iterations(800)->UseRealTime();
BENCHMARK(BM_LoadWithScriptsPairs)->Iterations(60)->UseRealTime();

bool LoadOnceWithoutScripts()
{
    g_delegate->Load("data:text/html,<p>start</p>");
    CefRefPtr<CefBrowserHostBase> host = g_delegate->GetHostBase();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        bool done = false, ready = false;
        host->EvaluateScript("document.readyState === 'complete' && typeof o === 'object'",
                             [&](CefRefPtr<CefValue> value, const std::string&) {
                                 ready = value && value->GetType() == VTYPE_BOOL && value->GetBool();
                                 done = true;
                             });
        if (!Pump([&] { return done; })) return false;
        if (ready) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    // The engine's required lines go to a log daemon of their own, as on a
    // device, not to a capture thread of this process.
    char dir[] = "/tmp/web_bridge_bench.XXXXXX";
    if (mkdtemp(dir) == nullptr) return 1;
    MIVO::bench::StartLogDaemon(MIVO_VULOGD, dir);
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
    if (!g_delegate || !Pump([] { return g_delegate->GetHostBase() != nullptr && g_delegate->GetHandlerDelegate()->GetBrowser(); })) return 1;
    MIVO::Pexa::PexaNativeMethodCallback f = [](const char**, int32_t) { return const_cast<char*>("done"); };
    const char* names[] = {"f"};
    g_delegate->RegisterNativeLumoJSFunction("o", names, {f}, 1);
    // The object reaches the documents loaded from now on.
    if (!LoadOnceWithoutScripts()) return 1;
    MIVO::bench::RunCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    if (const auto* pairs = collector.FindPrefix("BM_BridgeAgainstRawPairs")) {
        double call = pairs->counters.at("call_ratio").value;
        double execute = pairs->counters.at("execute_ratio").value;
        std::printf("ratio page native call / Runtime.evaluate = %.3f (limit 6.00) %s\n", call, call <= 6 ? "ok" : "OVER");
        std::printf("ratio ExecuteJavaScript with result / Runtime.evaluate = %.3f (limit 1.30) %s\n", execute,
                    execute <= 1.3 ? "ok" : "OVER");
        std::printf("raw Runtime.evaluate median %.0f us (medians of 400 alternating pairs each)\n",
                    pairs->counters.at("raw_us").value);
    }
    if (const auto* loads = collector.FindPrefix("BM_LoadWithScriptsPairs")) {
        double ratio = loads->counters.at("load_ratio").value;
        std::printf("ratio load with two document-start scripts / the same as new-document scripts = %.3f (medians %.1f "
                    "and %.1f ms of 60 alternating pairs, limit 1.50) %s\n",
                    ratio, loads->counters.at("document_start_ms").value, loads->counters.at("new_document_ms").value,
                    ratio <= 1.5 ? "ok" : "OVER");
    }
    g_delegate.reset();
    pexa->OnDestroy();
    pexa.reset();
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    Pump([&] { return std::chrono::steady_clock::now() > until; });
    CefShutdown();
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
    return 0;
}
