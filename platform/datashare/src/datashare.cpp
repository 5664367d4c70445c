/*
 * Implements the settings client on an SQLite file, with change notification through a log file
 * beside it. Queries run on the connection a helper holds, while the free setting functions open
 * and close one for each call. Writing a setting notifies nobody: a change becomes visible to
 * observers only when its URI is appended to the log. In each process with observers, one detached
 * thread watches that log and calls those registered for the exact text of each appended line. The
 * observer table belongs to the process, not to a helper, so registrations outlast the helper they
 * were made through.
 */
#include <fcntl.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "datashare_helper.h"
#include "settings_store.h"
#include "vulog/log.h"

namespace MIVO {
namespace DataShare {
namespace {
constexpr VuviewDFX::VuLogLabel LABEL = {3, 0xD001651, "DataShareHelper"};
constexpr const char* DEFAULT_STORE = "/var/lib/mivo/settingsdata.db";
constexpr const char* TABLE = "SETTINGSDATA";
constexpr int BUSY_TIMEOUT_MS = 2000;
constexpr size_t MAX_URI_LENGTH = 4096;

std::atomic<int64_t> g_queryCount{0};
// A bit set of DataShareFault values: 5 makes both Creator and GetString fail. Atomic because a
// test may change it while other threads use helpers.
std::atomic<uint32_t> g_faults{0};

bool Faulty(DataShareFault fault)
{
    return (g_faults.load() & static_cast<uint32_t>(fault)) != 0;
}

// Column names cannot be bound: only the table's own are accepted.
bool IsColumn(const std::string& name)
{
    return name == "KEYWORD" || name == "VALUE";
}

// The change log beside the store: one URI per line, appended.
std::string ChangeLogPath()
{
    // With the default store this is /var/lib/mivo/settingsdata.db.changes. Writers and watchers
    // must agree on the store path, or notifications do not meet.
    return SettingsStorePath() + ".changes";
}

sqlite3* OpenStore()
{
    std::string path = SettingsStorePath();
    sqlite3* db = nullptr;
    // NOMUTEX turns off SQLite's own locking of the connection, so one connection, and thus one
    // helper, must not be used by two threads at the same time.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        VuviewDFX::VuLog::Error(LABEL, "cannot open %{public}s: %{public}s", path.c_str(),
                                db == nullptr ? "no memory" : sqlite3_errmsg(db));
        // SQLite usually hands back a handle even when opening fails, and it still has to be
        // closed; closing null does nothing.
        sqlite3_close(db);
        return nullptr;
    }
    // Lets a statement wait up to two seconds for another connection's lock instead of failing at
    // once with SQLITE_BUSY.
    sqlite3_busy_timeout(db, BUSY_TIMEOUT_MS);
    char* error = nullptr;
    if (sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS SETTINGSDATA(KEYWORD TEXT PRIMARY KEY, VALUE TEXT)", nullptr,
                     nullptr, &error) != SQLITE_OK) {
        VuviewDFX::VuLog::Error(LABEL, "cannot create the table: %{public}s", error == nullptr ? "" : error);
        sqlite3_free(error);
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

// Runs one statement with text parameters; true when it completed.
bool Execute(sqlite3* db, const char* sql, const std::vector<std::string>& parameters)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        VuviewDFX::VuLog::Error(LABEL, "prepare failed: %{public}s", sqlite3_errmsg(db));
        return false;
    }
    for (size_t i = 0; i < parameters.size(); ++i) {
        // SQLite numbers parameters from 1, hence i + 1. SQLITE_TRANSIENT makes it copy the bytes,
        // so the strings need not outlive the call.
        sqlite3_bind_text(statement, static_cast<int>(i + 1), parameters[i].data(),
                          static_cast<int>(parameters[i].size()), SQLITE_TRANSIENT);
    }
    // A single step completes an INSERT or DELETE. A statement that returns a row would yield
    // SQLITE_ROW and be reported as failed, so this does not suit SELECT.
    int step = sqlite3_step(statement);
    sqlite3_finalize(statement);
    return step == SQLITE_DONE;
}

// The process's observers and its change thread, which follows the change
// log with inotify and calls the observers of each URI appended to it.
// Never destroyed: observers may unregister from static destructors.
class ChangeWatcher {
public:
    static ChangeWatcher& Get()
    {
        static ChangeWatcher* watcher = new ChangeWatcher();
        return *watcher;
    }

