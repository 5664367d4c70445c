#include "zoqa_connection.h"

#include "sensors_errors.h"

namespace MIVO {
namespace Sensors {
namespace {
constexpr VuviewDFX::VuLogLabel LABEL = {LOG_CORE, SENSOR_LOG_DOMAIN, "ZoqaConnection"};
}  // namespace

// Never destroyed: the data thread waits on them for the life of the
// process, and destroying a condition variable with a waiter blocks exit.
std::mutex& ISensorZoqaConnection::dataMutex_ = *new std::mutex();
std::condition_variable& ISensorZoqaConnection::dataCondition_ = *new std::condition_variable();

int32_t ZoqaConnection::ConnectZoqa()
{
    SEN_LOGE("No sensor hardware interface");
    return SR_CONNECT_FAILED;
}

int32_t ZoqaConnection::GetSensorList(std::vector<Sensor>& sensorList)
{
    static_cast<void>(sensorList);
    SEN_LOGE("No sensor hardware interface");
    return SR_SENSOR_LIST_FAILED;
}

int32_t ZoqaConnection::EnableSensor(int32_t sensorId)
{
    SEN_LOGE("No sensor hardware interface, sensorId:%{public}d", sensorId);
    return SR_INVALID;
}

int32_t ZoqaConnection::DisableSensor(int32_t sensorId)
{
    SEN_LOGE("No sensor hardware interface, sensorId:%{public}d", sensorId);
    return SR_INVALID;
}

int32_t ZoqaConnection::SetBatch(int32_t sensorId, int64_t samplingInterval, int64_t reportInterval)
{
    static_cast<void>(samplingInterval);
    static_cast<void>(reportInterval);
    SEN_LOGE("No sensor hardware interface, sensorId:%{public}d", sensorId);
    return SR_INVALID;
}

int32_t ZoqaConnection::SetMode(int32_t sensorId, int32_t mode)
{
    static_cast<void>(mode);
    SEN_LOGE("No sensor hardware interface, sensorId:%{public}d", sensorId);
    return SR_INVALID;
}

int32_t ZoqaConnection::RegisterDataReport(ReportDataCb cb, sptr<ReportDataCallback> reportDataCallback)
{
    static_cast<void>(cb);
    static_cast<void>(reportDataCallback);
    SEN_LOGE("No sensor hardware interface");
    return SR_INVALID;
}

int32_t ZoqaConnection::DestroyZoqaConnection()
{
    SEN_LOGE("No sensor hardware interface");
    return SR_INVALID;
}

}  // namespace Sensors
}  // namespace MIVO
