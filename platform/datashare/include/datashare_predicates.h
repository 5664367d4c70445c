// Query conditions: one EqualTo (column, text value). The value is always
// bound, never written into the statement.
#ifndef MIVO_PLATFORM_DATASHARE_PREDICATES_H
#define MIVO_PLATFORM_DATASHARE_PREDICATES_H

#include <string>

namespace MIVO {
namespace DataShare {

class DataSharePredicates {
public:
    DataSharePredicates() = default;
    // A later call replaces the condition.
    DataSharePredicates* EqualTo(const std::string& field, const std::string& value)
    {
        field_ = field;
        value_ = value;
        return this;
    }
    const std::string& GetField() const { return field_; }
    const std::string& GetValue() const { return value_; }

private:
    std::string field_;
    std::string value_;
};

}  // namespace DataShare
}  // namespace MIVO

#endif
