/*
 * Keeps one row per task in a relational store and converts between that row, internal C++ records
 * and the C records handed across the boundary. Writing checks the C input, fills a ValuesBucket
 * and goes through the RequestDataBase singleton, whose first use opens the store, creates the
 * tables and settles leftover tasks. Reading selects rows by predicates, reads columns by position
 * into TaskInfo or TaskConfig, and lets the Build functions copy these into new C records. Column
 * lists and the positions used to read them must therefore change together.
 */
#include "c_request_database.h"

#include <cstddef>
#include <cstdlib>

#include "bounds_checked.h"
#include "rdb_errno.h"
#include "request_log.h"
#include "task_blob.h"

using MIVO::NativeRdb::RdbPredicates;
using MIVO::NativeRdb::RdbStore;
using MIVO::NativeRdb::ResultSet;
using MIVO::NativeRdb::ValuesBucket;
using MIVO::Request::RequestDataBase;

// The C records are read and written as byte images (BLOBs) and by the
// request service: their layout may not drift.
static_assert(sizeof(CStringWrapper) == 16 && offsetof(CStringWrapper, len) == 8, "CStringWrapper layout");
static_assert(sizeof(CFormItem) == 32 && offsetof(CFormItem, value) == 16, "CFormItem layout");
static_assert(sizeof(CFileSpec) == 64 && offsetof(CFileSpec, text2) == 16 && offsetof(CFileSpec, text3) == 32 &&
                  offsetof(CFileSpec, text4) == 48,
              "CFileSpec layout");
// code takes one byte at 16; seven bytes of padding follow, so that text2 starts on the next
// multiple of 8, at 24.
static_assert(sizeof(CEachFileStatus) == 40 && offsetof(CEachFileStatus, code) == 16 &&
                  offsetof(CEachFileStatus, text2) == 24,
              "CEachFileStatus layout");
static_assert(sizeof(CProgress) == 72 && offsetof(CProgress, idx) == 8 && offsetof(CProgress, sizes) == 24,
              "CProgress layout");
static_assert(sizeof(CCommonTaskInfo) == 56 && offsetof(CCommonTaskInfo, ctime) == 24 &&
                  offsetof(CCommonTaskInfo, tries) == 44 && offsetof(CCommonTaskInfo, priority) == 52,
              "CCommonTaskInfo layout");
// The eight one-byte fields from action to redirect fill bytes 24 to 31, so configIdx follows at
// 32 without padding. background sits alone at 64 and is padded to 72.
static_assert(sizeof(CCommonTaskConfig) == 72 && offsetof(CCommonTaskConfig, configIdx) == 32 &&
                  offsetof(CCommonTaskConfig, begins) == 40 && offsetof(CCommonTaskConfig, background) == 64,
              "CCommonTaskConfig layout");
// The image sizes used for the BLOB lists are separate constants; this ties them to the
// structures, so a changed field stops the build instead of changing the entry size of stored
// lists.
static_assert(FORM_ITEM_IMAGE_SIZE == sizeof(CFormItem) && FILE_SPEC_IMAGE_SIZE == sizeof(CFileSpec) &&
                  EACH_FILE_STATUS_IMAGE_SIZE == sizeof(CEachFileStatus),
              "BLOB images are the records' sizes");

