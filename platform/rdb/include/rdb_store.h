// An open database. Every value reaches SQLite as a bound parameter; table
// and column names must be identifiers ([A-Za-z_][A-Za-z0-9_]*). Prepared
// statements are kept per SQL text. Calls from several threads are
// serialised on the store's connection.
#ifndef MIVO_PLATFORM_RDB_RDB_STORE_H
#define MIVO_PLATFORM_RDB_RDB_STORE_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "abs_rdb_predicates.h"
#include "result_set.h"
#include "value_object.h"
#include "values_bucket.h"

struct sqlite3;
struct sqlite3_stmt;

namespace MIVO {
namespace NativeRdb {

class RdbStore {
public:
    // Takes over an open connection (RdbHelper makes them).
    explicit RdbStore(sqlite3* db);
    ~RdbStore();
    RdbStore(const RdbStore&) = delete;
    RdbStore& operator=(const RdbStore&) = delete;

    // Runs one statement; a text holding a second statement is refused.
    int ExecuteSql(const std::string& sql, const std::vector<ValueObject>& bindArgs = {});
    // outRowId: the new row's id.
    int Insert(int64_t& outRowId, const std::string& table, const ValuesBucket& values);
    // changedRows: rows the update matched.
    int Update(int& changedRows, const ValuesBucket& values, const AbsRdbPredicates& predicates);
    int Delete(int& deletedRows, const AbsRdbPredicates& predicates);
    // The named columns of the matching rows, or null on failure.
    std::shared_ptr<ResultSet> Query(const AbsRdbPredicates& predicates, const std::vector<std::string>& columns);

    // PRAGMA user_version.
    int GetVersion(int& version);
    int SetVersion(int version);

private:
    // Returns the cached statement for sql, reset and with its bindings
    // cleared; null (and *errCode set) when it does not prepare.
    sqlite3_stmt* Prepare(const std::string& sql, int* errCode);
    int BindOne(sqlite3_stmt* stmt, int index, const ValueObject& arg);
    int Bind(sqlite3_stmt* stmt, const std::vector<ValueObject>& args, int first = 1);
    // Binds the predicates' values from index first; see IsIntegerColumn.
    int BindPredicates(sqlite3_stmt* stmt, const AbsRdbPredicates& predicates, int first = 1);
    // Whether the column has INTEGER affinity (its declared type holds
    // "INT"); cached until the next ExecuteSql.
    bool IsIntegerColumn(const std::string& table, const std::string& column);
    // Steps to the end, then resets; E_SQLITE_ERROR (logged) unless done.
    int StepDone(sqlite3_stmt* stmt);

    sqlite3* db_;
    std::mutex mutex_;
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
    // table -> column -> INTEGER affinity
    std::unordered_map<std::string, std::unordered_map<std::string, bool>> integerColumns_;
};

// True when name matches [A-Za-z_][A-Za-z0-9_]*.
bool IsIdentifier(const std::string& name);

}  // namespace NativeRdb
}  // namespace MIVO

#endif  // MIVO_PLATFORM_RDB_RDB_STORE_H
