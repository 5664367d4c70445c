/*
 * Keeps cookies in an SQLite file, with writes queued and reads done at once. AddCookie and
 * DeleteCookie append an Op to the backend's pending list and schedule a commit, which runs on the
 * background runner or, failing that, on the caller. Commit takes the whole list and writes it in
 * one transaction, while Load reads the table directly on the calling thread. One mutex guards the
 * connection and the list. The backend is shared with the scheduled commits, so it can outlive the
 * store and is closed by whoever releases it last.
 */
#include "net/extras/sqlite/sqlite_persistent_cookie_store.h"

#include <sqlite3.h>

#include <cmath>
#include <utility>

#include "base/logging.h"

namespace net {
namespace {

// Times on disk: microseconds since 1601-01-01 UTC.
constexpr int64_t kEpochDeltaMicros = 11644473600LL * 1000000;
constexpr int kSchemaVersion = 1;

// Zero on disk stands for no time, so zero, negative and non-finite inputs map to it. One second
// becomes 11644473601000000.
int64_t ToDisk(double seconds)
{
    if (seconds <= 0 || !std::isfinite(seconds)) return 0;
    // The cap keeps the sum inside int64_t: 9.0e18 plus about 1.16e16 is still below 9.22e18.
    // Without it the cast of a huge value would be undefined.
    if (seconds > 9.0e12) seconds = 9.0e12;
    return static_cast<int64_t>(seconds * 1e6) + kEpochDeltaMicros;
}

double FromDisk(int64_t micros)
{
    // A disk time at or before 1970 reads as 0, which makes the 0 written by ToDisk come back as
    // 0.
    if (micros <= kEpochDeltaMicros) return 0;
    return static_cast<double>(micros - kEpochDeltaMicros) / 1e6;
}

std::string ColumnText(sqlite3_stmt* s, int i)
{
    const unsigned char* t = sqlite3_column_text(s, i);
    // The byte count is asked for after the text, because fetching the text may convert the column
    // and change its length. Building the string from the count also keeps embedded zero bytes.
    int n = sqlite3_column_bytes(s, i);
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(n)) : std::string();
}

// Holds its own copy of the cookie, since the commit may run long after the caller's object is
// gone. For a delete, encrypted stays empty.
struct Op {
    bool add;
    CanonicalCookie cookie;
    std::string encrypted;
};

}  // namespace

struct SQLitePersistentCookieStore::Backend {
    std::string path;
    bool restore_session;
    CookieCryptoDelegate* crypto;
    std::mutex lock;  // guards db and pending
    sqlite3* db = nullptr;
    // Remembers a failed open so that it is not tried again; later commits then discard what is
    // pending and Load returns nothing.
    bool open_failed = false;
    std::vector<Op> pending;

    // Writes what is still queued before closing. This runs when the last shared_ptr goes, which
    // may be on the background runner.
    ~Backend()
    {
        Commit();
        if (db) sqlite3_close(db);
    }

