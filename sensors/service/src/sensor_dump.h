// The sensor service's dump ("vudumper -s 3601 -a ARGS"): the sensor list,
// the client channels, the sensors that are on and the last events of each
// sensor, written to the dump's descriptor. One dump runs at a time.
#ifndef MIVO_SENSORS_SENSOR_DUMP_H
#define MIVO_SENSORS_SENSOR_DUMP_H

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "client_info.h"
#include "sensor.h"
#include "sensor_data.h"
#include "singleton.h"

namespace MIVO {
namespace Sensors {

class SensorDump : public Singleton<SensorDump> {
public:
    SensorDump() = default;
    virtual ~SensorDump() = default;

    // args[0] stands for the program name; the options follow. More than
    // 32 option letters in all are refused with a line on fd.
    void ParseCommand(int32_t fd, const std::vector<std::string>& args, const std::vector<Sensor>& sensors,
                      ClientInfo& clientInfo);
    void DumpHelp(int32_t fd);
    bool DumpSensorList(int32_t fd, const std::vector<Sensor>& sensors);
    bool DumpSensorChannel(int32_t fd, ClientInfo& clientInfo);
    bool DumpOpeningSensor(int32_t fd, const std::vector<Sensor>& sensors, ClientInfo& clientInfo);
    bool DumpSensorData(int32_t fd, ClientInfo& clientInfo);
    void DumpCurrentTime(int32_t fd);
    std::string GetDataBySensorId(int32_t sensorId, const SensorData& sensorData);
    int32_t GetDataDimension(int32_t sensorId);

private:
    // -1 once the options are used up.
    int32_t RunSensorDump(int32_t fd, int32_t optionIndex, const std::vector<std::string>& args, char** argv);

    std::vector<Sensor> sensorList_;
    ClientInfo& clients_ = ClientInfo::GetInstance();
    std::mutex parseMutex_;
    static const std::unordered_map<int32_t, std::string> sensorMap_;
};

}  // namespace Sensors
}  // namespace MIVO

#endif
