// The task store against raw SQLite on the same file (schema, WAL, disk):
// recording against prepared inserts of the same 44 values, Search against
// a prepared select with the same conditions over 10^4 and 10^5 rows, Show
// against a prepared select of the same columns plus BLOB decoding, and the
// BLOB encodings against memcpy of the same bytes. Ratios are printed at
// the end from the fastest repetition of each. The phases of main choose
// what runs; --benchmark_filter is not used.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "c_request_database.h"
#include "c_task_views.h"
#include "mivo_bench/run_collector.h"
#include "parameters.h"
#include "task_blob.h"

using namespace MIVO::RequestTest;

namespace {

// Absolute path of the temporary directory that holds request.db. main sets it before anything
// else here runs and removes the whole tree at the end.
std::string g_dir;
// Nothing here creates request_task, so main opens this connection only after its first call into
// the layer, and closes it before the directory is removed.
sqlite3* g_shared = nullptr;  // request.db, the layer's file, reached raw
uint32_t g_rows = 0;          // rows filled into request.db for the searches

// The column order is a contract with RawInsert, which binds by position: 23 integers, 10 texts, 3
// integers, 3 texts and 5 BLOBs, 44 in all. A column added or moved here must be added or moved
// there too.
constexpr const char* kInsert =
    "INSERT INTO request_task (task_id, uid, token_id, action, mode, cover, network, metered, roaming, ctime, "
    "mtime, reason, gauge, retry, redirect, tries, version, config_idx, begins, ends, precise, priority, "
    "background, bundle, url, data, token, title, description, method, headers, config_extras, mime_type, state, "
    "idx, total_processed, sizes, processed, extras, form_items, file_specs, each_file_status, body_file_names, "
    "certs_paths) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
    "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// A second connection to the layer's file (same schema, WAL and disk) with
// the layer's per-connection settings.
sqlite3* OpenRaw(const std::string& path)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    // WAL allows one writer at a time. With the timeout a statement that meets the layer's lock
    // retries for up to 2000 ms instead of failing at once with SQLITE_BUSY.
    sqlite3_busy_timeout(db, 2000);
    sqlite3_exec(db, "PRAGMA journal_size_limit = 1048576", nullptr, nullptr, nullptr);
    return db;
}

// Owns the encoded bytes. BindBlob hands SQLite bare pointers into these vectors, so a Blobs
// object must live until the insert has been stepped.
struct Blobs {
    std::vector<uint8_t> formItems, fileSpecs, eachFileStatus, bodyFileNames, certsPaths;
};

Blobs Encode(CTaskViews& views)
{
    CTaskConfig& c = *views.config();
    CTaskInfo& i = *views.info();
    // All five members have the same type, so a swapped pair would still compile and would put the
    // bytes in the wrong columns. Keep the order of the struct.
    return Blobs{CFormItemToBlob(c.formItemsPtr, c.formItemsLen), CFileSpecToBlob(c.fileSpecsPtr, c.fileSpecsLen),
                 CEachFileStatusToBlob(i.eachFileStatusPtr, i.eachFileStatusLen),
                 CStringToBlob(c.bodyFileNamesPtr, c.bodyFileNamesLen), CStringToBlob(c.certsPathsPtr, c.certsPathsLen)};
}