namespace MIVO {
namespace Request {
namespace {

// RequestDBUpgrade reads version from this table and expects a single row.
constexpr const char* CREATE_REQUEST_VERSION_TABLE =
    "CREATE TABLE IF NOT EXISTS request_version (id INTEGER PRIMARY KEY AUTOINCREMENT, version TEXT, "
    "task_table TEXT)";

// One row holds both the configuration and the progress of a task. task_id is the primary key,
// which makes a second insert of the same id fail. The configuration's extras are in config_extras
// because extras holds those of the progress. IF NOT EXISTS leaves an existing table as it is, so
// a column added here does not reach databases created earlier.
constexpr const char* CREATE_REQUEST_TASK_TABLE =
    "CREATE TABLE IF NOT EXISTS request_task (task_id INTEGER PRIMARY KEY, uid INTEGER, token_id INTEGER, "
    "action INTEGER, mode INTEGER, cover INTEGER, network INTEGER, metered INTEGER, roaming INTEGER, "
    "ctime INTEGER, mtime INTEGER, reason INTEGER, gauge INTEGER, retry INTEGER, redirect INTEGER, "
    "tries INTEGER, version INTEGER, config_idx INTEGER, begins INTEGER, ends INTEGER, precise INTEGER, "
    "priority INTEGER, background INTEGER, bundle TEXT, url TEXT, data TEXT, token TEXT, title TEXT, "
    "description TEXT, method TEXT, headers TEXT, config_extras TEXT, mime_type TEXT, state INTEGER, "
    "idx INTEGER, total_processed INTEGER, sizes TEXT, processed TEXT, extras TEXT, form_items BLOB, "
    "file_specs BLOB, each_file_status BLOB, body_file_names BLOB, certs_paths BLOB)";

constexpr int FAILED_STATE = 65;
// States 16 and 48, which RunningOrPausedTasks selects, are not listed, so tasks in them keep
// their state across a restart.
constexpr int INVALID_STATES[] = {0, 32, 33, 96};

}  // namespace

// The open callback runs inside GetRdbStore, before store_ is assigned and while GetInstance is
// still initialising its static. The RequestDB functions used there work on the store passed to
// them: calling GetInstance would re-enter that initialisation.
RequestDataBase::RequestDataBase()
{
    // An empty variable counts as unset, and DEFAULT_DB_PATH is used.
    const char* path = std::getenv(DB_PATH_ENV);
    NativeRdb::RdbStoreConfig config(path != nullptr && path[0] != '\0' ? path : DEFAULT_DB_PATH,
                                     NativeRdb::MODE_DISK, false, {}, "WAL", "", "",
                                     NativeRdb::SecurityLevel::LAST, true, false, 1048576, 4096, "sha256");
    config.SetSecurityLevel(NativeRdb::SecurityLevel::S1);
    config.SetEncryptStatus(true);
    int errCode = NativeRdb::E_OK;
    RequestDBOpenCallback callback;
    store_ = NativeRdb::RdbHelper::GetRdbStore(config, DATABASE_OPEN_VERSION, callback, errCode);
    REQUEST_LOGI("Gets request database, ret: %{public}d", errCode);
}

RequestDataBase& RequestDataBase::GetInstance()
{
    // The store is opened at the first call; the language makes concurrent first callers wait
    // until the construction has finished.
    static RequestDataBase instance;
    return instance;
}

bool RequestDataBase::Insert(const std::string& table, const ValuesBucket& values)
{
    if (store_ == nullptr) {
        REQUEST_LOGE("store_ is nullptr");
        return false;
    }
    int64_t outRowId = 0;
    int ret = store_->Insert(outRowId, table, values);
    REQUEST_LOGD("Request databases insert values, ret: %{public}d", ret);
    return ret == NativeRdb::E_OK;
}

bool RequestDataBase::Update(ValuesBucket values, const NativeRdb::AbsRdbPredicates& predicates)
{
    if (store_ == nullptr) {
        REQUEST_LOGE("store_ is nullptr");
        return false;
    }
    int changedRows = 0;
    int ret = store_->Update(changedRows, values, predicates);
    REQUEST_LOGD("Request databases update, changedRows: %{public}d, ret: %{public}d", changedRows, ret);
    return ret == NativeRdb::E_OK;
}

std::shared_ptr<ResultSet> RequestDataBase::Query(const NativeRdb::AbsRdbPredicates& predicates,
                                                  const std::vector<std::string>& columns)
{
    if (store_ == nullptr) {
        REQUEST_LOGE("store_ is nullptr");
        return nullptr;
    }
    return store_->Query(predicates, columns);
}

bool RequestDataBase::Delete(const NativeRdb::AbsRdbPredicates& predicates)
{
    if (store_ == nullptr) {
        REQUEST_LOGE("store_ is nullptr");
        return false;
    }
    int deletedRows = 0;
    int ret = store_->Delete(deletedRows, predicates);
    REQUEST_LOGD("Request databases delete rows, rows: %{public}d, ret: %{public}d", deletedRows, ret);
    return ret == NativeRdb::E_OK;
}

// Nothing to do here: OnOpen creates the tables with IF NOT EXISTS, for a new file and an existing
// one alike.
int RequestDBOpenCallback::OnCreate(RdbStore&)
{
    return NativeRdb::E_OK;
}

// The layout is tracked by the version text in request_version, not by DATABASE_OPEN_VERSION, so
// the store's own upgrade step has no work.
int RequestDBOpenCallback::OnUpgrade(RdbStore&, int, int)
{
    return NativeRdb::E_OK;
}

int RequestDBOpenCallback::OnDowngrade(RdbStore&, int, int)
{
    return NativeRdb::E_OK;
}

// The order matters: RequestDBUpgrade needs request_version and RequestDBUpdateInvalidRecords
// needs request_task, so both tables are created first. A failed creation is returned to the
// store, while failures in the two later steps are only logged.
int RequestDBOpenCallback::OnOpen(RdbStore& store)
{
    int ret = store.ExecuteSql(CREATE_REQUEST_VERSION_TABLE);
    if (ret != NativeRdb::E_OK) {
        REQUEST_LOGE("Creates request_version table failed, ret: %{public}d", ret);
        return ret;
    }
    REQUEST_LOGI("Creates request_version table success");
    ret = store.ExecuteSql(CREATE_REQUEST_TASK_TABLE);
    if (ret != NativeRdb::E_OK) {
        REQUEST_LOGE("Creates request_task table failed, ret: %{public}d", ret);
        return ret;
    }
    REQUEST_LOGI("Creates request_task table success");
    RequestDBUpgrade(store);
    RequestDBUpdateInvalidRecords(store);
    return NativeRdb::E_OK;
}

// A failed read returns without touching a table, so the check is repeated at the next open. On a
// new file the count is 0: the drops find nothing and one version row is written. At the next open
// the count is 1, the text matches and nothing changes.
void RequestDBUpgrade(RdbStore& store)
{
    REQUEST_LOGD("Begins upgrading database");
    RdbPredicates predicates("request_version");
    std::shared_ptr<ResultSet> resultSet = store.Query(predicates, {"version", "task_table"});
    if (resultSet == nullptr) {
        REQUEST_LOGE("ResultSet is nullptr");
        return;
    }
    int rowCount = 0;
    if (resultSet->GetRowCount(rowCount) != NativeRdb::E_OK) {
        REQUEST_LOGE("Gets rowCount failed");
        return;
    }
    if (rowCount != 1) {
        REQUEST_LOGD("RowCount is 0 or more than 1, upgrades version_table");
        RequestDBRemoveOldTables(store);
        RequestDBInitVersionTable(store);
        return;
    }
    if (resultSet->GoToRow(0) != NativeRdb::E_OK) {
        REQUEST_LOGE("ResultSet goes to first row failed");
        return;
    }
    std::string version;
    if (resultSet->GetString(0, version) != NativeRdb::E_OK) {
        REQUEST_LOGE("ResultSet gets version failed");
        return;
    }
    REQUEST_LOGI("request database version: %{public}s", version.c_str());
    // The comparison is for equality, not order: a newer version text is replaced just like an
    // older one.
    if (version != REQUEST_DATABASE_VERSION) {
        REQUEST_LOGD("RowCount is 1, upgrades from invalid situation");
        RequestDBRemoveOldTables(store);
        RequestDBInitVersionTable(store);
    } else {
        REQUEST_LOGI("Updates request database success");
    }
}

void RequestDBRemoveOldTables(RdbStore& store)
{
    REQUEST_LOGD("Begins removing old tables");
    static const char* const oldTables[] = {"request_task_info", "task_info_attachment", "request_task_config",
                                            "task_config_attachment", "priority_table", "certs_table"};
    // The current table request_task is not in this list, so its rows survive an upgrade. A drop
    // that fails is logged and the remaining names are still tried.
    for (const char* table : oldTables) {
        if (RequestDBDropTable(store, table) != NativeRdb::E_OK) {
            REQUEST_LOGE("Removes %{public}s table failed", table);
        }
    }
    REQUEST_LOGD("Removes old tables end");
}

int RequestDBDropTable(RdbStore& store, const std::string& table)
{
    // The name becomes part of the statement: only an identifier may.
    if (!NativeRdb::IsIdentifier(table)) {
        REQUEST_LOGE("Refuses to drop a table not named by an identifier");
        return NativeRdb::E_INVALID_ARGS;
    }
    // SQL cannot bind a table name as a parameter, hence the concatenation. IF EXISTS makes a
    // missing table a success, which is the normal case on a new database.
    return store.ExecuteSql("DROP TABLE IF EXISTS " + table);
}

void RequestDBInitVersionTable(RdbStore& store)
{
    REQUEST_LOGD("Inits version_table");
    // Clearing first keeps the table at exactly one row, which RequestDBUpgrade relies on. If the
    // insert below then fails, the table is empty and the next open goes through the upgrade
    // again.
    if (store.ExecuteSql("DELETE FROM request_version") != NativeRdb::E_OK) {
        REQUEST_LOGE("Clears request_version table failed");
        return;
    }
    ValuesBucket values;
    values.PutString("version", REQUEST_DATABASE_VERSION);
    values.PutString("task_table", REQUEST_TASK_TABLE);
    int64_t rowId = 0;
    if (store.Insert(rowId, "request_version", values) != NativeRdb::E_OK) {
        REQUEST_LOGE("Inits request_version table failed");
        return;
    }
    REQUEST_LOGD("Inits version_table success");
}

// Runs during the open, before this process can query or change a task through the singleton. The
// condition becomes state = 0 OR state = 32 OR state = 33 OR state = 96, and one update sets the
// matching rows to 65; their reason and mtime keep their values.
void RequestDBUpdateInvalidRecords(RdbStore& store)
{
    REQUEST_LOGI("Updates all invalid task to failed");
    ValuesBucket values;
    values.PutInt("state", FAILED_STATE);
    RdbPredicates predicates(REQUEST_TASK_TABLE);
    bool first = true;
    for (int state : INVALID_STATES) {
        if (!first) {
            predicates.Or();
        }
        first = false;
        predicates.EqualTo("state", state);
    }
    int changedRows = 0;
    if (store.Update(changedRows, values, predicates) != NativeRdb::E_OK) {
        REQUEST_LOGE("Updates all invalid task to `FAILED` state failed");
    } else {
        REQUEST_LOGI("Updates all invalid task to `FAILED` state success");
    }
}

}  // namespace Request
}  // namespace MIVO

