// The sensor hardware device interface 2.0. Results are 0 on success,
// otherwise the hardware's negative code or an IPC error code.
#ifndef MIVO_PLATFORM_ZOQA_SENSOR_V2_0_ISENSOR_INTERFACE_H
#define MIVO_PLATFORM_ZOQA_SENSOR_V2_0_ISENSOR_INTERFACE_H

#include <vector>

#include "iremote_object.h"
#include "v2_0/isensor_callback.h"
#include "v2_0/sensor_types.h"
#include "zoqa/zoqa_base.h"

namespace MIVO {
namespace ZOQA {
namespace Sensor {
namespace V2_0 {

enum SensorInterfaceCode : uint32_t {
    CMD_SENSOR_GET_ALL_SENSOR_INFO = 1,
    CMD_SENSOR_ENABLE = 2,
    CMD_SENSOR_DISABLE = 3,
    CMD_SENSOR_SET_BATCH = 4,
    CMD_SENSOR_SET_MODE = 5,
    CMD_SENSOR_REGISTER = 6,
    CMD_SENSOR_UNREGISTER = 7,
    CMD_SENSOR_GET_VERSION = 8,
};

// Hardware results of our own.
enum : int32_t {
    SENSOR_FAILURE = -1,
    SENSOR_NOT_SUPPORT = -2,
    SENSOR_INVALID_PARAM = -3,
    SENSOR_NULL_PTR = -5,
};

class ISensorInterface : public ZoqaBase {
public:
    DECLARE_ZOQA_DESCRIPTOR(u"mivo.zoqa.sensor.v2_0.ISensorInterface");

    ~ISensorInterface() override = default;

    // The interface registered under its descriptor (a proxy), or null
    // when it is not available now. isStub (an in-process implementation)
    // always gives null here.
    static sptr<ISensorInterface> Get(bool isStub = false);

    virtual int32_t GetAllSensorInfo(std::vector<YorxSensorInformation>& info) = 0;
    virtual int32_t Enable(int32_t sensorId) = 0;
    virtual int32_t Disable(int32_t sensorId) = 0;
    virtual int32_t SetBatch(int32_t sensorId, int64_t samplingInterval, int64_t reportInterval) = 0;
    virtual int32_t SetMode(int32_t sensorId, int32_t mode) = 0;
    // Events of every sensor of groupId go to callbackObj until it is
    // unregistered or its process dies.
    virtual int32_t Register(int32_t groupId, const sptr<ISensorCallback>& callbackObj) = 0;
    virtual int32_t Unregister(int32_t groupId, const sptr<ISensorCallback>& callbackObj) = 0;
    virtual int32_t GetVersion(uint32_t& majorVer, uint32_t& minorVer)
    {
        majorVer = 2;
        minorVer = 0;
        return 0;
    }

    static sptr<IRemoteObject> NewStub(const sptr<ISensorInterface>& impl);
    static sptr<ISensorInterface> NewProxy(const sptr<IRemoteObject>& remote);
};

}  // namespace V2_0
}  // namespace Sensor
}  // namespace ZOQA
}  // namespace MIVO

#endif
