// A hardware connection whose sensors and answers a test chooses; it
// records every call it gets.
#ifndef MIVO_SENSORS_SERVICE_TEST_SCRIPTED_CONNECTION_H
#define MIVO_SENSORS_SERVICE_TEST_SCRIPTED_CONNECTION_H

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "i_sensor_zoqa_connection.h"

namespace sensor_test {

// Answers hardware calls with results fixed at construction and logs each overridden call as
// "Operation:id" through Note. Calls and Count read that log, while Batches returns the arguments
// SetBatch kept beside it. In the other direction, Produce hands an event to the callback of the
// last registration and signals the data condition inherited from the base class. One mutex guards
// the log, the batches and the callback, so a test may read them while service threads make calls.
class ScriptedConnection : public MIVO::Sensors::ISensorZoqaConnection {
public:
    // Each number is what the operation of that name returns. With list at 0, GetSensorList also
    // fills in the sensors.
    struct Script {
        int32_t connect = 0;
        int32_t list = 0;
        int32_t enable = 0;
        int32_t disable = 0;
        int32_t batch = 0;
        int32_t mode = 0;
        int32_t registerReport = 0;
        int32_t destroy = 0;
        std::vector<int32_t> sensorIds;
        // FIFO depth of every listed sensor.
        int32_t fifoDepth = 0;
    };

    explicit ScriptedConnection(Script script) : script_(std::move(script)) {}

    // The firmware version tells the list position.
    static MIVO::Sensors::Sensor Record(int32_t id, size_t position = 0)
    {
        // The id also serves as the type and forms the name: id 5 at position 2 gives type 5, name
        // hw_5 and firmware "2".
        MIVO::Sensors::Sensor sensor;
        sensor.SetFirmwareVersion(std::to_string(position));
        sensor.SetSensorId(id);
        sensor.SetSensorTypeId(id);
        sensor.SetSensorName("hw_" + std::to_string(id));
        sensor.SetVendorName("scripted");
        return sensor;
    }

    int32_t ConnectZoqa() override { return Note("ConnectZoqa", 0, script_.connect); }
    int32_t GetSensorList(std::vector<MIVO::Sensors::Sensor>& sensorList) override
    {
        // Sensors are appended to what the caller passed in. A non-zero list result adds none, but
        // the call is still logged.
        if (script_.list == 0) {
            for (size_t i = 0; i < script_.sensorIds.size(); ++i) {
                sensorList.push_back(Record(script_.sensorIds[i], i));
                sensorList.back().SetFifoMaxEventCount(script_.fifoDepth);
            }
        }
        return Note("GetSensorList", 0, script_.list);
    }
    int32_t EnableSensor(int32_t sensorId) override { return Note("EnableSensor", sensorId, script_.enable); }
    int32_t DisableSensor(int32_t sensorId) override { return Note("DisableSensor", sensorId, script_.disable); }
    int32_t SetBatch(int32_t sensorId, int64_t samplingInterval, int64_t reportInterval) override
    {
        {
            // The inner scope releases the lock before Note takes the same mutex, which is not
            // recursive; holding it across the call would deadlock.
            std::lock_guard<std::mutex> lock(mutex_);
            batches_.push_back({sensorId, samplingInterval, reportInterval});
        }
        return Note("SetBatch", sensorId, script_.batch);
    }
    int32_t SetMode(int32_t sensorId, int32_t) override { return Note("SetMode", sensorId, script_.mode); }
    int32_t RegisterDataReport(MIVO::Sensors::ReportDataCb, MIVO::sptr<MIVO::Sensors::ReportDataCallback> callback) override
    {
        {
            // The callback is kept even when the scripted result is a failure, and it replaces an
            // earlier one.
            std::lock_guard<std::mutex> lock(mutex_);
            reportCallback_ = callback;
        }
        return Note("RegisterDataReport", 0, script_.registerReport);
    }
    // The event ring of the last registration.
    MIVO::sptr<MIVO::Sensors::ReportDataCallback> ReportCallback()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return reportCallback_;
    }
    // Stores one event as a producer does and wakes the data thread.
    bool Produce(MIVO::Sensors::SensorData event)
    {
        // Taking a copy first means mutex_ is free again before dataMutex_ is locked and the
        // callback runs. Before a registration there is none, and the result is false.
        auto callback = ReportCallback();
        if (callback == nullptr) {
            return false;
        }
        {
            std::lock_guard<std::mutex> lock(ISensorZoqaConnection::dataMutex_);
            callback->ReportEventCallback(&event, callback);
        }
        ISensorZoqaConnection::dataCondition_.notify_one();
        return true;
    }
    int32_t DestroyZoqaConnection() override { return Note("DestroyZoqaConnection", 0, script_.destroy); }

    // Period and delay are the samplingInterval and reportInterval of SetBatch, in that order.
    struct Batch {
        int32_t sensorId;
        int64_t period;
        int64_t delay;
        bool operator==(const Batch& other) const
        {
            return sensorId == other.sensorId && period == other.period && delay == other.delay;
        }
    };
    std::vector<Batch> Batches()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return batches_;
    }
    void Clear()
    {
        // The callback stays, so Produce still works after a Clear.
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.clear();
        batches_.clear();
    }
    // How often an operation ran on a sensor.
    int Count(const std::string& operation, int32_t id)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The whole key is compared, so sensor 1 does not count calls on sensor 11. Operations
        // without a sensor are logged under id 0.
        std::string key = operation + ":" + std::to_string(id);
        int count = 0;
        for (const auto& call : calls_) {
            count += call == key ? 1 : 0;
        }
        return count;
    }

    // "Operation:id" of every call, in order.
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }

private:
    int32_t Note(const char* operation, int32_t id, int32_t result)
    {
        // Callers must not hold mutex_ here.
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(std::string(operation) + ":" + std::to_string(id));
        return result;
    }

    const Script script_;
    std::mutex mutex_;
    std::vector<std::string> calls_;
    std::vector<Batch> batches_;
    MIVO::sptr<MIVO::Sensors::ReportDataCallback> reportCallback_;
};

}  // namespace sensor_test

#endif
