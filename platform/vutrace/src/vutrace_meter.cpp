#include "vutrace/vutrace_meter.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#ifndef VUTRACE_DEFAULT_OUTPUT
#define VUTRACE_DEFAULT_OUTPUT "/tmp/vutrace_marker.txt"
#endif

extern char** environ;

namespace {

std::mutex g_writeLock;

constexpr char kTagsName[] = "VUTRACE_TAGS=";
constexpr size_t kTagsNameLength = sizeof(kTagsName) - 1;

// The enabled tags as read from one state of the environment, with what a
// call compares to know the environment still says the same: the array,
// the variable's entry (or, when it is absent, the array's end) and the
// entry's text, as a putenv string may be edited in place. Records are
// immutable once published and never freed, as a call may still read one
// after another took its place; past kMaxTagRecords (a program changing
// its environment without end) calls scan the environment every time.
struct TagRecord {
    char** environment;
    size_t index;       // of the entry, or the number of entries when absent
    const char* entry;  // environment[index], null when absent
    const char* last;   // environment[index - 1] when absent
    char text[64];      // the entry's text, when entry is set
    uint64_t tags;
    const TagRecord* previous;  // keeps every record reachable
};

constexpr size_t kMaxTagRecords = 4096;

std::atomic<const TagRecord*> g_tagRecord{nullptr};
std::mutex g_tagRecordLock;
size_t g_tagRecords = 0;  // made so far, under the lock

uint64_t ParseTags(const char* text)
{
    if (text == nullptr || *text == '\0') {
        return 0;
    }
    return std::strtoull(text, nullptr, 0);
}

bool StillCurrent(const TagRecord& record)
{
    char** environment = environ;
    if (environment != record.environment || environment == nullptr) {
        return false;
    }
    if (record.entry != nullptr) {
        return environment[record.index] == record.entry && std::strcmp(record.entry, record.text) == 0;
    }
    return environment[record.index] == nullptr &&
           (record.index == 0 || environment[record.index - 1] == record.last);
}

// The tags as the environment names them now, through a new record when
// the entry fits one (a longer one is read afresh at every call).
uint64_t ReadTags()
{
    std::lock_guard<std::mutex> guard(g_tagRecordLock);
    char** environment = environ;
    if (environment == nullptr) {
        return 0;
    }
    size_t index = 0;
    while (environment[index] != nullptr && std::strncmp(environment[index], kTagsName, kTagsNameLength) != 0) {
        ++index;
    }
    const char* entry = environment[index];
    const char* value = entry != nullptr ? entry + kTagsNameLength : nullptr;
    uint64_t tags = ParseTags(value);
    if (g_tagRecords == kMaxTagRecords) {
        return tags;
    }
    auto* record = new TagRecord{environment, index, entry, nullptr, {}, tags, g_tagRecord.load()};
    if (entry == nullptr) {
        record->last = index > 0 ? environment[index - 1] : nullptr;
    } else if (std::strlen(entry) < sizeof(record->text)) {
        std::strcpy(record->text, entry);
    } else {
        delete record;
        return tags;
    }
    ++g_tagRecords;
    g_tagRecord.store(record, std::memory_order_release);
    return tags;
}

// The variable is read at every call, as its contract says, but a call
// that finds the environment as the last one left it answers from that
// record instead of scanning the environment.
uint64_t EnabledTags()
{
    const TagRecord* record = g_tagRecord.load(std::memory_order_acquire);
    if (record != nullptr && StillCurrent(*record)) {
        return record->tags;
    }
    return ReadTags();
}

void WriteLine(const std::string& line)
{
    const char* path = std::getenv("VUTRACE_OUTPUT");
    if (path == nullptr || *path == '\0') {
        path = VUTRACE_DEFAULT_OUTPUT;
    }
    std::lock_guard<std::mutex> guard(g_writeLock);
    // One open per line keeps the writer simple and lets tests move the file.
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        return;
    }
    std::string out = line + "\n";
    ssize_t unused = write(fd, out.data(), out.size());
    (void)unused;
    close(fd);
}

std::string Pid()
{
    return std::to_string(getpid());
}

}  // namespace

extern "C" {

bool IsTagEnabled(uint64_t tag)
{
    return tag != 0 && (EnabledTags() & tag) == tag;
}

void StartTrace(uint64_t tag, const std::string& name, float limit)
{
    (void)limit;
    if (IsTagEnabled(tag)) {
        WriteLine("B|" + Pid() + "|" + name);
    }
}

void FinishTrace(uint64_t tag)
{
    if (IsTagEnabled(tag)) {
        WriteLine("E|" + Pid());
    }
}

void StartAsyncTrace(uint64_t tag, const std::string& name, int32_t taskId, float limit)
{
    (void)limit;
    if (IsTagEnabled(tag)) {
        WriteLine("S|" + Pid() + "|" + name + "|" + std::to_string(taskId));
    }
}

void FinishAsyncTrace(uint64_t tag, const std::string& name, int32_t taskId)
{
    if (IsTagEnabled(tag)) {
        WriteLine("F|" + Pid() + "|" + name + "|" + std::to_string(taskId));
    }
}

void CountTrace(uint64_t tag, const std::string& name, int64_t count)
{
    if (IsTagEnabled(tag)) {
        WriteLine("C|" + Pid() + "|" + name + "|" + std::to_string(count));
    }
}

}  // extern "C"
