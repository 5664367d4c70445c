/*
 * Gives a test its own database path and a plain SQLite connection to it. The constructor only
 * names the path in the environment; the connection opens at the first Exec, Text or Number, which
 * all go through Db, and stays open until the destructor.
 */
#include "task_db_file.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>

namespace MIVO {
namespace RequestTest {

TaskDbFile::TaskDbFile()
{
    char pattern[] = "/tmp/request_db-XXXXXX";
    dir_ = mkdtemp(pattern);
    path_ = dir_ + "/request.db";
    setenv("MIVO_REQUEST_DB", path_.c_str(), 1);
}

TaskDbFile::~TaskDbFile()
{
    sqlite3_close_v2(db_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

sqlite3* TaskDbFile::Db()
{
    if (db_ == nullptr) {
        sqlite3_open(path_.c_str(), &db_);
        // Waits up to 2000 ms for a lock held by another connection before a statement fails as
        // busy.
        sqlite3_busy_timeout(db_, 2000);
    }
    return db_;
}

bool TaskDbFile::Exec(const std::string& sql)
{
    char* message = nullptr;
    int rc = sqlite3_exec(Db(), sql.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        ADD_FAILURE() << sql << ": " << (message == nullptr ? "" : message);
    }
    sqlite3_free(message);
    return rc == SQLITE_OK;
}

std::string TaskDbFile::Text(const std::string& sql)
{
    sqlite3_stmt* stmt = nullptr;
    std::string value;
    if (sqlite3_prepare_v2(Db(), sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(Db());
        return value;
    }
    if (sqlite3_step(stmt) == SQLITE_ROW) {
        // The type is read before the text, because a conversion by sqlite3_column_text may change
        // what the type call reports.
        if (sqlite3_column_type(stmt, 0) == SQLITE_NULL) {
            value = "NULL";
        } else {
            const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            value.assign(text, static_cast<size_t>(sqlite3_column_bytes(stmt, 0)));
        }
    }
    sqlite3_finalize(stmt);
    return value;
}

int64_t TaskDbFile::Number(const std::string& sql)
{
    sqlite3_stmt* stmt = nullptr;
    int64_t value = 0;
    if (sqlite3_prepare_v2(Db(), sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(Db());
        return value;
    }
    if (sqlite3_step(stmt) == SQLITE_ROW) {
        // A NULL column also reads as 0, the same as no row; Text tells the two apart.
        value = sqlite3_column_int64(stmt, 0);
    }
    sqlite3_finalize(stmt);
    return value;
}

}  // namespace RequestTest
}  // namespace MIVO
