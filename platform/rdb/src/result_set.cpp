#include "result_set.h"

#include <cstdio>
#include <cstdlib>

#include "rdb_errno.h"

namespace MIVO {
namespace NativeRdb {

ResultSet::ResultSet(size_t columnCount, std::vector<ValueObject> cells)
    : columnCount_(columnCount), cells_(std::move(cells))
{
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
    if (position < 0 || position >= rowCount_) {
        return E_ROW_OUT_RANGE;
    }
    position_ = position;
    return E_OK;
}

int ResultSet::Cell(int columnIndex, const ValueObject** cell) const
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
    const ValueObject* cell = nullptr;
    int ret = Cell(columnIndex, &cell);
    if (ret != E_OK) {
        return ret;
    }
    const auto& v = cell->value();
    switch (cell->GetType()) {
        case ValueObject::Type::NUL:
            value = 0;
            return E_OK;
        case ValueObject::Type::INT:
            value = std::get<int64_t>(v);
            return E_OK;
        case ValueObject::Type::DOUBLE:
            value = static_cast<int64_t>(std::get<double>(v));
            return E_OK;
        case ValueObject::Type::STRING: {
            // A leading number counts, as SQLite reads text; the rest is ignored.
            const std::string& text = std::get<std::string>(v);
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
    const ValueObject* cell = nullptr;
    int ret = Cell(columnIndex, &cell);
    if (ret != E_OK) {
        return ret;
    }
    const auto& v = cell->value();
    switch (cell->GetType()) {
        case ValueObject::Type::NUL:
            value.clear();
            break;
        case ValueObject::Type::INT:
            value = std::to_string(std::get<int64_t>(v));
            break;
        case ValueObject::Type::DOUBLE: {
            char text[32];
            std::snprintf(text, sizeof(text), "%.15g", std::get<double>(v));
            value = text;
            break;
        }
        case ValueObject::Type::STRING:
            value = std::get<std::string>(v);
            break;
        case ValueObject::Type::BLOB: {
            const auto& bytes = std::get<std::vector<uint8_t>>(v);
            value.assign(bytes.begin(), bytes.end());
            break;
        }
    }
    return E_OK;
}

int ResultSet::GetBlob(int columnIndex, std::vector<uint8_t>& value) const
{
    const ValueObject* cell = nullptr;
    int ret = Cell(columnIndex, &cell);
    if (ret != E_OK) {
        return ret;
    }
    const auto& v = cell->value();
    switch (cell->GetType()) {
        case ValueObject::Type::NUL:
            value.clear();
            return E_OK;
        case ValueObject::Type::STRING: {
            const std::string& text = std::get<std::string>(v);
            value.assign(text.begin(), text.end());
            return E_OK;
        }
        case ValueObject::Type::BLOB:
            value = std::get<std::vector<uint8_t>>(v);
            return E_OK;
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
    closed_ = true;
    cells_.clear();
    cells_.shrink_to_fit();
    return E_OK;
}

}  // namespace NativeRdb
}  // namespace MIVO