namespace {

// Unsigned 64-bit values are stored as the signed integer of the same
// bits; a condition on one compares with that integer's text, so values of
// 2^63 and above are found too.
std::string StoredText(uint64_t value)
{
    // 100 gives "100", while 2^64 - 1 gives "-1", the value that the casts in the PutLong calls
    // store for it.
    return std::to_string(static_cast<int64_t>(value));
}

// A view that IsBadText would refuse also comes out empty here, so callers check first; otherwise
// a string without its data would be stored as an empty one.
std::string ToString(const CStringWrapper& text)
{
    return text.len == 0 || text.cStr == nullptr ? std::string() : std::string(text.cStr, text.len);
}

// A view whose bytes cannot be read: a length without a pointer.
bool IsBadText(const CStringWrapper& text)
{
    return text.len != 0 && text.cStr == nullptr;
}

template <typename T>
bool IsBadArray(const T* ptr, uint32_t len)
{
    // Null with length 0 is a valid empty list; null with a length would be read through by the
    // loops that follow this check.
    return len != 0 && ptr == nullptr;
}

bool HasBadText(std::initializer_list<const CStringWrapper*> texts)
{
    for (const CStringWrapper* text : texts) {
        if (IsBadText(*text)) {
            return true;
        }
    }
    return false;
}

bool IsBadFormItems(const CFormItem* ptr, uint32_t len)
{
    if (IsBadArray(ptr, len)) {
        return true;
    }
    for (uint32_t i = 0; i < len; ++i) {
        if (HasBadText({&ptr[i].name, &ptr[i].value})) {
            return true;
        }
    }
    return false;
}

bool IsBadFileSpecs(const CFileSpec* ptr, uint32_t len)
{
    if (IsBadArray(ptr, len)) {
        return true;
    }
    for (uint32_t i = 0; i < len; ++i) {
        if (HasBadText({&ptr[i].text1, &ptr[i].text2, &ptr[i].text3, &ptr[i].text4})) {
            return true;
        }
    }
    return false;
}

bool IsBadEachFileStatus(const CEachFileStatus* ptr, uint32_t len)
{
    if (IsBadArray(ptr, len)) {
        return true;
    }
    for (uint32_t i = 0; i < len; ++i) {
        if (HasBadText({&ptr[i].text1, &ptr[i].text2})) {
            return true;
        }
    }
    return false;
}

// Also refuses strings the one-byte length of the string list cannot hold.
bool IsBadStringList(const CStringWrapper* ptr, uint32_t len)
{
    if (IsBadArray(ptr, len)) {
        return true;
    }
    for (uint32_t i = 0; i < len; ++i) {
        // A 255-byte string passes and a 256-byte one fails; one such entry refuses the whole list
        // instead of being cut.
        if (IsBadText(ptr[i]) || ptr[i].len > STRING_LIST_MAX_LENGTH) {
            return true;
        }
    }
    return false;
}

bool IsBadProgress(const CProgress& progress)
{
    return HasBadText({&progress.sizes, &progress.processed, &progress.extras});
}

// Shared by the insert and the update, so both write the same six columns. state is one of them:
// updating the progress also overwrites a state set by ChangeRequestTaskState.
void PutProgress(ValuesBucket& values, const CProgress& progress)
{
    values.PutInt("state", progress.state);
    // The casts keep the 64 bits and ReadTaskInfoTail casts them back, so 2^64 - 1 is stored as -1
    // and read as 2^64 - 1 again.
    values.PutLong("idx", static_cast<int64_t>(progress.idx));
    values.PutLong("total_processed", static_cast<int64_t>(progress.totalProcessed));
    values.PutString("sizes", ToString(progress.sizes));
    values.PutString("processed", ToString(progress.processed));
    values.PutString("extras", ToString(progress.extras));
}

}  // namespace

// False also covers a store that could not be queried, so it does not prove that the id is free;
// the primary key decides that at the insert.
bool HasRequestTaskRecord(uint32_t taskId)
{
    RdbPredicates predicates(MIVO::Request::REQUEST_TASK_TABLE);
    // The id is given as text; task_id has integer affinity, so SQLite compares the two as
    // numbers.
    predicates.EqualTo("task_id", std::to_string(taskId));
    std::shared_ptr<ResultSet> resultSet = RequestDataBase::GetInstance().Query(predicates, {"task_id"});
    if (resultSet == nullptr) {
        REQUEST_LOGE("result set is nullptr");
        return false;
    }
    int rowCount = 0;
    resultSet->GetRowCount(rowCount);
    if (rowCount != 0) {
        REQUEST_LOGD("has the task record in database");
    }
    return rowCount != 0;
}

