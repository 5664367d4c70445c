/*
 * Keeps HTTP auth credentials and per-origin permission results in two tables of one SQLite file.
 * The adapter methods hand a lambda to WebDataBase::With, which takes the lock, opens or reopens
 * the connection and runs the lambda; inside it a Statement prepares, binds and steps the SQL.
 * Passwords go through the keystore adapter outside that lock, before the write and after the
 * read. Callers get no error code: when the file cannot be opened, reads look as if nothing were
 * stored and writes are dropped.
 */
#include "web_data_base_adapter_impl.h"

#include <cstring>

#include "file_util.h"
#include "keystore_adapter_impl.h"
#include "log_adapter.h"
#include "settings.h"

namespace MIVO {
namespace Pexa {
namespace {

constexpr const char* TAG = "WebAdapter";

// Asked again on each EnsureOpen instead of being kept, so that a changed path can be noticed.
std::string DataBasePath()
{
    return Settings::Get("MIVO_WEB_DATABASE_FILE", Settings::DevicePath("/data/storage/el2/base/web/web_data.db"));
}

// A prepared statement finalised on scope exit.
class Statement {
public:
    Statement(sqlite3* db, const char* sql)
    {
        // A failed prepare leaves stmt_ null. The Bind calls then do nothing and Step returns
        // SQLITE_ERROR, so callers can chain them without asking Ok() first.
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
            VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, TAG, "sqlite prepare failed: %{public}s",
                                   sqlite3_errmsg(db));
            stmt_ = nullptr;
        }
    }
    // sqlite3_finalize accepts null. Statements are locals of the lambda given to With, so they
    // are gone before the lock is released; sqlite3_close refuses a connection that still has live
    // statements.
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool Ok() const { return stmt_ != nullptr; }
    // Parameter indexes start at 1, while the columns of Text, Blob and Int start at 0.
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string need not live until Step.
    Statement& Bind(int index, const std::string& text)
    {
        if (stmt_ != nullptr) {
            sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        }
        return *this;
    }
    // Sealed data is arbitrary bytes, so it is bound by length as a blob and not as text.
    Statement& BindBlob(int index, const std::string& blob)
    {
        if (stmt_ != nullptr) {
            sqlite3_bind_blob(stmt_, index, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
        }
        return *this;
    }
    Statement& Bind(int index, int64_t value)
    {
        if (stmt_ != nullptr) {
            sqlite3_bind_int64(stmt_, index, value);
        }
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error.
    int Step() { return stmt_ == nullptr ? SQLITE_ERROR : sqlite3_step(stmt_); }
    // Valid only after Step returned SQLITE_ROW. The text is fetched before its size because
    // fetching may convert the value, and the size must be that of the converted form. SQL NULL
    // becomes an empty string.
    std::string Text(int column)
    {
        const unsigned char* text = sqlite3_column_text(stmt_, column);
        int size = sqlite3_column_bytes(stmt_, column);
        return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text), size);
    }
    std::string Blob(int column)
    {
        // The pointer belongs to SQLite and dies with the next step or the finalise, hence the
        // copy into a string.
        const void* blob = sqlite3_column_blob(stmt_, column);
        int size = sqlite3_column_bytes(stmt_, column);
        return blob == nullptr ? std::string() : std::string(static_cast<const char*>(blob), size);
    }
    int64_t Int(int column) { return sqlite3_column_int64(stmt_, column); }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// For statements that yield no rows: anything but SQLITE_DONE, even a row, is logged as a failure.
// The caller is not told.
void RunDone(sqlite3* db, Statement& statement)
{
    if (statement.Step() != SQLITE_DONE) {
        VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, TAG, "sqlite step failed: %{public}s", sqlite3_errmsg(db));
    }
}

}  // namespace

WebDataBase* WebDataBase::Get()
{
    // Never deleted, so it stays usable while other statics are destroyed at exit.
    static WebDataBase* instance = new WebDataBase();
    return instance;
}

