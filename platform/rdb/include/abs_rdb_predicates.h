// Predicates bound to a table name (an identifier, checked like the columns).
#ifndef MIVO_PLATFORM_RDB_ABS_RDB_PREDICATES_H
#define MIVO_PLATFORM_RDB_ABS_RDB_PREDICATES_H

#include <string>

#include "abs_predicates.h"

namespace MIVO {
namespace NativeRdb {

class AbsRdbPredicates : public AbsPredicates {
public:
    explicit AbsRdbPredicates(std::string table) : table_(std::move(table)) {}
    const std::string& GetTableName() const { return table_; }

private:
    std::string table_;
};

}  // namespace NativeRdb
}  // namespace MIVO

#endif  // MIVO_PLATFORM_RDB_ABS_RDB_PREDICATES_H
