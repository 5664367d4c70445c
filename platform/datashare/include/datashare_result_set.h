// The rows of a query, read into memory when the query ran.
#ifndef MIVO_PLATFORM_DATASHARE_RESULT_SET_H
#define MIVO_PLATFORM_DATASHARE_RESULT_SET_H

#include <optional>
#include <string>
#include <vector>

namespace MIVO {
namespace DataShare {

// Results of the row calls besides 0.
constexpr int E_DATASHARE_ERROR = -1;

class DataShareResultSet {
public:
    using Row = std::vector<std::optional<std::string>>;
    explicit DataShareResultSet(std::vector<Row> rows) : rows_(std::move(rows)) {}
    DataShareResultSet(const DataShareResultSet&) = delete;
    DataShareResultSet& operator=(const DataShareResultSet&) = delete;

    // 0 with the number of rows; E_DATASHARE_ERROR once closed.
    int GetRowCount(int& count) const;
    // 0 when the row exists.
    int GoToRow(int position);
    // 0 with the text of the column in the current row; E_DATASHARE_ERROR
    // for a NULL value, no current row or a column out of range.
    int GetString(int columnIndex, std::string& value) const;
    int Close();

private:
    std::vector<Row> rows_;
    int position_ = -1;
    bool closed_ = false;
};

}  // namespace DataShare
}  // namespace MIVO

#endif
