// The tracer's own logs: the diagnostic VVLog, libbpf's messages and the
// BPF programs' trace-pipe output, each in a time-stamped file that the
// user's path links to.
#ifndef VUEBPF_VVLOG_H
#define VUEBPF_VVLOG_H

#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "ring_buffer.h"

enum VVLogLevel : int { LOG_DEBUG = 0, LOG_INFO = 1, LOG_WARN = 2, LOG_ERROR = 3, LOG_FATAL = 4, LOG_NONE = 5 };

namespace MIVO {
namespace Developtools {
namespace Vuebpf {
// "Y.M.D_h.m.s" of t in local time, or "" when it cannot be computed.
std::string LogTimeStamp(time_t t);
// Directory of the time-stamped log files.
std::string LogDirectory();
// Opens the time-stamped file for suffix at time t and makes userPath a hard
// link to it; "stdout" gives a duplicate of standard output. Only a regular
// file owned by the effective user is reused. Returns the descriptor or -1.
int OpenLogFile(const std::string& userPath, const std::string& suffix, time_t t);
}  // namespace Vuebpf
}  // namespace Developtools
}  // namespace MIVO

class VVLogger {
public:
    static VVLogger& GetInstance();
    ~VVLogger();
    VVLogger(const VVLogger&) = delete;
    VVLogger& operator=(const VVLogger&) = delete;

    int Start(int level, const std::string& file);
    void LogSaver();
    // Returns the bytes put into the buffer, or -1 (line dropped).
    int PutLog(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    bool IsStopped() const { return stop_.load(); }
    int GetLogLevel() const { return logLevel_; }
    // Ends the saver after it has written what is buffered (also done at exit).
    void Stop();

private:
    VVLogger() = default;
    int RefreshTime();
    std::string TimeText() const;
    int SaveLog();

    int fd_ {-1};
    int logLevel_ {LOG_NONE};
    std::atomic<bool> stop_ {false};
    std::atomic<int64_t> timer_ {0};  // microseconds since the epoch
    std::unique_ptr<RingBuffer> buf_;
    std::thread saver_;
    std::mutex wakeMutex_;
    std::condition_variable wake_;
};

class LIBBPFLogger {
public:
    static std::unique_ptr<LIBBPFLogger> MakeUnique(const std::string& file, int level);
    ~LIBBPFLogger();
    LIBBPFLogger(const LIBBPFLogger&) = delete;
    LIBBPFLogger& operator=(const LIBBPFLogger&) = delete;
    int Printf(int level, const char* format, va_list args);

private:
    explicit LIBBPFLogger(int level) : logLevel_(level) {}
    int logLevel_;
    int fd_ {-1};
};

class BPFLogReader {
public:
    static std::unique_ptr<BPFLogReader> MakeUnique(const std::string& file);
    ~BPFLogReader();
    BPFLogReader(const BPFLogReader&) = delete;
    BPFLogReader& operator=(const BPFLogReader&) = delete;
    int Start();
    int Stop();

private:
    BPFLogReader() = default;
    int EnableTracing();
    void RestoreTracing();
    void MoveBPFLog();

    std::string tracingOnPath_;
    char oldTracingOn_ {0};
    std::atomic<bool> stop_ {false};
    int inputFd_ {-1};
    int outputFd_ {-1};
    std::thread worker_;
};

namespace MIVO {
namespace Developtools {
namespace Vuebpf {
// Builds " [LEVEL] file line func: " + fmt, with '%' in file and func escaped.
bool BuildLogFormat(char* out, std::size_t outSize, const char* level, const char* file, int line,
                    const char* func, const char* fmt);
}  // namespace Vuebpf
}  // namespace Developtools
}  // namespace MIVO

#define VVLOG_LINE(lvl, name, fmt, ...)                                                                   \
    do {                                                                                                  \
        VVLogger& vvlogger__ = VVLogger::GetInstance();                                                   \
        if (!vvlogger__.IsStopped() && vvlogger__.GetLogLevel() != LOG_NONE &&                            \
            (lvl) >= vvlogger__.GetLogLevel()) {                                                          \
            char vvfmt__[512];                                                                            \
            if (MIVO::Developtools::Vuebpf::BuildLogFormat(vvfmt__, sizeof(vvfmt__), name, __FILE__,      \
                                                           __LINE__, __FUNCTION__, fmt)) {                \
                _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wformat-nonliteral\"")  \
                _Pragma("GCC diagnostic ignored \"-Wformat-security\"")                                    \
                vvlogger__.PutLog(vvfmt__, ##__VA_ARGS__);                                                \
                _Pragma("GCC diagnostic pop")                                                             \
            }                                                                                             \
        }                                                                                                 \
    } while (0)

#define VVLOGD(fmt, ...) VVLOG_LINE(LOG_DEBUG, "DEBUG", fmt, ##__VA_ARGS__)
#define VVLOGI(fmt, ...) VVLOG_LINE(LOG_INFO, "INFO", fmt, ##__VA_ARGS__)
#define VVLOGW(fmt, ...) VVLOG_LINE(LOG_WARN, "WARN", fmt, ##__VA_ARGS__)
#define VVLOGE(fmt, ...) VVLOG_LINE(LOG_ERROR, "ERROR", fmt, ##__VA_ARGS__)
#define VVLOGF(fmt, ...) VVLOG_LINE(LOG_FATAL, "FATAL", fmt, ##__VA_ARGS__)

#define VVSTR__(x) #x
#define VVXSTR__(x) VVSTR__(x)

#define CHECK_TRUE(cond, retval, fmt, ...)                                                      \
    do {                                                                                        \
        if (!(cond)) {                                                                          \
            VVLOGE("CHECK_TRUE(%s) in %s:%d FAILED, " fmt, #cond, __FUNCTION__, __LINE__,       \
                   ##__VA_ARGS__);                                                              \
            return retval;                                                                      \
        }                                                                                       \
    } while (0)

#define CHECK_NOTNULL(ptr, retval, fmt, ...)                                                    \
    do {                                                                                        \
        if ((ptr) == nullptr) {                                                                 \
            VVLOGE("CHECK_NOTNULL(%s) in %s:%d FAILED, " fmt, #ptr, __FUNCTION__, __LINE__,     \
                   ##__VA_ARGS__);                                                              \
            return retval;                                                                      \
        }                                                                                       \
    } while (0)

#endif  // VUEBPF_VVLOG_H
