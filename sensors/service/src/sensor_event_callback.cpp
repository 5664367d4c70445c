#include "sensor_event_callback.h"

#include <cstring>
#include <string>

#include "i_sensor_zoqa_connection.h"
#include "sensors_errors.h"
#include "zoqa_connection.h"

namespace MIVO {
namespace Sensors {
using ZOQA::Sensor::V2_0::YorxSensorEvents;

namespace {
constexpr VuviewDFX::VuLogLabel LABEL = {LOG_CORE, SENSOR_LOG_DOMAIN, "ZoqaConnection"};
constexpr int32_t HEAD_POSTURE_SENSOR_ID = 268;
constexpr uint32_t HEAD_POSTURE_DATA_LENGTH = 20;
constexpr size_t HEAD_POSTURE_FLOATS = 7;
constexpr int32_t PROXIMITY_SENSOR_ID = 12;
constexpr int32_t PROXIMITY_MODE = 2;
constexpr int32_t EXTENDED_HALL_SENSOR_ID = 17;
constexpr int32_t POSTURE_SENSOR_ID = 267;
constexpr int32_t EXTENDED_HALL_VALUES = 2;
constexpr int32_t POSTURE_VALUES = 7;
constexpr int32_t DEFAULT_VALUES = 16;
constexpr int64_t PRINT_INTERVAL_NS = 60000000000;

// Reads the report function and object; the one connection used for it,
// made when the library loads and never destroyed (events may arrive while
// the process exits).
ZoqaConnection& ReportSource()
{
    static ZoqaConnection* connection = new ZoqaConnection();
    return *connection;
}
const bool G_REPORT_SOURCE_READY = (ReportSource(), true);

float FloatAt(const uint8_t* bytes, size_t index)
{
    float value = 0.0f;
    memcpy(&value, bytes + index * sizeof(float), sizeof(float));
    return value;
}
}  // namespace

int32_t SensorEventCallback::OnDataEvent(const YorxSensorEvents& event)
{
    static_cast<void>(G_REPORT_SOURCE_READY);
    if (!reportKnown_.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(reportMutex_);
        if (!reportKnown_.load(std::memory_order_relaxed)) {
            ReportDataCb reportDataCb_ = nullptr;
            sptr<ReportDataCallback> reportDataCallback_;
            ReportSource().GetReportData(reportDataCb_, reportDataCallback_);
            CHKPR(reportDataCb_, SR_INVALID);
            CHKPR(reportDataCallback_, SR_INVALID);
            this->reportDataCb_ = reportDataCb_;
            this->reportDataCallback_ = reportDataCallback_;
            reportKnown_.store(true, std::memory_order_release);
        }
    }
    if (event.data.empty()) {
        SEN_LOGI("Data is empty");
        return SR_INVALID_INPUT;
    }
    SensorData sensorData {};
    if (event.data.size() > sizeof(sensorData.data)) {
        SEN_LOGE("Data of %{public}zu bytes exceeds %{public}zu, sensorId:%{public}d", event.data.size(),
                 sizeof(sensorData.data), event.sensorId);
        return SR_INVALID_INPUT;
    }
    sensorData.sensorTypeId = event.sensorId;
    sensorData.version = event.version;
    sensorData.timestamp = event.timestamp;
    sensorData.option = event.option;
    sensorData.mode = event.sensorId == PROXIMITY_SENSOR_ID ? PROXIMITY_MODE : event.mode;
    sensorData.dataLen = event.dataLen;
    if (event.sensorId == HEAD_POSTURE_SENSOR_ID) {
        if (event.data.size() < HEAD_POSTURE_FLOATS * sizeof(float)) {
            SEN_LOGE("Head posture data of %{public}zu bytes is shorter than %{public}zu", event.data.size(),
                     HEAD_POSTURE_FLOATS * sizeof(float));
            return SR_INVALID_INPUT;
        }
        // Saturates where a float is outside int32 (a plain cast would be
        // undefined); in range it truncates toward zero.
        float orderValue = FloatAt(event.data.data(), 1);
        int32_t order = 0;
        if (orderValue >= 2147483647.0f) {
            order = INT32_MAX;
        } else if (orderValue <= -2147483648.0f) {
            order = INT32_MIN;
        } else if (orderValue == orderValue) {
            order = static_cast<int32_t>(orderValue);
        }
        if (order < 0) {
            SEN_LOGE("The order of head posture sensor is invalid");
        }
        memcpy(sensorData.data, &order, sizeof(order));
        memcpy(sensorData.data + sizeof(order), event.data.data() + 3 * sizeof(float), 4 * sizeof(float));
        sensorData.dataLen = HEAD_POSTURE_DATA_LENGTH;
    } else {
        memcpy(sensorData.data, event.data.data(), event.data.size());
    }
    ControlSensorPrint(sensorData);
    std::unique_lock<std::mutex> lock(ISensorZoqaConnection::dataMutex_);
    (reportDataCallback_.GetRefPtr()->*reportDataCb_)(&sensorData, reportDataCallback_);
    ISensorZoqaConnection::dataCondition_.notify_one();
    return SR_OK;
}

int32_t SensorEventCallback::GetVersion(uint32_t& majorVer, uint32_t& minorVer)
{
    majorVer = 2;
    minorVer = 0;
    return SR_OK;
}

void SensorEventCallback::ControlSensorPrint(const SensorData& sensorData)
{
    if (sensorData.sensorTypeId == EXTENDED_HALL_SENSOR_ID) {
        PrintSensorData(sensorData);
        return;
    }
    if (sensorData.sensorTypeId != POSTURE_SENSOR_ID) {
        return;
    }
    std::lock_guard<std::mutex> lock(printMutex_);
    // The distance is taken unsigned: hardware times of opposite signs
    // would overflow a signed subtraction.
    bool due = lastPrintTime_ == 0 ||
               (sensorData.timestamp > lastPrintTime_ &&
                static_cast<uint64_t>(sensorData.timestamp) - static_cast<uint64_t>(lastPrintTime_) >=
                    static_cast<uint64_t>(PRINT_INTERVAL_NS));
    if (due) {
        PrintSensorData(sensorData);
        lastPrintTime_ = sensorData.timestamp;
    }
}

void SensorEventCallback::PrintSensorData(const SensorData& sensorData)
{
    int32_t count = DEFAULT_VALUES;
    if (sensorData.sensorTypeId == EXTENDED_HALL_SENSOR_ID) {
        count = EXTENDED_HALL_VALUES;
    } else if (sensorData.sensorTypeId == POSTURE_SENSOR_ID) {
        count = POSTURE_VALUES;
    } else {
        SEN_LOGW("Unknown sensorId:%{public}d, size:%{public}d", sensorData.sensorTypeId, count);
    }
    std::string text = "sensorId: " + std::to_string(sensorData.sensorTypeId) + "\n" +
                       "timestamp: " + std::to_string(sensorData.timestamp) + "\n";
    for (int32_t i = 0; i < count; ++i) {
        text += std::to_string(FloatAt(sensorData.data, static_cast<size_t>(i)));
        text += i + 1 < count ? ", " : "\n";
    }
    SEN_LOGI("SensorData: %{public}s", text.c_str());
}

}  // namespace Sensors
}  // namespace MIVO
