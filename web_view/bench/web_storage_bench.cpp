// The host cookie manager and web storage against the browser's own
// commands, in one run over one browser: a synchronous SetCookie plus
// GetCookie against a raw Storage.setCookies plus Storage.getCookies, and
// GetOrigins over 20 origins against 20 raw Storage.getUsageAndQuota, each
// in alternating pairs. The ratios are printed at the end.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "base/path_service.h"
#include "content/storage_partition.h"
#include "include/cef_app.h"
#include "include/cef_request_context.h"
#include "include/cef_task.h"
#include "mivo_bench/pairs.h"
#include "pexa_cookie_manager.h"
#include "pexa_engine.h"
#include "pexa_impl.h"
#include "pexa_web_storage.h"
#include "port/base/base_paths_mivo.h"
#include "services/network/cookie_manager.h"
#include "kit/browser_host_core.h"
#include "src/kit_context.h"
#include "vulog/testing/log_capture.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

using MIVO::bench::PrintPairs;
using MIVO::bench::ReportPairs;

// The host's synchronous SetCookie and GetCookie against the raw
// Storage.setCookies and getCookies, in alternating pairs: run one after the
// other, the sides met the browser in different states.
void BM_CookiePairs(benchmark::State& state)
{
    MIVO::Pexa::PexaCookieManager* cookies = GetCookieManager();
    network::CookieManager raw("");
    int n = 0;
    auto host = [&] {
        auto start = Clock::now();
        std::string value = "bench=" + std::to_string(++n);
        if (cookies->SetCookie("https://bench.test.invalid/", value, false) != 0) return -1.0;
        bool valid = false;
        benchmark::DoNotOptimize(cookies->GetCookie("https://bench.test.invalid/", valid, false));
        return SecondsSince(start);
    };
    std::vector<CefCookie> jar;
    auto bare = [&] {
        auto start = Clock::now();
        CefCookie cookie;
        cookie.name = "raw";
        cookie.value = std::to_string(++n);
        cookie.domain = "bench.test.invalid";
        cookie.path = "/";
        if (!raw.SetCookies({cookie}) || !raw.GetAllCookies(&jar)) return -1.0;
        return SecondsSince(start);
    };
    MIVO::bench::Interleaved pairs;
    for (auto _ : state) {
        if (pairs.Pair(host, bare) < 0) {
            state.SkipWithError("a cookie call failed");
            return;
        }
    }
    ReportPairs(state, pairs);
}

constexpr int kOrigins = 20;

std::string BenchOrigin(int i) { return "https://o" + std::to_string(i) + ".bench.test.invalid"; }

// Ends the UI loop the row waits in, as a host's loop would sleep between
// tasks rather than spin (a spinning loop competes with the browser for CPU).
struct OriginsDone : public MIVO::Pexa::PexaValueCallback<std::vector<MIVO::Pexa::PexaWebStorageOrigin>> {
    void OnReceiveValue(std::vector<MIVO::Pexa::PexaWebStorageOrigin>) override
    {
        done = true;
        if (CefCurrentlyOn(TID_UI)) {
            CefQuitMessageLoop();
        } else {
            CefPostTask(TID_UI, [] { CefQuitMessageLoop(); });
        }
    }
    std::atomic<bool> done{false};
};

// Storage commands go to a page of the context: one blank view, opened for
// the storage rows only (the cookie rows run without a page).
std::shared_ptr<MIVO::Pexa::PexaImpl>& View()
{
    static std::shared_ptr<MIVO::Pexa::PexaImpl> view;
    if (view) return view;
    static char surface[1];
    MIVO::Pexa::PexaCreateInfo info;
    info.width = 64;
    info.height = 64;
    info.output_frame_callback = [](const char*, uint32_t, uint32_t) { return true; };
    info.init_args.is_enhance_surface = true;
    info.enhance_surface_info = surface;
    CreatePexa(info, view);
    return view;
}

