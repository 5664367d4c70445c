// The task records that cross between the request service and the task
// database, laid out as C structures with natural 64-bit alignment (sizes
// and offsets are checked at compile time in c_request_database.cpp), and
// their internal counterparts with owned strings and lists.
#ifndef MIVO_REQUEST_C_TASK_INFO_H
#define MIVO_REQUEST_C_TASK_INFO_H

#include <stdbool.h>
#include <stdint.h>

#include "c_string_wrapper.h"

#ifdef __cplusplus
#include <string>
#include <vector>
extern "C" {
#endif

typedef struct CFormItem {
    CStringWrapper name;
    CStringWrapper value;
} CFormItem;

// Four texts the layer stores and returns without reading them.
typedef struct CFileSpec {
    CStringWrapper text1;
    CStringWrapper text2;
    CStringWrapper text3;
    CStringWrapper text4;
} CFileSpec;

typedef struct CEachFileStatus {
    CStringWrapper text1;
    uint8_t code;
    CStringWrapper text2;
} CEachFileStatus;

typedef struct CProgress {
    uint8_t state;
    uint64_t idx;
    uint64_t totalProcessed;
    CStringWrapper sizes;
    CStringWrapper processed;
    CStringWrapper extras;
} CProgress;

typedef struct CCommonTaskInfo {
    uint32_t taskId;
    uint64_t uid;
    uint8_t action;
    uint8_t mode;
    uint64_t ctime;
    uint64_t mtime;
    uint8_t reason;
    bool gauge;
    bool retry;
    uint32_t tries;
    uint8_t version;
    uint32_t priority;
} CCommonTaskInfo;

typedef struct CTaskInfo {
    CStringWrapper bundle;
    CStringWrapper url;
    CStringWrapper data;
    CStringWrapper token;
    CFormItem* formItemsPtr;
    uint32_t formItemsLen;
    CFileSpec* fileSpecsPtr;
    uint32_t fileSpecsLen;
    CStringWrapper title;
    CStringWrapper description;
    CStringWrapper mimeType;
    CProgress progress;
    CEachFileStatus* eachFileStatusPtr;
    uint32_t eachFileStatusLen;
    CCommonTaskInfo common;
} CTaskInfo;

typedef struct CCommonTaskConfig {
    uint32_t taskId;
    uint64_t uid;
    uint64_t tokenId;
    uint8_t action;
    uint8_t mode;
    bool cover;
    uint8_t network;
    bool metered;
    bool roaming;
    bool retry;
    bool redirect;
    uint32_t configIdx;
    int64_t begins;
    int64_t ends;
    bool gauge;
    bool precise;
    uint32_t priority;
    bool background;
} CCommonTaskConfig;

typedef struct CTaskConfig {
    CStringWrapper bundle;
    CStringWrapper url;
    CStringWrapper title;
    CStringWrapper description;
    CStringWrapper method;
    CStringWrapper headers;
    CStringWrapper data;
    CStringWrapper token;
    CStringWrapper extras;
    uint8_t version;
    CFormItem* formItemsPtr;
    uint32_t formItemsLen;
    CFileSpec* fileSpecsPtr;
    uint32_t fileSpecsLen;
    CStringWrapper* bodyFileNamesPtr;
    uint32_t bodyFileNamesLen;
    CStringWrapper* certsPathsPtr;
    uint32_t certsPathsLen;
    CCommonTaskConfig common;
} CTaskConfig;

// The progress of a task, written by UpdateRequestTask.
typedef struct CTaskUpdate {
    uint64_t mtime;
    uint8_t reason;
    uint32_t tries;
    CStringWrapper mimeType;
    CProgress progress;
    CEachFileStatus* eachFileStatusPtr;
    uint32_t eachFileStatusLen;
} CTaskUpdate;

// Search conditions: bundle "*" is any bundle, state 0x61, action 2 and
// mode 2 are any value; ctime lies in [after, before].
typedef struct CTaskFilter {
    CStringWrapper bundle;
    int64_t before;
    int64_t after;
    uint8_t state;
    uint8_t action;
    uint8_t mode;
} CTaskFilter;

typedef struct CVectorWrapper {
    uint32_t* ptr;
    uint64_t len;
} CVectorWrapper;

#ifdef __cplusplus
}

struct FormItem {
    std::string name;
    std::string value;
};

struct FileSpec {
    std::string text1;
    std::string text2;
    std::string text3;
    std::string text4;
};

struct EachFileStatus {
    std::string text1;
    uint8_t code = 0;
    std::string text2;
};

struct Progress {
    uint8_t state = 0;
    uint64_t idx = 0;
    uint64_t totalProcessed = 0;
    std::string sizes;
    std::string processed;
    std::string extras;
};

// The common blocks hold only numbers: the internal records are the C ones.
using CommonTaskInfo = CCommonTaskInfo;
using CommonTaskConfig = CCommonTaskConfig;

struct TaskInfo {
    std::string bundle;
    std::string url;
    std::string data;
    std::string token;
    std::vector<FormItem> formItems;
    std::vector<FileSpec> fileSpecs;
    std::string title;
    std::string description;
    std::string mimeType;
    Progress progress;
    std::vector<EachFileStatus> eachFileStatus;
    CommonTaskInfo common{};
};

struct TaskConfig {
    std::string bundle;
    std::string url;
    std::string title;
    std::string description;
    std::string method;
    std::string headers;
    std::string data;
    std::string token;
    std::string extras;
    uint8_t version = 0;
    std::vector<FormItem> formItems;
    std::vector<FileSpec> fileSpecs;
    std::vector<std::string> bodyFileNames;
    std::vector<std::string> certsPaths;
    CommonTaskConfig common{};
};
#endif

#endif  // MIVO_REQUEST_C_TASK_INFO_H
