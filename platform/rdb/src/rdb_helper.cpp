#include "rdb_helper.h"

#include <sqlite3.h>

#include <cctype>
#include <string>

#include "rdb_errno.h"
#include "rdb_log.h"

namespace MIVO {
namespace NativeRdb {

RdbStoreConfig::RdbStoreConfig(std::string path, StorageMode storageMode, bool readOnly,
                               std::vector<uint8_t> encryptKey, std::string journalMode, std::string syncMode,
                               std::string databaseFileType, SecurityLevel securityLevel, bool isCreateNecessary,
                               bool autoCheck, int journalSize, int pageSize, std::string encryptAlgo)
    : path_(std::move(path)),
      storageMode_(storageMode),
      readOnly_(readOnly),
      encryptKey_(std::move(encryptKey)),
      journalMode_(std::move(journalMode)),
      syncMode_(std::move(syncMode)),
      databaseFileType_(std::move(databaseFileType)),
      securityLevel_(securityLevel),
      isCreateNecessary_(isCreateNecessary),
      autoCheck_(autoCheck),
      journalSize_(journalSize),
      pageSize_(pageSize),
      encryptAlgo_(std::move(encryptAlgo))
{
}

namespace {

// Pragma values cannot be bound: only these words reach the pragma text.
bool IsOneOf(const std::string& value, std::initializer_list<const char*> words)
{
    // Upper-casing makes the match ignore case, so "wal" matches "WAL"; the entries of words must
    // therefore be in upper case.
    std::string upper;
    for (char c : value) {
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    for (const char* word : words) {
        if (upper == word) {
            return true;
        }
    }
    return false;
}

// Runs one pragma and checks that the connection reads the file: a file
// that is not a database fails here, not at the first query.
int RunPragma(sqlite3* db, const std::string& sql)
{
    char* message = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        RDB_LOGE("\"%{public}s\" failed, sqlite %{public}d: %{public}s", sql.c_str(), rc,
                 message == nullptr ? "" : message);
    }
    // SQLite allocated the message, so it is freed here on success and failure alike; sqlite3_free
    // ignores null.
    sqlite3_free(message);
    return rc;
}

int Configure(sqlite3* db, const RdbStoreConfig& config)
{
    sqlite3_extended_result_codes(db, 1);
    // Other connections (a second process, the command-line tool) may hold
    // the file briefly.
    sqlite3_busy_timeout(db, 2000);
    // Reads the schema: fails for a file that is not a database.
    if (RunPragma(db, "PRAGMA schema_version") != SQLITE_OK) {
        return E_CANNOT_OPEN;
    }
    // A read-only connection stops after the schema check, since the settings below may write to
    // the file.
    if (config.IsReadOnly()) {
        return E_OK;
    }
    int pageSize = config.GetPageSize();
    // Takes effect only while the file is still empty.
    if (pageSize >= 512 && pageSize <= 65536 && (pageSize & (pageSize - 1)) == 0) {
        if (RunPragma(db, "PRAGMA page_size = " + std::to_string(pageSize)) != SQLITE_OK) {
            return E_CANNOT_OPEN;
        }
    } else {
        RDB_LOGW("page size %{public}d ignored", pageSize);
    }
    const std::string& journal = config.GetJournalMode();
    if (!journal.empty()) {
        if (!IsOneOf(journal, {"WAL", "DELETE", "TRUNCATE", "PERSIST", "MEMORY", "OFF"})) {
            RDB_LOGE("unknown journal mode");
            return E_INVALID_ARGS;
        }
        if (RunPragma(db, "PRAGMA journal_mode = " + journal) != SQLITE_OK) {
            return E_CANNOT_OPEN;
        }
    }
    const std::string& sync = config.GetSyncMode();
    if (!sync.empty()) {
        if (!IsOneOf(sync, {"OFF", "NORMAL", "FULL", "EXTRA"})) {
            RDB_LOGE("unknown sync mode");
            return E_INVALID_ARGS;
        }
        if (RunPragma(db, "PRAGMA synchronous = " + sync) != SQLITE_OK) {
            return E_CANNOT_OPEN;
        }
    }
    if (RunPragma(db, "PRAGMA journal_size_limit = " + std::to_string(config.GetJournalSize())) != SQLITE_OK) {
        return E_CANNOT_OPEN;
    }
    return E_OK;
}

}  // namespace

std::shared_ptr<RdbStore> RdbHelper::GetRdbStore(const RdbStoreConfig& config, int version,
                                                 RdbOpenCallback& openCallback, int& errCode)
{
    if (config.IsEncrypt() || !config.GetEncryptKey().empty()) {
        RDB_LOGW("encryption is not available, the database is stored in the clear");
    }
    // SQLite does no locking of its own on this connection; RdbStore's mutex_ keeps threads apart.
    int flags = SQLITE_OPEN_NOMUTEX;
    std::string path = config.GetPath();
    if (config.GetStorageMode() == MODE_MEMORY) {
        path = ":memory:";
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    } else if (config.IsReadOnly()) {
        flags |= SQLITE_OPEN_READONLY;
    } else {
        // Without the create flag a missing file makes the open fail with E_CANNOT_OPEN.
        flags |= SQLITE_OPEN_READWRITE | (config.IsCreateNecessary() ? SQLITE_OPEN_CREATE : 0);
    }
    // SQLite would take an empty path as a request for a temporary database that vanishes on
    // close, so it is refused.
    if (path.empty()) {
        RDB_LOGE("empty path");
        errCode = E_INVALID_ARGS;
        return nullptr;
    }
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        RDB_LOGE("open failed, sqlite %{public}d: %{public}s", rc, db == nullptr ? "" : sqlite3_errmsg(db));
        // A failed open usually still yields a handle that must be closed; for null the call does
        // nothing.
        sqlite3_close_v2(db);
        errCode = E_CANNOT_OPEN;
        return nullptr;
    }
    errCode = Configure(db, config);
    if (errCode != E_OK) {
        sqlite3_close_v2(db);
        return nullptr;
    }
    // The store owns db from here on, so the returns below need no close.
    auto store = std::make_shared<RdbStore>(db);

    int current = 0;
    errCode = store->GetVersion(current);
    if (errCode != E_OK) {
        return nullptr;
    }
    // SQLite reports 0 for a version that was never set, so 0 means a new database. With version 3
    // requested, a stored 0 runs OnCreate, 2 runs OnUpgrade(2, 3), 5 runs OnDowngrade(5, 3) and 3
    // runs none. GetVersion has released the store's mutex by now, so the callbacks can use the
    // store's methods.
    if (current != version && !config.IsReadOnly()) {
        if (current == 0) {
            errCode = openCallback.OnCreate(*store);
        } else if (current < version) {
            errCode = openCallback.OnUpgrade(*store, current, version);
        } else {
            errCode = openCallback.OnDowngrade(*store, current, version);
        }
        // The number is written only after the callback succeeds; after a failure this function
        // leaves the old one, and the next open tries the same step again.
        if (errCode == E_OK) {
            errCode = store->SetVersion(version);
        }
        if (errCode != E_OK) {
            RDB_LOGE("setting up version %{public}d failed: %{public}d", version, errCode);
            return nullptr;
        }
    }
    // Runs on every open that gets this far, read-only ones included, and after any migration.
    errCode = openCallback.OnOpen(*store);
    if (errCode != E_OK) {
        RDB_LOGE("open callback failed: %{public}d", errCode);
        return nullptr;
    }
    return store;
}

}  // namespace NativeRdb
}  // namespace MIVO
