// policy_handlers_bench: a get of 1048 and of 1042 through the policy
// record, against the bare parameter read each of them makes.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "iplugin_manager.h"
#include "message_parcel.h"
#include "mivo_bench/run_collector.h"
#include "parameters.h"

namespace {

using MIVO::MessageParcel;

// Made once, as the policies hold their keys: the peers time the read alone.
const std::string BLUETOOTH_KEY = "persist.zaz.prohibit_bluetooth";
const std::string LOCATION_KEY = "persist.zaz.location_policy";

void GetThroughRecord(benchmark::State& state, uint32_t code)
{
    auto record = MIVO::ZAZ::IPluginManager::GetInstance()->GetPluginByCode(code);
    if (record == nullptr) {
        state.SkipWithError("policy not registered");
        return;
    }
    // The parcels belong to the IPC layer that calls the record: made once,
    // rewound for each get, so only the record's own work is measured.
    std::string text;
    MessageParcel data;
    MessageParcel reply;
    for (auto _ : state) {
        text.clear();
        data.RewindRead(0);
        reply.RewindWrite(0);
        if (record->OnGetPolicy(text, data, reply, 100) != 0) {
            state.SkipWithError("get failed");
            break;
        }
        benchmark::DoNotOptimize(reply.GetDataSize());
    }
}

void BM_DisabledBluetoothGet(benchmark::State& state)
{
    GetThroughRecord(state, 1048);
}

void BM_BareBoolParameterRead(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(MIVO::system::GetBoolParameter(BLUETOOTH_KEY, false));
    }
}

void BM_LocationPolicyGet(benchmark::State& state)
{
    GetThroughRecord(state, 1042);
}

void BM_BareParameterRead(benchmark::State& state)
{
    for (auto _ : state) {
        std::string text = MIVO::system::GetParameter(LOCATION_KEY, "");
        benchmark::DoNotOptimize(text);
    }
}

BENCHMARK(BM_DisabledBluetoothGet)->Repetitions(5);
BENCHMARK(BM_BareBoolParameterRead)->Repetitions(5);
BENCHMARK(BM_LocationPolicyGet)->Repetitions(5);
BENCHMARK(BM_BareParameterRead)->Repetitions(5);

void PrintRatio(const MIVO::bench::RunCollector& collector, const std::string& subject, const std::string& peer,
                double limit)
{
    using Run = benchmark::BenchmarkReporter::Run;
    const Run* s = collector.Fastest(subject, &Run::GetAdjustedCPUTime);
    const Run* p = collector.Fastest(peer, &Run::GetAdjustedCPUTime);
    if (s == nullptr || p == nullptr || p->GetAdjustedCPUTime() <= 0) {
        return;
    }
    double ratio = s->GetAdjustedCPUTime() / p->GetAdjustedCPUTime();
    std::printf("ratio %s / %s = %.3f (limit %.2f, CPU time) %s\n", subject.c_str(), peer.c_str(), ratio, limit,
                ratio <= limit ? "ok" : "OVER");
}

}  // namespace

int main(int argc, char** argv)
{
    char pattern[] = "/tmp/policy_handlers_bench_XXXXXX";
    std::string dir = mkdtemp(pattern);
    setenv("MIVO_PARAM_DIR", dir.c_str(), 1);
    // Only warnings and worse are sent while measuring.
    MIVO::system::SetParameter("persist.vulog.level", "5");
    MIVO::system::SetParameter("persist.zaz.prohibit_bluetooth", "true");
    MIVO::system::SetParameter("persist.zaz.location_policy", "force_open");
    // Subjects and peers in turns, so that the machine's drift falls on both.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    MIVO::bench::RunCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatio(reporter, "BM_DisabledBluetoothGet/repeats:5", "BM_BareBoolParameterRead/repeats:5", 1.2);
    PrintRatio(reporter, "BM_LocationPolicyGet/repeats:5", "BM_BareParameterRead/repeats:5", 1.2);
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return 0;
}