void BindText(sqlite3_stmt* stmt, int index, const std::string& text)
{
    // SQLITE_STATIC means SQLite takes no copy: the string must stay alive and unchanged until the
    // statement has run. The explicit length lets a NUL inside the text through.
    sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

void BindBlob(sqlite3_stmt* stmt, int index, const std::vector<uint8_t>& blob)
{
    // data() of an empty vector may be null, and binding a null pointer stores SQL NULL. The
    // zeroblob of length 0 stores an empty BLOB instead.
    if (blob.empty()) {
        sqlite3_bind_zeroblob(stmt, index, 0);
    } else {
        sqlite3_bind_blob64(stmt, index, blob.data(), blob.size(), SQLITE_STATIC);
    }
}

// The 44 values the layer writes for info and config.
bool RawInsert(sqlite3_stmt* stmt, const TaskInfo& info, const TaskConfig& config, const Blobs& blobs)
{
    const CommonTaskConfig& c = config.common;
    // Parameters 1 to 23, widened to one type so that a single loop can bind them. A braced list
    // rejects narrowing, so unsigned 64-bit values need the explicit cast.
    int64_t numbers[] = {c.taskId, static_cast<int64_t>(c.uid), static_cast<int64_t>(c.tokenId), c.action, c.mode,
                         c.cover, c.network, c.metered, c.roaming, static_cast<int64_t>(info.common.ctime),
                         static_cast<int64_t>(info.common.mtime), info.common.reason, c.gauge, c.retry, c.redirect,
                         info.common.tries, config.version, c.configIdx, c.begins, c.ends, c.precise, c.priority,
                         c.background};
    // SQLite numbers parameters from 1. The running index covers 1-23 for the numbers, 24-33 for
    // the texts, 34-36 and 37-39 for the progress values, and 40-44 for the BLOBs.
    int index = 1;
    for (int64_t number : numbers) {
        sqlite3_bind_int64(stmt, index++, number);
    }
    // The list holds pointers and not strings: a list of strings would hold copies that die with
    // the loop, and the pointers kept by BindText would dangle before the step. config.extras goes
    // to config_extras; the extras column gets info.progress.extras below.
    for (const std::string* text : {&config.bundle, &config.url, &config.data, &config.token, &config.title,
                                    &config.description, &config.method, &config.headers, &config.extras,
                                    &info.mimeType}) {
        BindText(stmt, index++, *text);
    }
    sqlite3_bind_int64(stmt, index++, info.progress.state);
    sqlite3_bind_int64(stmt, index++, static_cast<int64_t>(info.progress.idx));
    sqlite3_bind_int64(stmt, index++, static_cast<int64_t>(info.progress.totalProcessed));
    BindText(stmt, index++, info.progress.sizes);
    BindText(stmt, index++, info.progress.processed);
    BindText(stmt, index++, info.progress.extras);
    for (const auto* blob : {&blobs.formItems, &blobs.fileSpecs, &blobs.eachFileStatus, &blobs.bodyFileNames,
                             &blobs.certsPaths}) {
        BindBlob(stmt, index++, *blob);
    }
    // An insert yields no rows, so SQLITE_DONE is its only success. Outside a transaction this
    // step also commits.
    bool done = sqlite3_step(stmt) == SQLITE_DONE;
    // The result is taken first, then the statement is reset, because SQLite refuses new bindings
    // on a statement that has been stepped and not reset.
    sqlite3_reset(stmt);
    return done;
}

void BM_RecordRequestTask(benchmark::State& state)
{
    // Static because the library calls this function again for each repetition and while it
    // settles the iteration count; a local counter would hand out the same ids again. The ranges
    // stay apart: FillTo uses 1 to 100000, this function starts at 10000000 and BM_RawInsert at
    // 20000000.
    static uint32_t next = 10000000;
    TaskInfo info;
    TaskConfig config;
    size_t failures = 0;
    for (auto _ : state) {
        // Building the task and its views is inside the timed loop here and in BM_RawInsert, so
        // both sides carry the same extra cost.
        MakeTask(next++, 20010001, info, config);
        CTaskViews views(info, config);
        failures += RecordRequestTask(views.info(), views.config()) ? 0 : 1;
    }
    if (failures != 0) {
        state.SkipWithError("a record failed");
    }
    // One iteration stores one task, which gives the report a tasks-per-second figure. PrintRatio
    // does not read it and works from the times.
    state.SetItemsProcessed(state.iterations());
}

void BM_RawInsert(benchmark::State& state)
{
    static uint32_t next = 20000000;
    sqlite3_stmt* stmt = nullptr;
    // Prepared once, outside the timed loop, so the loop measures binding and stepping without SQL
    // parsing.
    sqlite3_prepare_v2(g_shared, kInsert, -1, &stmt, nullptr);
    TaskInfo info;
    TaskConfig config;
    size_t failures = 0;
    for (auto _ : state) {
        MakeTask(next++, 20010001, info, config);
        CTaskViews views(info, config);
        // The encoding is timed because the layer too starts from the C records. The result needs
        // a name that outlives the RawInsert call, which binds pointers into it.
        Blobs blobs = Encode(views);
        // No BEGIN surrounds the loop, so each insert is a transaction of its own.
        failures += RawInsert(stmt, info, config, blobs) ? 0 : 1;
    }
    sqlite3_finalize(stmt);
    if (failures != 0) {
        state.SkipWithError("an insert failed");
    }
    state.SetItemsProcessed(state.iterations());
}

// request.db holds rows 1..rows (ten bundles, four states, two actions and
// modes), written raw in one transaction.
void FillTo(uint32_t rows)
{
    // The file only grows. After FillTo(10000), FillTo(100000) adds ids 10001 to 100000, and a
    // smaller or equal request does nothing.
    if (g_rows >= rows) {
        return;
    }
    // Without the transaction each of the up to 90000 rows of a call would be committed
    // separately.
    sqlite3_exec(g_shared, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(g_shared, kInsert, -1, &stmt, nullptr);
    TaskInfo info;
    TaskConfig config;
    // Every varied field follows from the id, so the searches have a known answer. Id 5 gets uid
    // 20010005, bundle com.example.app5, action 1, mode 0, state 0x41 and ctime 1700000000005.
    for (uint32_t id = g_rows + 1; id <= rows; ++id) {
        MakeTask(id, 20010000 + id % 7, info, config);
        config.bundle = "com.example.app" + std::to_string(id % 10);
        config.common.action = static_cast<uint8_t>(id % 2);
        config.common.mode = static_cast<uint8_t>((id / 2) % 2);
        info.progress.state = static_cast<uint8_t>(0x40 + id % 4);
        info.common.ctime = 1700000000000ull + id;
        CTaskViews views(info, config);
        // The temporary Blobs lives to the end of this full expression, which is long enough for
        // the pointers bound inside RawInsert.
        RawInsert(stmt, info, config, Encode(views));
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(g_shared, "COMMIT", nullptr, nullptr, nullptr);
    g_rows = rows;
}

// A string with static lifetime, since both the filter's view and the raw statement's binding
// point into it.
const std::string kBundle = "com.example.app3";
// Filled rows have ctime kAfter + id, with id at most 100000, so the window up to kBefore admits
// them all. State, action, mode and bundle do the selecting.
constexpr int64_t kAfter = 1700000000000;
constexpr int64_t kBefore = 1700000000000 + 1000000;

// range(0): the rows the file holds while it runs.
void BM_Search(benchmark::State& state)
{
    // The filter takes the upper time bound before the lower one, the reverse of the raw select.
    // The conditions hold for ids 13, 33, 53 and so on (id % 10 is 3 and id % 4 is 1): 500 rows of
    // 10^4, 5000 of 10^5.
    CTaskFilter filter{View(kBundle), kBefore, kAfter, 0x41, 1, 0};
    uint64_t found = 0;
    for (auto _ : state) {
        CVectorWrapper ids = Search(filter);
        found = ids.len;
        // The result belongs to the caller. It is freed in every iteration, so the release counts
        // in the measured time.
        DeleteCVectorWrapper(ids.ptr);
    }
    // Printed by both search benchmarks, so a reader can see that the two sides found the same
    // number of rows.
    state.counters["found"] = static_cast<double>(found);
}

void BM_RawSearch(benchmark::State& state)
{
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(g_shared,
                       "SELECT task_id FROM request_task WHERE ctime BETWEEN ? AND ? AND state = ? AND action = ? "
                       "AND mode = ? AND bundle = ?",
                       -1, &stmt, nullptr);
    // Kept outside the loop: clear() leaves the capacity, so after the first iteration the vector
    // need not grow again.
    std::vector<uint32_t> ids;
    for (auto _ : state) {
        // BETWEEN includes both ends and wants the lower bound first.
        sqlite3_bind_int64(stmt, 1, kAfter);
        sqlite3_bind_int64(stmt, 2, kBefore);
        sqlite3_bind_int(stmt, 3, 0x41);
        sqlite3_bind_int(stmt, 4, 1);
        sqlite3_bind_int(stmt, 5, 0);
        BindText(stmt, 6, kBundle);
        ids.clear();
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            ids.push_back(static_cast<uint32_t>(sqlite3_column_int64(stmt, 0)));
        }
        // Ends the read and makes the statement ready for the next round of bindings.
        sqlite3_reset(stmt);
        benchmark::DoNotOptimize(ids.data());
    }
    sqlite3_finalize(stmt);
    state.counters["found"] = static_cast<double>(ids.size());
}

// Present from the first FillTo on. Both Show benchmarks derive its uid with FillTo's formula,
// 20010000 + 5 % 7 = 20010005, because the lookup is by task id and uid together.
constexpr uint32_t kShowId = 5;

void BM_Show(benchmark::State& state)
{
    uint64_t uid = 20010000 + kShowId % 7;
    size_t misses = 0;
    for (auto _ : state) {
        CTaskInfo* info = Show(kShowId, uid);
        misses += info == nullptr ? 1 : 0;
        ReleaseCTaskInfo(info);  // the caller's release
    }
    if (misses != 0) {
        state.SkipWithError("task not found");
    }
}

std::string ColumnText(sqlite3_stmt* stmt, int i)
{
    // The text is fetched before its length, so that sqlite3_column_bytes reports the size of the
    // UTF-8 form. The pointer dies with the next step or reset, hence the copy; SQL NULL becomes
    // an empty string.
    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
    return text == nullptr ? std::string() : std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt, i)));
}

