// The task database of the request service: one file (MIVO_REQUEST_DB
// replaces the default path), opened once per process, with the tables
// request_version and request_task. Everything a function hands out is
// allocated here and released by the caller with the Delete functions,
// nested memory first: string buffers, then arrays, then records.
#ifndef MIVO_REQUEST_C_REQUEST_DATABASE_H
#define MIVO_REQUEST_C_REQUEST_DATABASE_H

#include <stdbool.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "c_task_info.h"
#include "rdb_helper.h"
#include "rdb_open_callback.h"
#include "rdb_predicates.h"
#include "rdb_store.h"
#include "result_set.h"
#include "values_bucket.h"

namespace MIVO {
namespace Request {

constexpr const char* DEFAULT_DB_PATH = "/data/service/el1/public/database/request/request.db";
constexpr const char* DB_PATH_ENV = "MIVO_REQUEST_DB";
constexpr const char* REQUEST_DATABASE_VERSION = "API27_8.3-release";
constexpr const char* REQUEST_TASK_TABLE = "request_task";
constexpr int DATABASE_OPEN_VERSION = 1;

// The process-wide store handle. An open that fails is not retried: every
// later call logs "store_ is nullptr" and fails.
class RequestDataBase {
public:
    static RequestDataBase& GetInstance();
    // True when the store's insert succeeded.
    bool Insert(const std::string& table, const NativeRdb::ValuesBucket& values);
    // True when the store's update succeeded, whatever it matched.
    bool Update(NativeRdb::ValuesBucket values, const NativeRdb::AbsRdbPredicates& predicates);
    // The matching rows, or null.
    std::shared_ptr<NativeRdb::ResultSet> Query(const NativeRdb::AbsRdbPredicates& predicates,
                                                const std::vector<std::string>& columns);
    bool Delete(const NativeRdb::AbsRdbPredicates& predicates);

    RequestDataBase(const RequestDataBase&) = delete;
    RequestDataBase& operator=(const RequestDataBase&) = delete;

private:
    RequestDataBase();
    std::shared_ptr<NativeRdb::RdbStore> store_;
};

// Creates the tables at every open, then checks the version row and turns
// tasks left in states 0, 32, 33 and 96 into 65 (failed).
class RequestDBOpenCallback : public NativeRdb::RdbOpenCallback {
public:
    int OnCreate(NativeRdb::RdbStore& store) override;
    int OnUpgrade(NativeRdb::RdbStore& store, int oldVersion, int newVersion) override;
    int OnDowngrade(NativeRdb::RdbStore& store, int currentVersion, int targetVersion) override;
    int OnOpen(NativeRdb::RdbStore& store) override;
};

// Replaces the version row (and drops the tables of the former layout)
// unless exactly one row holds the current version.
void RequestDBUpgrade(NativeRdb::RdbStore& store);
void RequestDBUpdateInvalidRecords(NativeRdb::RdbStore& store);
void RequestDBRemoveOldTables(NativeRdb::RdbStore& store);
void RequestDBInitVersionTable(NativeRdb::RdbStore& store);
// Drops one table; a name that is not an identifier is refused.
int RequestDBDropTable(NativeRdb::RdbStore& store, const std::string& table);

}  // namespace Request
}  // namespace MIVO

// Fills dst (the caller's memory) with copies of src; the strings and arrays
// it allocates are the caller's to release.
void BuildCTaskConfig(CTaskConfig* dst, const TaskConfig& src);

extern "C" {

// Task records. The records passed in are only read during the call.
bool HasRequestTaskRecord(uint32_t taskId);
// False (nothing stored) when the id exists, a body file name or certificate
// path is longer than 255 bytes, or the store fails.
bool RecordRequestTask(CTaskInfo* taskInfo, CTaskConfig* taskConfig);
bool UpdateRequestTask(uint32_t taskId, CTaskUpdate* updateInfo);
bool ChangeRequestTaskState(uint32_t taskId, uint64_t uid, uint8_t state);

// Task queries: a new record, or null.
CTaskInfo* Show(uint32_t taskId, uint64_t uid);
CTaskInfo* Touch(uint32_t taskId, uint64_t uid, CStringWrapper token);
// action 2 is any action.
CTaskInfo* Query(uint32_t taskId, uint8_t action);
// The matching ids; a null ptr always comes with len 0.
CVectorWrapper Search(CTaskFilter filter);
int TouchRequestTaskInfo(const MIVO::NativeRdb::RdbPredicates& rdbPredicates, TaskInfo& taskInfo);
int QueryRequestTaskInfo(const MIVO::NativeRdb::RdbPredicates& rdbPredicates, TaskInfo& taskInfo);
void GetCommonTaskInfo(std::shared_ptr<MIVO::NativeRdb::ResultSet> resultSet, TaskInfo& taskInfo);
CTaskInfo* BuildCTaskInfo(const TaskInfo* taskInfo);
CProgress BuildCProgress(const Progress* progress);

// Task configurations and clean-up.
bool HasTaskConfigRecord(uint32_t taskId);
// The configurations of the tasks in state 0x10 or 0x30, followed by a null
// pointer; null on failure.
CTaskConfig** QueryAllTaskConfig(void);
int QueryTaskConfigLen(void);
int QueryRequestTaskConfig(const MIVO::NativeRdb::RdbPredicates& rdbPredicates, std::vector<TaskConfig>& taskConfigs);
// One new record per entry, followed by a null pointer.
CTaskConfig** BuildCTaskConfigs(const std::vector<TaskConfig>& taskConfigs);
bool CleanTaskConfigTable(uint32_t taskId, uint64_t uid);
// Deletes the rows whose mtime is below time.
void RequestDBRemoveRecordsFromTime(uint64_t time);

// Release functions; each frees one block and nothing it points to, and
// ignores null.
void DeleteCStringPtr(CStringWrapper* ptr);
void DeleteCFormItem(CFormItem* ptr);
void DeleteCFileSpec(CFileSpec* ptr);
void DeleteCEachFileStatus(CEachFileStatus* ptr);
void DeleteCVectorWrapper(uint32_t* ptr);
void DeleteCTaskInfo(CTaskInfo* ptr);
void DeleteCTaskConfig(CTaskConfig* ptr);
void DeleteCTaskConfigs(CTaskConfig** ptr);
}

#endif  // MIVO_REQUEST_C_REQUEST_DATABASE_H
