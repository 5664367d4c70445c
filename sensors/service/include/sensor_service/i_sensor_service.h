// The sensor service's IPC interface (system service 3601): descriptor
// "ISensorService", request codes 0 to 12 (parcel layouts in
// ../../IPC_FORMAT.md) and the operations behind them.
#ifndef MIVO_SENSORS_I_SENSOR_SERVICE_H
#define MIVO_SENSORS_I_SENSOR_SERVICE_H

#include <cstdint>
#include <vector>

#include "active_info.h"
#include "iremote_broker.h"
#include "sensor.h"
#include "sensor_basic_data_channel.h"

namespace MIVO {
namespace Sensors {

constexpr int32_t SENSOR_SERVICE_ABILITY_ID = 3601;

// These numbers travel in the requests, so client and service must agree on them. Renumbering an
// entry would make one side run a different operation than the other asked for.
enum SensorInterfaceCode : uint32_t {
    ENABLE_SENSOR = 0,
    DISABLE_SENSOR = 1,
    GET_SENSOR_LIST = 2,
    TRANSFER_DATA_CHANNEL = 3,
    DESTROY_SENSOR_CHANNEL = 4,
    SUSPEND_SENSORS = 5,
    RESUME_SENSORS = 6,
    GET_ACTIVE_INFO_LIST = 7,
    CREATE_SOCKET_CHANNEL = 8,
    DESTROY_SOCKET_CHANNEL = 9,
    ENABLE_ACTIVE_INFO_CB = 10,
    DISABLE_ACTIVE_INFO_CB = 11,
    RESET_SENSORS = 12,
};

// Operations return a status, SR_OK on success, apart from GetSensorList, which returns only the
// list and so has no way to report an error.
class ISensorService : public IRemoteBroker {
public:
    DECLARE_INTERFACE_DESCRIPTOR(u"ISensorService");

    ISensorService() = default;
    ~ISensorService() override = default;

    // Both times are in nanoseconds, so 10 ms is 10000000. The call does not name the subscribing
    // process, unlike SuspendSensors and ResumeSensors.
    virtual int32_t EnableSensor(int32_t sensorId, int64_t samplingPeriodNs, int64_t maxReportDelayNs) = 0;
    virtual int32_t DisableSensor(int32_t sensorId) = 0;
    virtual std::vector<Sensor> GetSensorList() = 0;
    virtual int32_t TransferDataChannel(const sptr<SensorBasicDataChannel>& sensorBasicDataChannel,
                                        const sptr<IRemoteObject>& sensorClient) = 0;
    virtual int32_t DestroySensorChannel(sptr<IRemoteObject> sensorClient) = 0;
    virtual int32_t SuspendSensors(int32_t pid) = 0;
    virtual int32_t ResumeSensors(int32_t pid) = 0;
    virtual int32_t GetActiveInfoList(int32_t pid, std::vector<ActiveInfo>& activeInfoList) = 0;
    // On success clientFd is an open descriptor that the caller of this method owns: the stub puts
    // a copy in the reply and closes this one.
    virtual int32_t CreateSocketChannel(sptr<IRemoteObject> sensorClient, int32_t& clientFd) = 0;
    virtual int32_t DestroySocketChannel(sptr<IRemoteObject> sensorClient) = 0;
    virtual int32_t EnableActiveInfoCB() = 0;
    virtual int32_t DisableActiveInfoCB() = 0;
    virtual int32_t ResetSensors() = 0;
};

// The client's callback object: only its identity and its death matter.
class ISensorClient : public IRemoteBroker {
public:
    // Differs from the service's descriptor, so a request carrying it as its token is refused by
    // the service stub.
    DECLARE_INTERFACE_DESCRIPTOR(u"ISensorClient");
};

}  // namespace Sensors
}  // namespace MIVO

#endif
