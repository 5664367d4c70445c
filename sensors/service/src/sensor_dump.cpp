#include "sensor_dump.h"

#include <getopt.h>
#include <time.h>

#include <cinttypes>
#include <cstring>
#include <new>

#include "sensors_errors.h"

namespace MIVO {
namespace Sensors {
namespace {
constexpr VuviewDFX::VuLogLabel LABEL = {LOG_CORE, SENSOR_LOG_DOMAIN, "SensorDump"};
constexpr int32_t MAX_DUMP_PARAMETERS = 32;
constexpr size_t MAX_DUMP_DATA_SIZE = 10;
constexpr int64_t MS_PER_NS = 1000000;
constexpr double NS_PER_S = 1e9;

// The number of option letters an argument holds.
int32_t CountOptions(const std::string& arg)
{
    if (arg.compare(0, 2, "--") == 0) {
        return 1;
    }
    if (arg.compare(0, 1, "-") == 0) {
        return static_cast<int32_t>(arg.size()) - 1;
    }
    return 0;
}

bool LocalNow(struct timespec& now, struct tm& local)
{
    clock_gettime(CLOCK_REALTIME, &now);
    return localtime_r(&now.tv_sec, &local) != nullptr;
}
}  // namespace

const std::unordered_map<int32_t, std::string> SensorDump::sensorMap_ = {
    {1, "ACCELEROMETER"},
    {2, "GYROSCOPE"},
    {5, "AMBIENT LIGHT"},
    {6, "MAGNETIC FIELD"},
    {7, "CAPACITIVE"},
    {8, "BAROMETER"},
    {9, "TEMPERATURE"},
    {10, "HALL"},
    {11, "GESTURE"},
    {12, "PROXIMITY"},
    {13, "HUMIDITY"},
    {14, "COLOR"},
    {15, "SAR"},
    {16, "SECONDARY AMBIENT LIGHT"},
    {17, "EXTENDED HALL"},
    {256, "ORIENTATION"},
    {257, "GRAVITY"},
    {258, "LINEAR ACCELERATION"},
    {259, "ROTATION VECTOR"},
    {260, "AMBIENT TEMPERATURE"},
    {261, "MAGNETIC FIELD UNCALIBRATED"},
    {262, "GAME ROTATION VECTOR"},
    {263, "GYROSCOPE UNCALIBRATED"},
    {264, "SIGNIFICANT MOTION"},
    {265, "PEDOMETER DETECTION"},
    {266, "PEDOMETER"},
    {267, "POSTURE"},
    {268, "HEAD POSTURE"},
    {269, "DROP DETECTION"},
    {277, "GEOMAGNETIC ROTATION VECTOR"},
    {278, "HEART RATE"},
    {279, "DEVICE ORIENTATION"},
    {280, "WEAR DETECTION"},
    {281, "ACCELEROMETER UNCALIBRATED"},
};

void SensorDump::ParseCommand(int32_t fd, const std::vector<std::string>& args, const std::vector<Sensor>& sensors,
                              ClientInfo& clientInfo)
{
    static_cast<void>(clientInfo);
    // Also guards getopt_long's process-wide state.
    std::lock_guard<std::mutex> lock(parseMutex_);
    int64_t count = 0;
    for (const auto& arg : args) {
        count += CountOptions(arg);
    }
    if (count > MAX_DUMP_PARAMETERS) {
        SEN_LOGE("Cmd param number not more than 32");
        dprintf(fd, "Cmd param number not more than 32\n");
        return;
    }
    int32_t argc = static_cast<int32_t>(args.size());
    if (argc == 0) {
        return;
    }
    char** argv = new (std::nothrow) char*[args.size() + 1];
    if (argv == nullptr) {
        SEN_LOGE("CHKPV(%{public}s) is null", "argv");
        return;
    }
    memset(argv, 0, sizeof(char*) * (args.size() + 1));
    bool copied = true;
    for (size_t i = 0; i < args.size(); ++i) {
        argv[i] = new (std::nothrow) char[args[i].size() + 1];
        if (argv[i] == nullptr) {
            SEN_LOGE("Alloc failure");
            copied = false;
            break;
        }
        memcpy(argv[i], args[i].c_str(), args[i].size() + 1);
    }
    if (copied) {
        sensorList_ = sensors;
        RunSensorDump(fd, 0, args, argv);
    }
    for (size_t i = 0; i < args.size(); ++i) {
        delete[] argv[i];
    }
    delete[] argv;
}

int32_t SensorDump::RunSensorDump(int32_t fd, int32_t optionIndex, const std::vector<std::string>& args, char** argv)
{
    static const struct option dumpOptions[] = {
        {"channel", no_argument, nullptr, 'c'},
        {"data", no_argument, nullptr, 'd'},
        {"open", no_argument, nullptr, 'o'},
        {"help", no_argument, nullptr, 'h'},
        {"list", no_argument, nullptr, 'l'},
        {nullptr, 0, nullptr, 0},
    };
    // A fresh parse for every dump, from the first real argument: glibc
    // forgets a half-read option group only when optind is 0. opterr off:
    // the unrecognised-option line goes to the dump, not to stderr.
    optind = 0;
    opterr = 0;
    int32_t argc = static_cast<int32_t>(args.size());
    int c = 0;
    while ((c = getopt_long(argc, argv, "cdohl", dumpOptions, &optionIndex)) != -1) {
        switch (c) {
            case 'c':
                DumpSensorChannel(fd, clients_);
                break;
            case 'd':
                DumpSensorData(fd, clients_);
                break;
            case 'o':
                DumpOpeningSensor(fd, sensorList_, clients_);
                break;
            case 'h':
                DumpHelp(fd);
                break;
            case 'l':
                DumpSensorList(fd, sensorList_);
                break;
            default:
                dprintf(fd, "Unrecognized option, More info with: \"vudumper -s 3601 -a -h\"\n");
                break;
        }
    }
    return -1;
}

void SensorDump::DumpHelp(int32_t fd)
{
    dprintf(fd, "Usage:\n");
    dprintf(fd, "      -h, --help: dump help\n");
    dprintf(fd, "      -l, --list: dump the sensor list\n");
    dprintf(fd, "      -c, --channel: dump the sensor data channel info\n");
    dprintf(fd, "      -o, --open: dump the opening sensors\n");
    dprintf(fd, "      -d, --data: dump the last 10 packages sensor data\n");
}

void SensorDump::DumpCurrentTime(int32_t fd)
{
    struct timespec now {};
    struct tm local {};
    if (!LocalNow(now, local)) {
        SEN_LOGE_AS("DumpCurrentTime", "CHKPV(%{public}s) is null", "timeinfo");
        return;
    }
    dprintf(fd, "Current time: %02d:%02d:%02d.%03d\n", local.tm_hour, local.tm_min, local.tm_sec,
            static_cast<int32_t>(now.tv_nsec / MS_PER_NS));
}

bool SensorDump::DumpSensorList(int32_t fd, const std::vector<Sensor>& sensors)
{
    DumpCurrentTime(fd);
    dprintf(fd, "Total sensor:%d, Sensor list:\n", static_cast<int32_t>(sensors.size()));
    for (const auto& sensor : sensors) {
        auto it = sensorMap_.find(sensor.GetSensorId());
        if (it == sensorMap_.end()) {
            continue;
        }
        dprintf(fd,
                "sensorId:%8u | sensorType:%s | sensorName:%s | vendorName:%s | maxRange:%f| fifoMaxEventCount:%d "
                "| minSamplePeriodNs:%" PRId64 " | maxSamplePeriodNs:%" PRId64 "\n",
                static_cast<uint32_t>(sensor.GetSensorId()), it->second.c_str(), sensor.GetSensorName().c_str(),
                sensor.GetVendorName().c_str(), sensor.GetMaxRange(), sensor.GetFifoMaxEventCount(),
                sensor.GetMinSamplePeriodNs(), sensor.GetMaxSamplePeriodNs());
    }
    return true;
}

bool SensorDump::DumpSensorChannel(int32_t fd, ClientInfo& clientInfo)
{
    DumpCurrentTime(fd);
    dprintf(fd, "Sensor channel info:\n");
    std::vector<SensorChannelInfo> channelInfo;
    clientInfo.GetSensorChannelInfo(channelInfo);
    for (const auto& channel : channelInfo) {
        auto it = sensorMap_.find(channel.GetSensorId());
        if (it == sensorMap_.end()) {
            continue;
        }
        dprintf(fd,
                "uid:%d | packageName:%s | sensorId:%8u | sensorType:%s | samplingPeriodNs:%" PRId64
                "| fifoCount:%u\n",
                channel.GetUid(), channel.GetPackageName().c_str(), static_cast<uint32_t>(channel.GetSensorId()),
                it->second.c_str(), channel.GetSamplingPeriodNs(), channel.GetFifoCount());
    }
    return true;
}

bool SensorDump::DumpOpeningSensor(int32_t fd, const std::vector<Sensor>& sensors, ClientInfo& clientInfo)
{
    DumpCurrentTime(fd);
    dprintf(fd, "Opening sensors:\n");
    for (const auto& sensor : sensors) {
        int32_t sensorId = sensor.GetSensorId();
        auto it = sensorMap_.find(sensorId);
        if (it == sensorMap_.end() || !clientInfo.GetSensorState(sensorId)) {
            continue;
        }
        dprintf(fd, "sensorId: %8u | sensorType: %s | channelSize: %lu\n", static_cast<uint32_t>(sensorId),
                it->second.c_str(), static_cast<unsigned long>(clientInfo.GetSensorChannel(sensorId).size()));
    }
    return true;
}

bool SensorDump::DumpSensorData(int32_t fd, ClientInfo& clientInfo)
{
    dprintf(fd, "Last 10 packages sensor data:\n");
    auto dataMap = clientInfo.GetDumpQueue();
    int32_t j = 0;
    for (auto& entry : dataMap) {
        auto it = sensorMap_.find(entry.first);
        if (it == sensorMap_.end()) {
            continue;
        }
        dprintf(fd, "sensorId: %8u | sensorType: %s:\n", static_cast<uint32_t>(entry.first), it->second.c_str());
        for (size_t i = 0; i < MAX_DUMP_DATA_SIZE && !entry.second.empty(); ++i) {
            SensorData data = entry.second.front();
            entry.second.pop();
            struct timespec now {};
            struct tm local {};
            if (!LocalNow(now, local)) {
                SEN_LOGE_AS("DumpSensorData", "CHKPF(%{public}s) is null", "timeinfo");
                return false;
            }
            ++j;
            dprintf(fd, "      %2d (ts=%.9f, time=%02d:%02d:%02d.%03d) | data:%s", j,
                    static_cast<double>(data.timestamp) / NS_PER_S, local.tm_hour, local.tm_min, local.tm_sec,
                    static_cast<int32_t>(now.tv_nsec / MS_PER_NS), GetDataBySensorId(entry.first, data).c_str());
        }
    }
    return true;
}

std::string SensorDump::GetDataBySensorId(int32_t sensorId, const SensorData& sensorData)
{
    SEN_LOGD("sensorId:%{public}u", static_cast<uint32_t>(sensorId));
    int32_t dimension = GetDataDimension(sensorId);
    if (sensorData.dataLen < sizeof(float)) {
        SEN_LOGE("SensorData dataLen less than float size.");
        return "";
    }
    std::string text;
    for (int32_t i = 0; i < dimension; ++i) {
        float value = 0.0f;
        memcpy(&value, sensorData.data + i * sizeof(float), sizeof(float));
        text += std::to_string(value);
        text += i + 1 < dimension ? "," : "\n";
    }
    return text;
}

int32_t SensorDump::GetDataDimension(int32_t sensorId)
{
    switch (sensorId) {
        case 5: case 8: case 9: case 10: case 12: case 13: case 15: case 16: case 17:
        case 260: case 264: case 265: case 266: case 278: case 280:
            return 1;
        case 14:
            return 2;
        case 259: case 268:
            return 4;
        case 261: case 263: case 281:
            return 6;
        case 267:
            return 7;
        default:
            SEN_LOGW("Unknown sensorId:%{public}d, size:%{public}d", sensorId, 3);
            return 3;
    }
}

}  // namespace Sensors
}  // namespace MIVO
