// The host cookie manager against the browser's own cookie commands, in one
// run over one browser: a synchronous SetCookie plus GetCookie against a raw
// Storage.setCookies plus Storage.getCookies. The ratio is printed at the end.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/path_service.h"
#include "include/cef_app.h"
#include "mivo_bench/run_collector.h"
#include "pexa_cookie_manager.h"
#include "pexa_engine.h"
#include "port/base/base_paths_mivo.h"
#include "services/network/cookie_manager.h"
#include "src/kit_context.h"
#include "vulog/testing/log_capture.h"

namespace {

void BM_HostSetAndGetCookie(benchmark::State& state)
{
    MIVO::Pexa::PexaCookieManager* cookies = GetCookieManager();
    int n = 0;
    for (auto _ : state) {
        std::string value = "bench=" + std::to_string(++n);
        if (cookies->SetCookie("https://bench.test.invalid/", value, false) != 0) state.SkipWithError("SetCookie");
        bool valid = false;
        benchmark::DoNotOptimize(cookies->GetCookie("https://bench.test.invalid/", valid, false));
    }
}

void BM_RawSetAndGetCookies(benchmark::State& state)
{
    network::CookieManager raw("");
    int n = 0;
    std::vector<CefCookie> jar;
    for (auto _ : state) {
        CefCookie cookie;
        cookie.name = "raw";
        cookie.value = std::to_string(++n);
        cookie.domain = "bench.test.invalid";
        cookie.path = "/";
        if (!raw.SetCookies({cookie})) state.SkipWithError("setCookies");
        if (!raw.GetAllCookies(&jar)) state.SkipWithError("getCookies");
    }
}

}  // namespace

BENCHMARK(BM_HostSetAndGetCookie)->UseRealTime()->Iterations(300)->Repetitions(3);
BENCHMARK(BM_RawSetAndGetCookies)->UseRealTime()->Iterations(300)->Repetitions(3);

using MIVO::bench::PrintRatioByRealTime;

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
    MIVO::bench::RunCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    PrintRatioByRealTime(collector, "BM_HostSetAndGetCookie/iterations:300/repeats:3/real_time_median",
                         "BM_RawSetAndGetCookies/iterations:300/repeats:3/real_time_median", 1.5);
    CefShutdown();
    std::string remove = "rm -rf '" + dir + "'";
    if (dir.rfind("/tmp/web_storage_bench.", 0) == 0) std::system(remove.c_str());
    return 0;
}
