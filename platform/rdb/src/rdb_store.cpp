/*
 * Runs SQL on one SQLite connection, reusing prepared statements, and copies query rows into a
 * ResultSet. Insert, Update, Delete and Query check every name, build a text with '?' marks, then
 * lock mutex_, get a statement from Prepare, bind the values and step. The statements belong to
 * statements_: methods reset them, and only Prepare and the destructor finalize cached ones.
 * mutex_ guards the connection and both caches, and the helpers that prepare, bind and step expect
 * it to be held. It is not recursive, so a method that holds it must not call one that locks it.
 */
#include "rdb_store.h"

#include <sqlite3.h>

#include <cctype>
#include <charconv>

#include "rdb_errno.h"
#include "rdb_log.h"

namespace MIVO {
namespace NativeRdb {
namespace {

// Prepared statements kept per store; past this many the cache starts over,
// so that texts made from varying predicates cannot grow it without bound.
constexpr size_t kStatementCacheLimit = 64;

// A tail of " ;" passes. A comment after the ';' does not, and counts as a second statement.
bool OnlyBlanks(const char* text)
{
    // Anything after the first statement other than blanks and ';' makes a
    // second statement.
    for (; *text != '\0'; ++text) {
        if (!std::isspace(static_cast<unsigned char>(*text)) && *text != ';') {
            return false;
        }
    }
    return true;
}

// The integer a decimal text stands for, when the text is exactly that
// integer's canonical form ("12", "-3"; not "012", "+1", "1.0", " 1").
bool CanonicalInteger(const std::string& text, int64_t* value)
{
    // An empty text and a number beyond 64 bits both fail in from_chars, so *begin is read below
    // only when there is a character.
    const char* begin = text.data();
    const char* end = begin + text.size();
    int64_t parsed = 0;
    auto [stop, error] = std::from_chars(begin, end, parsed);
    if (error != std::errc() || stop != end) {
        return false;
    }
    // from_chars takes no '+' or blank; leading zeros and "-0" remain.
    const char* digits = begin + (*begin == '-' ? 1 : 0);
    // For "012" the first digit is '0' and the size 3 is more than 1, so it is refused; "0" has
    // size 1 and passes. "-05" fails the same way with 3 against 2, and "-0" fails because it has
    // a sign but parses to 0.
    if ((digits[0] == '0' && text.size() > static_cast<size_t>(digits - begin) + 1) || (digits != begin && parsed == 0)) {
        return false;
    }
    *value = parsed;
    return true;
}

}  // namespace

RdbStore::RdbStore(sqlite3* db) : db_(db) {}

// The statements go first: sqlite3_close_v2 keeps a connection alive for as long as it has
// unfinalized statements.
RdbStore::~RdbStore()
{
    for (auto& entry : statements_) {
        sqlite3_finalize(entry.second);
    }
    sqlite3_close_v2(db_);
}

// The caller must hold mutex_. The returned statement is only borrowed from the cache: a later
// Prepare may finalize it, so it must not be kept past the lock. errCode is written only when null
// is returned.
sqlite3_stmt* RdbStore::Prepare(const std::string& sql, int* errCode)
{
    // The key is the exact text, so two statements that differ by one blank take two entries.
    auto it = statements_.find(sql);
    if (it != statements_.end()) {
        // SQLite refuses to bind to a statement that has been stepped and not reset. Clearing the
        // bindings sets every mark to NULL, so nothing from an earlier use carries over.
        sqlite3_reset(it->second);
        sqlite3_clear_bindings(it->second);
        return it->second;
    }
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    // The length includes the closing NUL, which spares SQLite a copy of the text. The flag tells
    // it that the statement will be kept for long.
    int rc = sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()) + 1, SQLITE_PREPARE_PERSISTENT, &stmt,
                                &tail);
    // A text that is empty or holds only a comment gives SQLITE_OK and no statement; that case is
    // reported as invalid arguments, not as an SQLite error.
    if (rc != SQLITE_OK || stmt == nullptr) {
        RDB_LOGE("prepare failed, sqlite %{public}d: %{public}s", rc, sqlite3_errmsg(db_));
        sqlite3_finalize(stmt);
        *errCode = rc == SQLITE_OK ? E_INVALID_ARGS : E_SQLITE_ERROR;
        return nullptr;
    }
    if (tail != nullptr && !OnlyBlanks(tail)) {
        RDB_LOGE("more than one statement refused");
        sqlite3_finalize(stmt);
        *errCode = E_MULTIPLE_STATEMENTS;
        return nullptr;
    }
    // This has to happen before the new statement is added, or it would be finalized too. With 64
    // kept, the next new text empties the map and becomes its only entry. No other statement is in
    // use at this point, as each method finishes with its own before it releases mutex_.
    if (statements_.size() >= kStatementCacheLimit) {
        for (auto& entry : statements_) {
            sqlite3_finalize(entry.second);
        }
        statements_.clear();
    }
    statements_.emplace(sql, stmt);
    return stmt;
}