// The origins have no stored data: both sides put the browser the same 20
// questions, the host's list then keeps none of them. Alternating pairs.
void BM_OriginsPairs(benchmark::State& state)
{
    if (!View()) {
        state.SkipWithError("no page");
        return;
    }
    MIVO::Pexa::PexaWebStorage* storage = GetWebStorage();
    cef_kit::Context* c = cef_kit::Context::Get();
    devtools::Connection* connection = c->EnsureConnection(1.0, 0, 0);
    // Sent on the open page, as the kit sends them.
    CefRefPtr<CefBrowserHostCore> page = c->FindByRequestContext(CefRequestContext::GetGlobalContext().get());
    if (!page) {
        state.SkipWithError("no page");
        return;
    }
    std::string session = page->session_id();
    auto host = [&] {
        auto start = Clock::now();
        auto done = std::make_shared<OriginsDone>();
        storage->GetOrigins(done);
        if (!done->done) CefRunMessageLoop();
        // An answer given before the loop ran left a quit behind: take it.
        while (!done->done) CefDoMessageLoopWork();
        return SecondsSince(start);
    };
    std::mutex mutex;
    std::condition_variable answered;
    bool failed = false;
    auto bare = [&] {
        auto start = Clock::now();
        int waiting = kOrigins;
        for (int i = 0; i < kOrigins; ++i) {
            connection->Send("Storage.getUsageAndQuota", {{"origin", BenchOrigin(i)}}, session,
                             [&](const devtools::Reply& r) {
                                 std::lock_guard<std::mutex> hold(mutex);
                                 if (!r.ok) failed = true;
                                 if (--waiting == 0) answered.notify_one();
                             });
        }
        std::unique_lock<std::mutex> hold(mutex);
        answered.wait(hold, [&] { return waiting == 0; });
        return failed ? -1.0 : SecondsSince(start);
    };
    MIVO::bench::Interleaved pairs;
    for (auto _ : state) {
        if (pairs.Pair(host, bare) < 0) {
            state.SkipWithError("getUsageAndQuota failed");
            return;
        }
    }
    ReportPairs(state, pairs);
}

}  // namespace

BENCHMARK(BM_CookiePairs)->UseRealTime()->Iterations(600);
BENCHMARK(BM_OriginsPairs)->UseRealTime()->Iterations(200);

int main(int argc, char** argv)
{
    MIVO::testing::LogCapture capture;
    char pattern[] = "/tmp/web_storage_bench.XXXXXX";
    std::string dir = mkdtemp(pattern) ? pattern : "/tmp";
    setenv("MIVO_WEB_ADAPTER_ROOT", dir.c_str(), 1);
    base::PathService::Override(base::DIR_CACHE_MIVO, base::FilePath(dir));
    benchmark::Initialize(&argc, argv);
    InitializeWebEngine(MIVO::Pexa::PexaInitArgs());
    // The browser starts; the cookie manager is handed its jar.
    if (!cef_kit::Context::Get() || !cef_kit::Context::Get()->EnsureConnection(1.0, 0, 0)) return 1;
    // The origins the kit would have seen pages of.
    for (int i = 0; i < kOrigins; ++i) content::NoteStorageOrigin(CefRequestContext::GetGlobalContext(), BenchOrigin(i) + "/");
    MIVO::bench::RunCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    PrintPairs(collector, "BM_CookiePairs", "SetCookie + GetCookie / Storage.setCookies + getCookies", 1.5);
    PrintPairs(collector, "BM_OriginsPairs", "GetOrigins of 20 origins / 20 Storage.getUsageAndQuota", 1.3);
    if (View()) View()->OnDestroy();
    View().reset();
    CefShutdown();
    std::string remove = "rm -rf '" + dir + "'";
    if (dir.rfind("/tmp/web_storage_bench.", 0) == 0) std::system(remove.c_str());
    return 0;
}
