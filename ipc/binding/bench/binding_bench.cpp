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
#include "mivo_bench/pairs.h"
#include "mivo_bench/run_collector.h"
#include "parameters.h"

namespace {

using namespace MIVO::ipc_binding;
using parcel::MsgParcel;
using parcel::Parcelable;
using parcel::String16;

// Measures what the typed layer costs on top of the C parcel calls. TypedRecord and DirectRecord
// write the same items from TEXT and ARRAY in the same order and read them back, so a change to
// the record has to be made in both or the ratio loses its meaning. BM_TypedAgainstDirectBlocks
// runs them as pairs, RunCollector gathers the results, and PrintPairs compares them with the
// limit of 1.05. main sets up the log level before any benchmark runs.
const std::string TEXT(64, 'x');
const std::vector<int32_t> ARRAY(256, 7);

// The reads must follow the writes in type and order, since the parcel is consumed from front to
// back and value() may only be called on a successful outcome.
void TypedRecord(const String16& text)
{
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
    // Keeps the compiler from dropping reads whose results nothing else uses.
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(read.value().text().size() + array.value()->size());
}

// Allocator callback for CParcelReadString16: value is the vector passed to that call, which is
// resized to len and whose storage is handed out to be filled.
bool AllocBytes(void* value, char** buffer, int32_t len)
{
    auto* bytes = static_cast<std::vector<char>*>(value);
    bytes->resize(static_cast<size_t>(len));
    *buffer = bytes->data();
    return true;
}

// The same for the int32 array; here len counts elements, not bytes.
bool AllocInts(void* value, int32_t** buffer, int32_t len)
{
    auto* ints = static_cast<std::vector<int32_t>*>(value);
    ints->resize(static_cast<size_t>(len));
    *buffer = ints->data();
    return true;
}

// The baseline: no status lines and no outcome objects, and the results of the C calls are not
// looked at.
void DirectRecord()
{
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
    // The typed side also ends with its text in a std::string, so the direct side builds one as
    // well.
    std::string copied(text.begin(), text.end());
    std::vector<int32_t> array;
    CParcelReadInt32Array(parcel, &array, AllocInts);
    // Releases the reference from CParcelObtain by hand; on the typed side MsgParcel owns it.
    CParcelDecStrongRef(parcel);
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(copied.size() + array.size());
}

// Blocks of records of each side in alternating pairs: the fastest of ten
// repetitions of each side moved the ratio between 0.74 and 1.34 from one
// run of the same binary to the next.
void BM_TypedAgainstDirectBlocks(benchmark::State& state)
{
    // Built once outside the lambda, so making the String16 is not part of the measured record.
    const String16 text(TEXT);
    MIVO::bench::BlockPairs(state, 500, [&] { TypedRecord(text); }, [] { DirectRecord(); });
}

// The fixed iteration count replaces the library's own choice, and wall-clock time is used instead
// of CPU time.
BENCHMARK(BM_TypedAgainstDirectBlocks)->Iterations(600)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    // mkdtemp replaces the X characters in place, so this has to be a writable array.
    char pattern[] = "/tmp/binding_bench_XXXXXX";
    std::string dir = mkdtemp(pattern);
    // Has to come before SetParameter, so that the directory is already in the environment when
    // the level is stored.
    setenv("MIVO_PARAM_DIR", dir.c_str(), 1);
    // Filters out the debug status lines; the typed scalar calls still go through log_status_line,
    // so that part of their cost is measured.
    MIVO::system::SetParameter("persist.vulog.level", "4");
    benchmark::Initialize(&argc, argv);
    MIVO::bench::RunCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Needs the reporter filled by the run above.
    MIVO::bench::PrintPairs(reporter, "BM_TypedAgainstDirectBlocks", "typed record / the same C calls", 1.05);
    benchmark::Shutdown();
    return 0;
}
