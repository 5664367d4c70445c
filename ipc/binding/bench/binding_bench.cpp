// A record of 8 int32, 2 int64, a 64-unit String16 and an int32 array of
// 256 written and read through MsgParcel, against the same C calls made
// directly. Status lines are not loggable here (minimum level info).
#include <stdlib.h>
#include <stdio.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "c_parcel.h"
#include "ipc_binding/parcel.h"
#include "mivo_bench/run_collector.h"
#include "parameters.h"

namespace {

using namespace MIVO::ipc_binding;
using parcel::MsgParcel;
using parcel::Parcelable;
using parcel::String16;

const std::string TEXT(64, 'x');
const std::vector<int32_t> ARRAY(256, 7);

void BM_TypedRecord(benchmark::State& state)
{
    const String16 text(TEXT);
    for (auto _ : state) {
        std::optional<MsgParcel> parcel = MsgParcel::create();
        for (int32_t i = 0; i < 8; ++i) {
            parcel->write(i);
        }
        parcel->write(int64_t{1});
        parcel->write(int64_t{2});
        parcel->write(text);
        Parcelable<int32_t>::ser_array(ARRAY.data(), ARRAY.size(), parcel->borrowed());
        int64_t sum = 0;
        for (int i = 0; i < 8; ++i) {
            sum += parcel->read<int32_t>().value();
        }
        sum += parcel->read<int64_t>().value();
        sum += parcel->read<int64_t>().value();
        IpcOutcome<String16> read = parcel->read<String16>();
        auto array = Parcelable<int32_t>::de_array(parcel->borrowed());
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(read.value().text().size() + array.value()->size());
    }
}

bool AllocBytes(void* value, char** buffer, int32_t len)
{
    auto* bytes = static_cast<std::vector<char>*>(value);
    bytes->resize(static_cast<size_t>(len));
    *buffer = bytes->data();
    return true;
}

bool AllocInts(void* value, int32_t** buffer, int32_t len)
{
    auto* ints = static_cast<std::vector<int32_t>*>(value);
    ints->resize(static_cast<size_t>(len));
    *buffer = ints->data();
    return true;
}

void BM_DirectRecord(benchmark::State& state)
{
    for (auto _ : state) {
        CParcel* parcel = CParcelObtain();
        for (int32_t i = 0; i < 8; ++i) {
            CParcelWriteInt32(parcel, i);
        }
        CParcelWriteInt64(parcel, 1);
        CParcelWriteInt64(parcel, 2);
        CParcelWriteString16(parcel, TEXT.data(), static_cast<int32_t>(TEXT.size()));
        CParcelWriteInt32Array(parcel, ARRAY.data(), static_cast<int32_t>(ARRAY.size()));
        int64_t sum = 0;
        for (int i = 0; i < 8; ++i) {
            int32_t v = 0;
            CParcelReadInt32(parcel, &v);
            sum += v;
        }
        int64_t w = 0;
        CParcelReadInt64(parcel, &w);
        sum += w;
        CParcelReadInt64(parcel, &w);
        sum += w;
        std::vector<char> text;
        CParcelReadString16(parcel, &text, AllocBytes);
        std::string copied(text.begin(), text.end());
        std::vector<int32_t> array;
        CParcelReadInt32Array(parcel, &array, AllocInts);
        CParcelDecStrongRef(parcel);
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(copied.size() + array.size());
    }
}

BENCHMARK(BM_TypedRecord);
BENCHMARK(BM_DirectRecord);

}  // namespace

int main(int argc, char** argv)
{
    char pattern[] = "/tmp/binding_bench_XXXXXX";
    std::string dir = mkdtemp(pattern);
    setenv("MIVO_PARAM_DIR", dir.c_str(), 1);
    MIVO::system::SetParameter("persist.vulog.level", "4");
    // Interleaved repetitions by default (later flags win), so load from
    // other processes hits both sides alike; the ratio takes the fastest
    // repetition of each.
    std::vector<char*> args(argv, argv + argc);
    static char repetitions[] = "--benchmark_repetitions=10";
    static char minTime[] = "--benchmark_min_time=0.05";
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, {repetitions, minTime, interleave});
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    MIVO::bench::RunCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto* typed = reporter.Fastest("BM_TypedRecord", &benchmark::BenchmarkReporter::Run::GetAdjustedCPUTime);
    const auto* direct = reporter.Fastest("BM_DirectRecord", &benchmark::BenchmarkReporter::Run::GetAdjustedCPUTime);
    if (typed != nullptr && direct != nullptr && direct->GetAdjustedCPUTime() > 0) {
        double ratio = typed->GetAdjustedCPUTime() / direct->GetAdjustedCPUTime();
        std::printf("ratio BM_TypedRecord / BM_DirectRecord = %.3f (limit 1.05) %s\n", ratio,
                    ratio <= 1.05 ? "ok" : "OVER");
    }
    benchmark::Shutdown();
    return 0;
}
