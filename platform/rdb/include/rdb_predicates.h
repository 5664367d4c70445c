#ifndef MIVO_PLATFORM_RDB_RDB_PREDICATES_H
#define MIVO_PLATFORM_RDB_RDB_PREDICATES_H

#include <string>

#include "abs_rdb_predicates.h"

namespace MIVO {
namespace NativeRdb {

class RdbPredicates : public AbsRdbPredicates {
public:
    explicit RdbPredicates(std::string table) : AbsRdbPredicates(std::move(table)) {}
};

}  // namespace NativeRdb
}  // namespace MIVO

#endif  // MIVO_PLATFORM_RDB_RDB_PREDICATES_H
