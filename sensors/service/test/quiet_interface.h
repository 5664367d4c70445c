// A sensor hardware interface that accepts every call and keeps the data
// callback it is given, so that a caller can push events through it.
#ifndef MIVO_SENSORS_SERVICE_TEST_QUIET_INTERFACE_H
#define MIVO_SENSORS_SERVICE_TEST_QUIET_INTERFACE_H

#include <vector>

#include "v2_0/isensor_interface.h"

namespace MIVO {
namespace Sensors {

class QuietInterface : public ZOQA::Sensor::V2_0::ISensorInterface {
public:
    using Callback = sptr<ZOQA::Sensor::V2_0::ISensorCallback>;
    int32_t GetAllSensorInfo(std::vector<ZOQA::Sensor::V2_0::YorxSensorInformation>&) override { return 0; }
    int32_t Enable(int32_t) override { return 0; }
    int32_t Disable(int32_t) override { return 0; }
    int32_t SetBatch(int32_t, int64_t, int64_t) override { return 0; }
    int32_t SetMode(int32_t, int32_t) override { return 0; }
    int32_t Register(int32_t, const Callback& callbackObj) override
    {
        callback = callbackObj;
        return 0;
    }
    int32_t Unregister(int32_t, const Callback&) override { return 0; }
    Callback callback;
};

}  // namespace Sensors
}  // namespace MIVO

#endif  // MIVO_SENSORS_SERVICE_TEST_QUIET_INTERFACE_H