// Runs with mutex_ held by With. Cheap when the connection is open and the path is unchanged;
// otherwise it opens the file and creates the tables.
bool WebDataBase::EnsureOpen()
{
    std::string path = DataBasePath();
    if (db_ != nullptr && path == path_) {
        return true;
    }
    // The path has changed: the old connection is dropped first. If the new file then fails to
    // open, db_ stays null and the next call tries again.
    if (db_ != nullptr) {
        sqlite3_close(db_);
        db_ = nullptr;
    }
    // SQLITE_OPEN_CREATE creates the file but not its directories.
    FileUtil::MakeDirectories(FileUtil::DirName(path), 0700);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, TAG, "web data base cannot be opened");
        // SQLite usually hands back a handle even when opening fails, and it has to be closed;
        // closing null does nothing.
        sqlite3_close(db);
        return false;
    }
    // Waits up to 2 s for a lock held by another connection instead of failing at once with
    // SQLITE_BUSY.
    sqlite3_busy_timeout(db, 2000);
    // The primary keys are what let INSERT OR REPLACE overwrite: one credential per host and
    // realm, one result per origin and kind.
    const char* schema =
        "CREATE TABLE IF NOT EXISTS credentials (host TEXT NOT NULL, realm TEXT NOT NULL, username TEXT NOT NULL,"
        " password BLOB NOT NULL, PRIMARY KEY (host, realm));"
        "CREATE TABLE IF NOT EXISTS permissions (origin TEXT NOT NULL, kind INTEGER NOT NULL,"
        " result INTEGER NOT NULL, PRIMARY KEY (origin, kind));";
    if (sqlite3_exec(db, schema, nullptr, nullptr, nullptr) != SQLITE_OK) {
        VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, TAG, "web data base schema failed: %{public}s",
                               sqlite3_errmsg(db));
        sqlite3_close(db);
        return false;
    }
    // Set only once the schema is in place, so a half-prepared connection is never handed to
    // With's callers.
    db_ = db;
    path_ = path;
    return true;
}

MivoWebDataBaseAdapterImpl& MivoWebDataBaseAdapterImpl::GetInstance()
{
    static MivoWebDataBaseAdapterImpl* instance = new MivoWebDataBaseAdapterImpl();
    return *instance;
}

bool MivoWebDataBaseAdapterImpl::ExistHttpAuthCredentials()
{
    bool exists = false;
    WebDataBase::Get()->With([&](sqlite3* db) {
        // One row is enough to answer, so LIMIT 1 spares reading the table. A failed step counts
        // as no credentials.
        Statement statement(db, "SELECT 1 FROM credentials LIMIT 1");
        exists = statement.Step() == SQLITE_ROW;
    });
    return exists;
}

void MivoWebDataBaseAdapterImpl::DeleteHttpAuthCredentials()
{
    WebDataBase::Get()->With([&](sqlite3* db) {
        Statement statement(db, "DELETE FROM credentials");
        RunDone(db, statement);
    });
}

void MivoWebDataBaseAdapterImpl::SaveHttpAuthCredentials(const std::string& host, const std::string& realm,
                                                         const std::string& username, const char* password)
{
    // Host and username are required, but an empty realm is accepted and stored as such.
    if (host.empty() || username.empty() || password == nullptr) {
        return;
    }
    // A password is never stored in the clear: no seal, no record.
    std::string sealed = KeystoreAdapterImpl::GetInstance().EncryptWithAlias(HTTP_AUTH_KEY_ALIAS, password);
    if (sealed.empty()) {
        VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, TAG, "http auth password cannot be sealed, not saved");
        return;
    }
    WebDataBase::Get()->With([&](sqlite3* db) {
        // A second save for the same host and realm replaces both the username and the password.
        Statement statement(db,
                            "INSERT OR REPLACE INTO credentials (host, realm, username, password) VALUES (?, ?, ?, ?)");
        statement.Bind(1, host).Bind(2, realm).Bind(3, username).BindBlob(4, sealed);
        RunDone(db, statement);
    });
}

void MivoWebDataBaseAdapterImpl::GetHttpAuthCredentials(const std::string& host, const std::string& realm,
                                                        std::string& username, char* password,
                                                        uint32_t passwordSize)
{
    // Without a usable buffer the call returns before touching username; from here on the outputs
    // are cleared first.
    if (password == nullptr || passwordSize == 0) {
        return;
    }
    username.clear();
    password[0] = '\0';
    // Copied out of the database so that the decryption below runs after With has released its
    // lock.
    std::string sealed;
    std::string name;
    WebDataBase::Get()->With([&](sqlite3* db) {
        Statement statement(db, "SELECT username, password FROM credentials WHERE host = ? AND realm = ?");
        statement.Bind(1, host).Bind(2, realm);
        if (statement.Step() == SQLITE_ROW) {
            name = statement.Text(0);
            sealed = statement.Blob(1);
        }
    });
    // Covers a missing row as well as a database that could not be opened. The caller sees an
    // empty username and password.
    if (sealed.empty()) {
        return;
    }
    std::string plain = KeystoreAdapterImpl::GetInstance().DecryptWithAlias(HTTP_AUTH_KEY_ALIAS, sealed);
    if (plain.empty()) {
        return;
    }
    // Cut to the buffer, always NUL-terminated within its size.
    size_t copied = std::min<size_t>(plain.size(), passwordSize - 1);
    // With passwordSize 8 and a 12-byte password, copied is min(12, 7) = 7 and the NUL lands in
    // password[7]. With passwordSize 1 nothing is copied and only the NUL is written.
    std::memcpy(password, plain.data(), copied);
    password[copied] = '\0';
    std::fill(plain.begin(), plain.end(), '\0');
    // Assigned last, so a username is returned only together with a decrypted password.
    username = name;
}

