// The mock sensor generator: one accelerometer of its own (id 1) plus the
// generated color (14), SAR (15) and head-posture (268) sensors, values
// drawn afresh every cycle on the thread "OS_SenMock".
#ifndef MIVO_SENSORS_ZOQA_SERVICE_IMPL_H
#define MIVO_SENSORS_ZOQA_SERVICE_IMPL_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "singleton.h"

namespace MIVO {
namespace Sensors {

struct SensorInfo {
    char sensorName[128];
    char vendorName[128];
    char firmwareVersion[16];
    char hardwareVersion[16];
    int32_t sensorTypeId;
    int32_t sensorId;
    float maxRange;
    float accuracy;
    float power;
    int64_t minDelay;  // ns
    int64_t maxDelay;  // ns
};

struct SensorEvent {
    int32_t sensorTypeId;
    int32_t version;
    int64_t timestamp;
    uint32_t option;
    int32_t mode;
    uint8_t* data;
    uint32_t dataLen;
};

using RecordSensorCallback = void (*)(SensorEvent* event);

class ZoqaServiceImpl : public Singleton<ZoqaServiceImpl> {
public:
    ZoqaServiceImpl() = default;
    // Stops and joins the thread.
    virtual ~ZoqaServiceImpl();

    int32_t GetSensorList(std::vector<SensorInfo>& sensorList);
    // 19 for an id the generator does not know.
    int32_t EnableSensor(int32_t sensorId);
    // 19 for an unknown id or one that is not enabled.
    int32_t DisableSensor(int32_t sensorId);
    // One interval for all sensors: a negative one means 200 ms, and the
    // pause is capped at 1 s (the records' largest period).
    int32_t SetBatch(int32_t sensorId, int64_t samplingInterval, int64_t reportInterval);
    int32_t SetMode(int32_t sensorId, int32_t mode);
    // -1 for null; a function already registered is kept once.
    int32_t Register(RecordSensorCallback cb);
    // Asks the thread to end after its cycle.
    int32_t Unregister();

    static void DataReportThread();
    static void GenerateEvent();
    static void GenerateAccelerometerEvent();
    static void GenerateColorEvent();
    static void GenerateSarEvent();
    static void GenerateHeadPostureEvent();

    // For tests: the enabled ids, and the current pause in ns.
    std::vector<int32_t> GetEnabledSensors();
    int64_t GetSamplingInterval() const { return samplingInterval_.load(); }
    bool IsThreadRunning();

private:
    // Wakes a pause of the thread early.
    static void WakeThread();

    std::mutex threadMutex_;
    std::thread dataReportThread_;

    static std::atomic<int64_t> samplingInterval_;
    static std::atomic<int64_t> reportInterval_;
    static std::mutex listMutex_;
    // Never destroyed: the thread may still read them while the process
    // exits.
    static std::vector<int32_t>& enableSensors_;
    static std::vector<RecordSensorCallback>& callbacks_;
    static std::atomic<bool> isStop_;
    static std::atomic<bool> threadEnded_;
    static std::mutex pauseMutex_;
    static std::condition_variable& pauseCondition_;
    static uint64_t wakeCount_;
};

}  // namespace Sensors
}  // namespace MIVO

#endif
