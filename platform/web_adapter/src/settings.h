// Settings of the stand-in: environment variables read on each use
// (README.md lists them).
#ifndef MIVO_PEXA_SRC_SETTINGS_H
#define MIVO_PEXA_SRC_SETTINGS_H

#include <string>

namespace MIVO {
namespace Pexa {
namespace Settings {

// The value of the variable, or def when it is unset or empty.
std::string Get(const char* name, const std::string& def = "");
// A fixed device path moved under MIVO_WEB_ADAPTER_ROOT when that is set.
std::string DevicePath(const std::string& path);

}  // namespace Settings
}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_SRC_SETTINGS_H