WebPermissionDataBaseAdapterImpl& WebPermissionDataBaseAdapterImpl::GetInstance()
{
    static WebPermissionDataBaseAdapterImpl* instance = new WebPermissionDataBaseAdapterImpl();
    return *instance;
}

// True for a stored refusal as well as a stored grant: it tells whether a decision exists, not
// what it was.
bool WebPermissionDataBaseAdapterImpl::ExistPermissionByOrigin(const std::string& origin,
                                                               const WebPermissionType& key)
{
    bool result = false;
    return GetPermissionResultByOrigin(origin, key, result);
}

// When nothing is found, result keeps the value the caller gave it, so the return value has to be
// checked first.
bool WebPermissionDataBaseAdapterImpl::GetPermissionResultByOrigin(const std::string& origin,
                                                                   const WebPermissionType& key, bool& result)
{
    bool found = false;
    WebDataBase::Get()->With([&](sqlite3* db) {
        Statement statement(db, "SELECT result FROM permissions WHERE origin = ? AND kind = ?");
        // The enum's numeric value is what the file holds. Renumbering WebPermissionType would
        // change the meaning of rows already stored.
        statement.Bind(1, origin).Bind(2, static_cast<int64_t>(key));
        if (statement.Step() == SQLITE_ROW) {
            result = statement.Int(0) != 0;
            found = true;
        }
    });
    return found;
}

void WebPermissionDataBaseAdapterImpl::SetPermissionByOrigin(const std::string& origin,
                                                             const WebPermissionType& key, bool result)
{
    // An empty origin is dropped silently and no row is written.
    if (origin.empty()) {
        return;
    }
    WebDataBase::Get()->With([&](sqlite3* db) {
        Statement statement(db, "INSERT OR REPLACE INTO permissions (origin, kind, result) VALUES (?, ?, ?)");
        statement.Bind(1, origin).Bind(2, static_cast<int64_t>(key)).Bind(3, static_cast<int64_t>(result ? 1 : 0));
        RunDone(db, statement);
    });
}

void WebPermissionDataBaseAdapterImpl::ClearPermissionByOrigin(const std::string& origin,
                                                               const WebPermissionType& key)
{
    WebDataBase::Get()->With([&](sqlite3* db) {
        Statement statement(db, "DELETE FROM permissions WHERE origin = ? AND kind = ?");
        statement.Bind(1, origin).Bind(2, static_cast<int64_t>(key));
        RunDone(db, statement);
    });
}

// Removes the rows of one permission kind for all origins; other kinds stay.
void WebPermissionDataBaseAdapterImpl::ClearAllPermission(const WebPermissionType& key)
{
    WebDataBase::Get()->With([&](sqlite3* db) {
        Statement statement(db, "DELETE FROM permissions WHERE kind = ?");
        statement.Bind(1, static_cast<int64_t>(key));
        RunDone(db, statement);
    });
}

void WebPermissionDataBaseAdapterImpl::GetOriginsByPermission(const WebPermissionType& key,
                                                              std::vector<std::string>& origins)
{
    // Collected apart and swapped in at the end, so earlier contents of origins are replaced, not
    // appended to. If the database cannot be opened, the caller gets an empty list.
    std::vector<std::string> found;
    WebDataBase::Get()->With([&](sqlite3* db) {
        Statement statement(db, "SELECT origin FROM permissions WHERE kind = ? ORDER BY origin");
        statement.Bind(1, static_cast<int64_t>(key));
        while (statement.Step() == SQLITE_ROW) {
            found.push_back(statement.Text(0));
        }
    });
    origins.swap(found);
}

}  // namespace Pexa
}  // namespace MIVO
