// The kit's crash handling: a child installs the crash client, whose
// signal handler hands the crashing thread's context to the browser's
// crash handler host over a socket; the host writes a minidump (the
// dump-writing step a platform names and fills) and records the crash in
// the named sparse histograms.
#ifndef ENGINE_KIT_CRASH_CRASH_HANDLER_H
#define ENGINE_KIT_CRASH_CRASH_HANDLER_H

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/scoped_fd.h"

namespace crash {

// What a crashing child sends (one datagram; its own layout, read only by
// the host of the same build).
struct CrashReport {
    uint32_t magic = 0x4b525343;  // "CSRK"
    pid_t pid = 0;
    pid_t tid = 0;
    int32_t signo = 0;
    int32_t code = 0;
    uint64_t fault_address = 0;
    // General registers as the kernel saved them (x86-64 order of gregs).
    uint64_t gregs[23] = {};
};

// Child side: SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT send a report on
// fd (kept open), wait for the host's answer (at most 5 s), then the signal
// takes its default course.
bool InstallCrashClient(int fd);

// Crash information kept for the upload step.
struct CrashInfo {
    std::string distribution;
    std::string process_type;
    std::map<std::string, std::string> annotations;  // "lsb-release", ...
    std::string dump_path;
    pid_t pid = 0;
};

// Named sparse histograms (sample -> count), readable by tests.
void RecordSparse(const std::string& name, int sample);
std::map<int, int> SparseSamples(const std::string& name);

// The minidump of a report: header, stream directory, system information,
// miscellaneous information (version 4, with the debug build string), the
// crashing thread with its context, the exception and the module list (from
// the child's /proc/<pid>/maps). False when the file cannot be written.
bool WriteMinidump(const std::string& path, const CrashReport& report, const std::string& debug_build_string);

class CrashHandlerHost {
public:
    // The dump-writing step: fills the crash information (its dump path
    // first) and writes the dump; returns whether it was written.
    using DumpWriter = std::function<bool(const CrashReport& report, CrashInfo* info)>;

    // Listens on its end of a socket pair (the child gets the other end).
    explicit CrashHandlerHost(std::string process_type);
    ~CrashHandlerHost();
    CrashHandlerHost(const CrashHandlerHost&) = delete;
    CrashHandlerHost& operator=(const CrashHandlerHost&) = delete;

    // The end a child inherits and passes to InstallCrashClient.
    int child_fd() const { return child_end_.get(); }
    void CloseChildEndInParent() { child_end_.reset(); }
    const std::string& process_type() const { return process_type_; }
    static void SetDumpWriter(DumpWriter writer);
    // Crashes handled so far.
    std::vector<CrashInfo> Crashes();
    // Blocks until n crashes were handled (or the time-out in ms passes).
    bool WaitForCrashes(size_t n, int timeout_ms);

private:
    void Listen();
    std::string process_type_;
    base::ScopedFD host_end_;
    base::ScopedFD child_end_;
    base::ScopedFD stop_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<CrashInfo> crashes_;
};

}  // namespace crash

#endif
