// HasPermission answered from its cache (info lines not loggable) against
// an uncontended mutex plus std::map lookup of the same key. The cache is
// filled once through a registry and a bundle manager of this benchmark.
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../../../ipc/binding/bench/ratio_reporter.h"
#include "ext_permission_manager.h"
#include "ipc_skeleton.h"
#include "iservice_registry.h"
#include "parameters.h"

namespace {

using MIVO::ExternalDeviceManager::ExtPermissionManager;

const std::string PERMISSION = "mivo.permission.ACCESS_DDK_USB";

pid_t Spawn(const std::vector<std::string>& argv)
{
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        std::vector<char*> args;
        for (const auto& arg : argv) {
            args.push_back(const_cast<char*>(arg.c_str()));
        }
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

void BM_HasPermissionCacheHit(benchmark::State& state)
{
    ExtPermissionManager& manager = ExtPermissionManager::GetInstance();
    for (auto _ : state) {
        benchmark::DoNotOptimize(manager.HasPermission(PERMISSION));
    }
}

void BM_MutexMapLookup(benchmark::State& state)
{
    std::mutex mutex;
    std::map<std::string, bool> rights;
    std::string key = std::to_string(MIVO::IPCSkeleton::GetCallingTokenID()) + "#" + PERMISSION;
    for (int i = 0; i < 8; ++i) {
        rights[std::to_string(10000 + i) + "#" + PERMISSION] = false;
    }
    rights[key] = true;
    for (auto _ : state) {
        std::lock_guard<std::mutex> lock(mutex);
        auto found = rights.find(key);
        benchmark::DoNotOptimize(found->second);
    }
}

BENCHMARK(BM_HasPermissionCacheHit);
BENCHMARK(BM_MutexMapLookup);

}  // namespace

int main(int argc, char** argv)
{
    char pattern[] = "/tmp/permission_bench_XXXXXX";
    std::string dir = mkdtemp(pattern);
    setenv("MIVO_IPC_DIR", dir.c_str(), 1);
    setenv("MIVO_PARAM_DIR", dir.c_str(), 1);
    setenv("MIVO_BUNDLE_TABLE", (dir + "/bundles").c_str(), 1);
    std::ofstream(dir + "/bundles") << getuid() << " bench.app 10\n";
    MIVO::system::SetParameter("persist.vulog.level", "5");
    pid_t registry = Spawn({IPC_REGISTRYD_PATH});
    for (int i = 0; i < 1000 && access((dir + "/registry").c_str(), F_OK) != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_t host = Spawn({SA_HOST_PATH, BUNDLE_MGR_SA_PATH, OS_ACCOUNT_SA_PATH});
    bool filled = false;
    for (int i = 0; i < 1000 && !filled; ++i) {
        filled = ExtPermissionManager::GetInstance().HasPermission(PERMISSION);
        if (!filled) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    if (filled) {
        benchmark::Initialize(&argc, argv);
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        reporter.PrintRatio("BM_HasPermissionCacheHit", "BM_MutexMapLookup", 2.0);
        benchmark::Shutdown();
    } else {
        fprintf(stderr, "permission_bench: the cache could not be filled\n");
    }
    kill(host, SIGKILL);
    kill(registry, SIGTERM);
    waitpid(host, nullptr, 0);
    waitpid(registry, nullptr, 0);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return filled ? 0 : 1;
}
