// Operations of the service that the sensor enabling, client channel and
// power work fill in. Until then each logs one line and refuses with
// SR_INVALID.
#include "sensor_service.h"
#include "sensors_errors.h"

namespace MIVO {
namespace Sensors {
namespace {
constexpr VuviewDFX::VuLogLabel LABEL = {LOG_CORE, SENSOR_LOG_DOMAIN, "SensorService"};
}  // namespace

int32_t SensorService::EnableSensor(int32_t sensorId, int64_t samplingPeriodNs, int64_t maxReportDelayNs)
{
    SEN_LOGW("Not supported yet, sensorId:%{public}d, period:%{public}lld, delay:%{public}lld", sensorId,
             static_cast<long long>(samplingPeriodNs), static_cast<long long>(maxReportDelayNs));
    return SR_INVALID;
}

int32_t SensorService::DisableSensor(int32_t sensorId)
{
    SEN_LOGW("Not supported yet, sensorId:%{public}d", sensorId);
    return SR_INVALID;
}

int32_t SensorService::TransferDataChannel(const sptr<SensorBasicDataChannel>& sensorBasicDataChannel,
                                           const sptr<IRemoteObject>& sensorClient)
{
    static_cast<void>(sensorBasicDataChannel);
    static_cast<void>(sensorClient);
    SEN_LOGW("Not supported yet");
    return SR_INVALID;
}

int32_t SensorService::DestroySensorChannel(sptr<IRemoteObject> sensorClient)
{
    static_cast<void>(sensorClient);
    SEN_LOGW("Not supported yet");
    return SR_INVALID;
}

int32_t SensorService::SuspendSensors(int32_t pid)
{
    SEN_LOGW("Not supported yet, pid:%{public}d", pid);
    return SR_INVALID;
}

int32_t SensorService::ResumeSensors(int32_t pid)
{
    SEN_LOGW("Not supported yet, pid:%{public}d", pid);
    return SR_INVALID;
}

int32_t SensorService::GetActiveInfoList(int32_t pid, std::vector<ActiveInfo>& activeInfoList)
{
    static_cast<void>(activeInfoList);
    SEN_LOGW("Not supported yet, pid:%{public}d", pid);
    return SR_INVALID;
}

int32_t SensorService::CreateSocketChannel(sptr<IRemoteObject> sensorClient, int32_t& clientFd)
{
    static_cast<void>(sensorClient);
    clientFd = -1;
    SEN_LOGW("Not supported yet");
    return SR_INVALID;
}

int32_t SensorService::DestroySocketChannel(sptr<IRemoteObject> sensorClient)
{
    static_cast<void>(sensorClient);
    SEN_LOGW("Not supported yet");
    return SR_INVALID;
}

int32_t SensorService::EnableActiveInfoCB()
{
    SEN_LOGW("Not supported yet");
    return SR_INVALID;
}

int32_t SensorService::DisableActiveInfoCB()
{
    SEN_LOGW("Not supported yet");
    return SR_INVALID;
}

int32_t SensorService::ResetSensors()
{
    SEN_LOGW("Not supported yet");
    return SR_INVALID;
}

int SensorService::Dump(int fd, const std::vector<std::u16string>& args)
{
    SEN_LOGW("Not supported yet, fd:%{public}d, args:%{public}zu", fd, args.size());
    return SR_INVALID;
}

void SensorService::UnregisterPermCallback()
{
    SEN_LOGW("Not supported yet");
}

}  // namespace Sensors
}  // namespace MIVO
