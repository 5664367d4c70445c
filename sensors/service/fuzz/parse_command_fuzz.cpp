// The dump's command parsing with arbitrary argument lists (arguments split
// at zero bytes: many dashes, long and non-ASCII arguments), written to
// /dev/null.
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "client_info.h"
#include "sensor_dump.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    std::vector<std::string> args = {""};
    std::string current;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    args.push_back(current);
    std::vector<MIVO::Sensors::Sensor> sensors(2);
    sensors[0].SetSensorId(1);
    sensors[1].SetSensorId(999);
    MIVO::Sensors::SensorDump::GetInstance().ParseCommand(devNull, args, sensors,
                                                          MIVO::Sensors::ClientInfo::GetInstance());
    return 0;
}
