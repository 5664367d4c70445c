// The simulator's configuration: its sensors, scripted events and fault
// switches, from --sensors and the --config file.
//
// Config file, one directive a line, '#' starts a comment:
//   sensor ID [name=TEXT] [vendor=TEXT] [min=NS] [max=NS]
//   event ID [delay=MS] [ts=NS] [len=N] [mode=N] [option=N] [version=N]
//         [floats=F,F,...] [bytes=HEX]
//       sent in file order once ID is enabled, each delay ms after the one
//       before (the first after the enable); a scripted sensor sends only
//       its script. ts defaults to the boot clock, len to the data size.
//   fail CALL CODE [TIMES]
//       the next TIMES calls (default 1, 0 for all) of CALL answer CODE;
//       CALL is GetAllSensorInfo, Enable, Disable, SetBatch, SetMode,
//       Register or Unregister
//   exit-after SECONDS
//       the process exits (status 0) that long after it registered
#ifndef MIVO_PLATFORM_ZOQA_SENSOR_SIM_CONFIG_H
#define MIVO_PLATFORM_ZOQA_SENSOR_SIM_CONFIG_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "v2_0/sensor_types.h"

namespace sensor_sim {

struct ScriptedEvent {
    int64_t delayMs = 0;
    bool hasTimestamp = false;
    MIVO::ZOQA::Sensor::V2_0::YorxSensorEvents event;
    bool hasLength = false;
};

struct Fault {
    int32_t code = 0;
    // Calls left to fail; -1 for every call.
    int64_t remaining = 1;
};

struct SimConfig {
    // In listing order.
    std::vector<MIVO::ZOQA::Sensor::V2_0::YorxSensorInformation> sensors;
    std::map<int32_t, std::vector<ScriptedEvent>> scripts;
    std::map<std::string, Fault> faults;
    int64_t exitAfterSeconds = -1;
};

// "1,12" or ranges "1-250" (at most 100000 ids); false with error set for
// anything else.
bool ParseSensorList(const std::string& text, std::vector<int32_t>& ids, std::string& error);
// A record with the simulator's defaults for id.
MIVO::ZOQA::Sensor::V2_0::YorxSensorInformation DefaultSensor(int32_t id);
// Adds the directives of text (the config file's contents) to config;
// false with error naming the line for the first bad one.
bool ParseConfig(const std::string& text, SimConfig& config, std::string& error);

}  // namespace sensor_sim

#endif
