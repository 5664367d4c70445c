// Result codes of the relational store: 0 is success, every failure is one
// of the codes below (the SQLite code, when there is one, is logged).
#ifndef MIVO_PLATFORM_RDB_ERRNO_H
#define MIVO_PLATFORM_RDB_ERRNO_H

namespace MIVO {
namespace NativeRdb {

constexpr int E_OK = 0;
constexpr int E_BASE = 14800000;
// A failure with no more specific code.
constexpr int E_ERROR = E_BASE;
// A null or malformed argument: a table or column name that is not an
// identifier, an empty bucket, predicates that failed to build.
constexpr int E_INVALID_ARGS = E_BASE + 1;
// The database file cannot be opened or is not a database.
constexpr int E_CANNOT_OPEN = E_BASE + 2;
// SQLite refused a statement (syntax, constraint, I/O); logged with its code.
constexpr int E_SQLITE_ERROR = E_BASE + 3;
// A statement text held more than one statement.
constexpr int E_MULTIPLE_STATEMENTS = E_BASE + 4;
// A result-set position or column outside the rows or columns it holds.
constexpr int E_ROW_OUT_RANGE = E_BASE + 5;
constexpr int E_COLUMN_OUT_RANGE = E_BASE + 6;
// A cell that cannot be read as the asked type (a BLOB as a number).
constexpr int E_INVALID_COLUMN_TYPE = E_BASE + 7;
// The result set was closed.
constexpr int E_ALREADY_CLOSED = E_BASE + 8;

}  // namespace NativeRdb
}  // namespace MIVO

#endif  // MIVO_PLATFORM_RDB_ERRNO_H
