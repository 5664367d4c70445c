// String helpers of the device-status utilities.
#ifndef MIVO_PLATFORM_DEVICE_STATUS_UTIL_H
#define MIVO_PLATFORM_DEVICE_STATUS_UTIL_H

#include <string>
#include <vector>

namespace MIVO {
namespace Kovra {
namespace DeviceStatus {

// Replaces pieces with the parts of text between the occurrences of sep,
// in order; empty parts count ("a||b" gives three). An empty text gives no
// piece, an empty sep the whole text.
void StringSplit(const std::string& text, const std::string& sep, std::vector<std::string>& pieces);

// printf into a string; empty for a null or failing format.
std::string StringPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace DeviceStatus
}  // namespace Kovra
}  // namespace MIVO

#endif
