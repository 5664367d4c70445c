#include "compatible_connection.h"

#include <cstring>

#include "sensor_data.h"
#include "sensors_errors.h"

namespace MIVO {
namespace Sensors {
namespace {
constexpr VuviewDFX::VuLogLabel LABEL = {LOG_CORE, SENSOR_LOG_DOMAIN, "CompatibleConnection"};
constexpr size_t MAX_SENSOR_COUNT = 200;
}  // namespace

ReportDataCb CompatibleConnection::reportDataCb_ = nullptr;
// Never destroyed: the generator thread may report while the process exits.
sptr<ReportDataCallback>& CompatibleConnection::reportDataCallback_ = *new sptr<ReportDataCallback>();

int32_t CompatibleConnection::ConnectZoqa()
{
    SEN_LOGI("Connect zoqa success");
    return SR_OK;
}

int32_t CompatibleConnection::GetSensorList(std::vector<Sensor>& sensorList)
{
    std::vector<SensorInfo> sensorInfos;
    int32_t ret = zoqaServiceImpl_.GetSensorList(sensorInfos);
    if (ret != SR_OK) {
        SEN_LOGE("Get sensor list failed");
        return ret;
    }
    size_t count = sensorInfos.size();
    if (count > MAX_SENSOR_COUNT) {
        SEN_LOGD("SensorInfos size:%{public}zu", count);
        count = MAX_SENSOR_COUNT;
    }
    for (size_t i = 0; i < count; ++i) {
        const SensorInfo& info = sensorInfos[i];
        Sensor sensor;
        sensor.SetSensorId(info.sensorId);
        sensor.SetSensorTypeId(info.sensorId);
        sensor.SetFirmwareVersion(std::string(info.firmwareVersion, strnlen(info.firmwareVersion, sizeof(info.firmwareVersion))));
        sensor.SetHardwareVersion(std::string(info.hardwareVersion, strnlen(info.hardwareVersion, sizeof(info.hardwareVersion))));
        sensor.SetMaxRange(info.maxRange);
        sensor.SetSensorName(std::string(info.sensorName, strnlen(info.sensorName, sizeof(info.sensorName))));
        sensor.SetVendorName(std::string(info.vendorName, strnlen(info.vendorName, sizeof(info.vendorName))));
        sensor.SetResolution(info.accuracy);
        sensor.SetPower(info.power);
        sensor.SetMinSamplePeriodNs(info.minDelay);
        sensor.SetMaxSamplePeriodNs(info.maxDelay);
        sensorList.push_back(sensor);
    }
    return SR_OK;
}

int32_t CompatibleConnection::EnableSensor(int32_t sensorId)
{
    int32_t ret = zoqaServiceImpl_.EnableSensor(sensorId);
    if (ret != SR_OK) {
        SEN_LOGE("Enable sensor failed, sensorId:%{public}d", sensorId);
    }
    return ret;
}

int32_t CompatibleConnection::DisableSensor(int32_t sensorId)
{
    int32_t ret = zoqaServiceImpl_.DisableSensor(sensorId);
    if (ret != SR_OK) {
        SEN_LOGE("Disable sensor failed, sensorId:%{public}d", sensorId);
    }
    return ret;
}

int32_t CompatibleConnection::SetBatch(int32_t sensorId, int64_t samplingInterval, int64_t reportInterval)
{
    int32_t ret = zoqaServiceImpl_.SetBatch(sensorId, samplingInterval, reportInterval);
    if (ret != SR_OK) {
        SEN_LOGE("Set batch failed, sensorId:%{public}d", sensorId);
    }
    return ret;
}

int32_t CompatibleConnection::SetMode(int32_t sensorId, int32_t mode)
{
    int32_t ret = zoqaServiceImpl_.SetMode(sensorId, mode);
    if (ret != SR_OK) {
        SEN_LOGI("Set mode failed, sensorId:%{public}d", sensorId);
    }
    return ret;
}

int32_t CompatibleConnection::RegisterDataReport(ReportDataCb cb, sptr<ReportDataCallback> reportDataCallback)
{
    CHKPR(reportDataCallback, SR_INVALID_INPUT);
    int32_t ret = zoqaServiceImpl_.Register(ReportSensorDataCallback);
    if (ret != SR_OK) {
        SEN_LOGE("Register is failed");
        return ret;
    }
    std::lock_guard<std::mutex> lock(dataMutex_);
    reportDataCb_ = cb;
    reportDataCallback_ = reportDataCallback;
    return SR_OK;
}

int32_t CompatibleConnection::DestroyZoqaConnection()
{
    int32_t ret = zoqaServiceImpl_.Unregister();
    if (ret != SR_OK) {
        SEN_LOGE("Unregister is failed");
    }
    return ret;
}

void CompatibleConnection::ReportSensorDataCallback(SensorEvent* event)
{
    CHKPV(event);
    if (event->dataLen == 0) {
        SEN_LOGE("Event is NULL");
        return;
    }
    SensorData sensorData {};
    sensorData.sensorTypeId = event->sensorTypeId;
    sensorData.version = event->version;
    sensorData.timestamp = event->timestamp;
    sensorData.option = event->option;
    sensorData.mode = event->mode;
    sensorData.dataLen = event->dataLen;
    if (event->data == nullptr || event->dataLen > SENSOR_DATA_LENGTH) {
        SEN_LOGE("Copy data failed");
        return;
    }
    memcpy(sensorData.data, event->data, event->dataLen);
    std::unique_lock<std::mutex> lock(dataMutex_);
    CHKPV(reportDataCallback_);
    CHKPV(reportDataCb_);
    ((*reportDataCallback_).*(reportDataCb_))(&sensorData, reportDataCallback_);
    dataCondition_.notify_one();
}

}  // namespace Sensors
}  // namespace MIVO