std::vector<uint8_t> ColumnBlob(sqlite3_stmt* stmt, int i)
{
    // SQLite returns a null pointer for a zero-length BLOB as well as for SQL NULL; both become an
    // empty vector.
    const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(stmt, i));
    return bytes == nullptr ? std::vector<uint8_t>()
                            : std::vector<uint8_t>(bytes, bytes + sqlite3_column_bytes(stmt, i));
}

void BM_RawShow(benchmark::State& state)
{
    sqlite3_stmt* stmt = nullptr;
    // The reads below go by position, 0 for task_id up to 25 for each_file_status. A change to
    // this list shifts every index after it.
    sqlite3_prepare_v2(g_shared,
                       "SELECT task_id, uid, action, mode, ctime, mtime, reason, gauge, retry, tries, version, "
                       "priority, url, data, title, description, mime_type, state, idx, total_processed, sizes, "
                       "processed, extras, form_items, file_specs, each_file_status FROM request_task "
                       "WHERE task_id = ? AND uid = ?",
                       -1, &stmt, nullptr);
    int64_t uid = 20010000 + kShowId % 7;
    size_t misses = 0;
    for (auto _ : state) {
        sqlite3_bind_int64(stmt, 1, kShowId);
        sqlite3_bind_int64(stmt, 2, uid);
        if (sqlite3_step(stmt) != SQLITE_ROW) {
            ++misses;
        }
        TaskInfo info;
        info.common.taskId = static_cast<uint32_t>(sqlite3_column_int64(stmt, 0));
        info.common.uid = static_cast<uint64_t>(sqlite3_column_int64(stmt, 1));
        // Columns 2 to 11, action to priority, are fetched for their cost alone; DoNotOptimize
        // keeps the calls from being dropped.
        for (int i = 2; i < 12; ++i) {
            benchmark::DoNotOptimize(sqlite3_column_int64(stmt, i));
        }
        info.url = ColumnText(stmt, 12);
        info.data = ColumnText(stmt, 13);
        info.title = ColumnText(stmt, 14);
        info.description = ColumnText(stmt, 15);
        info.mimeType = ColumnText(stmt, 16);
        info.progress.idx = static_cast<uint64_t>(sqlite3_column_int64(stmt, 18));
        info.progress.sizes = ColumnText(stmt, 20);
        info.progress.processed = ColumnText(stmt, 21);
        info.progress.extras = ColumnText(stmt, 22);
        // The decoders return C records that have to be released by hand, one ReleaseCRecords call
        // for each of the three lists.
        auto forms = BlobToCFormItem(ColumnBlob(stmt, 23));
        auto specs = BlobToCFileSpec(ColumnBlob(stmt, 24));
        auto statuses = BlobToCEachFileStatus(ColumnBlob(stmt, 25));
        benchmark::DoNotOptimize(info);
        ReleaseCRecords(forms);
        ReleaseCRecords(specs);
        ReleaseCRecords(statuses);
        // Comes after the last column read, since the reset invalidates the row.
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    if (misses != 0) {
        state.SkipWithError("task not found");
    }
}

// Eight each-file-status elements with texts of a realistic size.
std::vector<EachFileStatus> g_statuses;
// Views into the strings of g_statuses, which must therefore not change once MakeStatuses has run.
std::vector<CEachFileStatus> g_statusViews;

void MakeStatuses()
{
    for (int i = 0; i < 8; ++i) {
        g_statuses.push_back({"/data/storage/el2/base/files/download_" + std::to_string(i) + ".bin",
                              static_cast<uint8_t>(i), "upload completed"});
    }
    // A second loop, because push_back may move the elements while g_statuses grows, and a view
    // taken during the first loop could point at storage already given up.
    for (const EachFileStatus& status : g_statuses) {
        g_statusViews.push_back(CEachFileStatus{View(status.text1), status.code, View(status.text2)});
    }
}

void BM_EncodeEachFileStatus(benchmark::State& state)
{
    for (auto _ : state) {
        // The count 8 must match the number of elements MakeStatuses creates.
        std::vector<uint8_t> blob = CEachFileStatusToBlob(g_statusViews.data(), 8);
        benchmark::DoNotOptimize(blob.data());
    }
}

void BM_DecodeEachFileStatus(benchmark::State& state)
{
    const std::vector<uint8_t> blob = CEachFileStatusToBlob(g_statusViews.data(), 8);
    for (auto _ : state) {
        auto records = BlobToCEachFileStatus(blob);
        benchmark::DoNotOptimize(records.data());
        ReleaseCRecords(records);
    }
}

void BM_MemcpyEachFileStatusBytes(benchmark::State& state)
{
    const std::vector<uint8_t> blob = CEachFileStatusToBlob(g_statusViews.data(), 8);
    for (auto _ : state) {
        // The baseline allocates and zero-fills a vector before copying, so it includes an
        // allocation as the encoder's returned vector does.
        std::vector<uint8_t> copy(blob.size());
        std::memcpy(copy.data(), blob.data(), blob.size());
        benchmark::DoNotOptimize(copy.data());
    }
}

using Run = benchmark::BenchmarkReporter::Run;

// "ratio <what> = r (limit l) ok|OVER" from the fastest repetition of each
// by the time the benchmark measures; higherIsBetter compares rates.
void PrintRatio(const MIVO::bench::RunCollector& collector, const char* what, const std::string& subject,
                const std::string& peer, double limit, bool higherIsBetter)
{
    // UseRealTime puts "/real_time" in the benchmark's name, so the name tells which clock counts.
    // The subject's name decides for both sides.
    double (Run::*time)() const =
        subject.find("/real_time") != std::string::npos ? &Run::GetAdjustedRealTime : &Run::GetAdjustedCPUTime;
    const Run* s = collector.Fastest(subject, time);
    const Run* p = collector.Fastest(peer, time);
    // A benchmark that did not run or has no positive time ends here, which also keeps the
    // division below from a zero divisor.
    if (s == nullptr || p == nullptr || (s->*time)() <= 0 || (p->*time)() <= 0) {
        std::printf("ratio %s: not measured\n", what);
        return;
    }
    // Rates are the inverse of times, so the rate ratio is peer time over subject time. With 2.0
    // for the subject and 1.5 for the peer it is 0.75, which passes a lower limit of 0.6; a time
    // ratio of 1.2 / 1.0 = 1.2 passes an upper limit of 1.3.
    double ratio = higherIsBetter ? (p->*time)() / (s->*time)() : (s->*time)() / (p->*time)();
    bool ok = higherIsBetter ? ratio >= limit : ratio <= limit;
    // A limit of 0 asks for the bare ratio without a verdict, as main does for encoding and
    // decoding.
    if (limit <= 0) {
        std::printf("ratio %s = %.3f\n", what, ratio);
    } else {
        std::printf("ratio %s = %.3f (limit %.2f) %s\n", what, ratio, limit, ok ? "ok" : "OVER");
    }
}

}  // namespace