int RdbStore::BindOne(sqlite3_stmt* stmt, int index, const ValueObject& arg)
{
    int rc = SQLITE_OK;
    const auto& v = arg.value();
    // SQLITE_STATIC: the values outlive the statement's step.
    switch (arg.GetType()) {
        case ValueObject::Type::NUL:
            rc = sqlite3_bind_null(stmt, index);
            break;
        case ValueObject::Type::INT:
            rc = sqlite3_bind_int64(stmt, index, std::get<int64_t>(v));
            break;
        case ValueObject::Type::DOUBLE:
            rc = sqlite3_bind_double(stmt, index, std::get<double>(v));
            break;
        case ValueObject::Type::STRING: {
            // With its length, so NUL bytes are kept; data() of an empty
            // string is not null, so an empty text stays a text.
            const std::string& text = std::get<std::string>(v);
            rc = sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
            break;
        }
        case ValueObject::Type::BLOB: {
            // A null pointer would bind NULL: an empty BLOB stays a BLOB.
            const auto& bytes = std::get<std::vector<uint8_t>>(v);
            rc = bytes.empty() ? sqlite3_bind_zeroblob(stmt, index, 0)
                               : sqlite3_bind_blob64(stmt, index, bytes.data(), bytes.size(), SQLITE_STATIC);
            break;
        }
    }
    if (rc != SQLITE_OK) {
        RDB_LOGE("bind %{public}d failed, sqlite %{public}d", index, rc);
        return E_SQLITE_ERROR;
    }
    return E_OK;
}

// Values go to consecutive marks from first on; SQLite counts marks from 1. A value without a mark
// fails with E_SQLITE_ERROR, while a mark without a value stays NULL, because Prepare hands out
// statements with no bindings.
int RdbStore::Bind(sqlite3_stmt* stmt, const std::vector<ValueObject>& args, int first)
{
    int index = first;
    for (const ValueObject& arg : args) {
        int ret = BindOne(stmt, index++, arg);
        if (ret != E_OK) {
            return ret;
        }
    }
    return E_OK;
}

// Answers are remembered per table and column until ExecuteSql drops them, including the false
// given for a column SQLite cannot describe.
bool RdbStore::IsIntegerColumn(const std::string& table, const std::string& column)
{
    auto& columns = integerColumns_[table];
    auto it = columns.find(column);
    if (it != columns.end()) {
        return it->second;
    }
    const char* type = nullptr;
    // Follows SQLite's rule that a declared type containing "INT" has integer affinity: "BIGINT"
    // and "integer" match, "TEXT" does not. The type is null for a column declared without one.
    // sqlite3_strglob minds case, hence the letter pairs.
    bool integer = sqlite3_table_column_metadata(db_, nullptr, table.c_str(), column.c_str(), &type, nullptr,
                                                 nullptr, nullptr, nullptr) == SQLITE_OK &&
                   type != nullptr && sqlite3_strglob("*[Ii][Nn][Tt]*", type) == 0;
    columns.emplace(column, integer);
    return integer;
}