    bool Exec(const char* sql)
    {
        char* error = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            LOG(ERROR) << "cookie store: " << (error ? error : "error") << " in " << sql;
            // SQLite allocates the message, so it has to be released with sqlite3_free, which
            // ignores null.
            sqlite3_free(error);
            return false;
        }
        return true;
    }

    // Opens the file and makes the tables; a file that is no data base of
    // ours is left alone and the store runs in memory.
    bool Open()
    {
        if (db) return true;
        if (open_failed) return false;
        // SQLITE_OPEN_NOMUTEX turns off SQLite's own locking of the connection, so callers of Open
        // must hold lock, as Commit and Load do.
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            LOG(ERROR) << "cookie store not opened: " << path;
            // SQLite usually hands back a handle even when opening fails, and that handle must be
            // closed too.
            sqlite3_close(db);
            db = nullptr;
            open_failed = true;
            return false;
        }
        // Waits up to two seconds for a lock held by another connection before a statement fails
        // as busy.
        sqlite3_busy_timeout(db, 2000);
        // SQLite reads the file's content lazily, so a file that is not a data base shows up at
        // these statements rather than at the open. The UNIQUE key over host, partition, name and
        // path is what lets an insert replace the earlier row of the same cookie.
        bool ok = Exec("CREATE TABLE IF NOT EXISTS meta(key LONGVARCHAR NOT NULL UNIQUE PRIMARY KEY, value LONGVARCHAR)") &&
                  Exec("CREATE TABLE IF NOT EXISTS cookies(creation_utc INTEGER NOT NULL, host_key TEXT NOT NULL, "
                       "top_frame_site_key TEXT NOT NULL, name TEXT NOT NULL, value TEXT NOT NULL, "
                       "encrypted_value BLOB NOT NULL, path TEXT NOT NULL, expires_utc INTEGER NOT NULL, "
                       "is_secure INTEGER NOT NULL, is_httponly INTEGER NOT NULL, last_access_utc INTEGER NOT NULL, "
                       "has_expires INTEGER NOT NULL, is_persistent INTEGER NOT NULL, samesite INTEGER NOT NULL, "
                       "UNIQUE(host_key, top_frame_site_key, name, path))") &&
                  Exec(("INSERT OR IGNORE INTO meta(key, value) VALUES('version', '" + std::to_string(kSchemaVersion) +
                        "')").c_str());
        if (!ok) {
            sqlite3_close(db);
            db = nullptr;
            open_failed = true;
        }
        return ok;
    }

    void Commit()
    {
        // Held until the function returns, so AddCookie, DeleteCookie and Load wait while a batch
        // is being written.
        std::lock_guard<std::mutex> hold(lock);
        if (pending.empty() || !Open()) {
            pending.clear();
            return;
        }
        std::vector<Op> ops;
        ops.swap(pending);
        // One transaction spans the batch, which spares SQLite a separate commit to disk for every
        // row.
        Exec("BEGIN TRANSACTION");
        sqlite3_stmt* add = nullptr;
        sqlite3_stmt* del = nullptr;
        // The plain value column is a literal '' and has no placeholder, so parameter 5 is the
        // encrypted value and the numbers after it follow the placeholders, not the columns.
        sqlite3_prepare_v2(db,
                           "INSERT OR REPLACE INTO cookies(creation_utc, host_key, top_frame_site_key, name, value, "
                           "encrypted_value, path, expires_utc, is_secure, is_httponly, last_access_utc, has_expires, "
                           "is_persistent, samesite) VALUES(?,?,?,?,'',?,?,?,?,?,?,?,?,?)",
                           -1, &add, nullptr);
        sqlite3_prepare_v2(db, "DELETE FROM cookies WHERE host_key=? AND top_frame_site_key=? AND name=? AND path=?", -1,
                           &del, nullptr);
        // Queue order matters: an add followed by a delete of the same cookie must leave no row,
        // and the reverse must leave one.
        for (const Op& op : ops) {
            const CanonicalCookie& c = op.cookie;
            sqlite3_stmt* s = op.add ? add : del;
            if (!s) continue;
            // A statement that has been stepped must be reset before it accepts new bindings.
            sqlite3_reset(s);
            sqlite3_clear_bindings(s);
            if (op.add) {
                sqlite3_bind_int64(s, 1, ToDisk(c.CreationDate()));
                // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the pointer
                // need not outlive it.
                sqlite3_bind_text(s, 2, c.Domain().data(), static_cast<int>(c.Domain().size()), SQLITE_TRANSIENT);
                sqlite3_bind_text(s, 3, c.PartitionKey().data(), static_cast<int>(c.PartitionKey().size()),
                                  SQLITE_TRANSIENT);
                sqlite3_bind_text(s, 4, c.Name().data(), static_cast<int>(c.Name().size()), SQLITE_TRANSIENT);
                sqlite3_bind_blob(s, 5, op.encrypted.data(), static_cast<int>(op.encrypted.size()), SQLITE_TRANSIENT);
                sqlite3_bind_text(s, 6, c.Path().data(), static_cast<int>(c.Path().size()), SQLITE_TRANSIENT);
                sqlite3_bind_int64(s, 7, ToDisk(c.ExpiryDate()));
                sqlite3_bind_int(s, 8, c.IsSecure());
                sqlite3_bind_int(s, 9, c.IsHttpOnly());
                sqlite3_bind_int64(s, 10, ToDisk(c.LastAccessDate()));
                // has_expires and is_persistent are both filled from the same flag; Load reads
                // is_persistent.
                sqlite3_bind_int(s, 11, c.IsPersistent());
                sqlite3_bind_int(s, 12, c.IsPersistent());
                sqlite3_bind_int(s, 13, static_cast<int>(c.SameSite()));
            } else {
                // The four columns of the UNIQUE key pick out at most one row.
                sqlite3_bind_text(s, 1, c.Domain().data(), static_cast<int>(c.Domain().size()), SQLITE_TRANSIENT);
                sqlite3_bind_text(s, 2, c.PartitionKey().data(), static_cast<int>(c.PartitionKey().size()),
                                  SQLITE_TRANSIENT);
                sqlite3_bind_text(s, 3, c.Name().data(), static_cast<int>(c.Name().size()), SQLITE_TRANSIENT);
                sqlite3_bind_text(s, 4, c.Path().data(), static_cast<int>(c.Path().size()), SQLITE_TRANSIENT);
            }
            if (sqlite3_step(s) != SQLITE_DONE) LOG(ERROR) << "cookie store write failed: " << sqlite3_errmsg(db);
        }
        // Statements must be finalized before the connection is closed, or sqlite3_close refuses
        // with a busy error.
        sqlite3_finalize(add);
        sqlite3_finalize(del);
        Exec("COMMIT");
    }
};

// Does not touch the file; the first Load, or the first commit with something pending, opens it.
// The crypto pointer is not owned and is used by Load and AddCookie.
SQLitePersistentCookieStore::SQLitePersistentCookieStore(std::string path,
                                                         std::shared_ptr<base::TaskRunner> background,
                                                         bool restore_old_session_cookies, CookieCryptoDelegate* crypto)
    : backend_(std::make_shared<Backend>()), background_(std::move(background))
{
    backend_->path = std::move(path);
    backend_->restore_session = restore_old_session_cookies;
    backend_->crypto = crypto;
}

