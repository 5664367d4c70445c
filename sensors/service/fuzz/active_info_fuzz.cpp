// The active-sensor packet builder with any values: id 1 and a 24-byte
// body holding the four fields in order, never a write error.
#include <cstdlib>
#include <cstring>

#include "sensor_power_policy.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint8_t fields[24] = {};
    std::memcpy(fields, data, size < sizeof(fields) ? size : sizeof(fields));
    int32_t pid = 0;
    int32_t sensorId = 0;
    int64_t period = 0;
    int64_t delay = 0;
    std::memcpy(&pid, fields, 4);
    std::memcpy(&sensorId, fields + 4, 4);
    std::memcpy(&period, fields + 8, 8);
    std::memcpy(&delay, fields + 16, 8);
    auto packet = MIVO::Sensors::SensorPowerPolicy::BuildActiveInfoPacket(
        MIVO::Sensors::ActiveInfo(pid, sensorId, period, delay));
    if (packet->GetMsgId() != 1 || packet->ChkRWError() || packet->Size() != sizeof(fields) ||
        std::memcmp(packet->Data(), fields, sizeof(fields)) != 0) {
        abort();
    }
    return 0;
}