// first is the number of the first mark in the WHERE clause. Update with two columns to set passes
// 3, since marks 1 and 2 belong to the SET list.
int RdbStore::BindPredicates(sqlite3_stmt* stmt, const AbsRdbPredicates& predicates, int first)
{
    const std::vector<ValueObject>& args = predicates.GetBindArgs();
    const std::vector<std::string>& fields = predicates.GetBindFields();
    int index = first;
    for (size_t i = 0; i < args.size(); ++i) {
        // A decimal text compared with an INTEGER column is compared as the
        // number (SQLite's affinity rule); bound as that number, SQLite does
        // not convert it again for every row.
        int64_t number = 0;
        // The cheap tests come first, so the schema is asked only about texts that are whole
        // numbers. For an INTEGER column "12" is bound as 12, while "012" goes to BindOne as text.
        if (args[i].GetType() == ValueObject::Type::STRING && i < fields.size() &&
            CanonicalInteger(std::get<std::string>(args[i].value()), &number) &&
            IsIntegerColumn(predicates.GetTableName(), fields[i])) {
            if (sqlite3_bind_int64(stmt, index++, number) != SQLITE_OK) {
                RDB_LOGE("bind %{public}d failed", index - 1);
                return E_SQLITE_ERROR;
            }
            continue;
        }
        int ret = BindOne(stmt, index++, args[i]);
        if (ret != E_OK) {
            return ret;
        }
    }
    return E_OK;
}

int RdbStore::StepDone(sqlite3_stmt* stmt)
{
    int rc = sqlite3_step(stmt);
    while (rc == SQLITE_ROW) {
        rc = sqlite3_step(stmt);
    }
    int ret = E_OK;
    if (rc != SQLITE_DONE) {
        // Logged before the reset, while the connection still reports the error of this step.
        RDB_LOGE("sqlite %{public}d: %{public}s", sqlite3_extended_errcode(db_), sqlite3_errmsg(db_));
        ret = E_SQLITE_ERROR;
    }
    // The reset ends the statement, so that it no longer holds a lock on the file. Clearing the
    // bindings drops the pointers into the caller's values, which may be gone once the caller
    // returns.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return ret;
}

// The text goes to SQLite as the caller wrote it, with no check of names, so values from outside
// belong in bindArgs.
int RdbStore::ExecuteSql(const std::string& sql, const std::vector<ValueObject>& bindArgs)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A statement may change a table's columns.
    integerColumns_.clear();
    int ret = E_OK;
    sqlite3_stmt* stmt = Prepare(sql, &ret);
    if (stmt == nullptr) {
        return ret;
    }
    ret = Bind(stmt, bindArgs);
    if (ret != E_OK) {
        sqlite3_clear_bindings(stmt);
        return ret;
    }
    return StepDone(stmt);
}

int RdbStore::Insert(int64_t& outRowId, const std::string& table, const ValuesBucket& values)
{
    if (!IsIdentifier(table) || values.IsEmpty()) {
        RDB_LOGE("invalid table or empty values");
        return E_INVALID_ARGS;
    }
    // Columns "name" and "age" of table "t" give "INSERT INTO t (name, age) VALUES (?, ?)". Equal
    // column lists give equal texts and so share one cached statement. Names cannot be bound,
    // which is why each must pass IsIdentifier before it joins the text.
    std::string sql = "INSERT INTO " + table + " (";
    std::string marks;
    std::vector<ValueObject> args;
    args.reserve(values.Size());
    for (const auto& entry : values.values()) {
        if (!IsIdentifier(entry.first)) {
            RDB_LOGE("invalid column name");
            return E_INVALID_ARGS;
        }
        if (!marks.empty()) {
            sql += ", ";
            marks += ", ";
        }
        sql += entry.first;
        marks += "?";
    }
    sql += ") VALUES (" + marks + ")";

    std::lock_guard<std::mutex> lock(mutex_);
    int ret = E_OK;
    sqlite3_stmt* stmt = Prepare(sql, &ret);
    if (stmt == nullptr) {
        return ret;
    }
    int index = 1;
    // The same order as in the text above, so each value meets the mark of its own column.
    for (const auto& entry : values.values()) {
        ret = BindOne(stmt, index++, entry.second);
        if (ret != E_OK) {
            // Values bound before the failing one may still point into the caller's memory.
            sqlite3_clear_bindings(stmt);
            return ret;
        }
    }
    ret = StepDone(stmt);
    if (ret == E_OK) {
        // SQLite keeps this number per connection, so it must be read before mutex_ is released,
        // or another thread's insert could replace it. outRowId is left alone on failure.
        outRowId = sqlite3_last_insert_rowid(db_);
    }
    return ret;
}

