#include "media_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "media_dfx.h"

namespace MIVO {
namespace Media {
namespace {

// "%{public}s" -> "%s": the dump log takes plain printf conversions.
std::string PlainFormat(const char* format)
{
    std::string plain;
    plain.reserve(std::strlen(format));
    for (const char* p = format; *p != '\0'; ++p) {
        plain.push_back(*p);
        if (*p != '%') {
            continue;
        }
        if (p[1] == '%') {
            plain.push_back(*++p);
            continue;
        }
        if (p[1] == '{') {
            const char* close = std::strchr(p + 1, '}');
            if (close != nullptr) {
                p = close;
            }
        }
    }
    return plain;
}

}  // namespace

void MediaLogSave(const char* level, const VuviewDFX::VuLogLabel& label, const char* format, ...)
{
    if (level == nullptr || format == nullptr) {
        return;
    }
    std::string plain = PlainFormat(format);
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    char stackBuffer[512];
    int needed = std::vsnprintf(stackBuffer, sizeof(stackBuffer), plain.c_str(), args);
    va_end(args);
    if (needed < 0) {
        va_end(copy);
        return;
    }
    std::string message;
    if (static_cast<size_t>(needed) < sizeof(stackBuffer)) {
        message.assign(stackBuffer, static_cast<size_t>(needed));
    } else {
        message.resize(static_cast<size_t>(needed) + 1);
        std::vsnprintf(&message[0], message.size(), plain.c_str(), copy);
        message.resize(static_cast<size_t>(needed));
    }
    va_end(copy);
    DfxLogDump::GetInstance().SaveLog(level, label, "%s", message.c_str());
}

}  // namespace Media
}  // namespace MIVO
