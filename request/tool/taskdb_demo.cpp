// taskdb_demo: records, shows, searches and dumps the tasks of a task
// database file through libtransfer_task_store, as the request service does.
//   taskdb_demo --db FILE [--record N [--first ID]] [--show ID UID]
//               [--search [--bundle B] [--state S] [--action A] [--mode M]
//                         [--after T] [--before T]] [--dump]
#include <cerrno>
#include <cinttypes>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "c_request_database.h"

namespace {

void Usage()
{
    std::fprintf(stderr,
                 "usage: taskdb_demo --db FILE [--record N [--first ID]] [--show ID UID]\n"
                 "                   [--search [--bundle B] [--state S] [--action A] [--mode M]\n"
                 "                             [--after T] [--before T]] [--dump]\n");
}

// Rejects null, so options can pass the next argument without checking that there is one. Base 0
// also allows 0x and octal forms. The target is written only on success.
bool ParseNumber(const char* text, uint64_t max, uint64_t* value)
{
    if (text == nullptr || *text == '\0' || *text == '-') {
        return false;
    }
    char* end = nullptr;
    // strtoull reports overflow through errno but does not reset it, so an old value would look
    // like a failure.
    errno = 0;
    unsigned long long parsed = std::strtoull(text, &end, 0);
    // Text without digits is caught here too: end then still points at its first character, which
    // is not the terminator.
    if (errno != 0 || *end != '\0' || parsed > max) {
        return false;
    }
    *value = parsed;
    return true;
}

// Like ParseNumber but with negative values allowed, since the time limits of a search are signed.
// There is no range check beyond that of strtoll itself.
bool ParseSigned(const char* text, int64_t* value)
{
    if (text == nullptr || *text == '\0') {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    long long parsed = std::strtoll(text, &end, 0);
    if (errno != 0 || *end != '\0') {
        return false;
    }
    *value = parsed;
    return true;
}

// Points into the string without copying, so the string must outlive the view and stay unchanged.
// The cast only satisfies the structure's non-const field.
CStringWrapper View(const std::string& text)
{
    return CStringWrapper{const_cast<char*>(text.data()), static_cast<uint32_t>(text.size())};
}

std::string Text(const CStringWrapper& text)
{
    // A zero length never touches the pointer. Otherwise the length is explicit, so NUL bytes
    // inside the text are kept.
    return text.len == 0 ? std::string() : std::string(text.cStr, text.len);
}

// Releases a task record as its owner must: strings, arrays, record.
void Release(CTaskInfo* info)
{
    // The strings inside each list go first, because their pointers are stored in the arrays
    // released further down.
    for (uint32_t i = 0; i < info->formItemsLen; ++i) {
        DeleteChar(info->formItemsPtr[i].name.cStr);
        DeleteChar(info->formItemsPtr[i].value.cStr);
    }
    for (uint32_t i = 0; i < info->fileSpecsLen; ++i) {
        CFileSpec& spec = info->fileSpecsPtr[i];
        for (CStringWrapper* text : {&spec.text1, &spec.text2, &spec.text3, &spec.text4}) {
            DeleteChar(text->cStr);
        }
    }
    for (uint32_t i = 0; i < info->eachFileStatusLen; ++i) {
        DeleteChar(info->eachFileStatusPtr[i].text1.cStr);
        DeleteChar(info->eachFileStatusPtr[i].text2.cStr);
    }
    for (CStringWrapper* text : {&info->bundle, &info->url, &info->data, &info->token, &info->title,
                                 &info->description, &info->mimeType, &info->progress.sizes,
                                 &info->progress.processed, &info->progress.extras}) {
        DeleteChar(text->cStr);
    }
    // The arrays are released only now, and the record last, as it holds the pointers to them.
    DeleteCFormItem(info->formItemsPtr);
    DeleteCFileSpec(info->fileSpecsPtr);
    DeleteCEachFileStatus(info->eachFileStatusPtr);
    DeleteCTaskInfo(info);
}

// Only reads the record, which the caller still has to release. The temporary strings from Text
// last until printf returns. A text with a NUL byte is printed up to that byte.
void Print(const CTaskInfo* info)
{
    std::printf("task %" PRIu32 " uid %" PRIu64 " action %u mode %u state 0x%02x ctime %" PRIu64
                " bundle \"%s\" title \"%s\" url \"%s\" files %" PRIu32 " forms %" PRIu32 "\n",
                info->common.taskId, info->common.uid, info->common.action, info->common.mode, info->progress.state,
                info->common.ctime, Text(info->bundle).c_str(), Text(info->title).c_str(), Text(info->url).c_str(),
                info->fileSpecsLen, info->formItemsLen);
}

// One task as the request service records it: a download or an upload
// with one file and a form item.
bool RecordOne(uint32_t taskId)
{
    // The strings are locals and the C structures below only point at them, so they must stay in
    // scope until RecordRequestTask has returned.
    const std::string id = std::to_string(taskId);
    const std::string bundle = "com.example.demo";
    const std::string url = "https://example.com/files/" + id + ".bin";
    const std::string title = "demo task " + id;
    const std::string description = "recorded by taskdb_demo";
    // The method follows the same parity as action and mode below: task 7 gets PUT with action 1
    // and mode 1, task 8 gets GET with 0 and 0.
    const std::string method = taskId % 2 == 0 ? "GET" : "PUT";
    const std::string headers = "{\"User-Agent\":\"taskdb_demo\"}";
    const std::string token = "";
    const std::string extras = "{}";
    const std::string names[] = {"file", id + ".bin", "/data/storage/el2/base/" + id + ".bin", "application/octet-stream"};
    const std::string formName = "key";
    const std::string formValue = "value " + id;
    const std::string body = "/data/storage/el2/base/body" + id;
    const std::string sizes = "[1048576]";
    const std::string processed = "[0]";
    const std::string status = "/data/storage/el2/base/" + id + ".bin";
    const std::string message = "";

    CFormItem form{View(formName), View(formValue)};
    CFileSpec file{View(names[0]), View(names[1]), View(names[2]), View(names[3])};
    CStringWrapper bodyFiles[] = {View(body)};
    CEachFileStatus fileStatus{View(status), 0, View(message)};

    // Zeroed first, so that fields not set below have a defined value.
    CTaskConfig config{};
    config.bundle = View(bundle);
    config.url = View(url);
    config.title = View(title);
    config.description = View(description);
    config.method = View(method);
    config.headers = View(headers);
    config.data = View(token);
    config.token = View(token);
    config.extras = View(extras);
    config.version = 1;
    config.formItemsPtr = &form;
    config.formItemsLen = 1;
    config.fileSpecsPtr = &file;
    config.fileSpecsLen = 1;
    config.bodyFileNamesPtr = bodyFiles;
    config.bodyFileNamesLen = 1;
    // No certificate paths: a null array goes with a count of zero. A count above zero without an
    // array would be refused.
    config.certsPathsPtr = nullptr;
    config.certsPathsLen = 0;
    config.common.taskId = taskId;
    // Spreads the tasks over three owners, so that --show has more than one uid to try: task 7
    // belongs to 20010001, as 7 % 3 is 1.
    config.common.uid = 20010000 + taskId % 3;
    config.common.tokenId = 537000000 + taskId % 3;
    config.common.action = static_cast<uint8_t>(taskId % 2);
    config.common.mode = static_cast<uint8_t>(taskId % 2);
    config.common.network = 0;
    config.common.retry = true;
    config.common.redirect = true;
    config.common.begins = 0;
    config.common.ends = -1;
    config.common.gauge = true;
    config.common.priority = 0;

    CTaskInfo info{};
    info.mimeType = View(names[3]);
    info.progress.state = 0x40;
    info.progress.sizes = View(sizes);
    info.progress.processed = View(processed);
    info.progress.extras = View(extras);
    info.eachFileStatusPtr = &fileStatus;
    // One status for the one file spec; the store keeps as many statuses as there are files.
    info.eachFileStatusLen = 1;
    // Times are in milliseconds, derived from whole seconds, so tasks recorded within one second
    // share the same ctime.
    uint64_t now = static_cast<uint64_t>(std::time(nullptr)) * 1000;
    info.common.ctime = now;
    info.common.mtime = now;
    return RecordRequestTask(&info, &config);
}

}  // namespace

// Reads the whole command line before touching the database, then records, shows and searches in
// that order, whatever the order of the options. Tasks recorded in a run can therefore be shown in
// the same run.
int main(int argc, char** argv)
{
    std::string db;
    uint64_t record = 0;
    uint64_t first = 1;
    bool show = false;
    uint64_t showId = 0;
    uint64_t showUid = 0;
    bool search = false;
    bool dump = false;
    std::string bundle = "*";
    CTaskFilter filter{};
    // Together with the "*" bundle, these defaults switch each condition off, so a plain --search
    // matches any task and each option narrows the result.
    filter.after = std::numeric_limits<int64_t>::min();
    filter.before = std::numeric_limits<int64_t>::max();
    filter.state = 0x61;
    filter.action = 2;
    filter.mode = 2;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Null at the last argument. Options that parse a number leave the check to the parser,
        // while --db and --bundle test it and otherwise end up as a bad argument.
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        uint64_t value = 0;
        bool ok = true;
        if (arg == "--db" && next != nullptr) {
            db = next;
            ++i;
        } else if (arg == "--record") {
            // The limit of 32 bits matters because task ids are cast to uint32_t later on.
            ok = ParseNumber(next, std::numeric_limits<uint32_t>::max(), &record);
            ++i;
        } else if (arg == "--first") {
            ok = ParseNumber(next, std::numeric_limits<uint32_t>::max(), &first);
            ++i;
        } else if (arg == "--show") {
            // Takes two values, id and uid, and checks that both exist before reading them.
            ok = i + 2 < argc && ParseNumber(argv[i + 1], std::numeric_limits<uint32_t>::max(), &showId) &&
                 ParseNumber(argv[i + 2], std::numeric_limits<uint64_t>::max(), &showUid);
            show = true;
            i += 2;
        } else if (arg == "--search") {
            search = true;
        } else if (arg == "--dump") {
            dump = true;
        } else if (arg == "--bundle" && next != nullptr) {
            bundle = next;
            ++i;
        } else if (arg == "--state" || arg == "--action" || arg == "--mode") {
            // The limit of 255 makes the cast to one byte exact. After a failed parse the byte is
            // 0, but the program ends before the filter is used.
            ok = ParseNumber(next, 255, &value);
            uint8_t byte = static_cast<uint8_t>(value);
            (arg == "--state" ? filter.state : arg == "--action" ? filter.action : filter.mode) = byte;
            ++i;
        } else if (arg == "--after") {
            ok = ParseSigned(next, &filter.after);
            ++i;
        } else if (arg == "--before") {
            ok = ParseSigned(next, &filter.before);
            ++i;
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "taskdb_demo: bad argument \"%s\"\n", arg.c_str());
            Usage();
            return 2;
        }
    }
    // A database file and at least one action are required; --record 0 counts as no action.
    if (db.empty() || (record == 0 && !show && !search && !dump)) {
        Usage();
        return 2;
    }
    std::error_code error;
    std::filesystem::path parent = std::filesystem::path(db).parent_path();
    // A bare file name has an empty parent and needs no directory. The error_code overload reports
    // a failure without throwing.
    if (!parent.empty()) {
        std::filesystem::create_directories(parent, error);
    }
    // Has to be set before the first store call below, so that the store can find the path when it
    // opens.
    setenv("MIVO_REQUEST_DB", db.c_str(), 1);

    // Starts as success and becomes 1 if a step fails. The remaining steps still run, and the code
    // is returned at the end.
    int status = 0;
    if (record > 0) {
        uint64_t recorded = 0;
        // Counts in 64 bits so that the id cannot wrap to 0 after the largest 32-bit value. With
        // --first 4294967295 --record 10 only one id is tried, and the run reports 1 of 10 and
        // fails.
        for (uint64_t id = first; id < first + record && id <= std::numeric_limits<uint32_t>::max(); ++id) {
            recorded += RecordOne(static_cast<uint32_t>(id)) ? 1 : 0;
        }
        std::printf("recorded %" PRIu64 " of %" PRIu64 " tasks\n", recorded, record);
        status = recorded == record ? 0 : 1;
    }
    if (show) {
        // The uid must match too, so a task of another owner is reported as missing.
        CTaskInfo* info = Show(static_cast<uint32_t>(showId), showUid);
        if (info == nullptr) {
            std::printf("no task %" PRIu64 " of uid %" PRIu64 "\n", showId, showUid);
            status = 1;
        } else {
            Print(info);
            Release(info);
        }
    }
    if (search || dump) {
        filter.bundle = View(bundle);
        if (dump) {
            filter = CTaskFilter{View("*"), std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min(),
                                 0x61, 2, 2};
        }
        CVectorWrapper found = Search(filter);
        // Null marks a failed search; a search that merely finds nothing returns a non-null
        // pointer with length 0.
        if (found.ptr == nullptr) {
            std::printf("search failed\n");
            status = 1;
        }
        for (uint64_t i = 0; i < found.len; ++i) {
            if (dump) {
                // Action 2 accepts any action, and Query needs no uid, which the search result
                // does not contain. It leaves the url blank, so dump lines show it empty where
                // --show prints it. A null result is skipped.
                CTaskInfo* info = Query(found.ptr[i], 2);
                if (info != nullptr) {
                    Print(info);
                    Release(info);
                }
            } else {
                std::printf("%" PRIu32 "\n", found.ptr[i]);
            }
        }
        if (search && !dump) {
            std::printf("found %" PRIu64 " tasks\n", found.len);
        }
        // The id array belongs to the caller and is released once, after the loop has read its
        // last element.
        DeleteCVectorWrapper(found.ptr);
    }
    return status;
}