// The two records overlap, and the configuration wins: ids, flags, bundle, url, title, data, form
// items and file specs come from taskConfig. From taskInfo only the times, reason, tries, MIME
// type, progress and file statuses are read, so differing values in its other fields have no
// effect.
bool RecordRequestTask(CTaskInfo* taskInfo, CTaskConfig* taskConfig)
{
    REQUEST_LOGD("write to request_task");
    if (taskInfo == nullptr || taskConfig == nullptr) {
        REQUEST_LOGE("task info or task config is nullptr");
        return false;
    }
    const CTaskConfig& config = *taskConfig;
    const CTaskInfo& info = *taskInfo;
    if (HasBadText({&config.bundle, &config.url, &config.title, &config.description, &config.method,
                    &config.headers, &config.data, &config.token, &config.extras, &info.mimeType}) ||
        IsBadProgress(info.progress) || IsBadFormItems(config.formItemsPtr, config.formItemsLen) ||
        IsBadFileSpecs(config.fileSpecsPtr, config.fileSpecsLen) ||
        IsBadEachFileStatus(info.eachFileStatusPtr, info.eachFileStatusLen)) {
        REQUEST_LOGE("task has a string or list without its data");
        return false;
    }
    if (IsBadStringList(config.bodyFileNamesPtr, config.bodyFileNamesLen) ||
        IsBadStringList(config.certsPathsPtr, config.certsPathsLen)) {
        REQUEST_LOGE("body file names or certs paths hold a string over 255 bytes or without its data");
        return false;
    }
    const CCommonTaskConfig& common = config.common;
    ValuesBucket values;
    // Unsigned 32-bit fields go through PutLong, because 3000000000 would not fit the int of
    // PutInt. The one-byte fields and flags do fit.
    values.PutLong("task_id", common.taskId);
    values.PutLong("uid", static_cast<int64_t>(common.uid));
    values.PutLong("token_id", static_cast<int64_t>(common.tokenId));
    values.PutInt("action", common.action);
    values.PutInt("mode", common.mode);
    values.PutInt("cover", common.cover);
    values.PutInt("network", common.network);
    values.PutInt("metered", common.metered);
    values.PutInt("roaming", common.roaming);
    values.PutInt("retry", common.retry);
    values.PutInt("redirect", common.redirect);
    values.PutLong("config_idx", common.configIdx);
    values.PutLong("begins", common.begins);
    values.PutLong("ends", common.ends);
    values.PutInt("gauge", common.gauge);
    values.PutInt("precise", common.precise);
    values.PutLong("priority", common.priority);
    values.PutInt("background", common.background);
    values.PutString("bundle", ToString(config.bundle));
    values.PutString("url", ToString(config.url));
    values.PutString("title", ToString(config.title));
    values.PutString("description", ToString(config.description));
    values.PutString("method", ToString(config.method));
    values.PutString("headers", ToString(config.headers));
    values.PutString("data", ToString(config.data));
    values.PutString("token", ToString(config.token));
    values.PutString("config_extras", ToString(config.extras));
    values.PutInt("version", config.version);
    values.PutBlob("form_items", CFormItemToBlob(config.formItemsPtr, config.formItemsLen));
    values.PutBlob("file_specs", CFileSpecToBlob(config.fileSpecsPtr, config.fileSpecsLen));
    values.PutBlob("body_file_names", CStringToBlob(config.bodyFileNamesPtr, config.bodyFileNamesLen));
    values.PutBlob("certs_paths", CStringToBlob(config.certsPathsPtr, config.certsPathsLen));

    values.PutLong("ctime", static_cast<int64_t>(info.common.ctime));
    values.PutLong("mtime", static_cast<int64_t>(info.common.mtime));
    values.PutInt("reason", info.common.reason);
    values.PutLong("tries", info.common.tries);
    values.PutString("mime_type", ToString(info.mimeType));
    PutProgress(values, info.progress);
    values.PutBlob("each_file_status", CEachFileStatusToBlob(info.eachFileStatusPtr, info.eachFileStatusLen));

    // The insert is a single statement, so the row is either complete or absent. An id that exists
    // violates the primary key and ends here.
    if (!RequestDataBase::GetInstance().Insert(MIVO::Request::REQUEST_TASK_TABLE, values)) {
        REQUEST_LOGE("insert to request_task failed");
        return false;
    }
    REQUEST_LOGD("insert to request_task success");
    return true;
}

// Writes the progress side of the row; configuration columns such as url or priority keep their
// values. The id alone selects the row, and an id without a row still returns true.
bool UpdateRequestTask(uint32_t taskId, CTaskUpdate* updateInfo)
{
    REQUEST_LOGD("update request_task");
    if (updateInfo == nullptr || IsBadText(updateInfo->mimeType) || IsBadProgress(updateInfo->progress) ||
        IsBadEachFileStatus(updateInfo->eachFileStatusPtr, updateInfo->eachFileStatusLen)) {
        REQUEST_LOGE("update is nullptr or has a string or list without its data");
        return false;
    }
    ValuesBucket values;
    values.PutLong("mtime", static_cast<int64_t>(updateInfo->mtime));
    values.PutInt("reason", updateInfo->reason);
    values.PutLong("tries", updateInfo->tries);
    values.PutString("mime_type", ToString(updateInfo->mimeType));
    PutProgress(values, updateInfo->progress);
    // Replaces the whole stored list; a caller that passes just the changed entries loses the
    // others.
    values.PutBlob("each_file_status",
                   CEachFileStatusToBlob(updateInfo->eachFileStatusPtr, updateInfo->eachFileStatusLen));
    RdbPredicates predicates(MIVO::Request::REQUEST_TASK_TABLE);
    predicates.EqualTo("task_id", std::to_string(taskId));
    if (!RequestDataBase::GetInstance().Update(std::move(values), predicates)) {
        REQUEST_LOGE("update table1 failed");
        return false;
    }
    return true;
}

// Both id and owner must match. With another uid no row changes and the result is still true, so
// true does not mean that a state was set.
bool ChangeRequestTaskState(uint32_t taskId, uint64_t uid, uint8_t state)
{
    REQUEST_LOGI("Change Request Task State");
    ValuesBucket values;
    values.PutInt("state", state);
    RdbPredicates predicates(MIVO::Request::REQUEST_TASK_TABLE);
    predicates.EqualTo("task_id", std::to_string(taskId)).And().EqualTo("uid", StoredText(uid));
    if (!RequestDataBase::GetInstance().Update(std::move(values), predicates)) {
        REQUEST_LOGE("Change request_task state failed");
        return false;
    }
    return true;
}

