// The play request record the service builds for every vibration, and the
// mode strings it carries: the play thread picks its operation by mode, the
// priority manager and the dump compare them.
#ifndef MIVO_REVUVIDIDO_VIBRATE_INFO_H
#define MIVO_REVUVIDIDO_VIBRATE_INFO_H

#include <cstdint>
#include <string>

#include "vibrator_infos.h"

namespace MIVO {
namespace Sensors {

extern const std::string VIBRATE_TIME;                     // "time"
extern const std::string VIBRATE_PRESET;                   // "preset"
extern const std::string VIBRATE_CUSTOM_HD;                // "custom.hd"
extern const std::string VIBRATE_CUSTOM_COMPOSITE_EFFECT;  // "custom.composite.effect"
extern const std::string VIBRATE_CUSTOM_COMPOSITE_TIME;    // "custom.composite.time"
extern const std::string VIBRATE_BUTT;                     // "butt"
// The only device type that plays custom vibrations.
extern const std::string PHONE_TYPE;                       // "phone"

// A value: copying it copies the package.
struct VibrateInfo {
    std::string mode;
    std::string packageName;
    int32_t pid = -1;
    int32_t uid = -1;
    int32_t usage = 0;
    int32_t duration = 0;  // ms: the requested time or the effect's length
    std::string effect;
    int32_t count = 0;
    VibratePackage package;
};

}  // namespace Sensors
}  // namespace MIVO

#endif