    void Add(const std::string& uri, const sptr<TessRun::DataAbilityObserverStub>& observer)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A set, so registering the same observer twice for a URI stores it once, and a single
        // Remove takes it out.
        observers_[uri].insert(observer);
        // Tried again on each Add while started_ is false, so a failed start is retried by the
        // next registration. The observer stays registered either way.
        StartLocked();
    }

    void Remove(const std::string& uri, const sptr<TessRun::DataAbilityObserverStub>& observer)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = observers_.find(uri);
        if (it != observers_.end()) {
            it->second.erase(observer);
            if (it->second.empty()) {
                observers_.erase(it);
            }
        }
    }

private:
    ChangeWatcher() = default;

    void StartLocked()
    {
        if (started_) {
            return;
        }
        std::string log = ChangeLogPath();
        // O_CREAT because inotify can only watch a file that exists, and no change may have been
        // notified yet.
        int fd = open(log.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) {
            VuviewDFX::VuLog::Error(LABEL, "cannot open the change log %{public}s", log.c_str());
            return;
        }
        int inotify = inotify_init1(IN_CLOEXEC);
        if (inotify < 0 || inotify_add_watch(inotify, log.c_str(), IN_MODIFY) < 0) {
            VuviewDFX::VuLog::Error(LABEL, "cannot watch the change log %{public}s", log.c_str());
            close(fd);
            if (inotify >= 0) {
                close(inotify);
            }
            return;
        }
        // Changes from now on only.
        struct stat st = {};
        // The size is taken after the watch is in place. In the opposite order, a line appended
        // between the two steps would lie past the offset with no event to announce it, and would
        // wait for the next change.
        fstat(fd, &st);
        started_ = true;
        // The thread takes over both descriptors and runs for the rest of the process; using this
        // is fine because the watcher is never destroyed.
        std::thread(&ChangeWatcher::Follow, this, fd, inotify, static_cast<off_t>(st.st_size)).detach();
    }

    void Follow(int fd, int inotify, off_t offset)
    {
        // Holds the bytes after the last newline until a later read completes the line.
        std::string pending;
        char buffer[4096];
        while (true) {
            struct pollfd waiting = {inotify, POLLIN, 0};
            if (poll(&waiting, 1, -1) < 0) {
                continue;
            }
            char events[4096];
            // The events are read only to empty the queue, and their content is not used. Several
            // appends may arrive as one event, so the loop below reads everything up to the end of
            // the file.
            if (read(inotify, events, sizeof(events)) < 0) {
                continue;
            }
            ssize_t n = 0;
            // pread leaves the descriptor's own position alone, so offset is the only record of
            // progress: from 100, reading 30 bytes moves it to 130.
            while ((n = pread(fd, buffer, sizeof(buffer), offset)) > 0) {
                offset += n;
                pending.append(buffer, static_cast<size_t>(n));
            }
            size_t newline = 0;
            // For "a\nb\nc" this dispatches a, then b, and leaves c pending.
            while ((newline = pending.find('\n')) != std::string::npos) {
                Dispatch(pending.substr(0, newline));
                pending.erase(0, newline + 1);
            }
            // A tail longer than this without a newline is no URI that NotifyUriChange accepts;
            // dropping it keeps the buffer bounded.
            if (pending.size() > MAX_URI_LENGTH) {
                pending.clear();
            }
        }
    }

    void Dispatch(const std::string& uri)
    {
        std::vector<sptr<TessRun::DataAbilityObserverStub>> targets;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = observers_.find(uri);
            if (it != observers_.end()) {
                // The copied strong references keep the observers alive while they are called. An
                // observer removed after this copy can therefore still get one more OnChange.
                targets.assign(it->second.begin(), it->second.end());
            }
        }
        // Outside the lock: an observer may register or unregister.
        for (const auto& observer : targets) {
            observer->OnChange();
        }
    }

    std::mutex mutex_;
    std::map<std::string, std::set<sptr<TessRun::DataAbilityObserverStub>>> observers_;
    bool started_ = false;
};
}  // namespace

std::string SettingsStorePath()
{
    // An empty variable counts as unset. It is read on each call, while a watcher that has started
    // stays with the log it opened first.
    const char* path = getenv("MIVO_DATASHARE_DB");
    return path != nullptr && path[0] != '\0' ? path : DEFAULT_STORE;
}

