#include "zoqa_service_impl.h"

#include <sys/prctl.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include "sensors_errors.h"

namespace MIVO {
namespace Sensors {
namespace {
constexpr VuviewDFX::VuLogLabel LABEL = {LOG_CORE, SENSOR_LOG_DOMAIN, "ZoqaServiceImpl"};
constexpr int64_t DEFAULT_SAMPLING_INTERVAL_NS = 200000000;
constexpr int64_t MAX_SAMPLING_INTERVAL_NS = 1000000000;
constexpr int32_t ACCELEROMETER_ID = 1;
constexpr int32_t COLOR_ID = 14;
constexpr int32_t SAR_ID = 15;
constexpr int32_t HEAD_POSTURE_ID = 268;
constexpr float ACC_RANGE = 96.04f;
constexpr float VALUE_RANGE = 9999.0f;
const int32_t SUPPORTED_IDS[] = {ACCELEROMETER_ID, COLOR_ID, SAR_ID, HEAD_POSTURE_ID};

SensorInfo MakeSensorInfo()
{
    SensorInfo info {};
    snprintf(info.sensorName, sizeof(info.sensorName), "%s", "sensor_test");
    snprintf(info.vendorName, sizeof(info.vendorName), "%s", "default");
    snprintf(info.firmwareVersion, sizeof(info.firmwareVersion), "%s", "1.0.0");
    snprintf(info.hardwareVersion, sizeof(info.hardwareVersion), "%s", "1.0.0");
    info.sensorTypeId = ACCELEROMETER_ID;
    info.sensorId = ACCELEROMETER_ID;
    info.maxRange = 9999.0f;
    info.accuracy = 0.000001f;
    info.power = 23.0f;
    info.minDelay = 100000000;
    info.maxDelay = 1000000000;
    return info;
}

float g_accData[3];
float g_colorData[2];
float g_sarData[1];
float g_headPostureData[5];
SensorEvent g_accEvent = {ACCELEROMETER_ID, -1, -1, 3, -1, reinterpret_cast<uint8_t*>(g_accData), 12};
SensorEvent g_colorEvent = {COLOR_ID, -1, -1, 3, -1, reinterpret_cast<uint8_t*>(g_colorData), 8};
SensorEvent g_sarEvent = {SAR_ID, -1, -1, 3, -1, reinterpret_cast<uint8_t*>(g_sarData), 4};
SensorEvent g_headPostureEvent = {HEAD_POSTURE_ID, -1, -1, 3, -1, reinterpret_cast<uint8_t*>(g_headPostureData),
                                  20};

bool IsSupported(int32_t sensorId)
{
    return std::find(std::begin(SUPPORTED_IDS), std::end(SUPPORTED_IDS), sensorId) != std::end(SUPPORTED_IDS);
}

// A minimal-standard engine seeded from /dev/urandom; draws in [0, 1).
class UniformSource {
public:
    UniformSource()
    {
        uint32_t seed = 1;
        FILE* random = fopen("/dev/urandom", "re");
        if (random != nullptr) {
            if (fread(&seed, sizeof(seed), 1, random) != 1) {
                seed = 1;
            }
            fclose(random);
        }
        // minstd_rand turns a seed of 0 modulo the modulus into 1.
        engine_.seed(seed);
    }
    // u = (x - 1) * 2^-31 scaled to [0, range): kept below range also when
    // the single-precision rounding would reach it.
    float Draw(float range)
    {
        double u = static_cast<double>(engine_() - 1) * (1.0 / 2147483648.0);
        float value = static_cast<float>(u * range);
        return value < range ? value : std::nextafter(range, 0.0f);
    }

private:
    std::minstd_rand engine_;
};

}  // namespace

std::atomic<int64_t> ZoqaServiceImpl::samplingInterval_ {-1};
std::atomic<int64_t> ZoqaServiceImpl::reportInterval_ {-1};
std::mutex ZoqaServiceImpl::listMutex_;
std::vector<int32_t>& ZoqaServiceImpl::enableSensors_ = *new std::vector<int32_t>();
std::vector<RecordSensorCallback>& ZoqaServiceImpl::callbacks_ = *new std::vector<RecordSensorCallback>();
std::atomic<bool> ZoqaServiceImpl::isStop_ {false};
std::atomic<bool> ZoqaServiceImpl::threadEnded_ {false};
std::mutex ZoqaServiceImpl::pauseMutex_;
std::condition_variable& ZoqaServiceImpl::pauseCondition_ = *new std::condition_variable();
uint64_t ZoqaServiceImpl::wakeCount_ = 0;

ZoqaServiceImpl::~ZoqaServiceImpl()
{
    isStop_.store(true);
    WakeThread();
    std::lock_guard<std::mutex> lock(threadMutex_);
    if (dataReportThread_.joinable()) {
        dataReportThread_.join();
    }
}

int32_t ZoqaServiceImpl::GetSensorList(std::vector<SensorInfo>& sensorList)
{
    CALL_LOG_ENTER;
    sensorList.assign(1, MakeSensorInfo());
    return SR_OK;
}

int32_t ZoqaServiceImpl::EnableSensor(int32_t sensorId)
{
    if (!IsSupported(sensorId)) {
        SEN_LOGE("Not support enable sensorId:%{public}d", sensorId);
        return SR_INVALID;
    }
    {
        std::lock_guard<std::mutex> lock(listMutex_);
        if (std::find(enableSensors_.begin(), enableSensors_.end(), sensorId) != enableSensors_.end()) {
            SEN_LOGI("sensorId:%{public}d has been enabled", sensorId);
            return SR_OK;
        }
        enableSensors_.push_back(sensorId);
    }
    std::lock_guard<std::mutex> lock(threadMutex_);
    if (dataReportThread_.joinable()) {
        if (!isStop_.load()) {
            return SR_OK;
        }
        // Ends after its current cycle, whose pause the stop request cut.
        dataReportThread_.join();
    }
    isStop_.store(false);
    threadEnded_.store(false);
    dataReportThread_ = std::thread(DataReportThread);
    return SR_OK;
}

int32_t ZoqaServiceImpl::DisableSensor(int32_t sensorId)
{
    if (!IsSupported(sensorId)) {
        SEN_LOGE("Not support disable sensorId:%{public}d", sensorId);
        return SR_INVALID;
    }
    {
        std::lock_guard<std::mutex> lock(listMutex_);
        auto it = std::find(enableSensors_.begin(), enableSensors_.end(), sensorId);
        if (it == enableSensors_.end()) {
            SEN_LOGE("sensorId:%{public}d should be enable first", sensorId);
            return SR_INVALID;
        }
        enableSensors_.erase(it);
        if (enableSensors_.empty()) {
            isStop_.store(true);
        }
    }
    WakeThread();
    return SR_OK;
}

int32_t ZoqaServiceImpl::SetBatch(int32_t sensorId, int64_t samplingInterval, int64_t reportInterval)
{
    static_cast<void>(sensorId);
    if (samplingInterval < 0 || reportInterval < 0) {
        samplingInterval_.store(DEFAULT_SAMPLING_INTERVAL_NS);
        reportInterval_.store(0);
    } else {
        samplingInterval_.store(std::min(samplingInterval, MAX_SAMPLING_INTERVAL_NS));
        reportInterval_.store(reportInterval);
    }
    WakeThread();
    return SR_OK;
}

int32_t ZoqaServiceImpl::SetMode(int32_t sensorId, int32_t mode)
{
    static_cast<void>(sensorId);
    static_cast<void>(mode);
    return SR_OK;
}

int32_t ZoqaServiceImpl::Register(RecordSensorCallback cb)
{
    CHKPR(cb, -1);
    std::lock_guard<std::mutex> lock(listMutex_);
    // After a restart the service registers again: keep one entry.
    if (std::find(callbacks_.begin(), callbacks_.end(), cb) == callbacks_.end()) {
        callbacks_.push_back(cb);
    }
    return SR_OK;
}

int32_t ZoqaServiceImpl::Unregister()
{
    isStop_.store(true);
    WakeThread();
    return SR_OK;
}

std::vector<int32_t> ZoqaServiceImpl::GetEnabledSensors()
{
    std::lock_guard<std::mutex> lock(listMutex_);
    return enableSensors_;
}

bool ZoqaServiceImpl::IsThreadRunning()
{
    std::lock_guard<std::mutex> lock(threadMutex_);
    return dataReportThread_.joinable() && !threadEnded_.load();
}

void ZoqaServiceImpl::WakeThread()
{
    std::lock_guard<std::mutex> lock(pauseMutex_);
    ++wakeCount_;
    pauseCondition_.notify_all();
}

void ZoqaServiceImpl::DataReportThread()
{
    CALL_LOG_ENTER;
    prctl(PR_SET_NAME, "OS_SenMock");
    for (;;) {
        GenerateEvent();
        int64_t interval = samplingInterval_.load();
        if (interval > 0) {
            std::unique_lock<std::mutex> lock(pauseMutex_);
            uint64_t wakeAtStart = wakeCount_;
            pauseCondition_.wait_for(lock, std::chrono::nanoseconds(interval),
                                     [wakeAtStart] { return wakeCount_ != wakeAtStart || isStop_.load(); });
        }
        std::vector<RecordSensorCallback> callbacks;
        std::vector<int32_t> enabled;
        {
            std::lock_guard<std::mutex> lock(listMutex_);
            callbacks = callbacks_;
            enabled = enableSensors_;
        }
        for (RecordSensorCallback callback : callbacks) {
            if (callback == nullptr) {
                SEN_LOGW("RecordSensorCallback is null");
                continue;
            }
            for (int32_t sensorId : enabled) {
                switch (sensorId) {
                    case ACCELEROMETER_ID: callback(&g_accEvent); break;
                    case COLOR_ID: callback(&g_colorEvent); break;
                    case SAR_ID: callback(&g_sarEvent); break;
                    case HEAD_POSTURE_ID: callback(&g_headPostureEvent); break;
                    default: SEN_LOGW("Unknown sensorId:%{public}d", sensorId); break;
                }
            }
        }
        if (isStop_.load()) {
            break;
        }
    }
    SEN_LOGI("Thread stop");
    threadEnded_.store(true);
}

void ZoqaServiceImpl::GenerateEvent()
{
    std::vector<int32_t> enabled;
    {
        std::lock_guard<std::mutex> lock(listMutex_);
        enabled = enableSensors_;
    }
    for (int32_t sensorId : enabled) {
        switch (sensorId) {
            case ACCELEROMETER_ID: GenerateAccelerometerEvent(); break;
            case COLOR_ID: GenerateColorEvent(); break;
            case SAR_ID: GenerateSarEvent(); break;
            case HEAD_POSTURE_ID: GenerateHeadPostureEvent(); break;
            default: SEN_LOGW("Unknown sensorId:%{public}d", sensorId); break;
        }
    }
}

void ZoqaServiceImpl::GenerateAccelerometerEvent()
{
    UniformSource source;
    float a = 0.0f;
    float b = 0.0f;
    // All three components stay above zero: b > 0 and a < the range.
    do {
        a = source.Draw(ACC_RANGE);
        b = source.Draw(ACC_RANGE);
    } while (!(a > b && a - b > FLT_EPSILON && b > 0.0f));
    g_accData[0] = std::sqrt(b);
    g_accData[1] = std::sqrt(a - b);
    g_accData[2] = std::sqrt(ACC_RANGE - a);
}

void ZoqaServiceImpl::GenerateColorEvent()
{
    UniformSource source;
    g_colorData[0] = source.Draw(VALUE_RANGE);
    g_colorData[1] = source.Draw(VALUE_RANGE);
}

void ZoqaServiceImpl::GenerateSarEvent()
{
    UniformSource source;
    g_sarData[0] = source.Draw(VALUE_RANGE);
}

void ZoqaServiceImpl::GenerateHeadPostureEvent()
{
    UniformSource source;
    float values[4];
    do {
        for (float& value : values) {
            value = source.Draw(1.0f);
        }
        std::sort(std::begin(values), std::end(values));
    } while (!(values[1] - values[0] > FLT_EPSILON && values[2] - values[1] > FLT_EPSILON &&
               values[3] - values[2] > FLT_EPSILON));
    g_headPostureData[0] = std::sqrt(values[0]);
    g_headPostureData[1] = std::sqrt(values[1] - values[0]);
    g_headPostureData[2] = std::sqrt(values[2] - values[1]);
    g_headPostureData[3] = std::sqrt(values[3] - values[2]);
    g_headPostureData[4] = static_cast<float>(std::sqrt(1.0 - static_cast<double>(values[3])));
}

}  // namespace Sensors
}  // namespace MIVO
