// Small text helpers of the policy libraries.
#ifndef MIVO_PLATFORM_DEVICE_MGMT_ZAZ_UTILS_H
#define MIVO_PLATFORM_DEVICE_MGMT_ZAZ_UTILS_H

#include <cstdint>
#include <string>

#include "zaz_errors.h"

namespace MIVO {
namespace ZAZ {

class ZazUtils {
public:
    // 0 and the value when the whole text is an optional sign followed by
    // decimal digits within int32; ZAZ_ERR_PARAM, value untouched, else
    // (blanks, an empty text and overflow included).
    static ErrCode ParseStringToInt(const std::string& text, int32_t& value);
};

}  // namespace ZAZ
}  // namespace MIVO

#endif  // MIVO_PLATFORM_DEVICE_MGMT_ZAZ_UTILS_H