bool PutSetting(const std::string& key, const std::string& value)
{
    sqlite3* db = OpenStore();
    if (db == nullptr) {
        return false;
    }
    // An existing key has its row replaced, so one call serves both to add and to update.
    // Observers learn of it only through a separate NotifyUriChange.
    bool done = Execute(db, "INSERT OR REPLACE INTO SETTINGSDATA(KEYWORD, VALUE) VALUES(?, ?)", {key, value});
    sqlite3_close(db);
    return done;
}

std::optional<std::string> GetSetting(const std::string& key)
{
    sqlite3* db = OpenStore();
    if (db == nullptr) {
        return std::nullopt;
    }
    std::optional<std::string> value;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT VALUE FROM SETTINGSDATA WHERE KEYWORD = ?", -1, &statement, nullptr) ==
        SQLITE_OK) {
        sqlite3_bind_text(statement, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        // A missing key and a stored NULL both give nothing, whereas an empty text gives an empty
        // string.
        if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_type(statement, 0) != SQLITE_NULL) {
            const unsigned char* text = sqlite3_column_text(statement, 0);
            // The length is asked for after the text, since fetching the text may convert the
            // value, and it keeps any zero bytes inside the value.
            value = std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_column_bytes(statement, 0)));
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return value;
}

bool DeleteSetting(const std::string& key)
{
    sqlite3* db = OpenStore();
    if (db == nullptr) {
        return false;
    }
    // Deleting a key that is not there also completes, so it returns true.
    bool done = Execute(db, "DELETE FROM SETTINGSDATA WHERE KEYWORD = ?", {key});
    sqlite3_close(db);
    return done;
}

bool NotifyUriChange(const std::string& uri)
{
    // The log is split at newlines, so a URI such as "a\nb" would be read as two changes, and an
    // empty one as a blank line.
    if (uri.empty() || uri.size() > MAX_URI_LENGTH || uri.find('\n') != std::string::npos) {
        VuviewDFX::VuLog::Error(LABEL, "refused change of a malformed uri");
        return false;
    }
    int fd = open(ChangeLogPath().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        VuviewDFX::VuLog::Error(LABEL, "cannot open the change log");
        return false;
    }
    // One write per line: appends of other processes never split it.
    std::string line = uri + "\n";
    bool written = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    close(fd);
    return written;
}

int64_t QueryCount()
{
    return g_queryCount.load();
}

void SetDataShareFaults(uint32_t faults)
{
    g_faults.store(faults);
}

std::shared_ptr<DataShareHelper> DataShareHelper::Creator(const sptr<IRemoteObject>& token, const std::string& strUri,
                                                          const std::string& extUri)
{
    // Neither URI selects the store; SettingsStorePath alone decides which file is opened.
    static_cast<void>(strUri);
    static_cast<void>(extUri);
    if (token == nullptr || Faulty(DataShareFault::CREATOR_NULL)) {
        return nullptr;
    }
    sqlite3* db = OpenStore();
    if (db == nullptr) {
        return nullptr;
    }
    // make_shared cannot reach the private constructor, hence the explicit new.
    return std::shared_ptr<DataShareHelper>(new DataShareHelper(db));
}

DataShareHelper::~DataShareHelper()
{
    if (db_ != nullptr) {
        sqlite3_close(db_);
    }
}

