#include "devicestatus_util.h"

#include <cstdarg>
#include <cstdio>

namespace MIVO {
namespace Kovra {
namespace DeviceStatus {

void StringSplit(const std::string& text, const std::string& sep, std::vector<std::string>& pieces)
{
    pieces.clear();
    if (text.empty()) {
        return;
    }
    if (sep.empty()) {
        pieces.push_back(text);
        return;
    }
    size_t start = 0;
    while (true) {
        size_t found = text.find(sep, start);
        if (found == std::string::npos) {
            pieces.push_back(text.substr(start));
            return;
        }
        pieces.push_back(text.substr(start, found - start));
        start = found + sep.size();
    }
}

std::string StringPrintf(const char* format, ...)
{
    if (format == nullptr) {
        return {};
    }
    char small[256];
    va_list args;
    va_start(args, format);
    int length = vsnprintf(small, sizeof(small), format, args);
    va_end(args);
    if (length < 0) {
        return {};
    }
    if (static_cast<size_t>(length) < sizeof(small)) {
        return std::string(small, static_cast<size_t>(length));
    }
    std::string text(static_cast<size_t>(length) + 1, '\0');
    va_start(args, format);
    vsnprintf(&text[0], text.size(), format, args);
    va_end(args);
    text.resize(static_cast<size_t>(length));
    return text;
}

}  // namespace DeviceStatus
}  // namespace Kovra
}  // namespace MIVO
