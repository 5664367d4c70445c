// Fuzzer-chosen sequences of enables, disables, suspensions, resumptions,
// resets and client deaths from four processes against the model: a
// sensor is on in the hardware exactly when a subscription of it exists.
//
// Bytes: one per operation: bits 0-2 the operation (0 enable, 1 disable,
// 2 suspend, 3 resume, 4 reset, 5 death, 6 and 7 enable at another
// period), bits 3-4 the process, bits 5-6 the sensor (1, 2, 265, 1).
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>

#include "ipc_object_stub.h"
#include "ipc_skeleton.h"
#include "sensor_service.h"
#include "sensors_errors.h"

namespace {

using namespace MIVO;
using namespace MIVO::Sensors;

// Indexed by two bits of the operation byte, so it needs exactly four entries; sensor 1 fills both
// slot 0 and slot 3.
constexpr int32_t SENSORS[] = {1, 2, 265, 1};
// The four processes are 70000 to 70003, and subtracting this base from a pid gives its index in
// the objects array.
constexpr int32_t FIRST_PID = 70000;

// Hardware that remembers which sensors are on.
class ModelConnection : public ISensorZoqaConnection {
public:
    int32_t ConnectZoqa() override { return SR_OK; }
    int32_t GetSensorList(std::vector<Sensor>& sensorList) override
    {
        // These ids must cover the values in SENSORS, and the checks below walk the same three.
        for (int32_t id : {1, 2, 265}) {
            Sensor sensor;
            sensor.SetSensorId(id);
            sensor.SetSensorTypeId(id);
            sensor.SetFifoMaxEventCount(10);
            sensorList.push_back(sensor);
        }
        return SR_OK;
    }
    int32_t EnableSensor(int32_t sensorId) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A set does not count: enabling twice leaves one entry, and a single disable turns the
        // sensor off.
        on_.insert(sensorId);
        return SR_OK;
    }
    int32_t DisableSensor(int32_t sensorId) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        on_.erase(sensorId);
        return SR_OK;
    }
    int32_t SetBatch(int32_t, int64_t, int64_t) override { return SR_OK; }
    int32_t SetMode(int32_t, int32_t) override { return SR_OK; }
    int32_t RegisterDataReport(ReportDataCb, sptr<ReportDataCallback>) override { return SR_OK; }
    int32_t DestroyZoqaConnection() override { return SR_OK; }
    bool IsOn(int32_t sensorId)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return on_.count(sensorId) > 0;
    }

private:
    std::mutex mutex_;
    std::set<int32_t> on_;
};

// Null until Service() has run once, so the fuzz entry calls that before it queries the hardware.
std::shared_ptr<ModelConnection> g_hardware;

sptr<SensorService> Service()
{
    // Built once per fuzzer process. The service and its tables therefore outlive each input,
    // which is why every run ends with a clean-up.
    static sptr<SensorService> service = [] {
        g_hardware = std::make_shared<ModelConnection>();
        auto hardware = g_hardware;
        // The factory hands out the very object g_hardware names, so the checks see what the
        // service did to it. It is in place before OnStart runs.
        SensorZoqaConnection::GetInstance().SetHardwareFactory([hardware] { return hardware; });
        sptr<SensorService> started = SensorDelayedSpSingleton<SensorService>::GetInstance();
        // No registry to publish to: the sensors are accepted all the same.
        started->OnStart();
        return started;
    }();
    return service;
}

void As(int32_t pid)
{
    IPCSkeleton::SetCallingIdentity(std::to_string(pid) + ";" + std::to_string(pid) + ";" + std::to_string(pid) +
                                    ";" + std::to_string(pid));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    sptr<SensorService> service = Service();
    ClientInfo& clients = ClientInfo::GetInstance();
    sptr<IRemoteObject> objects[4];
    for (int i = 0; i < 4; ++i) {
        objects[i] = new IPCObjectStub(u"fuzz.client");
    }
    for (size_t at = 0; at < size && at < 256; ++at) {
        uint8_t byte = data[at];
        // Byte 0x4A, for example, is operation 2 (suspend) for process 1, pid 70001, with sensor
        // 265 selected. Bit 7 is ignored.
        int32_t pid = FIRST_PID + ((byte >> 3) & 3);
        int32_t sensorId = SENSORS[(byte >> 5) & 3];
        As(pid);
        switch (byte & 7) {
            case 0:
            case 6:
            case 7:
                // Operations 0 and 6 ask for 10 ms, since 6 % 3 is 0, and operation 7 asks for 20
                // ms.
                service->EnableSensor(sensorId, 10000000LL * (1 + (byte & 7) % 3), 0);
                // Repeating this for a process changes nothing, as the map keeps the first pid
                // saved for an object.
                clients.SaveClientPid(objects[pid - FIRST_PID], pid);
                break;
            case 1:
                service->DisableSensor(sensorId, pid);
                break;
            case 2:
                service->SuspendSensors(pid);
                break;
            case 3:
                service->ResumeSensors(pid);
                break;
            case 4:
                service->ResetSensors();
                break;
            // Only operation 5 lands here. The process may never have enabled a sensor, so a death
            // without a saved pid is exercised too.
            default:
                service->ProcessDeathObserver(objects[pid - FIRST_PID]);
                break;
        }
        for (int32_t id : {1, 2, 265}) {
            // Compared after every operation, so the message names the first one that made the two
            // sides differ.
            if (g_hardware->IsOn(id) != clients.GetSensorState(id)) {
                fprintf(stderr, "operation %zu (byte %u): sensor %d hardware %d, subscribed %d\n", at, byte, id,
                        g_hardware->IsOn(id), clients.GetSensorState(id));
                abort();
            }
        }
    }
    // Subscriptions left behind would carry over into the next input, and a failure would then not
    // reproduce from its own bytes.
    IPCSkeleton::ResetCallingIdentity();
    service->ResetSensors();
    for (int i = 0; i < 4; ++i) {
        service->ProcessDeathObserver(objects[i]);
        // An object without an entry is only logged, so idle processes need no special case.
        clients.DestroyClientPid(objects[i]);
    }
    for (int32_t id : {1, 2, 265}) {
        // Stricter than the check in the loop: there, both sides still being on would count as
        // agreement, but here each must be off.
        if (g_hardware->IsOn(id) || clients.GetSensorState(id)) {
            fprintf(stderr, "after the clean-up: sensor %d hardware %d, subscribed %d\n", id, g_hardware->IsOn(id),
                    clients.GetSensorState(id));
            abort();
        }
    }
    return 0;
}
