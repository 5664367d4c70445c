/*
 * Walks the calling thread's stack with libunwind and renders it as text lines. The three public
 * entry points share one collector and differ in where the text goes: a caller's string, a
 * descriptor, or a string filled only once the target proves to be the calling thread. Each passes
 * a skip of 1, which leaves out the innermost frame.
 */
#include "dfx/backtrace.h"

#define UNW_LOCAL_ONLY
#include <dlfcn.h>
#include <libunwind.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>

namespace MIVO {
namespace VuviewDFX {

namespace {

// Renders at most maxFrames frames, skipping this helper's own frames.
bool Collect(std::string& out, size_t maxFrames, int skip)
{
    unw_context_t context;
    unw_cursor_t cursor;
    if (unw_getcontext(&context) != 0 || unw_init_local(&cursor, &context) != 0) {
        return false;
    }
    // Counts printed frames only, so skipped ones use up neither numbers nor the limit. With
    // maxFrames 0 the loop never runs and the result is false.
    size_t index = 0;
    int step = 1;
    while (step > 0 && index < maxFrames) {
        unw_word_t pc = 0;
        unw_get_reg(&cursor, UNW_REG_IP, &pc);
        if (pc == 0) {
            break;
        }
        if (skip > 0) {
            --skip;
        } else {
            char line[1024];
            char name[256] = {0};
            unw_word_t offset = 0;
            Dl_info info{};
            const char* file = "<unknown>";
            uintptr_t relative = pc;
            if (dladdr(reinterpret_cast<void*>(pc), &info) != 0 && info.dli_fname != nullptr) {
                file = info.dli_fname;
                // The offset into the file does not depend on the load address: pc 0x7f0000001234
                // in a file based at 0x7f0000000000 prints as 0000000000001234.
                relative = pc - reinterpret_cast<uintptr_t>(info.dli_fbase);
            }
            if (unw_get_proc_name(&cursor, name, sizeof(name), &offset) == 0) {
                snprintf(line, sizeof(line), "#%02zu pc %016" PRIxPTR " %s(%s+%lu)\n", index, relative, file, name,
                         static_cast<unsigned long>(offset));
            } else {
                snprintf(line, sizeof(line), "#%02zu pc %016" PRIxPTR " %s\n", index, relative, file);
            }
            out += line;
            ++index;
        }
        // unw_step is positive while there is a further frame, 0 at the end and negative on error;
        // the last two end the loop but keep the lines gathered so far.
        step = unw_step(&cursor);
    }
    return index > 0;
}

}  // namespace

bool GetBacktrace(std::string& out, bool fast, size_t maxFrames)
{
    (void)fast;
    out.clear();
    return Collect(out, maxFrames, 1);
}

bool PrintTrace(int fd, size_t maxFrames)
{
    std::string text;
    if (!Collect(text, maxFrames, 1)) {
        return false;
    }
    if (fd < 0) {
        fd = STDERR_FILENO;
    }
    // A short write counts as failure, though part of the text may already be out.
    return write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

bool DfxDumpCatcher::DumpCatch(int pid, int tid, std::string& msg, size_t maxFrames, bool isJson)
{
    // Cleared before the checks, so a refused call does not leave an earlier dump in msg.
    msg.clear();
    if (isJson || pid != getpid() || tid != static_cast<int>(syscall(SYS_gettid))) {
        return false;
    }
    return Collect(msg, maxFrames, 1);
}

}  // namespace VuviewDFX
}  // namespace MIVO
