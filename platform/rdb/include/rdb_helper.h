#ifndef MIVO_PLATFORM_RDB_RDB_HELPER_H
#define MIVO_PLATFORM_RDB_RDB_HELPER_H

#include <memory>

#include "rdb_open_callback.h"
#include "rdb_store.h"
#include "rdb_store_config.h"

namespace MIVO {
namespace NativeRdb {

class RdbHelper {
public:
    // Opens (or, when the configuration allows, creates) the database file.
    // The stored version (PRAGMA user_version) decides the callback: 0 runs
    // OnCreate, a lower one OnUpgrade, a higher one OnDowngrade; on success
    // the version becomes the given one, then OnOpen runs. A callback that
    // returns non-zero fails the open with its code. Returns null with
    // errCode set on failure; the callback need not outlive the call.
    static std::shared_ptr<RdbStore> GetRdbStore(const RdbStoreConfig& config, int version,
                                                 RdbOpenCallback& openCallback, int& errCode);
};

}  // namespace NativeRdb
}  // namespace MIVO

#endif  // MIVO_PLATFORM_RDB_RDB_HELPER_H
