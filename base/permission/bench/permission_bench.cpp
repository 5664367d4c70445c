// HasPermission answered from its cache (info lines not loggable) against
// an uncontended mutex plus std::map lookup of the same key. The cache is
// filled once through a registry and a bundle manager of this benchmark.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ext_permission_manager.h"
#include "ipc_skeleton.h"
#include "iservice_registry.h"
#include "mivo_bench/pairs.h"
#include "mivo_bench/run_collector.h"
#include "mivo_testing/child_process.h"
#include "parameters.h"
#include "vulog/testing/log_capture.h"

namespace {

using MIVO::ExternalDeviceManager::ExtPermissionManager;
using MIVO::testing::SpawnChild;
using MIVO::testing::StopChild;
using MIVO::testing::WaitUntil;

const std::string PERMISSION = "mivo.permission.ACCESS_DDK_USB";

// Blocks of lookups of each side in alternating pairs: the sides timed one
// after the other moved the ratio by more than the row's margin between
// runs of the same binary.
void BM_CacheHitAgainstMutexMapBlocks(benchmark::State& state)
{
    ExtPermissionManager& manager = ExtPermissionManager::GetInstance();
    std::mutex mutex;
    std::map<std::string, bool> rights;
    std::string key = std::to_string(MIVO::IPCSkeleton::GetCallingTokenID()) + "#" + PERMISSION;
    for (int i = 0; i < 8; ++i) {
        rights[std::to_string(10000 + i) + "#" + PERMISSION] = false;
    }
    rights[key] = true;
    auto hit = [&] { benchmark::DoNotOptimize(manager.HasPermission(PERMISSION)); };
    auto lookup = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        auto found = rights.find(key);
        benchmark::DoNotOptimize(found->second);
    };
    MIVO::bench::BlockPairs(state, 5000, hit, lookup);
}

BENCHMARK(BM_CacheHitAgainstMutexMapBlocks)->Iterations(600)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    char pattern[] = "/tmp/permission_bench_XXXXXX";
    std::string dir = mkdtemp(pattern);
    setenv("MIVO_IPC_DIR", dir.c_str(), 1);
    setenv("MIVO_PARAM_DIR", dir.c_str(), 1);
    setenv("MIVO_BUNDLE_TABLE", (dir + "/bundles").c_str(), 1);
    std::ofstream(dir + "/bundles") << getuid() << " bench.app 10\n";
    // The services' log lines go to a drained socket, as to a log daemon,
    // so the output is the figures.
    MIVO::testing::LogCapture logs;
    MIVO::system::SetParameter("persist.vulog.level", "5");
    pid_t registry = SpawnChild({IPC_REGISTRYD_PATH});
    WaitUntil([&] { return access((dir + "/registry").c_str(), F_OK) == 0; });
    pid_t host = SpawnChild({SA_HOST_PATH, BUNDLE_MGR_SA_PATH, OS_ACCOUNT_SA_PATH});
    bool filled = WaitUntil([] { return ExtPermissionManager::GetInstance().HasPermission(PERMISSION); });
    if (filled) {
        benchmark::Initialize(&argc, argv);
        MIVO::bench::RunCollector reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        MIVO::bench::PrintPairs(reporter, "BM_CacheHitAgainstMutexMapBlocks",
                                "permission cache hit / mutex and map lookup", 1.0);
        benchmark::Shutdown();
    } else {
        fprintf(stderr, "permission_bench: the cache could not be filled\n");
    }
    StopChild(host, SIGKILL);
    StopChild(registry, SIGTERM);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return filled ? 0 : 1;
}
