/*
 * Builds log text: StringFormat first runs the format through StringReplace, so "%{public}d"
 * becomes "%d", and then prints into a fixed buffer.
 */
#include "logging.h"

#include <cstdarg>

#include "bounds_checked.h"

namespace logging {
std::string StringReplace(std::string text, const std::string& from, const std::string& to)
{
    // An empty pattern matches at every position, so the loop below would not end.
    if (from.empty()) {
        return text;
    }
    size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        // Skips the inserted text; replacing "a" with "aa" would otherwise match its own output
        // forever.
        pos += to.size();
    }
    return text;
}

std::string StringFormat(const char* fmt, ...)
{
    if (fmt == nullptr) {
        return "";
    }
    std::string format = StringReplace(fmt, "%{public}", "%");
    char buffer[MAX_LOG_TEXT + 1] = {0};
    va_list args;
    va_start(args, fmt);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int ret = vsnprintf_s(buffer, sizeof(buffer), MAX_LOG_TEXT, format.c_str(), args);
#pragma GCC diagnostic pop
    va_end(args);
    if (ret < 0) {
        return "";
    }
    return std::string(buffer, static_cast<size_t>(ret));
}
}  // namespace logging
