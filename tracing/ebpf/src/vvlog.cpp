/*
 * Writes three kinds of log: the tool's own messages, libbpf's output and the kernel's trace pipe.
 * PutLog stamps a line with a cached time and queues it in a ring buffer that a saver thread
 * empties into the file, so Start must come before LogSaver. The libbpf logger writes straight to
 * its descriptor, while the trace reader switches tracing on, copies the pipe on a worker thread
 * and restores the switch at the end. All three get their descriptor from OpenLogFile.
 */
#include "vvlog.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "bounds_checked.h"
#include "vuebpf_utils.h"

#ifndef VUEBPF_DATA_DIR
#define VUEBPF_DATA_DIR "/data/local/tmp/"
#endif

namespace MIVO {
namespace Developtools {
namespace Vuebpf {
std::string LogTimeStamp(time_t t)
{
    struct tm tmv;
    if (localtime_r(&t, &tmv) == nullptr) {
        return "";
    }
    return std::to_string(tmv.tm_year + 1900) + "." + std::to_string(tmv.tm_mon + 1) + "." +
           std::to_string(tmv.tm_mday) + "_" + std::to_string(tmv.tm_hour) + "." + std::to_string(tmv.tm_min) +
           "." + std::to_string(tmv.tm_sec);
}

std::string LogDirectory()
{
    return RootedPath(VUEBPF_DATA_DIR);
}

int OpenLogFile(const std::string& userPath, const std::string& suffix, time_t t)
{
    // A duplicate is handed out so that the caller can close its descriptor like any other without
    // closing the process's stdout; the lower bound of 3 keeps it clear of the standard
    // descriptors.
    if (userPath == "stdout") {
        return fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    }
    std::string stamp = LogTimeStamp(t);
    if (stamp.empty()) {
        return -1;
    }
    std::string stamped = LogDirectory() + stamp + suffix;
    // The directory may be world-writable: never follow a planted link and
    // reuse only our own regular file.
    int fd = open(stamped.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        close(fd);
        return -1;
    }
    struct stat userSt;
    // If userPath already names this very file it must be kept: the unlink below could remove the
    // name just opened, and the link would then have no source.
    if (lstat(userPath.c_str(), &userSt) == 0 && userSt.st_dev == st.st_dev && userSt.st_ino == st.st_ino) {
        return fd;
    }
    // linkat fails on an existing name, so the old one goes first. The result is ignored: a
    // missing file is normal, and a name that stays makes linkat fail.
    unlink(userPath.c_str());
    // link() names the time-stamped file itself, never what a link points to.
    if (linkat(AT_FDCWD, stamped.c_str(), AT_FDCWD, userPath.c_str(), 0) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The result is itself still a format string. file and func therefore get each '%' doubled, while
// fmt goes in unchanged, since its conversions must still work.
bool BuildLogFormat(char* out, std::size_t outSize, const char* level, const char* file, int line,
                    const char* func, const char* fmt)
{
    std::string text = std::string(" [") + level + "] ";
    auto appendEscaped = [&text](const char* s) {
        for (; *s != '\0'; ++s) {
            text += *s;
            if (*s == '%') {
                text += '%';
            }
        }
    };
    appendEscaped(file);
    text += " " + std::to_string(line) + " ";
    appendEscaped(func);
    text += ": ";
    text += fmt;
    if (outSize == 0) {
        return false;
    }
    std::size_t n = text.size() < outSize - 1 ? text.size() : outSize - 1;
    // A cut must not leave half of a "%%" escape or a dangling '%'.
    while (n > 0 && text[n - 1] == '%') {
        std::size_t run = 0;
        while (run < n && text[n - 1 - run] == '%') {
            run++;
        }
        // An even run consists of whole "%%" pairs and may stay. From an odd run one '%' is
        // dropped: "50%%" cut to "50%" ends as "50", and a run of three becomes two.
        if (run % 2 == 0) {
            break;
        }
        n--;
    }
    if (memcpy_s(out, outSize, text.data(), n) != EOK) {
        return false;
    }
    out[n] = '\0';
    return true;
}
}  // namespace Vuebpf
}  // namespace Developtools
}  // namespace MIVO

using namespace MIVO::Developtools::Vuebpf;

VVLogger& VVLogger::GetInstance()
{
    static VVLogger instance;
    return instance;
}

VVLogger::~VVLogger()
{
    Stop();
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

void VVLogger::Stop()
{
    {
        // Setting the flag under the mutex keeps it from changing between SaveLog's test of the
        // predicate and its sleep, where the notification would be lost.
        std::lock_guard<std::mutex> lk(wakeMutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (saver_.joinable()) {
        saver_.join();
    }
}

// Caches the wall clock in microseconds. PutLog stamps lines from this value, so a stamp is as old
// as the last refresh by Start or SaveLog.
int VVLogger::RefreshTime()
{
    struct timeval tv;
    if (gettimeofday(&tv, nullptr) != 0) {
        return -1;
    }
    timer_ = static_cast<int64_t>(tv.tv_sec) * 1000000 + tv.tv_usec;
    return 0;
}

std::string VVLogger::TimeText() const
{
    time_t sec = static_cast<time_t>(timer_.load() / 1000000);
    struct tm tmv;
    if (localtime_r(&sec, &tmv) == nullptr) {
        return "";
    }
    return std::to_string(tmv.tm_year + 1900) + "-" + std::to_string(tmv.tm_mon + 1) + "-" +
           std::to_string(tmv.tm_mday) + " " + std::to_string(tmv.tm_hour) + ":" + std::to_string(tmv.tm_min) +
           ":" + std::to_string(tmv.tm_sec);
}

int VVLogger::Start(int level, const std::string& file)
{
    // A level outside the range counts as logging switched off, not as an error: on a fresh logger
    // buf_ stays null and PutLog then returns -1.
    if (level >= LOG_NONE || level < LOG_DEBUG) {
        return 0;
    }
    logLevel_ = level;
    if (RefreshTime() != 0) {
        return -1;
    }
    buf_ = std::make_unique<RingBuffer>(4096, RingBuffer::W_ALIGN_SHIFT);
    if (!*buf_) {
        return -1;
    }
    fd_ = OpenLogFile(file, ".vvlog", static_cast<time_t>(timer_.load() / 1000000));
    if (fd_ < 0) {
        return -1;
    }
    return 0;
}

void VVLogger::LogSaver()
{
    // Assigning to a std::thread that is still joinable ends the program, so a second call returns
    // here. SaveLog also relies on buf_ being set.
    if (logLevel_ == LOG_NONE || saver_.joinable() || buf_ == nullptr) {
        return;
    }
    saver_ = std::thread([this] { SaveLog(); });
}

int VVLogger::PutLog(const char* fmt, ...)
{
    if (buf_ == nullptr || fmt == nullptr) {
        return -1;
    }
    std::string timeText = TimeText();
    if (timeText.empty() || timeText.size() > 1023) {
        return -1;
    }
    char line[1024] = {0};
    if (memcpy_s(line, sizeof(line), timeText.data(), timeText.size()) != EOK) {
        return -1;
    }
    // Time text and message share 1023 characters: a 14-character time leaves 1009. The newline
    // makes at most 1024 bytes, which fit in out.
    std::size_t room = 1023 - timeText.size();
    va_list args;
    va_start(args, fmt);
    int n = vsnprintf_s(line + timeText.size(), room + 1, room, fmt, args);
    va_end(args);
    if (n < 0) {
        return -1;
    }
    std::size_t len = timeText.size() + static_cast<std::size_t>(n);
    char out[1025];
    if (memcpy_s(out, sizeof(out), line, len) != EOK) {
        return -1;
    }
    out[len] = '\n';
    int ret = buf_->Put(out, len + 1);
    wake_.notify_one();
    return ret;
}

int VVLogger::SaveLog()
{
    if (RefreshTime() != 0) {
        return -1;
    }
    while (true) {
        std::size_t size = buf_->GetDataSize();
        if (size == 0) {
            // stop_ is looked at only when the buffer is empty, so a backlog is written before the
            // thread ends.
            if (stop_) {
                return 0;
            }
            std::unique_lock<std::mutex> lk(wakeMutex_);
            // PutLog notifies without the mutex, so a wake-up can fall between the test and the
            // sleep; the one-second limit bounds that delay and keeps the cached time fresh.
            wake_.wait_for(lk, std::chrono::seconds(1), [this] { return stop_.load() || buf_->GetDataSize() > 0; });
            RefreshTime();
            continue;
        }
        ssize_t written = buf_->Write(fd_, size);
        if (written <= 0) {
            stop_ = true;
            return -1;
        }
        RefreshTime();
    }
}

std::unique_ptr<LIBBPFLogger> LIBBPFLogger::MakeUnique(const std::string& file, int level)
{
    std::unique_ptr<LIBBPFLogger> logger(new (std::nothrow) LIBBPFLogger(level));
    if (logger == nullptr) {
        return nullptr;
    }
    time_t now = time(nullptr);
    struct tm tmv;
    struct tm* tmPtr = localtime_r(&now, &tmv);
    CHECK_NOTNULL(tmPtr, nullptr, "GetLogFileName fail");
    logger->fd_ = OpenLogFile(file, ".libbpf.log", now);
    if (logger->fd_ < 0) {
        return nullptr;
    }
    return logger;
}

LIBBPFLogger::~LIBBPFLogger()
{
    if (fd_ >= 0) {
        close(fd_);
    }
}

int LIBBPFLogger::Printf(int level, const char* format, va_list args)
{
    VVLOGI("current libbpf log level = %d, target level = %d", level, logLevel_);
    if (logLevel_ < level || fd_ < 0) {
        return 0;
    }
    return vdprintf(fd_, format, args);
}

static const char* const TRACEFS_DIRS[] = {"/sys/kernel/tracing/", "/sys/kernel/debug/tracing/"};

int BPFLogReader::EnableTracing()
{
    for (const char* dir : TRACEFS_DIRS) {
        std::string onPath = std::string(dir) + "tracing_on";
        std::string pipePath = std::string(dir) + "trace_pipe";
        int fd = open(onPath.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        char old = '0';
        if (read(fd, &old, 1) != 1) {
            old = '0';
        }
        if (ftruncate(fd, 0) != 0 && errno != EINVAL) {
            close(fd);
            continue;
        }
        // The read moved the file offset, so the write names offset 0 itself.
        bool ok = pwrite(fd, "1", 1, 0) == 1;
        close(fd);
        if (!ok) {
            continue;
        }
        // Recorded before the pipe is opened, so that a failure there can already undo the switch.
        tracingOnPath_ = onPath;
        oldTracingOn_ = old;
        inputFd_ = open(pipePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (inputFd_ < 0) {
            RestoreTracing();
            return -1;
        }
        return 0;
    }
    return -1;
}

void BPFLogReader::RestoreTracing()
{
    if (tracingOnPath_.empty()) {
        return;
    }
    int fd = open(tracingOnPath_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
        if (write(fd, &oldTracingOn_, 1) != 1) {
            VVLOGW("failed to restore %s", tracingOnPath_.c_str());
        }
        close(fd);
    }
    // An empty path marks that nothing is left to restore, so the destructor can call this again
    // after a failed EnableTracing.
    tracingOnPath_.clear();
}

std::unique_ptr<BPFLogReader> BPFLogReader::MakeUnique(const std::string& file)
{
    std::unique_ptr<BPFLogReader> reader(new (std::nothrow) BPFLogReader());
    if (reader == nullptr || reader->EnableTracing() != 0) {
        return nullptr;
    }
    reader->outputFd_ = OpenLogFile(file, ".bpf.log", time(nullptr));
    if (reader->outputFd_ < 0) {
        return nullptr;
    }
    return reader;
}

int BPFLogReader::Start()
{
    if (!worker_.joinable()) {
        worker_ = std::thread([this] { MoveBPFLog(); });
    }
    return 0;
}

int BPFLogReader::Stop()
{
    stop_ = true;
    return 0;
}

BPFLogReader::~BPFLogReader()
{
    Stop();
    if (worker_.joinable()) {
        worker_.join();
    }
    RestoreTracing();
    if (inputFd_ >= 0) {
        close(inputFd_);
    }
    if (outputFd_ >= 0) {
        close(outputFd_);
    }
}

void BPFLogReader::MoveBPFLog()
{
    char buf[1024];
    struct pollfd pfd = {inputFd_, POLLIN, 0};
    while (true) {
        // The 10 ms limit makes the loop look at stop_ even when no trace text arrives.
        int ret = poll(&pfd, 1, 10);
        if (stop_ || ret < 0) {
            return;
        }
        if (ret == 0) {
            continue;
        }
        ssize_t n = read(inputFd_, buf, sizeof(buf));
        if (n <= 0) {
            // The pipe is non-blocking, so data that has gone by the time of the read gives
            // EAGAIN, which is no reason to end.
            if (n < 0 && errno == EAGAIN) {
                continue;
            }
            return;
        }
        if (write(outputFd_, buf, static_cast<std::size_t>(n)) <= 0) {
            return;
        }
    }
}