// main runs these in three phases (see there), each with its repetitions
// interleaved so that a change of machine load hits subject and peer alike.
// Reads by CPU time (the file stays in the page cache; other processes on
// the machine do not count), recording by real time (it waits for the disk).
BENCHMARK(BM_Search)->Arg(10000)->Repetitions(7);
BENCHMARK(BM_RawSearch)->Arg(10000)->Repetitions(7);
BENCHMARK(BM_Show)->Repetitions(7);
BENCHMARK(BM_RawShow)->Repetitions(7);
// Arg only labels the run: the functions do not read it, and the row count comes from the FillTo
// call that main makes before the phase.
BENCHMARK(BM_Search)->Arg(100000)->Repetitions(7);
BENCHMARK(BM_RawSearch)->Arg(100000)->Repetitions(7);
// The repetition count and the clock become part of the name, as in
// BM_RecordRequestTask/repeats:5/real_time. main looks results up by these names, so a change here
// needs the same change there.
BENCHMARK(BM_RecordRequestTask)->Repetitions(5)->UseRealTime();
BENCHMARK(BM_RawInsert)->Repetitions(5)->UseRealTime();
BENCHMARK(BM_EncodeEachFileStatus)->Repetitions(3);
BENCHMARK(BM_DecodeEachFileStatus)->Repetitions(3);
BENCHMARK(BM_MemcpyEachFileStatusBytes)->Repetitions(3);

