// The service's dump: until the vibration records are kept, the help and
// the command parser are placeholders.
#ifndef MIVO_REVUVIDIDO_DUMP_H
#define MIVO_REVUVIDIDO_DUMP_H

#include <string>
#include <vector>

#include "singleton.h"

namespace MIVO {
namespace Sensors {

class RevuvididoDump {
public:
    RevuvididoDump() = default;
    ~RevuvididoDump() = default;
    void DumpHelp(int32_t fd);
    // args[0] stands where a command line has the program name.
    void ParseCommand(int32_t fd, const std::vector<std::string>& args);
};

}  // namespace Sensors
}  // namespace MIVO

#endif
