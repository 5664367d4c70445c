// The sensor dump, reached by GetInstance. Its help text and commands come
// with the sensor hardware work; until then they write nothing.
#ifndef MIVO_SENSORS_PROCESS_WIDE_OBJECTS_H
#define MIVO_SENSORS_PROCESS_WIDE_OBJECTS_H

#include <string>
#include <vector>

#include "client_info.h"
#include "sensor.h"
#include "singleton.h"

namespace MIVO {
namespace Sensors {

class SensorDump : public Singleton<SensorDump> {
public:
    void DumpHelp(int32_t fd) { static_cast<void>(fd); }
    bool ParseCommand(int32_t fd, const std::vector<std::string>& args, const std::vector<Sensor>& sensors,
                      ClientInfo& clientInfo)
    {
        static_cast<void>(fd);
        static_cast<void>(args);
        static_cast<void>(sensors);
        static_cast<void>(clientInfo);
        return true;
    }

private:
    ClientInfo& clientInfo_ = ClientInfo::GetInstance();
};

}  // namespace Sensors
}  // namespace MIVO

#endif