namespace {

// The column sets, built on first use (callers may run during static
// initialisation of their own).
const std::vector<std::string>& OwnerColumns()
{
    // Positions count: 0 to 10 are read by GetCommonTaskInfo, 11 to 13 by TouchRequestTaskInfo and
    // 14 to 25 by ReadTaskInfoTail. bundle and token are not selected, so Show and Touch return
    // them empty.
    static const std::vector<std::string> columns = {"task_id", "uid", "action", "mode", "ctime", "mtime",
        "reason", "gauge", "retry", "tries", "version", "priority", "url", "data", "title", "description",
        "mime_type", "state", "idx", "total_processed", "sizes", "processed", "extras", "form_items", "file_specs",
        "each_file_status"};
    return columns;
}

const std::vector<std::string>& ByIdColumns()
{
    // The first eleven columns equal those of OwnerColumns, then bundle stands at 11 and the tail
    // starts at 12. priority, url, data and token are not selected, so a Query result has priority
    // 0 and empty texts for the other three.
    static const std::vector<std::string> columns = {"task_id", "uid", "action", "mode", "ctime", "mtime",
        "reason", "gauge", "retry", "tries", "version", "bundle", "title", "description", "mime_type", "state",
        "idx", "total_processed", "sizes", "processed", "extras", "form_items", "file_specs", "each_file_status"};
    return columns;
}

const std::vector<std::string>& ConfigColumns()
{
    // ReadTaskConfig reads these by fixed numbers from 0 to 31; a column inserted in the middle
    // would shift the later fields without a compile error.
    static const std::vector<std::string> columns = {"task_id", "uid", "token_id", "action", "mode", "cover",
        "network", "metered", "roaming", "retry", "redirect", "config_idx", "begins", "ends", "gauge", "precise",
        "priority", "background", "bundle", "url", "title", "description", "method", "headers", "data", "token",
        "config_extras", "version", "form_items", "file_specs", "body_file_names", "certs_paths"};
    return columns;
}

// Reads that leave 0 or empty when they fail; the read's code is not used.
int64_t ReadLong(ResultSet& resultSet, int column)
{
    int64_t value = 0;
    resultSet.GetLong(column, value);
    return value;
}

int ReadInt(ResultSet& resultSet, int column)
{
    int value = 0;
    resultSet.GetInt(column, value);
    return value;
}

std::string ReadString(ResultSet& resultSet, int column)
{
    std::string value;
    // Clears whatever a failed read may have left, so a failure looks like an empty text.
    if (resultSet.GetString(column, value) != MIVO::NativeRdb::E_OK) {
        value.clear();
    }
    return value;
}

std::vector<uint8_t> ReadBlob(ResultSet& resultSet, int column)
{
    std::vector<uint8_t> value;
    if (resultSet.GetBlob(column, value) != MIVO::NativeRdb::E_OK) {
        value.clear();
    }
    return value;
}

// Straight into the internal lists: the same records a decode into C
// records and their conversion give, with one copy of each string.
std::vector<FormItem> ReadFormItems(ResultSet& resultSet, int column)
{
    return BlobToFormItems(ReadBlob(resultSet, column));
}

std::vector<FileSpec> ReadFileSpecs(ResultSet& resultSet, int column)
{
    return BlobToFileSpecs(ReadBlob(resultSet, column));
}

std::vector<EachFileStatus> ReadEachFileStatus(ResultSet& resultSet, int column)
{
    return BlobToEachFileStatuses(ReadBlob(resultSet, column));
}

// The columns from title on, which both column sets hold in the same order.
void ReadTaskInfoTail(ResultSet& resultSet, int first, TaskInfo& taskInfo)
{
    // One statement per column keeps the increments in order. With first = 14 the title is read
    // from 14 and the statuses from 25; with first = 12 they are at 12 and 23.
    int column = first;
    taskInfo.title = ReadString(resultSet, column++);
    taskInfo.description = ReadString(resultSet, column++);
    taskInfo.mimeType = ReadString(resultSet, column++);
    taskInfo.progress.state = static_cast<uint8_t>(ReadInt(resultSet, column++));
    taskInfo.progress.idx = static_cast<uint64_t>(ReadLong(resultSet, column++));
    taskInfo.progress.totalProcessed = static_cast<uint64_t>(ReadLong(resultSet, column++));
    taskInfo.progress.sizes = ReadString(resultSet, column++);
    taskInfo.progress.processed = ReadString(resultSet, column++);
    taskInfo.progress.extras = ReadString(resultSet, column++);
    taskInfo.formItems = ReadFormItems(resultSet, column++);
    taskInfo.fileSpecs = ReadFileSpecs(resultSet, column++);
    taskInfo.eachFileStatus = ReadEachFileStatus(resultSet, column++);
}

// Zero records with zero-length (non-null) texts, for file specs that have
// no stored status.
CEachFileStatus EmptyEachFileStatus()
{
    // code is 0; the two texts are real allocations that the receiver of the record has to release
    // like the others.
    CEachFileStatus status{};
    status.text1 = WrapperCString(std::string());
    status.text2 = WrapperCString(std::string());
    return status;
}

}  // namespace

// Expects the result set to stand on a row already. Reads the positions 0 to 10 that OwnerColumns
// and ByIdColumns share; priority is left out because just one of them selects it. A null result
// set leaves taskInfo unchanged.
void GetCommonTaskInfo(std::shared_ptr<ResultSet> resultSet, TaskInfo& taskInfo)
{
    if (resultSet == nullptr) {
        return;
    }
    ResultSet& set = *resultSet;
    CommonTaskInfo& common = taskInfo.common;
    common.taskId = static_cast<uint32_t>(ReadLong(set, 0));
    common.uid = static_cast<uint64_t>(ReadLong(set, 1));
    common.action = static_cast<uint8_t>(ReadInt(set, 2));
    common.mode = static_cast<uint8_t>(ReadInt(set, 3));
    common.ctime = static_cast<uint64_t>(ReadLong(set, 4));
    common.mtime = static_cast<uint64_t>(ReadLong(set, 5));
    common.reason = static_cast<uint8_t>(ReadInt(set, 6));
    common.gauge = ReadInt(set, 7) != 0;
    common.retry = ReadInt(set, 8) != 0;
    common.tries = static_cast<uint32_t>(ReadLong(set, 9));
    common.version = static_cast<uint8_t>(ReadLong(set, 10));
}

// Returns -1 both when the store fails and when no row matches, since an empty result has no first
// row. Show and Touch select by the primary key, so at most one row comes back for them.
int TouchRequestTaskInfo(const RdbPredicates& rdbPredicates, TaskInfo& taskInfo)
{
    std::shared_ptr<ResultSet> resultSet = RequestDataBase::GetInstance().Query(rdbPredicates, OwnerColumns());
    if (resultSet == nullptr || resultSet->GoToFirstRow() != MIVO::NativeRdb::E_OK) {
        REQUEST_LOGE("result set is nullptr or go to first row failed");
        return -1;
    }
    GetCommonTaskInfo(resultSet, taskInfo);
    taskInfo.common.priority = static_cast<uint32_t>(ReadLong(*resultSet, 11));
    taskInfo.url = ReadString(*resultSet, 12);
    taskInfo.data = ReadString(*resultSet, 13);
    ReadTaskInfoTail(*resultSet, 14, taskInfo);
    resultSet->Close();
    return 0;
}

