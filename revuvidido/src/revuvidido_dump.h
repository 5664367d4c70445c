// The last 30 vibrations the service started, and the dump command's
// options over them ("-r", "--record": the history; "-h", "--help").
#ifndef MIVO_REVUVIDIDO_DUMP_H
#define MIVO_REVUVIDIDO_DUMP_H

#include <cstdint>
#include <map>
#include <mutex>
#include <queue>
#include <string>
#include <vector>

#include "singleton.h"
#include "vibrate_info.h"

namespace MIVO {
namespace Sensors {

struct VibrateRecord {
    // Local time of the save, "2024-3-7 9:5:2.45" (no padding); empty when
    // the time could not be converted.
    std::string startTime;
    VibrateInfo info;
};

class RevuvididoDump {
public:
    RevuvididoDump() = default;
    ~RevuvididoDump() = default;
    RevuvididoDump(const RevuvididoDump&) = delete;
    RevuvididoDump& operator=(const RevuvididoDump&) = delete;

    // Records a started vibration with the current time.
    void SaveVibrateRecord(const VibrateInfo& info);
    // Appends a copy, dropping the oldest beyond 30.
    void UpdateRecordQueue(const VibrateRecord& record);
    // Appends the current local time to timeStr.
    void DumpCurrentTime(std::string& timeStr);
    // args[0] stands where a command line has the program name. More than
    // 32 option letters in all are refused with a line on fd.
    void ParseCommand(int32_t fd, const std::vector<std::string>& args);
    void RunVibratorDump(int32_t fd, int32_t optionIndex, const std::vector<std::string>& args, char** argv);
    void DumpRevuvididoRecord(int32_t fd);
    void DumpHelp(int32_t fd);
    // The dump's name of a usage; empty (with a log line) for none.
    std::string GetUsageName(int32_t usage);

private:
    std::queue<VibrateRecord> dumpQueue_;
    std::mutex queueMutex_;
    // getopt_long's state is process-wide.
    std::mutex parseMutex_;
};

}  // namespace Sensors
}  // namespace MIVO

#endif