std::shared_ptr<DataShareResultSet> DataShareHelper::Query(Uri& uri, const DataSharePredicates& predicates,
                                                           std::vector<std::string>& columns)
{
    // Counted before the checks, so refused queries are included in QueryCount.
    g_queryCount.fetch_add(1);
    if (db_ == nullptr || Faulty(DataShareFault::QUERY_NULL) || uri.GetLastPathSegment() != TABLE || columns.empty() ||
        !IsColumn(predicates.GetField())) {
        return nullptr;
    }
    std::string sql = "SELECT ";
    for (size_t i = 0; i < columns.size(); ++i) {
        // The names are pasted into the statement, so each must be one of the table's own. Nothing
        // is prepared yet, so returning here leaves nothing to finalize.
        if (!IsColumn(columns[i])) {
            return nullptr;
        }
        sql += (i == 0 ? "" : ", ") + columns[i];
    }
    // For columns KEYWORD and VALUE filtered by KEYWORD, the result is SELECT KEYWORD, VALUE FROM
    // SETTINGSDATA WHERE KEYWORD = ?, with the value bound below.
    sql += std::string(" FROM ") + TABLE + " WHERE " + predicates.GetField() + " = ?";
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        VuviewDFX::VuLog::Error(LABEL, "prepare failed: %{public}s", sqlite3_errmsg(db_));
        return nullptr;
    }
    const std::string& value = predicates.GetValue();
    sqlite3_bind_text(statement, 1, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    std::vector<DataShareResultSet::Row> rows;
    int step = 0;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        DataShareResultSet::Row row;
        for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
            if (sqlite3_column_type(statement, c) == SQLITE_NULL) {
                // An empty optional keeps NULL apart from empty text, and GetString later reports
                // it as an error.
                row.emplace_back();
            } else {
                const unsigned char* text = sqlite3_column_text(statement, c);
                row.emplace_back(std::string(reinterpret_cast<const char*>(text),
                                             static_cast<size_t>(sqlite3_column_bytes(statement, c))));
            }
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    // The loop also ends on an error such as a lock timeout; rows read up to then are discarded
    // rather than returned as a full result. No match at all is a success with zero rows.
    if (step != SQLITE_DONE) {
        VuviewDFX::VuLog::Error(LABEL, "query failed: %{public}s", sqlite3_errmsg(db_));
        return nullptr;
    }
    // This fault acts when the query runs: the cells are emptied but the rows stay, so GetRowCount
    // and GoToRow still succeed and only GetString fails.
    if (Faulty(DataShareFault::GET_STRING_FAIL)) {
        for (auto& row : rows) {
            for (auto& cell : row) {
                cell.reset();
            }
        }
    }
    return std::make_shared<DataShareResultSet>(std::move(rows));
}

void DataShareHelper::RegisterObserver(const Uri& uri, const sptr<TessRun::DataAbilityObserverStub>& dataObserver)
{
    if (dataObserver != nullptr) {
        // The key is the complete text, so the same table with a different query part is another
        // URI. The connection is not involved, so this works after Release too.
        ChangeWatcher::Get().Add(uri.ToString(), dataObserver);
    }
}

void DataShareHelper::UnregisterObserver(const Uri& uri, const sptr<TessRun::DataAbilityObserverStub>& dataObserver)
{
    if (dataObserver != nullptr) {
        ChangeWatcher::Get().Remove(uri.ToString(), dataObserver);
    }
}

void DataShareHelper::NotifyChange(const Uri& uri)
{
    // Goes through the log even for observers in this process, so they are called on the change
    // thread and not from inside this call. A failure is not reported to the caller.
    static_cast<void>(NotifyUriChange(uri.ToString()));
}

bool DataShareHelper::Release()
{
    if (db_ == nullptr) {
        return false;
    }
    sqlite3_close(db_);
    // Marks the helper as released: Query then gives null, a second Release gives false, and the
    // destructor does not close the connection again.
    db_ = nullptr;
    // With the fault set, false is reported although the store has been closed.
    return !Faulty(DataShareFault::RELEASE_FAIL);
}

int DataShareResultSet::GetRowCount(int& count) const
{
    if (closed_) {
        return E_DATASHARE_ERROR;
    }
    count = static_cast<int>(rows_.size());
    return 0;
}

int DataShareResultSet::GoToRow(int position)
{
    // A refused position leaves the current row as it was. With 2 rows, 0 and 1 are accepted and 2
    // is not.
    if (closed_ || position < 0 || position >= static_cast<int>(rows_.size())) {
        return E_DATASHARE_ERROR;
    }
    position_ = position;
    return 0;
}

int DataShareResultSet::GetString(int columnIndex, std::string& value) const
{
    // The order of the tests matters: the row position is checked before rows_ is indexed with it,
    // and the column before its cell is examined. Before the first GoToRow, position_ is -1 and
    // fails here; value is left unchanged.
    if (closed_ || position_ < 0 || position_ >= static_cast<int>(rows_.size()) || columnIndex < 0 ||
        columnIndex >= static_cast<int>(rows_[position_].size()) || !rows_[position_][columnIndex].has_value()) {
        return E_DATASHARE_ERROR;
    }
    value = *rows_[position_][columnIndex];
    return 0;
}

int DataShareResultSet::Close()
{
    // Needed besides clearing the rows, so that GetRowCount reports an error and not a count of 0.
    // Closing again is harmless and also gives 0.
    closed_ = true;
    rows_.clear();
    return 0;
}

}  // namespace DataShare

std::string Uri::GetLastPathSegment() const
{
    std::string path = uriString_.substr(0, uriString_.find('?'));
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace MIVO
