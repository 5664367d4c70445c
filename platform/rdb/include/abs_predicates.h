// Conditions on the rows of one table. Each condition binds its values as
// statement parameters; a column name must be an identifier
// ([A-Za-z_][A-Za-z0-9_]*), otherwise the predicates are marked invalid and
// every operation given them fails with E_INVALID_ARGS. Consecutive
// conditions with no joiner between them are joined with AND; predicates
// with no condition match every row.
#ifndef MIVO_PLATFORM_RDB_ABS_PREDICATES_H
#define MIVO_PLATFORM_RDB_ABS_PREDICATES_H

#include <string>
#include <vector>

#include "value_object.h"

namespace MIVO {
namespace NativeRdb {

class AbsPredicates {
public:
    virtual ~AbsPredicates() = default;

    AbsPredicates& EqualTo(const std::string& field, const ValueObject& value);
    AbsPredicates& LessThan(const std::string& field, const ValueObject& value);
    // low <= field <= high.
    AbsPredicates& Between(const std::string& field, const ValueObject& low, const ValueObject& high);
    // Joiners between two conditions; one at the start, at the end or next
    // to another joiner makes the predicates invalid.
    AbsPredicates& Or();
    AbsPredicates& And();

    // The WHERE clause without the keyword ("" for no condition), with one
    // "?" per bound value; valid only when IsValid().
    const std::string& GetWhereClause() const { return where_; }
    const std::vector<ValueObject>& GetBindArgs() const { return bindArgs_; }
    // The column each bound value is compared with, in the same order.
    const std::vector<std::string>& GetBindFields() const { return bindFields_; }
    bool IsValid() const;

private:
    void AddCondition(const std::string& field, const char* op, const ValueObject* values, size_t count);
    void AddJoiner(const char* joiner);

    std::string where_;
    std::vector<ValueObject> bindArgs_;
    std::vector<std::string> bindFields_;
    bool invalid_ = false;
    // What was added last: nothing, a condition or a joiner.
    enum class Last { NONE, CONDITION, JOINER } last_ = Last::NONE;
};

}  // namespace NativeRdb
}  // namespace MIVO

#endif  // MIVO_PLATFORM_RDB_ABS_PREDICATES_H
