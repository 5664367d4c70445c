// policy_libraries_bench: the NTP server get through its record against the
// bare parameter read it wraps, and the printer set through OnHandlePolicy
// against the bool serializer's GetPolicy plus Serialize it wraps.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bool_serializer.h"
#include "func_code_utils.h"
#include "iplugin_manager.h"
#include "message_parcel.h"
#include "mivo_bench/run_collector.h"
#include "parameters.h"

namespace {

using namespace MIVO::ZAZ;
using MIVO::MessageParcel;

const std::string NTP_KEY = "persist.time.ntpserver_specific";

void BM_NtpGetThroughRecord(benchmark::State& state)
{
    auto record = IPluginManager::GetInstance()->GetPluginByCode(1030);
    MessageParcel data;
    std::string text;
    for (auto _ : state) {
        MessageParcel reply;
        benchmark::DoNotOptimize(record->OnGetPolicy(text, data, reply, 100));
    }
}
BENCHMARK(BM_NtpGetThroughRecord)->Repetitions(5);

void BM_NtpBareParameterRead(benchmark::State& state)
{
    for (auto _ : state) {
        MessageParcel reply;
        std::string value = MIVO::system::GetParameter(NTP_KEY, "");
        reply.WriteInt32(0);
        reply.WriteString(value);
        benchmark::DoNotOptimize(reply.GetDataSize());
    }
}
BENCHMARK(BM_NtpBareParameterRead)->Repetitions(5);

void BM_PrinterSetThroughRecord(benchmark::State& state)
{
    auto record = IPluginManager::GetInstance()->GetPluginByCode(1021);
    const uint32_t code = FuncCodeUtils::CreateFuncCode(FuncOperateType::SET, 1021);
    for (auto _ : state) {
        MessageParcel data;
        MessageParcel reply;
        data.WriteBool(true);
        std::string text = "false";
        bool changed = false;
        benchmark::DoNotOptimize(record->OnHandlePolicy(code, data, reply, text, changed, 100));
    }
}
BENCHMARK(BM_PrinterSetThroughRecord)->Repetitions(5);

void BM_BoolSerializerGetAndSerialize(benchmark::State& state)
{
    // The same parcels and texts as the record's run, so that only the
    // record's own work differs.
    auto serializer = BoolSerializer::GetInstance();
    for (auto _ : state) {
        MessageParcel data;
        MessageParcel reply;
        data.WriteBool(true);
        std::string text = "false";
        bool value = false;
        std::string after;
        benchmark::DoNotOptimize(serializer->GetPolicy(data, value));
        benchmark::DoNotOptimize(serializer->Serialize(value, after));
        bool changed = after != text;
        benchmark::DoNotOptimize(changed);
        benchmark::DoNotOptimize(reply.GetDataSize());
    }
}
BENCHMARK(BM_BoolSerializerGetAndSerialize)->Repetitions(5);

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
    char pattern[] = "/tmp/policy_libraries_bench_XXXXXX";
    std::string dir = mkdtemp(pattern);
    setenv("MIVO_PARAM_DIR", dir.c_str(), 1);
    // Info lines are not sent while measuring.
    MIVO::system::SetParameter("persist.vulog.level", "5");
    MIVO::system::SetParameter(NTP_KEY, "a.example,b.example");
    benchmark::Initialize(&argc, argv);
    MIVO::bench::RunCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatio(reporter, "BM_NtpGetThroughRecord/repeats:5", "BM_NtpBareParameterRead/repeats:5", 1.2);
    PrintRatio(reporter, "BM_PrinterSetThroughRecord/repeats:5", "BM_BoolSerializerGetAndSerialize/repeats:5", 1.1);
    benchmark::Shutdown();
    std::filesystem::remove_all(dir);
    return 0;
}
