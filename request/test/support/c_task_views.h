// Test support: C views of internal task records (pointing into them, as the
// request service hands its records in), conversions of the layer's results
// back to internal records, and the release a caller does.
#ifndef MIVO_REQUEST_TEST_C_TASK_VIEWS_H
#define MIVO_REQUEST_TEST_C_TASK_VIEWS_H

#include <string>
#include <vector>

#include "c_request_database.h"

// Field-by-field equality of the internal records, for expectations.
inline bool operator==(const FormItem& a, const FormItem& b)
{
    return a.name == b.name && a.value == b.value;
}
inline bool operator==(const FileSpec& a, const FileSpec& b)
{
    return a.text1 == b.text1 && a.text2 == b.text2 && a.text3 == b.text3 && a.text4 == b.text4;
}
inline bool operator==(const EachFileStatus& a, const EachFileStatus& b)
{
    return a.text1 == b.text1 && a.code == b.code && a.text2 == b.text2;
}

namespace MIVO {
namespace RequestTest {

CStringWrapper View(const std::string& text);
std::string Text(const CStringWrapper& text);

// The C records of one task; info and config must outlive the views.
class CTaskViews {
public:
    CTaskViews(const TaskInfo& info, const TaskConfig& config);
    CTaskInfo* info() { return &info_; }
    CTaskConfig* config() { return &config_; }

private:
    std::vector<CFormItem> formItems_;
    std::vector<CFileSpec> fileSpecs_;
    std::vector<CEachFileStatus> eachFileStatus_;
    std::vector<CStringWrapper> bodyFileNames_;
    std::vector<CStringWrapper> certsPaths_;
    CTaskInfo info_{};
    CTaskConfig config_{};
};

// The C records of one update; update must outlive them.
class CUpdateViews {
public:
    CUpdateViews(uint64_t mtime, uint8_t reason, uint32_t tries, const TaskInfo& progressSource);
    CTaskUpdate* update() { return &update_; }

private:
    std::vector<CEachFileStatus> eachFileStatus_;
    CTaskUpdate update_{};
};

// A realistic task: two form items, two files with their statuses, body
// file names and a certificate path; every string distinct.
void MakeTask(uint32_t taskId, uint64_t uid, TaskInfo& info, TaskConfig& config);

// Records info and config; the layer's result.
bool Record(const TaskInfo& info, const TaskConfig& config);

// Releases a task record as its owner must: string buffers, arrays, record.
void ReleaseCTaskInfo(CTaskInfo* info);

// Copies of a result, then the result released as a caller must (string
// buffers, arrays, record). Null in, default out.
TaskInfo TakeTaskInfo(CTaskInfo* info);
std::vector<TaskConfig> TakeTaskConfigs(CTaskConfig** configs, size_t count);
void ReleaseCTaskConfigContents(CTaskConfig* config);

}  // namespace RequestTest
}  // namespace MIVO

#endif
