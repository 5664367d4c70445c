// Building the JSON line of one event (format: ../FORMAT.md).
#ifndef MIVO_PLATFORM_VUSYSEVENT_EVENT_LINE_H
#define MIVO_PLATFORM_VUSYSEVENT_EVENT_LINE_H

#include <cstdint>
#include <string>
#include <vector>

#include "vusysevent/vusysevent.h"

namespace MIVO {
namespace VuviewDFX {

struct EventHeader {
    std::string domain;
    std::string name;
    int type = 0;
    int64_t timeMs = 0;
    int32_t pid = 0;
    int32_t tid = 0;
};

// The line with its final '\n'; false (reason in *error) for an empty
// domain or name, a type outside 1..4, or an empty, reserved or repeated key.
bool BuildEventLine(const EventHeader& header, const std::vector<VuSysEvent::Param>& params, std::string* line,
                    std::string* error);

}  // namespace VuviewDFX
}  // namespace MIVO

#endif