namespace {

// Appends " WHERE <clause>", nothing for predicates without a condition.
void AppendWhere(std::string& sql, const AbsPredicates& predicates)
{
    const std::string& clause = predicates.GetWhereClause();
    if (!clause.empty()) {
        sql += " WHERE ";
        sql += clause;
    }
}

}  // namespace

// Predicates without a condition add no WHERE, and then every row of the table is updated.
int RdbStore::Update(int& changedRows, const ValuesBucket& values, const AbsRdbPredicates& predicates)
{
    if (!IsIdentifier(predicates.GetTableName()) || !predicates.IsValid() || values.IsEmpty()) {
        RDB_LOGE("invalid table, predicates or empty values");
        return E_INVALID_ARGS;
    }
    std::string sql = "UPDATE " + predicates.GetTableName() + " SET ";
    bool first = true;
    for (const auto& entry : values.values()) {
        if (!IsIdentifier(entry.first)) {
            RDB_LOGE("invalid column name");
            return E_INVALID_ARGS;
        }
        if (!first) {
            sql += ", ";
        }
        first = false;
        sql += entry.first + " = ?";
    }
    AppendWhere(sql, predicates);

    std::lock_guard<std::mutex> lock(mutex_);
    int ret = E_OK;
    sqlite3_stmt* stmt = Prepare(sql, &ret);
    if (stmt == nullptr) {
        return ret;
    }
    int index = 1;
    for (const auto& entry : values.values()) {
        ret = BindOne(stmt, index++, entry.second);
        if (ret != E_OK) {
            sqlite3_clear_bindings(stmt);
            return ret;
        }
    }
    // index now stands just past the SET values. For "SET a = ?, b = ? WHERE id = ?" it is 3, the
    // mark of id.
    ret = BindPredicates(stmt, predicates, index);
    if (ret != E_OK) {
        sqlite3_clear_bindings(stmt);
        return ret;
    }
    ret = StepDone(stmt);
    if (ret == E_OK) {
        // Counts the rows the clause matched, even those that already held the new values. Like
        // the row id, it must be read under the lock.
        changedRows = sqlite3_changes(db_);
    }
    return ret;
}

// As with Update, predicates without a condition reach every row: the table is emptied.
int RdbStore::Delete(int& deletedRows, const AbsRdbPredicates& predicates)
{
    if (!IsIdentifier(predicates.GetTableName()) || !predicates.IsValid()) {
        RDB_LOGE("invalid table or predicates");
        return E_INVALID_ARGS;
    }
    std::string sql = "DELETE FROM " + predicates.GetTableName();
    AppendWhere(sql, predicates);

    std::lock_guard<std::mutex> lock(mutex_);
    int ret = E_OK;
    sqlite3_stmt* stmt = Prepare(sql, &ret);
    if (stmt == nullptr) {
        return ret;
    }
    ret = BindPredicates(stmt, predicates);
    if (ret != E_OK) {
        sqlite3_clear_bindings(stmt);
        return ret;
    }
    ret = StepDone(stmt);
    if (ret == E_OK) {
        deletedRows = sqlite3_changes(db_);
    }
    return ret;
}

