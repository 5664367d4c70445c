#include "vutrace/vutrace_meter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#ifndef VUTRACE_DEFAULT_OUTPUT
#define VUTRACE_DEFAULT_OUTPUT "/tmp/vutrace_marker.txt"
#endif

namespace {

std::mutex g_writeLock;

uint64_t EnabledTags()
{
    const char* text = std::getenv("VUTRACE_TAGS");
    if (text == nullptr || *text == '\0') {
        return 0;
    }
    return std::strtoull(text, nullptr, 0);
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
