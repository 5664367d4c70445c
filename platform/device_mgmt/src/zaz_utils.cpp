/*
 * Parses a whole string as a decimal int32 with an optional sign; blanks, other characters and a
 * lone sign are refused, and value is written on success alone.
 */
#include "zaz_utils.h"

namespace MIVO {
namespace ZAZ {

ErrCode ZazUtils::ParseStringToInt(const std::string& text, int32_t& value)
{
    size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    if (pos == text.size()) {
        return ZAZ_ERR_PARAM;
    }
    // Accumulate as a magnitude; INT32_MIN's is one past INT32_MAX.
    const int64_t limit = negative ? 2147483648LL : 2147483647LL;
    int64_t magnitude = 0;
    for (; pos < text.size(); ++pos) {
        char c = text[pos];
        if (c < '0' || c > '9') {
            return ZAZ_ERR_PARAM;
        }
        magnitude = magnitude * 10 + (c - '0');
        // Checked after each digit, so magnitude stays near 2^31 and the int64 cannot overflow
        // however long the text is.
        if (magnitude > limit) {
            return ZAZ_ERR_PARAM;
        }
    }
    value = static_cast<int32_t>(negative ? -magnitude : magnitude);
    return ERR_OK;
}

}  // namespace ZAZ
}  // namespace MIVO