SQLitePersistentCookieStore::~SQLitePersistentCookieStore() = default;

// Returns what the file holds at this moment; operations still pending are not merged in.
std::vector<std::unique_ptr<CanonicalCookie>> SQLitePersistentCookieStore::Load()
{
    std::vector<std::unique_ptr<CanonicalCookie>> cookies;
    Backend& b = *backend_;
    std::lock_guard<std::mutex> hold(b.lock);
    if (!b.Open()) return cookies;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(b.db,
                           "SELECT creation_utc, host_key, top_frame_site_key, name, value, encrypted_value, path, "
                           "expires_utc, is_secure, is_httponly, last_access_utc, is_persistent, samesite FROM cookies",
                           -1, &s, nullptr) != SQLITE_OK) {
        LOG(ERROR) << "cookie store not readable: " << sqlite3_errmsg(b.db);
        return cookies;
    }
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        std::string domain = ColumnText(s, 1), name = ColumnText(s, 3), path = ColumnText(s, 6);
        bool persistent = sqlite3_column_int(s, 11) != 0;
        if (domain.empty() || name.empty() || path.empty() || path[0] != '/') continue;
        if (!persistent && !b.restore_session) continue;
        std::string value;
        const void* blob = sqlite3_column_blob(s, 5);
        int blob_size = sqlite3_column_bytes(s, 5);
        if (blob && blob_size > 0) {
            std::string encrypted(static_cast<const char*>(blob), static_cast<size_t>(blob_size));
            // Without a delegate an encrypted row cannot be read, so it is dropped just like one
            // that fails to decrypt.
            if (!b.crypto || !b.crypto->DecryptString(encrypted, &value)) {
                LOG(WARNING) << "cookie store: a value that does not decrypt is dropped";
                continue;
            }
        } else {
            // Plain values are never written here; a foreign row keeps its text.
            value = ColumnText(s, 4);
        }
        int same_site = sqlite3_column_int(s, 12);
        // A number outside the enum's range is replaced by 0 before the cast below.
        if (same_site < 0 || same_site > CEF_COOKIE_SAME_SITE_STRICT_MODE) same_site = 0;
        double expiry = persistent ? FromDisk(sqlite3_column_int64(s, 7)) : 0;
        // Drops a persistent row with no usable expiry. The current time is not consulted, so a
        // cookie that expired yesterday is still returned.
        if (persistent && expiry <= 0) continue;
        cookies.push_back(std::make_unique<CanonicalCookie>(
            name, value, domain, path, FromDisk(sqlite3_column_int64(s, 0)), expiry,
            FromDisk(sqlite3_column_int64(s, 10)), sqlite3_column_int(s, 8) != 0, sqlite3_column_int(s, 9) != 0,
            static_cast<cef_cookie_same_site_t>(same_site), ColumnText(s, 2)));
    }
    // The loop ends on anything but a row. On an error, the cookies read so far are still
    // returned.
    if (rc != SQLITE_DONE) LOG(ERROR) << "cookie store read stopped: " << sqlite3_errmsg(b.db);
    sqlite3_finalize(s);
    return cookies;
}

void SQLitePersistentCookieStore::AddCookie(const CanonicalCookie& cookie)
{
    std::string encrypted;
    // Encryption happens here on the caller's thread, so the commit needs no delegate. When it
    // fails, nothing is queued.
    CookieCryptoDelegate* crypto = backend_->crypto;
    if (!crypto || !crypto->ShouldEncrypt() || !crypto->EncryptString(cookie.Value(), &encrypted) ||
        encrypted.empty()) {
        LOG(ERROR) << "cookie value not encrypted; the cookie " << cookie.Name() << " is kept in memory only";
        return;
    }
    {
        // The inner scope releases the mutex before ScheduleCommit, which may run Commit on this
        // same thread; Commit locks the same non-recursive mutex and would deadlock.
        std::lock_guard<std::mutex> hold(backend_->lock);
        backend_->pending.push_back(Op{true, cookie, std::move(encrypted)});
    }
    ScheduleCommit(nullptr);
}

void SQLitePersistentCookieStore::DeleteCookie(const CanonicalCookie& cookie)
{
    {
        std::lock_guard<std::mutex> hold(backend_->lock);
        backend_->pending.push_back(Op{false, cookie, std::string()});
    }
    ScheduleCommit(nullptr);
}

void SQLitePersistentCookieStore::Flush(std::function<void()> done)
{
    ScheduleCommit(std::move(done));
}

// Schedules one commit per call. If an earlier commit already took the pending operations, a later
// one finds the list empty and returns, yet still runs its done callback.
void SQLitePersistentCookieStore::ScheduleCommit(std::function<void()> done)
{
    // The lambda holds the backend rather than this, so it can run after the store is destroyed.
    std::shared_ptr<Backend> backend = backend_;
    auto commit = [backend, done] {
        backend->Commit();
        if (done) done();
    };
    // With no runner, or one that refuses the task, the commit and its callback run before this
    // returns.
    if (!background_ || !background_->PostTask(commit)) commit();
}

}  // namespace net
