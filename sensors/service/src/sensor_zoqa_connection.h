// The selector over the hardware connection and the mock generator's
// connection: falls back to the mock when the hardware does not answer,
// and serves the color (14), SAR (15) and head-posture (268) sensors from
// the mock when the hardware lacks them.
//
// Routed operations take a snapshot of the connections under sensorMutex_
// and call them outside it, so a reconnect never frees a connection that an
// IPC thread is using.
#ifndef MIVO_SENSORS_SENSOR_ZOQA_CONNECTION_H
#define MIVO_SENSORS_SENSOR_ZOQA_CONNECTION_H

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_set>

#include "i_sensor_zoqa_connection.h"
#include "singleton.h"

namespace MIVO {
namespace Sensors {

class SensorZoqaConnection : public ISensorZoqaConnection, public Singleton<SensorZoqaConnection> {
public:
    // Makes the hardware connection that ConnectZoqa tries first.
    using HardwareFactory = std::function<std::shared_ptr<ISensorZoqaConnection>()>;

    SensorZoqaConnection();
    ~SensorZoqaConnection() override = default;

    int32_t ConnectZoqa() override;
    int32_t GetSensorList(std::vector<Sensor>& sensorList) override;
    int32_t EnableSensor(int32_t sensorId) override;
    int32_t DisableSensor(int32_t sensorId) override;
    int32_t SetBatch(int32_t sensorId, int64_t samplingInterval, int64_t reportInterval) override;
    int32_t SetMode(int32_t sensorId, int32_t mode) override;
    int32_t RegisterDataReport(ReportDataCb cb, sptr<ReportDataCallback> reportDataCallback) override;
    int32_t DestroyZoqaConnection() override;

    // GetSensorList for a caller that keeps its copy between calls: when
    // version is the list's current version the copy is left as it is;
    // otherwise it is replaced and version set. No list has version 0.
    int32_t GetSensorList(std::vector<Sensor>& sensorList, uint64_t& version);
    // Whether GetSensorList would list sensorId (its failure code when it
    // would fail), without copying the list.
    int32_t IsListed(int32_t sensorId, bool& listed);

    // Test seam: the factory of the hardware connection (null restores the
    // built-in one). Takes effect at the next ConnectZoqa.
    void SetHardwareFactory(HardwareFactory factory);

    Sensor GenerateColorSensor();
    Sensor GenerateSarSensor();
    Sensor GenerateHeadPostureSensor();
    bool FindOneInMockSet(int32_t sensorId);

private:
    int32_t ConnectZoqaService();
    // The list into sensorList under sensorMutex_ (held by the caller).
    void CopyListLocked(std::vector<Sensor>& sensorList);
    bool FindAllInSensorSet(const std::unordered_set<int32_t>& sensors);
    int32_t ConnectCompatibleZoqa();
    // The connection that serves sensorId (name: its member's name).
    std::shared_ptr<ISensorZoqaConnection> Route(int32_t sensorId, const char** name, bool* compatible);
    std::shared_ptr<ISensorZoqaConnection> Main();
    std::shared_ptr<ISensorZoqaConnection> Compatible();

    std::shared_ptr<ISensorZoqaConnection> iSensorZoqaConnection_;
    std::shared_ptr<ISensorZoqaConnection> iSensorCompatibleZoqaConnection_;
    std::mutex sensorMutex_;
    std::vector<Sensor> sensorList_;
    std::unordered_set<int32_t> sensorSet_;
    std::unordered_set<int32_t> mockSet_;
    std::atomic<bool> zoqaConnectionStatus_ {false};
    // Moves on, under sensorMutex_, after every change of what the list
    // holds (the records, mockSet_, the status, the main connection).
    uint64_t listVersion_ = 1;
    // Guards the factory; taken before sensorMutex_, never inside it.
    std::mutex factoryMutex_;
    HardwareFactory hardwareFactory_;
    // Serialises whole connects.
    std::mutex connectMutex_;
};

}  // namespace Sensors
}  // namespace MIVO

#endif