// The same path as TouchRequestTaskInfo, but with ByIdColumns, where 11 is the bundle instead of
// the priority and the tail begins two positions earlier.
int QueryRequestTaskInfo(const RdbPredicates& rdbPredicates, TaskInfo& taskInfo)
{
    std::shared_ptr<ResultSet> resultSet = RequestDataBase::GetInstance().Query(rdbPredicates, ByIdColumns());
    if (resultSet == nullptr || resultSet->GoToFirstRow() != MIVO::NativeRdb::E_OK) {
        REQUEST_LOGE("result set is nullptr or go to first row failed");
        return -1;
    }
    GetCommonTaskInfo(resultSet, taskInfo);
    taskInfo.bundle = ReadString(*resultSet, 11);
    ReadTaskInfoTail(*resultSet, 12, taskInfo);
    resultSet->Close();
    return 0;
}

CProgress BuildCProgress(const Progress* progress)
{
    // For null input the three texts stay null with length 0; for a real progress they are
    // non-null allocations even when empty.
    CProgress out{};
    if (progress == nullptr) {
        return out;
    }
    out.state = progress->state;
    out.idx = progress->idx;
    out.totalProcessed = progress->totalProcessed;
    out.sizes = WrapperCString(progress->sizes);
    out.processed = WrapperCString(progress->processed);
    out.extras = WrapperCString(progress->extras);
    return out;
}

// Copies the lists and texts, so the result does not depend on taskInfo after the call. The arrays
// are allocated even for length 0 and are then non-null, so they have to be released as well.
CTaskInfo* BuildCTaskInfo(const TaskInfo* taskInfo)
{
    if (taskInfo == nullptr) {
        return nullptr;
    }
    const TaskInfo& info = *taskInfo;
    uint32_t formItemsLen = static_cast<uint32_t>(info.formItems.size());
    CFormItem* formItems = new CFormItem[formItemsLen];
    for (uint32_t i = 0; i < formItemsLen; ++i) {
        formItems[i].name = WrapperCString(info.formItems[i].name);
        formItems[i].value = WrapperCString(info.formItems[i].value);
    }
    uint32_t fileSpecsLen = static_cast<uint32_t>(info.fileSpecs.size());
    CFileSpec* fileSpecs = new CFileSpec[fileSpecsLen];
    // Sized by the file specs, not by the stored statuses, so that the two arrays run in parallel.
    // With 3 specs and 1 status, entries 1 and 2 are filled by EmptyEachFileStatus; with 1 spec
    // and 3 statuses, the last two are dropped.
    CEachFileStatus* eachFileStatus = new CEachFileStatus[fileSpecsLen];
    for (uint32_t i = 0; i < fileSpecsLen; ++i) {
        const FileSpec& spec = info.fileSpecs[i];
        fileSpecs[i].text1 = WrapperCString(spec.text1);
        fileSpecs[i].text2 = WrapperCString(spec.text2);
        fileSpecs[i].text3 = WrapperCString(spec.text3);
        fileSpecs[i].text4 = WrapperCString(spec.text4);
        if (i < info.eachFileStatus.size()) {
            const EachFileStatus& status = info.eachFileStatus[i];
            eachFileStatus[i].text1 = WrapperCString(status.text1);
            eachFileStatus[i].code = status.code;
            eachFileStatus[i].text2 = WrapperCString(status.text2);
        } else {
            eachFileStatus[i] = EmptyEachFileStatus();
        }
    }
    CTaskInfo* out = new CTaskInfo{};
    out->bundle = WrapperCString(info.bundle);
    out->url = WrapperCString(info.url);
    out->data = WrapperCString(info.data);
    out->token = WrapperCString(info.token);
    out->formItemsPtr = formItems;
    out->formItemsLen = formItemsLen;
    out->fileSpecsPtr = fileSpecs;
    out->fileSpecsLen = fileSpecsLen;
    out->title = WrapperCString(info.title);
    out->description = WrapperCString(info.description);
    out->mimeType = WrapperCString(info.mimeType);
    out->progress = BuildCProgress(&info.progress);
    out->eachFileStatusPtr = eachFileStatus;
    out->eachFileStatusLen = fileSpecsLen;
    out->common = info.common;
    return out;
}

// A task of another uid gives null, just like an unknown id or a failed query.
CTaskInfo* Show(uint32_t taskId, uint64_t uid)
{
    RdbPredicates predicates(MIVO::Request::REQUEST_TASK_TABLE);
    predicates.EqualTo("task_id", std::to_string(taskId)).And().EqualTo("uid", StoredText(uid));
    TaskInfo taskInfo;
    if (TouchRequestTaskInfo(predicates, taskInfo) == -1) {
        return nullptr;
    }
    return BuildCTaskInfo(&taskInfo);
}

CTaskInfo* Touch(uint32_t taskId, uint64_t uid, CStringWrapper token)
{
    // Without this check ToString would make the token empty, and the search would match a task
    // stored with an empty token.
    if (IsBadText(token)) {
        REQUEST_LOGE("token has a length but no data");
        return nullptr;
    }
    RdbPredicates predicates(MIVO::Request::REQUEST_TASK_TABLE);
    predicates.EqualTo("task_id", std::to_string(taskId))
        .And()
        .EqualTo("uid", StoredText(uid))
        .And()
        .EqualTo("token", ToString(token));
    TaskInfo taskInfo;
    if (TouchRequestTaskInfo(predicates, taskInfo) == -1) {
        return nullptr;
    }
    return BuildCTaskInfo(&taskInfo);
}

// Unlike Show and Touch, asks for no uid; the result tells the caller whose task it is through
// common.uid and bundle.
CTaskInfo* Query(uint32_t taskId, uint8_t action)
{
    RdbPredicates predicates(MIVO::Request::REQUEST_TASK_TABLE);
    predicates.EqualTo("task_id", std::to_string(taskId));
    // Narrows the condition on task_id, so a task with another action gives null. For action 2 the
    // id alone decides.
    if (action != 2) {
        predicates.EqualTo("action", std::to_string(action));
    }
    TaskInfo taskInfo;
    if (QueryRequestTaskInfo(predicates, taskInfo) == -1) {
        return nullptr;
    }
    return BuildCTaskInfo(&taskInfo);
}

