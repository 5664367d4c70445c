// Search with arbitrary filter bytes (quotes, "%", NUL, any state, action,
// mode and time range) over a small database: it must leave the database
// as it was.
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <string>

#include "c_request_database.h"

namespace {

// Also the sign that initialisation has happened: it stays empty until LLVMFuzzerInitialize sets
// it.
std::string g_path;

// Rows, their content and the schema, as one text.
std::string Snapshot()
{
    sqlite3* db = nullptr;
    // A separate read-only connection, so that taking the snapshot cannot itself alter the
    // database.
    sqlite3_open_v2(g_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    std::string out;
    // hex keeps the result free of NUL bytes, which would cut the text short: the bundle n, NUL, l
    // becomes 6E006C. With no rows group_concat gives NULL, the whole expression is NULL and the
    // snapshot is empty.
    const char* sql =
        "SELECT (SELECT group_concat(name || sql) FROM sqlite_master) || '/' || "
        "(SELECT group_concat(task_id || ':' || state || ':' || hex(bundle) || ':' || hex(form_items)) "
        "FROM request_task)";
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(stmt, 0);
        out = text == nullptr ? "" : reinterpret_cast<const char*>(text);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
}

std::string g_before;

// Borrows the characters without copying, so the string must outlive the view.
CStringWrapper View(const std::string& text)
{
    return CStringWrapper{const_cast<char*>(text.data()), static_cast<uint32_t>(text.size())};
}

void Seed()
{
    // Bundles with wildcard, quote and NUL characters. The last needs its explicit length, or it
    // would end at the NUL.
    const std::string bundles[] = {"com.a", "*", "*x", "it's", "50%", std::string("n\0l", 3)};
    // Each bundle is stored twice, in rows that differ only in id and ctime: i = 1 and i = 7 share
    // bundle "*", action 1, mode 1 and state 0x41, with ctime 100 and 700.
    for (uint32_t i = 0; i < 12; ++i) {
        const std::string& bundle = bundles[i % 6];
        std::string name = "n";
        CFormItem form{View(name), View(bundle)};
        // Value-initialised, so the pointers and lengths not set below are null and zero.
        CTaskConfig config{};
        config.bundle = View(bundle);
        config.formItemsPtr = &form;
        config.formItemsLen = 1;
        config.common.taskId = i + 1;
        config.common.action = static_cast<uint8_t>(i % 2);
        config.common.mode = static_cast<uint8_t>(i % 3);
        CTaskInfo info{};
        info.progress.state = static_cast<uint8_t>(0x40 + i % 3);
        info.common.ctime = i * 100;
        RecordRequestTask(&info, &config);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char pattern[] = "/tmp/request_search_fuzz-XXXXXX";
    g_path = std::string(mkdtemp(pattern)) + "/request.db";
    setenv("MIVO_REQUEST_DB", g_path.c_str(), 1);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::path(g_path).parent_path(), ignored);
    });
    Seed();
    // Taken after seeding; every later snapshot is compared with this one.
    g_before = Snapshot();
    if (g_before.empty()) {
        std::abort();  // the rows to search were not stored
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (g_path.empty()) {
        LLVMFuzzerInitialize(nullptr, nullptr);
    }
    CTaskFilter filter{};
    // 19 bytes: two 8-byte times, then state, action and mode. A shorter input leaves the rest
    // zero.
    uint8_t head[19] = {};
    std::memcpy(head, data, std::min(size, sizeof(head)));
    std::memcpy(&filter.before, head, 8);
    std::memcpy(&filter.after, head + 8, 8);
    filter.state = head[16];
    filter.action = head[17];
    filter.mode = head[18];
    std::string bundle;
    // Everything past the head is the bundle, so 24 bytes of input give a 5-byte bundle.
    if (size > sizeof(head)) {
        bundle.assign(reinterpret_cast<const char*>(data + sizeof(head)), size - sizeof(head));
    }
    filter.bundle = View(bundle);
    CVectorWrapper found = Search(filter);
    // A null result is accepted only together with length 0.
    if (found.ptr == nullptr && found.len != 0) {
        std::abort();
    }
    DeleteCVectorWrapper(found.ptr);
    if (Snapshot() != g_before) {
        std::abort();
    }
    return 0;
}