int main(int argc, char** argv)
{
    // Beside the build, on the disk the tests use: both files share it.
    char pattern[] = "taskdb_bench-XXXXXX";
    // mkdtemp writes the chosen name over the X characters, so the pattern must be a writable
    // array.
    g_dir = std::filesystem::absolute(mkdtemp(pattern));
    setenv("MIVO_PARAM_DIR", g_dir.c_str(), 1);
    // Records at info level and above only, as a service runs.
    MIVO::system::SetParameter("persist.vulog.level", "4");
    // Set before the first call into the layer, so that the path is in place when the database is
    // opened.
    setenv("MIVO_REQUEST_DB", (g_dir + "/request.db").c_str(), 1);
    // Called for its effect and not its answer: it makes the layer open the file, so that the
    // table exists for the raw connection.
    HasRequestTaskRecord(0);
    g_shared = OpenRaw(g_dir + "/request.db");
    MakeStatuses();

    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    // Placed directly after the program name, ahead of the caller's own flags. The vector stores
    // only a pointer, so the string has to outlive it.
    args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    MIVO::bench::RunCollector reporter;
    // The file grows between phases: 10^4 rows for the first searches and
    // Show, 10^5 for the second searches, the inserts last.
    FillTo(10000);
    // The filter is a regular expression matched anywhere in the name. The slash after 10000 keeps
    // out the 100000 variants, which would otherwise run on the small file.
    benchmark::RunSpecifiedBenchmarks(&reporter, "Search/10000/|Show");
    FillTo(100000);
    benchmark::RunSpecifiedBenchmarks(&reporter, "Search/100000");
    // The inserts add rows to the table the searches scan, so running them earlier would change
    // what the searches measure.
    benchmark::RunSpecifiedBenchmarks(&reporter, "Record|Insert|EachFileStatus");
    std::printf("\nratios of the fastest repetitions (recording by real time, the rest by CPU time)\n");
    // Passes when the layer reaches at least 0.6 of the raw insert rate. The calls with false
    // below compare times, where the limit is a maximum.
    PrintRatio(reporter, "RecordRequestTask / raw insert, tasks per second", "BM_RecordRequestTask/repeats:5/real_time",
               "BM_RawInsert/repeats:5/real_time", 0.6, true);
    PrintRatio(reporter, "Search / raw select, 10^4 rows, time", "BM_Search/10000/repeats:7",
               "BM_RawSearch/10000/repeats:7", 1.3, false);
    PrintRatio(reporter, "Search / raw select, 10^5 rows, time", "BM_Search/100000/repeats:7",
               "BM_RawSearch/100000/repeats:7", 1.3, false);
    PrintRatio(reporter, "Show / raw select and decoding, time", "BM_Show/repeats:7", "BM_RawShow/repeats:7", 1.5,
               false);
    PrintRatio(reporter, "each_file_status encoding / memcpy, time", "BM_EncodeEachFileStatus/repeats:3",
               "BM_MemcpyEachFileStatusBytes/repeats:3", 0, false);
    PrintRatio(reporter, "each_file_status decoding / memcpy, time", "BM_DecodeEachFileStatus/repeats:3",
               "BM_MemcpyEachFileStatusBytes/repeats:3", 0, false);
    benchmark::Shutdown();
    sqlite3_close(g_shared);
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing at the end of the run.
    std::filesystem::remove_all(g_dir, ignored);
    return 0;
}
