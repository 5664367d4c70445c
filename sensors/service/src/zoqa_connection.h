// The connection to the sensor hardware device interface 2.0: a bounded
// connect, one event callback registered under group 0, a death watch on
// the interface and a reconnection that gives every sensor that was on its
// batch parameters again and re-enables it.
//
// The interface handle, the callback object and the report function are
// process-wide (every ZoqaConnection shares them) and are read and replaced
// under one lock. The death notification runs ProcessDeathObserver, and with
// it the whole reconnection, on the IPC thread that reports it; it first
// waits (up to a second) for the interface to register again, so that a
// service restarted at once is found by the first attempt.
#ifndef MIVO_SENSORS_ZOQA_CONNECTION_H
#define MIVO_SENSORS_ZOQA_CONNECTION_H

#include <functional>
#include <mutex>

#include "death_recipient_template.h"
#include "i_sensor_zoqa_connection.h"
#include "v2_0/isensor_interface.h"

namespace MIVO {
namespace Sensors {

class ZoqaConnection : public ISensorZoqaConnection {
public:
    using InterfaceGetter = std::function<sptr<ZOQA::Sensor::V2_0::ISensorInterface>()>;

    ZoqaConnection() = default;
    // Removes the death recipient first: a later death of the interface
    // never reaches a destroyed connection.
    ~ZoqaConnection() override;

    int32_t ConnectZoqa() override;
    int32_t GetSensorList(std::vector<Sensor>& sensorList) override;
    int32_t EnableSensor(int32_t sensorId) override;
    int32_t DisableSensor(int32_t sensorId) override;
    int32_t SetBatch(int32_t sensorId, int64_t samplingInterval, int64_t reportInterval) override;
    int32_t SetMode(int32_t sensorId, int32_t mode) override;
    int32_t RegisterDataReport(ReportDataCb cb, sptr<ReportDataCallback> reportDataCallback) override;
    int32_t DestroyZoqaConnection() override;

    // The interface's death: drops the callback and reconnects.
    void ProcessDeathObserver(const wptr<IRemoteObject>& object);

    // The stored report function and its object (each logs when null).
    ReportDataCb GetReportDataCb();
    sptr<ReportDataCallback> GetReportDataCallback();
    // Both under one lock, for the event path (logs as the two getters).
    void GetReportData(ReportDataCb& cb, sptr<ReportDataCallback>& callback);

    // Test seam: how ConnectZoqa gets the interface (null restores
    // ISensorInterface::Get(false)).
    static void SetInterfaceGetter(InterfaceGetter getter);

private:
    void RegisterZoqaDeathRecipient();
    void UnregisterZoqaDeathRecipient();
    // Up to a second for the interface to register again after dead died.
    void WaitForRestart(const sptr<IRemoteObject>& dead);
    void Reconnect();
    void SetSensorBasicInfoState(int32_t sensorId, bool state);
    void DeleteSensorBasicInfoState(int32_t sensorId);
    void UpdateSensorBasicInfo(int32_t sensorId, int64_t samplingPeriodNs, int64_t maxReportDelayNs);

    std::mutex observerMutex_;
    sptr<DeathRecipientTemplate<ZoqaConnection>> zoqaDeathObserver_;

    static ReportDataCb reportDataCb_;
    static sptr<ReportDataCallback>& reportDataCallback_;
};

}  // namespace Sensors
}  // namespace MIVO

#endif