// Conditions are added only for fields that restrict something. Bundle "*", state 0x61, action 2
// and mode 2 leave just the ctime range; state 0x10 would add state = 16.
CVectorWrapper Search(CTaskFilter filter)
{
    CVectorWrapper result{nullptr, 0};
    if (IsBadText(filter.bundle)) {
        REQUEST_LOGE("filter bundle has a length but no data");
        return result;
    }
    RdbPredicates predicates(MIVO::Request::REQUEST_TASK_TABLE);
    predicates.Between("ctime", std::to_string(filter.after), std::to_string(filter.before));
    if (filter.state != 0x61) {
        predicates.EqualTo("state", std::to_string(filter.state));
    }
    if (filter.action != 2) {
        predicates.EqualTo("action", std::to_string(filter.action));
    }
    if (filter.mode != 2) {
        predicates.EqualTo("mode", std::to_string(filter.mode));
    }
    // An empty bundle is a condition like any other and matches rows whose bundle is empty; only
    // "*" lifts it.
    std::string bundle = ToString(filter.bundle);
    if (bundle != "*") {
        predicates.EqualTo("bundle", bundle);
    }
    std::shared_ptr<ResultSet> resultSet = RequestDataBase::GetInstance().Query(predicates, {"task_id"});
    if (resultSet == nullptr) {
        REQUEST_LOGE("result set is nullptr");
        return result;
    }
    int rowCount = 0;
    resultSet->GetRowCount(rowCount);
    // With no match this is a zero-length but non-null array, which the caller still releases with
    // DeleteCVectorWrapper. The test keeps a negative count from reaching new[].
    uint32_t* ids = new uint32_t[rowCount < 0 ? 0 : rowCount];
    for (int i = 0; i < rowCount; ++i) {
        if (resultSet->GoToRow(i) != MIVO::NativeRdb::E_OK) {
            REQUEST_LOGE("result set go to %{public}d row failed", i);
            // A partial list is not returned: the ids read so far are dropped, and result still
            // holds its initial null and 0.
            delete[] ids;
            // No array: a caller walking len must not read through null.
            return result;
        }
        ids[i] = static_cast<uint32_t>(ReadLong(*resultSet, 0));
    }
    result.ptr = ids;
    result.len = rowCount < 0 ? 0 : static_cast<uint64_t>(rowCount);
    return result;
}

namespace {

// 16 is 0x10 and 48 is 0x30. QueryAllTaskConfig and QueryTaskConfigLen share this condition, so
// the list and the count follow the same rule.
RdbPredicates RunningOrPausedTasks()
{
    RdbPredicates predicates(MIVO::Request::REQUEST_TASK_TABLE);
    predicates.EqualTo("state", 16).Or().EqualTo("state", 48);
    return predicates;
}

// Expects set to stand on the row to read and to hold the columns of ConfigColumns. The casts
// narrow the stored integers back to the field types that RecordRequestTask widened.
void ReadTaskConfig(ResultSet& set, TaskConfig& config)
{
    CommonTaskConfig& common = config.common;
    common.taskId = static_cast<uint32_t>(ReadLong(set, 0));
    common.uid = static_cast<uint64_t>(ReadLong(set, 1));
    common.tokenId = static_cast<uint64_t>(ReadLong(set, 2));
    common.action = static_cast<uint8_t>(ReadInt(set, 3));
    common.mode = static_cast<uint8_t>(ReadInt(set, 4));
    common.cover = ReadInt(set, 5) != 0;
    common.network = static_cast<uint8_t>(ReadInt(set, 6));
    common.metered = ReadInt(set, 7) != 0;
    common.roaming = ReadInt(set, 8) != 0;
    common.retry = ReadInt(set, 9) != 0;
    common.redirect = ReadInt(set, 10) != 0;
    common.configIdx = static_cast<uint32_t>(ReadLong(set, 11));
    common.begins = ReadLong(set, 12);
    common.ends = ReadLong(set, 13);
    common.gauge = ReadInt(set, 14) != 0;
    common.precise = ReadInt(set, 15) != 0;
    common.priority = static_cast<uint32_t>(ReadLong(set, 16));
    common.background = ReadInt(set, 17) != 0;
    config.bundle = ReadString(set, 18);
    config.url = ReadString(set, 19);
    config.title = ReadString(set, 20);
    config.description = ReadString(set, 21);
    config.method = ReadString(set, 22);
    config.headers = ReadString(set, 23);
    config.data = ReadString(set, 24);
    config.token = ReadString(set, 25);
    config.extras = ReadString(set, 26);
    config.version = static_cast<uint8_t>(ReadInt(set, 27));
    config.formItems = ReadFormItems(set, 28);
    config.fileSpecs = ReadFileSpecs(set, 29);
    config.bodyFileNames = BlobToStringVec(ReadBlob(set, 30));
    config.certsPaths = BlobToStringVec(ReadBlob(set, 31));
}

// An empty vector gives a non-null array of length 0. The strings are separate allocations:
// release them with DeleteChar before the array goes to DeleteCStringPtr.
CStringWrapper* BuildCStringArray(const std::vector<std::string>& strings)
{
    CStringWrapper* array = new CStringWrapper[strings.size()];
    for (size_t i = 0; i < strings.size(); ++i) {
        array[i] = WrapperCString(strings[i]);
    }
    return array;
}

}  // namespace

// Overwrites the pointers in dst without releasing them, so dst should be a fresh or already
// released record.
void BuildCTaskConfig(CTaskConfig* dst, const TaskConfig& src)
{
    if (dst == nullptr) {
        return;
    }
    dst->bundle = WrapperCString(src.bundle);
    dst->url = WrapperCString(src.url);
    dst->title = WrapperCString(src.title);
    dst->description = WrapperCString(src.description);
    dst->method = WrapperCString(src.method);
    dst->headers = WrapperCString(src.headers);
    dst->data = WrapperCString(src.data);
    dst->token = WrapperCString(src.token);
    dst->extras = WrapperCString(src.extras);
    dst->version = src.version;
    CFormItem* formItems = new CFormItem[src.formItems.size()];
    for (size_t i = 0; i < src.formItems.size(); ++i) {
        formItems[i].name = WrapperCString(src.formItems[i].name);
        formItems[i].value = WrapperCString(src.formItems[i].value);
    }
    CFileSpec* fileSpecs = new CFileSpec[src.fileSpecs.size()];
    for (size_t i = 0; i < src.fileSpecs.size(); ++i) {
        fileSpecs[i].text1 = WrapperCString(src.fileSpecs[i].text1);
        fileSpecs[i].text2 = WrapperCString(src.fileSpecs[i].text2);
        fileSpecs[i].text3 = WrapperCString(src.fileSpecs[i].text3);
        fileSpecs[i].text4 = WrapperCString(src.fileSpecs[i].text4);
    }
    CStringWrapper* bodyFileNames = BuildCStringArray(src.bodyFileNames);
    CStringWrapper* certsPaths = BuildCStringArray(src.certsPaths);
    dst->formItemsPtr = formItems;
    dst->formItemsLen = static_cast<uint32_t>(src.formItems.size());
    dst->fileSpecsPtr = fileSpecs;
    dst->fileSpecsLen = static_cast<uint32_t>(src.fileSpecs.size());
    dst->bodyFileNamesPtr = bodyFileNames;
    dst->bodyFileNamesLen = static_cast<uint32_t>(src.bodyFileNames.size());
    dst->certsPathsPtr = certsPaths;
    dst->certsPathsLen = static_cast<uint32_t>(src.certsPaths.size());
    dst->common = src.common;
}

