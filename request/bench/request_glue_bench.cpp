// IsOnline against the bare IPC round trips it makes on the stand-in net
// manager (default net, its capabilities; online, the roaming check adds a
// registry lookup of the telephony service), and GetHost against a
// mutex-guarded copy of the same string. Ratios are printed at the end.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "c_request_glue.h"
#include "get_proxy.h"
#include "network_adapter.h"
#include "request_log.h"
#include "iservice_registry.h"
#include "message_option.h"
#include "message_parcel.h"
#include "mivo_bench/run_collector.h"
#include "net_all_capabilities.h"
#include "net_manager_protocol.h"
#include "parameters.h"

using namespace MIVO;
using namespace MIVO::NetManagerStandard;

namespace {

sptr<IRemoteObject> g_netManager;

void RoundTrip(uint32_t code, int32_t netId)
{
    MessageParcel data;
    MessageParcel reply;
    MessageOption option;
    data.WriteInterfaceToken(NET_CONN_SERVICE_DESCRIPTOR);
    if (code == CMD_GET_CAPABILITIES) {
        data.WriteInt32(netId);
    }
    g_netManager->SendRequest(code, data, reply, option);
    int32_t result = 0;
    reply.ReadInt32(result);
    benchmark::DoNotOptimize(result);
}

void BM_IsOnline(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(IsOnline());
    }
}

void BM_TwoRoundTrips(benchmark::State& state)
{
    for (auto _ : state) {
        RoundTrip(CMD_GET_DEFAULT_NET, 0);
        RoundTrip(CMD_GET_CAPABILITIES, 2);
    }
}

// What IsOnline does online, bare: the two queries, then the registry and
// the telephony lookup of the roaming check.
void BM_ThreeRoundTrips(benchmark::State& state)
{
    for (auto _ : state) {
        RoundTrip(CMD_GET_DEFAULT_NET, 0);
        RoundTrip(CMD_GET_CAPABILITIES, 2);
        sptr<ISystemAbilityManager> registry = SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
        benchmark::DoNotOptimize(registry->CheckSystemAbility(4010));
    }
}

void BM_LogLine(benchmark::State& state)
{
    for (auto _ : state) {
        REQUEST_LOGD("upload roaming");
    }
}

void BM_UpdateRoaming(benchmark::State& state)
{
    for (auto _ : state) {
        MIVO::Request::NetworkAdapter::GetInstance().UpdateRoaming();
    }
}

std::mutex g_copyMutex;
std::string g_copy = "proxy.example.com";

void BM_GetHost(benchmark::State& state)
{
    for (auto _ : state) {
        CStringWrapper host = GetHost();
        benchmark::DoNotOptimize(host.cStr);
        DeleteChar(host.cStr);
    }
}

void BM_GuardedCopy(benchmark::State& state)
{
    for (auto _ : state) {
        std::lock_guard<std::mutex> lock(g_copyMutex);
        char* copy = new char[g_copy.size()];
        g_copy.copy(copy, g_copy.size());
        benchmark::DoNotOptimize(copy);
        delete[] copy;
    }
}

pid_t Spawn(const std::vector<std::string>& argv)
{
    pid_t pid = fork();
    if (pid == 0) {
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

bool WaitFor(int32_t id)
{
    for (int i = 0; i < 500; ++i) {
        auto registry = SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
        if (registry != nullptr && registry->GetSystemAbility(id) != nullptr) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace

BENCHMARK(BM_IsOnline)->Repetitions(5);
BENCHMARK(BM_TwoRoundTrips)->Repetitions(5);
BENCHMARK(BM_ThreeRoundTrips)->Repetitions(5);
BENCHMARK(BM_GetHost)->Repetitions(5);
BENCHMARK(BM_LogLine);
BENCHMARK(BM_UpdateRoaming);
BENCHMARK(BM_GuardedCopy)->Repetitions(5);

int main(int argc, char** argv)
{
    char pattern[] = "/tmp/request_glue_bench-XXXXXX";
    std::string dir = mkdtemp(pattern);
    std::filesystem::create_directory(dir + "/ipc");
    setenv("MIVO_IPC_DIR", (dir + "/ipc").c_str(), 1);
    setenv("MIVO_PARAM_DIR", dir.c_str(), 1);
    // Records at info level and above only, as a service runs.
    MIVO::system::SetParameter("persist.vulog.level", "4");
    std::ofstream(dir + "/proxy") << "host proxy.example.com\nport 8080\n";
    setenv("MIVO_HTTP_PROXY_FILE", (dir + "/proxy").c_str(), 1);

    pid_t registry = Spawn({REGISTRYD});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    pid_t host = Spawn({SA_HOST, NET_MANAGER_SA, TELEPHONY_SA, COMMON_EVENT_SA});
    if (!WaitFor(COMM_NET_CONN_MANAGER_SYS_ABILITY_ID) || !WaitFor(4010) || !WaitFor(3299)) {
        fprintf(stderr, "request_glue_bench: services did not start\n");
        kill(host, SIGTERM);
        kill(registry, SIGTERM);
        return 1;
    }
    g_netManager = SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager()->GetSystemAbility(
        COMM_NET_CONN_MANAGER_SYS_ABILITY_ID);
    RegisterProxySubscriber();
    printf("IsOnline here: %d\n", IsOnline() ? 1 : 0);

    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    MIVO::bench::RunCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    using Run = benchmark::BenchmarkReporter::Run;
    auto ratio = [&reporter](const char* what, const char* subject, const char* peer, double limit) {
        // Round trips wait on the other process: real time, fastest repetition.
        const Run* s = reporter.Fastest(subject, &Run::GetAdjustedRealTime);
        const Run* p = reporter.Fastest(peer, &Run::GetAdjustedRealTime);
        if (s == nullptr || p == nullptr || p->GetAdjustedRealTime() <= 0) {
            printf("ratio %s: not measured\n", what);
            return;
        }
        double r = s->GetAdjustedRealTime() / p->GetAdjustedRealTime();
        printf("ratio %s = %.3f (limit %.2f) %s\n", what, r, limit, r <= limit ? "ok" : "OVER");
    };
    printf("\nratios of the fastest repetitions, real time\n");
    ratio("IsOnline / two bare round trips", "BM_IsOnline/repeats:5", "BM_TwoRoundTrips/repeats:5", 1.2);
    ratio("IsOnline / its bare round trips with the roaming lookup", "BM_IsOnline/repeats:5", "BM_ThreeRoundTrips/repeats:5", 1.2);
    ratio("GetHost / guarded copy", "BM_GetHost/repeats:5", "BM_GuardedCopy/repeats:5", 1.5);
    benchmark::Shutdown();
    kill(host, SIGTERM);
    kill(registry, SIGTERM);
    waitpid(host, nullptr, 0);
    waitpid(registry, nullptr, 0);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return 0;
}
