// The sensor manager: effective parameters of a subscription, the one
// hardware setting per sensor from all of them, the data-report thread and
// the bookkeeping after a sensor went off.
#ifndef MIVO_SENSORS_SENSOR_MANAGER_H
#define MIVO_SENSORS_SENSOR_MANAGER_H

#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "client_info.h"
#include "report_data_callback.h"
#include "sensor.h"
#include "sensor_basic_info.h"
#include "sensor_data_processer.h"
#include "sensor_zoqa_connection.h"
#include "singleton.h"

namespace MIVO {
namespace Sensors {

class SensorManager : public Singleton<SensorManager> {
public:
    // The sensor whose stored event is set to "far" when it goes off.
    static constexpr int32_t PROXIMITY_SENSOR_ID = 50331904;
    static constexpr uint8_t PROXIMITY_FAR = 5;

    virtual ~SensorManager();

    void InitSensorMap(const std::unordered_map<int32_t, Sensor>& sensorMap, sptr<SensorDataProcesser> dataProcesser,
                       sptr<ReportDataCallback> dataCallback);
    bool SaveSubscriber(int32_t sensorId, uint32_t pid, int64_t samplingPeriodNs, int64_t maxReportDelayNs);
    SensorBasicInfo GetSensorInfo(int32_t sensorId, int64_t samplingPeriodNs, int64_t maxReportDelayNs);
    bool SetBestSensorParams(int32_t sensorId, int64_t samplingPeriodNs, int64_t maxReportDelayNs);
    bool ResetBestSensorParams(int32_t sensorId);
    void StartDataReportThread();
    bool IsOtherClientUsingSensor(int32_t sensorId, int32_t pid);
    int32_t AfterDisableSensor(int32_t sensorId);
    // Leaves packageName as it was when the token has no name.
    void GetPackageName(uint32_t tokenId, std::string& packageName);

    // For tests: whether the data thread was started.
    bool DataThreadStarted();

private:
    SensorZoqaConnection& connection_ = SensorZoqaConnection::GetInstance();
    // Detached once started: it runs for the life of the process.
    std::thread dataThread_;
    bool dataThreadStarted_ = false;
    sptr<SensorDataProcesser> sensorDataProcesser_ = nullptr;
    sptr<ReportDataCallback> reportDataCallback_ = nullptr;
    ClientInfo& clients_ = ClientInfo::GetInstance();
    std::unordered_map<int32_t, Sensor> sensorMap_;
    std::mutex sensorMapMutex_;
    // Makes the test for a running thread and its start one step.
    std::mutex dataThreadMutex_;
};

}  // namespace Sensors
}  // namespace MIVO

#endif
