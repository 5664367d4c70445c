// Opening database files mutated from a seed file: the open fails cleanly
// or succeeds, and an opened file's tasks can be read and decoded.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <cstdio>
#include <string>

#include "c_request_database.h"
#include "task_blob.h"

namespace {

// Empty until the first input, which creates the directory; later inputs reuse it.
std::string g_dir;

void WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::abort();
    }
    // An empty input skips fwrite and leaves an empty file, which is a case of its own for the
    // open.
    if (size > 0 && std::fwrite(data, 1, size, file) != size) {
        std::abort();
    }
    std::fclose(file);
}

void ReadTasks(MIVO::NativeRdb::RdbStore& store)
{
    MIVO::NativeRdb::RdbPredicates all("request_task");
    // The order of this list fixes the column numbers below: 2 is form_items and 6 is certs_paths.
    auto rows = store.Query(all, {"task_id", "bundle", "form_items", "file_specs", "each_file_status",
                                  "body_file_names", "certs_paths"});
    int count = 0;
    // A mutated file may open and still fail the query, which is an accepted outcome and ends the
    // check.
    if (rows == nullptr || rows->GetRowCount(count) != 0) {
        return;
    }
    for (int i = 0; i < count && rows->GoToRow(i) == 0; ++i) {
        std::vector<uint8_t> blob;
        rows->GetBlob(2, blob);
        auto forms = BlobToCFormItem(blob);
        ReleaseCRecords(forms);
        rows->GetBlob(3, blob);
        auto specs = BlobToCFileSpec(blob);
        ReleaseCRecords(specs);
        rows->GetBlob(4, blob);
        auto statuses = BlobToCEachFileStatus(blob);
        ReleaseCRecords(statuses);
        rows->GetBlob(5, blob);
        // The decoded strings are dropped; the decoding itself is what is exercised.
        BlobToStringVec(blob);
        rows->GetBlob(6, blob);
        BlobToStringVec(blob);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (g_dir.empty()) {
        char pattern[] = "/tmp/request_open_fuzz-XXXXXX";
        g_dir = mkdtemp(pattern);
        // The handler captures nothing and uses the global. g_dir was constructed before this
        // registration, so it is destroyed only after the handler has run.
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(g_dir, ignored);
        });
    }
    std::string path = g_dir + "/request.db";
    // A WAL or shared-memory file left from an earlier input could be applied to the new database,
    // so all three go before writing.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        unlink((path + suffix).c_str());
    }
    WriteFile(path, data, size);
    {
        // The block ends the life of the store before the files are unlinked.
        MIVO::NativeRdb::RdbStoreConfig config(path);
        MIVO::Request::RequestDBOpenCallback callback;
        // Starts as a failure, so a null store trips the check only if the call itself reported 0.
        int err = -1;
        auto store = MIVO::NativeRdb::RdbHelper::GetRdbStore(config, 1, callback, err);
        if (store == nullptr && err == 0) {
            std::abort();  // a failure reported as success
        }
        if (store != nullptr) {
            ReadTasks(*store);
        }
    }
    for (const char* suffix : {"", "-wal", "-shm"}) {
        unlink((path + suffix).c_str());
    }
    return 0;
}
