// Suspending and resuming the sensors of one process, the active
// subscriptions of a process, and the active-sensor report packet.
#ifndef MIVO_SENSORS_SENSOR_POWER_POLICY_H
#define MIVO_SENSORS_SENSOR_POWER_POLICY_H

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "active_info.h"
#include "client_info.h"
#include "sensor_basic_info.h"
#include "sensor_manager.h"
#include "sensor_zoqa_connection.h"
#include "singleton.h"
#include "stream_buffer.h"
#include "stream_session.h"

namespace MIVO {
namespace Sensors {

class SensorPowerPolicy : public Singleton<SensorPowerPolicy> {
public:
    // Message id of the active-sensor report.
    static constexpr int32_t ACTIVE_INFO_MSG_ID = 1;

    virtual ~SensorPowerPolicy() = default;

    int32_t SuspendSensors(int32_t pid);
    int32_t ResumeSensors(int32_t pid);
    int32_t ResetSensors();
    std::vector<ActiveInfo> GetActiveInfoList(int32_t pid);
    void ReportActiveInfo(const ActiveInfo& activeInfo, const std::vector<std::shared_ptr<StreamSession>>& sessions);
    std::vector<int32_t> GetSuspendPidList();
    // A dead process is never resumed: its saved sensors go.
    void DeleteSuspendedPid(int32_t pid);
    // The report as sent: id ACTIVE_INFO_MSG_ID and the 24-byte body.
    static std::unique_ptr<NetPacket> BuildActiveInfoPacket(const ActiveInfo& activeInfo);
    // Pedometer detection and pedometer keep running.
    static bool CheckFreezingSensor(int32_t sensorId);

private:
    bool Suspend(int32_t pid, const std::vector<int32_t>& sensorIdList,
                 std::unordered_map<int32_t, SensorBasicInfo>& pidSensorInfoMap);
    bool Resume(int32_t pid, int32_t sensorId, int64_t samplingPeriodNs, int64_t maxReportDelayNs);
    int32_t RestoreSensorInfo(int32_t pid, int32_t sensorId, int64_t samplingPeriodNs, int64_t maxReportDelayNs);

    std::mutex suspendedMutex_;
    std::unordered_map<int32_t, std::unordered_map<int32_t, SensorBasicInfo>> suspendedPidSensors_;
    ClientInfo& clientInfo_ = ClientInfo::GetInstance();
    SensorManager& sensorManager_ = SensorManager::GetInstance();
    SensorZoqaConnection& connection_ = SensorZoqaConnection::GetInstance();
};

}  // namespace Sensors
}  // namespace MIVO

#endif
