// Column values of one row to insert or update, by column name. Putting a
// column again replaces its value; columns keep the order of their first put.
#ifndef MIVO_PLATFORM_RDB_VALUES_BUCKET_H
#define MIVO_PLATFORM_RDB_VALUES_BUCKET_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "value_object.h"

namespace MIVO {
namespace NativeRdb {

class ValuesBucket {
public:
    void PutInt(const std::string& column, int value) { Put(column, ValueObject(value)); }
    void PutLong(const std::string& column, int64_t value) { Put(column, ValueObject(value)); }
    void PutString(const std::string& column, std::string value) { Put(column, ValueObject(std::move(value))); }
    void PutBlob(const std::string& column, std::vector<uint8_t> value) { Put(column, ValueObject(std::move(value))); }
    void Put(const std::string& column, ValueObject value);

    size_t Size() const { return values_.size(); }
    bool IsEmpty() const { return values_.empty(); }
    void Clear() { values_.clear(); }
    // The columns and values in put order.
    const std::vector<std::pair<std::string, ValueObject>>& values() const { return values_; }

private:
    std::vector<std::pair<std::string, ValueObject>> values_;
};

}  // namespace NativeRdb
}  // namespace MIVO

#endif  // MIVO_PLATFORM_RDB_VALUES_BUCKET_H
