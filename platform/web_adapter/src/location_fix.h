// A fix as the location simulator sends it (FORMAT.md): "fix" and seven
// numbers, the replay time first.
#ifndef MIVO_PEXA_SRC_LOCATION_FIX_H
#define MIVO_PEXA_SRC_LOCATION_FIX_H

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace MIVO {
namespace Pexa {

struct LocationFix {
    double timeMs = 0;  // from the start of the replay
    double latitude = 0;
    double longitude = 0;
    double altitude = 0;
    double accuracy = 0;
    double speed = 0;
    double heading = 0;
};

// Parses the seven comma- or space-separated numbers; false when any is
// missing, not finite or out of range.
inline bool ParseLocationNumbers(const std::string& text, char separator, LocationFix& fix)
{
    double* fields[] = {&fix.timeMs, &fix.latitude, &fix.longitude, &fix.altitude,
                        &fix.accuracy, &fix.speed, &fix.heading};
    size_t at = 0;
    for (size_t i = 0; i < 7; ++i) {
        size_t end = text.find(separator, at);
        if ((end == std::string::npos) != (i == 6)) {
            return false;
        }
        std::string field = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        char* stop = nullptr;
        *fields[i] = std::strtod(field.c_str(), &stop);
        if (field.empty() || *stop != '\0' || !std::isfinite(*fields[i])) {
            return false;
        }
        at = end + 1;
    }
    return fix.timeMs >= 0 && std::fabs(fix.latitude) <= 90 && std::fabs(fix.longitude) <= 180 && fix.accuracy >= 0 &&
           fix.speed >= 0 && fix.heading >= 0 && fix.heading < 360;
}

inline std::string FormatLocationFix(const LocationFix& fix)
{
    char text[256];
    std::snprintf(text, sizeof(text), "fix %.17g %.17g %.17g %.17g %.17g %.17g %.17g", fix.timeMs, fix.latitude,
                  fix.longitude, fix.altitude, fix.accuracy, fix.speed, fix.heading);
    return text;
}

inline bool ParseLocationFix(const std::string& message, LocationFix& fix)
{
    return message.rfind("fix ", 0) == 0 && ParseLocationNumbers(message.substr(4), ' ', fix);
}

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_SRC_LOCATION_FIX_H
