// The service's IPC stub: checks each request's caller and fields in the
// order the interface fixes, then calls the operation through the
// interface, so it can be driven without the service.
#ifndef MIVO_SENSORS_SENSOR_SERVICE_STUB_H
#define MIVO_SENSORS_SENSOR_SERVICE_STUB_H

#include <cstdint>
#include <unordered_map>

#include "iremote_stub.h"
#include "sensor_service/i_sensor_service.h"
#include "vusysevent/vusysevent.h"

namespace MIVO {
namespace Sensors {

class SensorServiceStub : public IRemoteStub<ISensorService> {
public:
    SensorServiceStub();
    ~SensorServiceStub() override;
    SensorServiceStub(const SensorServiceStub&) = delete;
    SensorServiceStub& operator=(const SensorServiceStub&) = delete;

    int OnRemoteRequest(uint32_t code, MessageParcel& data, MessageParcel& reply, MessageOption& option) override;

protected:
    // A native process, the shell, or a system application.
    bool IsSystemCalling();
    // A native process or the shell (type flag 1 or 2).
    bool IsSystemServiceCalling();
    // The reply of code 2 from GetSensorList. The service overrides it to
    // write straight from the list it keeps, without a copy.
    virtual int32_t WriteSensorList(MessageParcel& reply);
    // The count (at most MAX_SENSOR_COUNT) and that many records, reserved
    // at once.
    static constexpr uint32_t MAX_SENSOR_COUNT = 200;
    static int32_t WriteSensorRecords(const std::vector<Sensor>& sensors, MessageParcel& reply);
    // The bytes WriteSensorRecords wrote for a list of count records, again
    // (with its log line); false, with nothing written, when the reply
    // refuses them.
    static bool RewriteSensorRecords(const std::vector<uint8_t>& written, size_t count, MessageParcel& reply);

private:
    using SensorBaseFunc = int32_t (SensorServiceStub::*)(MessageParcel& data, MessageParcel& reply);

    int32_t SensorEnableInner(MessageParcel& data, MessageParcel& reply);
    int32_t SensorDisableInner(MessageParcel& data, MessageParcel& reply);
    int32_t GetAllSensorsInner(MessageParcel& data, MessageParcel& reply);
    int32_t CreateDataChannelInner(MessageParcel& data, MessageParcel& reply);
    int32_t DestroyDataChannelInner(MessageParcel& data, MessageParcel& reply);
    int32_t SuspendSensorsInner(MessageParcel& data, MessageParcel& reply);
    int32_t ResumeSensorsInner(MessageParcel& data, MessageParcel& reply);
    int32_t GetActiveInfoListInner(MessageParcel& data, MessageParcel& reply);
    int32_t CreateSocketChannelInner(MessageParcel& data, MessageParcel& reply);
    int32_t DestroySocketChannelInner(MessageParcel& data, MessageParcel& reply);
    int32_t EnableActiveInfoCBInner(MessageParcel& data, MessageParcel& reply);
    int32_t DisableActiveInfoCBInner(MessageParcel& data, MessageParcel& reply);
    int32_t ResetSensorsInner(MessageParcel& data, MessageParcel& reply);

    // Steps shared by codes 0 and 1: the sensor id, then the system-API and
    // permission checks. SR_OK with *sensorId set, or the refusal.
    int32_t ReadCheckedSensorId(const char* handler, MessageParcel& data, int32_t* sensorId,
                                VuviewDFX::VuSysEvent::WriteController& eventControl);
    // The native-token check (and the manage permission when asked) of
    // codes 5 to 12. SR_OK or SR_ACCESS_DENIED.
    int32_t CheckNativeCaller(const char* handler, bool needManagePermission);

    std::unordered_map<uint32_t, SensorBaseFunc> requestHandlers_;
    // The event limits of the two permission-refusal sites.
    VuviewDFX::VuSysEvent::WriteController enableEventControl_ {{5, 100}};
    VuviewDFX::VuSysEvent::WriteController disableEventControl_ {{5, 100}};
};

}  // namespace Sensors
}  // namespace MIVO

#endif
