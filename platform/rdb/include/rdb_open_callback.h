// What the opener of a store is told while GetRdbStore runs.
#ifndef MIVO_PLATFORM_RDB_RDB_OPEN_CALLBACK_H
#define MIVO_PLATFORM_RDB_RDB_OPEN_CALLBACK_H

namespace MIVO {
namespace NativeRdb {

class RdbStore;

class RdbOpenCallback {
public:
    virtual ~RdbOpenCallback() = default;
    // The file had no version yet (a new database).
    virtual int OnCreate(RdbStore& store) = 0;
    // The stored version is below or above the one asked for.
    virtual int OnUpgrade(RdbStore& store, int currentVersion, int targetVersion) = 0;
    virtual int OnDowngrade(RdbStore& /* store */, int /* currentVersion */, int /* targetVersion */) { return 0; }
    // Every successful open, after the version is settled.
    virtual int OnOpen(RdbStore& /* store */) { return 0; }
};

}  // namespace NativeRdb
}  // namespace MIVO

#endif  // MIVO_PLATFORM_RDB_RDB_OPEN_CALLBACK_H
