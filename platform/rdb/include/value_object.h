// One value bound to a statement or read from a row: null, a 64-bit
// integer, a double, a text or a BLOB.
#ifndef MIVO_PLATFORM_RDB_VALUE_OBJECT_H
#define MIVO_PLATFORM_RDB_VALUE_OBJECT_H

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace MIVO {
namespace NativeRdb {

class ValueObject {
public:
    enum class Type { NUL = 0, INT, DOUBLE, STRING, BLOB };
    using Storage = std::variant<std::monostate, int64_t, double, std::string, std::vector<uint8_t>>;

    ValueObject() = default;
    ValueObject(int value) : value_(static_cast<int64_t>(value)) {}
    ValueObject(int64_t value) : value_(value) {}
    ValueObject(double value) : value_(value) {}
    // Text keeps every byte, NUL bytes included.
    ValueObject(std::string value) : value_(std::move(value)) {}
    ValueObject(const char* value) : value_(std::string(value == nullptr ? "" : value)) {}
    ValueObject(std::vector<uint8_t> value) : value_(std::move(value)) {}

    Type GetType() const { return static_cast<Type>(value_.index()); }
    const Storage& value() const { return value_; }

    bool operator==(const ValueObject& other) const { return value_ == other.value_; }

private:
    Storage value_;
};

}  // namespace NativeRdb
}  // namespace MIVO

#endif  // MIVO_PLATFORM_RDB_VALUE_OBJECT_H
