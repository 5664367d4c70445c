#include "vutrace/vutrace_meter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#ifndef VUTRACE_DEFAULT_OUTPUT
#define VUTRACE_DEFAULT_OUTPUT "/tmp/vutrace_marker.txt"
#endif

namespace {

std::mutex g_writeLock;

uint64_t ParseTags(const char* text)
{
    if (text == nullptr || *text == '\0') {
        return 0;
    }
    return std::strtoull(text, nullptr, 0);
}

constexpr char TAGS_PREFIX[] = "VUTRACE_TAGS=";
constexpr size_t TAGS_PREFIX_LEN = sizeof(TAGS_PREFIX) - 1;

// What one thread last saw of the environment. setenv, putenv and unsetenv
// change the array, its length, its last entry or the VUTRACE_TAGS entry,
// so while all of them (and the value text) are as seen, the mask is too.
struct TagsSnapshot {
    char** env;
    size_t count;
    char* last;
    char* entry;  // null while the variable is absent
    size_t index;
    uint64_t mask;
    bool valid;
    char text[32];  // the value as parsed; longer values are never kept
};
thread_local TagsSnapshot t_tags;

// Reads the environment array the way getenv does, without its lock: a
// concurrent setenv may replace entries while it looks, and glibc never
// frees an entry it handed out.
__attribute__((always_inline, no_sanitize("address", "thread"))) inline bool SnapshotHolds(const TagsSnapshot& s, char** env)
{
    if (!s.valid || env != s.env || env[s.count] != nullptr || (s.count != 0 && env[s.count - 1] != s.last)) {
        return false;
    }
    if (s.entry == nullptr) {
        return true;
    }
    return env[s.index] == s.entry && std::strcmp(s.entry + TAGS_PREFIX_LEN, s.text) == 0;
}

__attribute__((noinline, no_sanitize("address", "thread"))) void TakeSnapshot(TagsSnapshot& s, char** env)
{
    s = TagsSnapshot{};
    s.env = env;
    for (; env[s.count] != nullptr; ++s.count) {
        if (s.entry == nullptr && std::strncmp(env[s.count], TAGS_PREFIX, TAGS_PREFIX_LEN) == 0) {
            s.entry = env[s.count];
            s.index = s.count;
        }
    }
    s.last = s.count != 0 ? env[s.count - 1] : nullptr;
    const char* value = s.entry != nullptr ? s.entry + TAGS_PREFIX_LEN : nullptr;
    s.mask = ParseTags(value);
    size_t length = value != nullptr ? std::strlen(value) : 0;
    if (length < sizeof(s.text)) {
        std::memcpy(s.text, value != nullptr ? value : "", length + 1);
        s.valid = true;
    }
}

__attribute__((noinline)) uint64_t RereadTags(TagsSnapshot& s, char** env)
{
    if (env == nullptr) {
        s.valid = false;
        return 0;
    }
    TakeSnapshot(s, env);
    return s.mask;
}

// The common case, a snapshot that still holds, stays free of the work
// (and the saved registers) of taking a new one.
__attribute__((no_sanitize("address", "thread"))) uint64_t EnabledTags()
{
    char** env = environ;
    TagsSnapshot& s = t_tags;
    if (env != nullptr && SnapshotHolds(s, env)) {
        return s.mask;
    }
    return RereadTags(s, env);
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

}  // extern "C"