// All rows are copied while mutex_ is held, so the returned ResultSet needs neither the connection
// nor the lock. Null stands for any failure; a query that finds nothing returns a ResultSet with
// no rows.
std::shared_ptr<ResultSet> RdbStore::Query(const AbsRdbPredicates& predicates, const std::vector<std::string>& columns)
{
    if (!IsIdentifier(predicates.GetTableName()) || !predicates.IsValid()) {
        RDB_LOGE("invalid table or predicates");
        return nullptr;
    }
    std::string sql;
    // The estimate only saves regrowth; a longer text still fits.
    sql.reserve(64 + columns.size() * 16 + predicates.GetWhereClause().size());
    sql += "SELECT ";
    if (columns.empty()) {
        sql += "*";
    }
    for (size_t i = 0; i < columns.size(); ++i) {
        if (!IsIdentifier(columns[i])) {
            RDB_LOGE("invalid column name");
            return nullptr;
        }
        if (i > 0) {
            sql += ", ";
        }
        sql += columns[i];
    }
    sql += " FROM ";
    sql += predicates.GetTableName();
    AppendWhere(sql, predicates);

    std::lock_guard<std::mutex> lock(mutex_);
    int ret = E_OK;
    sqlite3_stmt* stmt = Prepare(sql, &ret);
    if (stmt == nullptr) {
        return nullptr;
    }
    if (BindPredicates(stmt, predicates) != E_OK) {
        sqlite3_clear_bindings(stmt);
        return nullptr;
    }
    int count = sqlite3_column_count(stmt);
    auto resultSet = std::make_shared<ResultSet>(static_cast<size_t>(count));
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        for (int i = 0; i < count; ++i) {
            // The type is asked before any value is read, because reading a column in another form
            // may convert it. SQLite's pointers last only until the next step, so the Add methods
            // copy the bytes.
            switch (sqlite3_column_type(stmt, i)) {
                case SQLITE_INTEGER:
                    resultSet->AddInteger(sqlite3_column_int64(stmt, i));
                    break;
                case SQLITE_FLOAT:
                    resultSet->AddDouble(sqlite3_column_double(stmt, i));
                    break;
                case SQLITE_TEXT: {
                    // Read by its byte count, so NUL bytes are kept.
                    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                    size_t size = static_cast<size_t>(sqlite3_column_bytes(stmt, i));
                    resultSet->AddText(text == nullptr ? "" : text, text == nullptr ? 0 : size);
                    break;
                }
                case SQLITE_BLOB: {
                    // SQLite returns null for an empty BLOB; it is added with size 0 and stays a
                    // BLOB instead of becoming a null cell.
                    const void* bytes = sqlite3_column_blob(stmt, i);
                    size_t size = static_cast<size_t>(sqlite3_column_bytes(stmt, i));
                    resultSet->AddBlob(bytes == nullptr ? "" : bytes, bytes == nullptr ? 0 : size);
                    break;
                }
                default:
                    resultSet->AddNull();
                    break;
            }
        }
    }
    // The loop also ends on an error, and then the rows read so far are dropped instead of being
    // returned as a short result.
    bool failed = rc != SQLITE_DONE;
    if (failed) {
        RDB_LOGE("query failed, sqlite %{public}d: %{public}s", sqlite3_extended_errcode(db_), sqlite3_errmsg(db_));
    }
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (failed) {
        return nullptr;
    }
    // Needed after the last cell: it works out the row count that the readers check against.
    resultSet->EndOfRows();
    return resultSet;
}

int RdbStore::GetVersion(int& version)
{
    std::lock_guard<std::mutex> lock(mutex_);
    int ret = E_OK;
    sqlite3_stmt* stmt = Prepare("PRAGMA user_version", &ret);
    if (stmt == nullptr) {
        return ret;
    }
    int rc = sqlite3_step(stmt);
    if (rc != SQLITE_ROW) {
        RDB_LOGE("reading the version failed, sqlite %{public}d: %{public}s", rc, sqlite3_errmsg(db_));
        sqlite3_reset(stmt);
        return E_SQLITE_ERROR;
    }
    // Read before the reset, which discards the row.
    version = sqlite3_column_int(stmt, 0);
    sqlite3_reset(stmt);
    return E_OK;
}

int RdbStore::SetVersion(int version)
{
    // A pragma takes no parameter; the number is formatted from an int.
    return ExecuteSql("PRAGMA user_version = " + std::to_string(version));
}

}  // namespace NativeRdb
}  // namespace MIVO