// Appends to taskConfigs without clearing it. When a row cannot be reached, the configurations
// read so far stay in the vector, so its contents are complete only with a result of 0. No
// matching row is a success with nothing appended.
int QueryRequestTaskConfig(const RdbPredicates& rdbPredicates, std::vector<TaskConfig>& taskConfigs)
{
    std::shared_ptr<ResultSet> resultSet = RequestDataBase::GetInstance().Query(rdbPredicates, ConfigColumns());
    int rowCount = 0;
    if (resultSet == nullptr || resultSet->GetRowCount(rowCount) != MIVO::NativeRdb::E_OK) {
        REQUEST_LOGE("TaskConfig result set is nullptr or get row count failed");
        return -1;
    }
    for (int i = 0; i < rowCount; ++i) {
        if (resultSet->GoToRow(i) != MIVO::NativeRdb::E_OK) {
            REQUEST_LOGE("TaskConfig result set go to %{public}d row failed", i);
            return -1;
        }
        TaskConfig config;
        ReadTaskConfig(*resultSet, config);
        taskConfigs.push_back(std::move(config));
    }
    resultSet->Close();
    return 0;
}

CTaskConfig** BuildCTaskConfigs(const std::vector<TaskConfig>& taskConfigs)
{
    // One more entry: a null pointer after the last record tells a caller
    // where the array ends.
    CTaskConfig** configs = new CTaskConfig*[taskConfigs.size() + 1];
    for (size_t i = 0; i < taskConfigs.size(); ++i) {
        configs[i] = new CTaskConfig{};
        BuildCTaskConfig(configs[i], taskConfigs[i]);
    }
    configs[taskConfigs.size()] = nullptr;
    return configs;
}

// Null means that the query failed; without running or paused tasks the result is an array holding
// just the final null pointer.
CTaskConfig** QueryAllTaskConfig(void)
{
    RdbPredicates predicates = RunningOrPausedTasks();
    std::vector<TaskConfig> taskConfigs;
    if (QueryRequestTaskConfig(predicates, taskConfigs) == -1) {
        return nullptr;
    }
    return BuildCTaskConfigs(taskConfigs);
}

// -1 reports a failure, 0 that no task qualifies. The count comes from a query of its own, so
// tasks may change between this call and QueryAllTaskConfig; the null pointer closing that array,
// not this number, marks its end.
int QueryTaskConfigLen(void)
{
    RdbPredicates predicates = RunningOrPausedTasks();
    std::shared_ptr<ResultSet> resultSet = RequestDataBase::GetInstance().Query(predicates, {"task_id", "uid"});
    int rowCount = 0;
    if (resultSet == nullptr || resultSet->GetRowCount(rowCount) != MIVO::NativeRdb::E_OK) {
        REQUEST_LOGE("Get TaskConfigs length failed");
        return -1;
    }
    return rowCount;
}

// Reads the same table as HasRequestTaskRecord, since a task and its configuration are one row;
// the task's state plays no part.
bool HasTaskConfigRecord(uint32_t taskId)
{
    RdbPredicates predicates(MIVO::Request::REQUEST_TASK_TABLE);
    predicates.EqualTo("task_id", std::to_string(taskId));
    std::shared_ptr<ResultSet> resultSet = RequestDataBase::GetInstance().Query(predicates, {"task_id"});
    if (resultSet == nullptr) {
        REQUEST_LOGE("TaskConfig result set is nullptr");
        return false;
    }
    int rowCount = 0;
    if (resultSet->GetRowCount(rowCount) != MIVO::NativeRdb::E_OK) {
        REQUEST_LOGE("TaskConfig result count row failed");
        return false;
    }
    if (rowCount == 0) {
        return false;
    }
    REQUEST_LOGI("has the task record in request_task database");
    return true;
}

// The row holds the whole task, so this removes its progress and state together with the
// configuration. The result is also true when id and uid match nothing, because only the store's
// return code counts.
bool CleanTaskConfigTable(uint32_t taskId, uint64_t uid)
{
    RdbPredicates predicates(MIVO::Request::REQUEST_TASK_TABLE);
    predicates.EqualTo("task_id", std::to_string(taskId)).And().EqualTo("uid", StoredText(uid));
    if (RequestDataBase::GetInstance().Delete(predicates)) {
        REQUEST_LOGI("request_task table deletes task success, task_id: %{public}u", taskId);
        return true;
    }
    REQUEST_LOGE("request_task table deleted task failed, task_id: %{public}u", taskId);
    return false;
}

// The cut-off is the caller's: a time of 1000 deletes mtime 999 and keeps 1000. State and owner
// are not part of the condition, so a running task with an old mtime goes as well.
void RequestDBRemoveRecordsFromTime(uint64_t time)
{
    RdbPredicates predicates(MIVO::Request::REQUEST_TASK_TABLE);
    predicates.LessThan("mtime", std::to_string(time));
    if (RequestDataBase::GetInstance().Delete(predicates)) {
        REQUEST_LOGI("request_task table deletes records before one week success");
    } else {
        REQUEST_LOGE("request_task table deletes records before one week failed");
    }
}

// "abc" gives three bytes and len 3, without a NUL, so the result must not be used as a C string.
CStringWrapper WrapperCString(const std::string& str)
{
    CStringWrapper out;
    out.len = static_cast<uint32_t>(str.size());
    out.cStr = new char[out.len];
    if (out.len != 0) {
        memcpy_s(out.cStr, out.len, str.data(), out.len);
    }
    return out;
}

void DeleteChar(char* ptr)
{
    // The array form matches new char[] in WrapperCString, which allocates even for an empty
    // string.
    delete[] ptr;
}

// Takes the arrays of views in bodyFileNamesPtr and certsPathsPtr. Afterwards the texts in them
// can no longer be reached, so those are released first.
void DeleteCStringPtr(CStringWrapper* ptr)
{
    delete[] ptr;
}

void DeleteCFormItem(CFormItem* ptr)
{
    delete[] ptr;
}

void DeleteCFileSpec(CFileSpec* ptr)
{
    delete[] ptr;
}

void DeleteCEachFileStatus(CEachFileStatus* ptr)
{
    delete[] ptr;
}

void DeleteCVectorWrapper(uint32_t* ptr)
{
    delete[] ptr;
}

// Single-object delete, matching new CTaskInfo{}. The structure has no destructor, so lists and
// texts still attached to it would be leaked.
void DeleteCTaskInfo(CTaskInfo* ptr)
{
    delete ptr;
}

void DeleteCTaskConfig(CTaskConfig* ptr)
{
    delete ptr;
}

// Frees just the array of pointers from BuildCTaskConfigs, so the records are released first by
// walking it up to the null entry.
void DeleteCTaskConfigs(CTaskConfig** ptr)
{
    delete[] ptr;
}
