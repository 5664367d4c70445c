/*
 * Looks settings up in the process environment and builds device paths by plain concatenation, so
 * a path brings its own leading slash.
 */
#include "settings.h"

#include <cstdlib>

namespace MIVO {
namespace Pexa {
namespace Settings {

std::string Get(const char* name, const std::string& def)
{
    const char* value = std::getenv(name);
    return (value == nullptr || *value == '\0') ? def : std::string(value);
}

std::string DevicePath(const std::string& path)
{
    return Get("MIVO_WEB_ADAPTER_ROOT") + path;
}

}  // namespace Settings
}  // namespace Pexa
}  // namespace MIVO
