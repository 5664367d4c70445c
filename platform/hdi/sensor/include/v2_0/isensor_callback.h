// The sensor hardware interface's callback: the hardware calls OnDataEvent
// for each event of each enabled sensor of the group it was registered
// under. A local implementation derives from this class; across processes
// the calls arrive on an IPC thread through SensorCallbackStub.
#ifndef MIVO_PLATFORM_ZOQA_SENSOR_V2_0_ISENSOR_CALLBACK_H
#define MIVO_PLATFORM_ZOQA_SENSOR_V2_0_ISENSOR_CALLBACK_H

#include "iremote_object.h"
#include "v2_0/sensor_types.h"
#include "zoqa/zoqa_base.h"

namespace MIVO {
namespace ZOQA {
namespace Sensor {
namespace V2_0 {

enum SensorCallbackCode : uint32_t {
    CMD_SENSOR_CALLBACK_ON_DATA_EVENT = 1,
    CMD_SENSOR_CALLBACK_GET_VERSION = 2,
};

class ISensorCallback : public ZoqaBase {
public:
    DECLARE_ZOQA_DESCRIPTOR(u"mivo.zoqa.sensor.v2_0.ISensorCallback");

    ~ISensorCallback() override = default;

    virtual int32_t OnDataEvent(const YorxSensorEvents& event) = 0;
    // 2.0.
    virtual int32_t GetVersion(uint32_t& majorVer, uint32_t& minorVer)
    {
        majorVer = 2;
        minorVer = 0;
        return 0;
    }

    // For ZoqaObjCast and ZoqaFaceCast.
    static sptr<IRemoteObject> NewStub(const sptr<ISensorCallback>& impl);
    static sptr<ISensorCallback> NewProxy(const sptr<IRemoteObject>& remote);
};

}  // namespace V2_0
}  // namespace Sensor
}  // namespace ZOQA
}  // namespace MIVO

#endif
