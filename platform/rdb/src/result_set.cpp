/*
 * Holds the rows of a query in memory and hands out single cells, converted to the type asked for.
 * RdbStore::Query adds the cells row by row, left to right, and then calls EndOfRows. The cells
 * lie in one flat vector, while the bytes of texts and BLOBs share the string bytes_. Readers pick
 * a row with GoToRow; each getter then finds its cell through GetCell, which makes all the range
 * checks.
 */
#include "result_set.h"

#include <cstdio>
#include <cstdlib>

#include "rdb_errno.h"

namespace MIVO {
namespace NativeRdb {

ResultSet::ResultSet(size_t columnCount) : columnCount_(columnCount)
{
    // Room for a first row: most queries of the layer read one.
    cells_.reserve(columnCount);
    bytes_.reserve(512);
}

void ResultSet::AddNull()
{
    Cell cell{};
    cell.type = ValueObject::Type::NUL;
    cells_.push_back(cell);
}

void ResultSet::AddInteger(int64_t value)
{
    Cell cell{};
    cell.type = ValueObject::Type::INT;
    cell.integer = value;
    cells_.push_back(cell);
}

void ResultSet::AddDouble(double value)
{
    Cell cell{};
    cell.type = ValueObject::Type::DOUBLE;
    cell.real = value;
    cells_.push_back(cell);
}

void ResultSet::AddText(const char* data, size_t size)
{
    Cell cell{};
    cell.type = ValueObject::Type::STRING;
    // An offset stays right when bytes_ moves as it grows, where a pointer would not. It is taken
    // before the append: "ab" and then "cde" get offsets 0 and 2.
    cell.offset = bytes_.size();
    cell.size = size;
    bytes_.append(data, size);
    cells_.push_back(cell);
}

void ResultSet::AddBlob(const void* data, size_t size)
{
    Cell cell{};
    cell.type = ValueObject::Type::BLOB;
    cell.offset = bytes_.size();
    cell.size = size;
    bytes_.append(static_cast<const char*>(data), size);
    cells_.push_back(cell);
}

void ResultSet::EndOfRows()
{
    // Six cells in three columns make two rows. The test for zero columns avoids a division by
    // zero.
    rowCount_ = columnCount_ == 0 ? 0 : static_cast<int>(cells_.size() / columnCount_);
}

int ResultSet::GetRowCount(int& count) const
{
    if (closed_) {
        return E_ALREADY_CLOSED;
    }
    count = rowCount_;
    return E_OK;
}

int ResultSet::GetColumnCount(int& count) const
{
    if (closed_) {
        return E_ALREADY_CLOSED;
    }
    count = static_cast<int>(columnCount_);
    return E_OK;
}

int ResultSet::GoToRow(int position)
{
    if (closed_) {
        return E_ALREADY_CLOSED;
    }
    // A refused position leaves the current row as it was.
    if (position < 0 || position >= rowCount_) {
        return E_ROW_OUT_RANGE;
    }
    position_ = position;
    return E_OK;
}

// Row 2, column 1 of a three-column result is cell 2 * 3 + 1 = 7. The pointer leads into cells_
// and is good only until Close.
int ResultSet::GetCell(int columnIndex, const Cell** cell) const
{
    if (closed_) {
        return E_ALREADY_CLOSED;
    }
    if (position_ < 0 || position_ >= rowCount_) {
        return E_ROW_OUT_RANGE;
    }
    if (columnIndex < 0 || static_cast<size_t>(columnIndex) >= columnCount_) {
        return E_COLUMN_OUT_RANGE;
    }
    *cell = &cells_[static_cast<size_t>(position_) * columnCount_ + static_cast<size_t>(columnIndex)];
    return E_OK;
}

int ResultSet::GetLong(int columnIndex, int64_t& value) const
{
    const Cell* cell = nullptr;
    int ret = GetCell(columnIndex, &cell);
    if (ret != E_OK) {
        return ret;
    }
    switch (cell->type) {
        case ValueObject::Type::NUL:
            // A null reads as 0 with E_OK, so the result alone does not tell it from a stored 0.
            value = 0;
            return E_OK;
        case ValueObject::Type::INT:
            value = cell->integer;
            return E_OK;
        case ValueObject::Type::DOUBLE:
            // The fraction is cut off toward zero: 2.9 gives 2 and -2.9 gives -2.
            value = static_cast<int64_t>(cell->real);
            return E_OK;
        case ValueObject::Type::STRING: {
            // A leading number counts, as SQLite reads text; the rest is ignored.
            std::string text = bytes_.substr(cell->offset, cell->size);
            // The copy ends where the cell does. Read straight from bytes_, a "12" followed by the
            // next cell's "34" would give 1234. "12ab" gives 12 and "abc" gives 0.
            value = std::strtoll(text.c_str(), nullptr, 10);
            return E_OK;
        }
        case ValueObject::Type::BLOB:
            break;
    }
    return E_INVALID_COLUMN_TYPE;
}

int ResultSet::GetInt(int columnIndex, int& value) const
{
    int64_t wide = 0;
    int ret = GetLong(columnIndex, wide);
    if (ret == E_OK) {
        value = static_cast<int>(wide);
    }
    return ret;
}

int ResultSet::GetString(int columnIndex, std::string& value) const
{
    const Cell* cell = nullptr;
    int ret = GetCell(columnIndex, &cell);
    if (ret != E_OK) {
        return ret;
    }
    switch (cell->type) {
        case ValueObject::Type::NUL:
            value.clear();
            break;
        case ValueObject::Type::INT:
            value = std::to_string(cell->integer);
            break;
        case ValueObject::Type::DOUBLE: {
            char text[32];
            // With 15 digits 0.1 prints as "0.1", not "0.10000000000000001", and 3.0 prints as
            // "3". The longest result, such as "-1.23456789012345e-308", has 22 characters and
            // fits.
            std::snprintf(text, sizeof(text), "%.15g", cell->real);
            value = text;
            break;
        }
        case ValueObject::Type::STRING:
        case ValueObject::Type::BLOB:
            // Copied by size, so NUL bytes inside the cell are kept.
            value.assign(bytes_, cell->offset, cell->size);
            break;
    }
    return E_OK;
}

int ResultSet::GetBlob(int columnIndex, std::vector<uint8_t>& value) const
{
    const Cell* cell = nullptr;
    int ret = GetCell(columnIndex, &cell);
    if (ret != E_OK) {
        return ret;
    }
    switch (cell->type) {
        case ValueObject::Type::NUL:
            value.clear();
            return E_OK;
        case ValueObject::Type::STRING:
        case ValueObject::Type::BLOB: {
            const auto* begin = reinterpret_cast<const uint8_t*>(bytes_.data()) + cell->offset;
            value.assign(begin, begin + cell->size);
            return E_OK;
        }
        // Numbers have no bytes in bytes_, so they are refused here, though GetString would format
        // them.
        default:
            break;
    }
    return E_INVALID_COLUMN_TYPE;
}

int ResultSet::Close()
{
    if (closed_) {
        return E_ALREADY_CLOSED;
    }
    // The row and column counts keep their values, so only closed_ stops GetCell from indexing the
    // emptied cells_. Clearing alone would keep the memory, hence the requests to shrink.
    closed_ = true;
    cells_.clear();
    cells_.shrink_to_fit();
    bytes_.clear();
    bytes_.shrink_to_fit();
    return E_OK;
}

}  // namespace NativeRdb
}  // namespace MIVO
