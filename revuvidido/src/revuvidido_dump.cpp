/*
 * Keeps a bounded history of started vibrations and prints it when the dump command asks. Saving
 * stamps a record and queues it; a command is counted, copied into a C-style argv and run through
 * getopt_long, whose letters choose the history or the help. queueMutex_ guards the history and
 * parseMutex_ the parse, so saving a record waits for a running history print but not for the
 * parsing itself.
 */
#include "revuvidido_dump.h"

#include <getopt.h>
#include <time.h>

#include <cstring>
#include <new>

#include "revuvidido_log.h"
#include "bounds_checked.h"

namespace MIVO {
namespace Sensors {
namespace {
constexpr VuviewDFX::VuLogLabel LABEL = {LOG_CORE, REVUVIDIDO_LOG_DOMAIN, "RevuvididoDump"};
constexpr size_t MAX_DUMP_RECORDS = 30;
constexpr int64_t MAX_DUMP_OPTIONS = 32;
constexpr long NS_PER_MS = 1000000;

const std::map<int32_t, std::string> USAGE_NAMES = {
    {0, "unknown"}, {1, "alarm"}, {2, "ring"},  {3, "notification"},     {4, "communication"},
    {5, "touch"},   {6, "media"}, {7, "physicalFeedback"}, {8, "simulateReality"},
};

// The option letters an argument asks for.
int64_t CountOptions(const std::string& arg)
{
    // Tested before the single dash, which a long option also begins with: "--record" counts as 1,
    // not as 7 letters.
    if (arg.compare(0, 2, "--") == 0) {
        return 1;
    }
    if (arg.compare(0, 1, "-") == 0) {
        // Each character after the dash counts: "-rh" gives 2, and a lone "-" gives 0.
        return static_cast<int64_t>(arg.size()) - 1;
    }
    return 0;
}
}  // namespace

void RevuvididoDump::SaveVibrateRecord(const VibrateInfo& info)
{
    VibrateRecord record;
    record.info = info;
    DumpCurrentTime(record.startTime);
    UpdateRecordQueue(record);
}

void RevuvididoDump::UpdateRecordQueue(const VibrateRecord& record)
{
    std::lock_guard<std::mutex> lock(queueMutex_);
    dumpQueue_.push(record);
    // The push comes first, so the queue briefly holds 31 records before the oldest is dropped and
    // 30 remain.
    if (dumpQueue_.size() > MAX_DUMP_RECORDS) {
        dumpQueue_.pop();
    }
}

void RevuvididoDump::DumpCurrentTime(std::string& timeStr)
{
    struct timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm local = {};
    struct tm* timeinfo = localtime_r(&now.tv_sec, &local);
    // On a failed conversion timeStr is left as it came.
    CHKPV(timeinfo);
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 become "2024-3". The last part is
    // whole milliseconds: 45678901 ns gives 45.
    timeStr.append(std::to_string(timeinfo->tm_year + 1900))
        .append("-")
        .append(std::to_string(timeinfo->tm_mon + 1))
        .append("-")
        .append(std::to_string(timeinfo->tm_mday))
        .append(" ")
        .append(std::to_string(timeinfo->tm_hour))
        .append(":")
        .append(std::to_string(timeinfo->tm_min))
        .append(":")
        .append(std::to_string(timeinfo->tm_sec))
        .append(".")
        .append(std::to_string(now.tv_nsec / NS_PER_MS));
}

void RevuvididoDump::ParseCommand(int32_t fd, const std::vector<std::string>& args)
{
    int64_t count = 0;
    for (const auto& arg : args) {
        count += CountOptions(arg);
    }
    // The sum over all arguments counts, not each one alone: 32 letters pass, 33 are refused
    // before anything is allocated.
    if (count > MAX_DUMP_OPTIONS) {
        VIB_LOGE("Cmd param number not more than 32");
        dprintf(fd, "Cmd param number not more than 32\n");
        return;
    }
    size_t argc = args.size();
    // One spare entry: getopt_long expects argv[argc] to be null.
    char** argv = new (std::nothrow) char*[argc + 1];
    CHKPV(argv);
    // The zeroed entries serve twice: the last one ends argv, and those not yet filled when a copy
    // fails are null, which delete[] accepts in the cleanup below.
    if (memset_s(argv, (argc + 1) * sizeof(char*), 0, (argc + 1) * sizeof(char*)) != 0) {
        VIB_LOGE("Call memset_s failed");
        delete[] argv;
        return;
    }
    bool copied = true;
    for (size_t i = 0; i < argc && copied; ++i) {
        // getopt_long takes non-const strings, so each argument gets its own buffer, with one byte
        // more for the terminator.
        argv[i] = new (std::nothrow) char[args[i].size() + 1];
        if (argv[i] == nullptr) {
            VIB_LOGE("Alloc failure");
            copied = false;
        } else if (strcpy_s(argv[i], args[i].size() + 1, args[i].c_str()) != 0) {
            VIB_LOGE("strcpy_s error");
            copied = false;
        }
    }
    if (copied) {
        RunVibratorDump(fd, 0, args, argv);
    }
    // Runs after success and after a failed copy alike. getopt_long may reorder the pointers in
    // argv but neither drops nor replaces them, so each buffer is still freed once.
    for (size_t i = 0; i < argc; ++i) {
        delete[] argv[i];
    }
    delete[] argv;
}

void RevuvididoDump::RunVibratorDump(int32_t fd, int32_t optionIndex, const std::vector<std::string>& args,
                                     char** argv)
{
    static const struct option dumpOptions[] = {
        {"record", no_argument, nullptr, 'r'},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    // Held until the last option is handled, since optind and opterr are globals that a second
    // dump would reset in the middle of this loop.
    std::lock_guard<std::mutex> lock(parseMutex_);
    // optind 0 makes glibc forget a half-read option group of an earlier
    // parse and start at argv[1]; opterr 0 keeps its message off stderr.
    optind = 0;
    opterr = 0;
    int argc = static_cast<int>(args.size());
    int c = 0;
    // Long options return the letter in their table entry, so "--record" and "-r" reach the same
    // case. Options run in turn: "-rh" prints the history, then the help. The result is an int
    // because -1 marks the end.
    while ((c = getopt_long(argc, argv, "rh", dumpOptions, &optionIndex)) != -1) {
        switch (c) {
            case 'r':
                DumpRevuvididoRecord(fd);
                break;
            case 'h':
                DumpHelp(fd);
                break;
            // getopt_long answers '?' for an option it does not know; the loop then goes on with
            // the next one.
            default:
                dprintf(fd, "Unrecognized option, More info with: \"vudumper -s 3602 -a -h\"\n");
                break;
        }
    }
}

void RevuvididoDump::DumpRevuvididoRecord(int32_t fd)
{
    std::lock_guard<std::mutex> lock(queueMutex_);
    if (dumpQueue_.empty()) {
        VIB_LOGW("dumpQueue_ is empty");
        return;
    }
    // A visit that keeps every record: pop each one and push it back.
    size_t length = dumpQueue_.size();
    // The length is read before the loop because each round puts its record back. After that many
    // rounds the queue is in its old order, and the lines have come out oldest first.
    for (size_t i = 0; i < length; ++i) {
        VibrateRecord record = std::move(dumpQueue_.front());
        dumpQueue_.pop();
        // A reference into record, so it must not be used after the move at the end of the round.
        const VibrateInfo& info = record.info;
        if (i < MAX_DUMP_RECORDS) {
            std::string usage = GetUsageName(info.usage);
            // The mode decides which fields are printed: effect and count for a preset, duration
            // for a timed vibration, neither for other modes.
            if (info.mode == VIBRATE_PRESET) {
                dprintf(fd, "startTime:%s | uid:%d | pid:%d | packageName:%s | effect:%s | count:%d | usage:%s\n",
                        record.startTime.c_str(), info.uid, info.pid, info.packageName.c_str(), info.effect.c_str(),
                        info.count, usage.c_str());
            } else if (info.mode == VIBRATE_TIME) {
                dprintf(fd, "startTime:%s | uid:%d | pid:%d | packageName:%s | duration:%d | usage:%s\n",
                        record.startTime.c_str(), info.uid, info.pid, info.packageName.c_str(), info.duration,
                        usage.c_str());
            } else {
                dprintf(fd, "startTime:%s | uid:%d | pid:%d | packageName:%s | usage:%s\n", record.startTime.c_str(),
                        info.uid, info.pid, info.packageName.c_str(), usage.c_str());
            }
        }
        dumpQueue_.push(std::move(record));
    }
}

void RevuvididoDump::DumpHelp(int32_t fd)
{
    dprintf(fd, "Usage:\n");
    dprintf(fd, "      -h, --help: dump help\n");
    dprintf(fd, "      -r, --record: dump the list of vibrate recorded\n");
}

std::string RevuvididoDump::GetUsageName(int32_t usage)
{
    auto it = USAGE_NAMES.find(usage);
    // An unknown number does not stop the dump; its line just ends in an empty usage.
    if (it == USAGE_NAMES.end()) {
        VIB_LOGE("Usage:%{public}d is invalid", usage);
        return "";
    }
    return it->second;
}

}  // namespace Sensors
}  // namespace MIVO
