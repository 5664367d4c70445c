// The rows a query found, read into memory when the query ran, so that a
// result set holds no statement or lock of the store. Columns are read by
// their position in the query's column list; reads convert as SQLite does
// (a number as text, a numeric text as a number, null as 0 or empty), a BLOB
// is not read as a number.
#ifndef MIVO_PLATFORM_RDB_RESULT_SET_H
#define MIVO_PLATFORM_RDB_RESULT_SET_H

#include <cstdint>
#include <string>
#include <vector>

#include "value_object.h"

namespace MIVO {
namespace NativeRdb {

class ResultSet {
public:
    explicit ResultSet(size_t columnCount);
    ResultSet(const ResultSet&) = delete;
    ResultSet& operator=(const ResultSet&) = delete;

    int GetRowCount(int& count) const;
    int GetColumnCount(int& count) const;
    // Moves to row position (from 0); E_ROW_OUT_RANGE outside the rows.
    int GoToRow(int position);
    int GoToFirstRow() { return GoToRow(0); }
    int GetInt(int columnIndex, int& value) const;
    int GetLong(int columnIndex, int64_t& value) const;
    int GetString(int columnIndex, std::string& value) const;
    int GetBlob(int columnIndex, std::vector<uint8_t>& value) const;
    // Drops the rows; every later call returns E_ALREADY_CLOSED.
    int Close();
    bool IsClosed() const { return closed_; }

    // Filled by the store, cell after cell, row after row, while the query
    // runs. Texts and BLOBs share one buffer.
    void AddNull();
    void AddInteger(int64_t value);
    void AddDouble(double value);
    void AddText(const char* data, size_t size);
    void AddBlob(const void* data, size_t size);
    void EndOfRows();

private:
    struct Cell {
        ValueObject::Type type;
        union {
            int64_t integer;
            double real;
        };
        size_t offset;  // texts and BLOBs: their bytes in bytes_
        size_t size;
    };
    int GetCell(int columnIndex, const Cell** cell) const;

    size_t columnCount_;
    std::vector<Cell> cells_;  // row-major
    std::string bytes_;
    int rowCount_ = 0;
    int position_ = -1;
    bool closed_ = false;
};

}  // namespace NativeRdb
}  // namespace MIVO

#endif  // MIVO_PLATFORM_RDB_RESULT_SET_H
