/*
 * Turns a log call into one finished line for the dump log. The format is first stripped of its
 * privacy markers, then expanded with the arguments, and the text goes to the shared DfxLogDump
 * with its level and label. Both steps work in stack buffers and move to a heap string when the
 * text is too long.
 */
#include "media_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "media_dfx.h"

namespace MIVO {
namespace Media {
namespace {

// "%{public}s" -> "%s": the dump log takes plain printf conversions. Into
// out (of size outSize) when it fits, else into *spill.
const char* PlainFormat(const char* format, char* out, size_t outSize, std::string* spill)
{
    size_t at = 0;
    // Keeps the last byte of out for the terminator: with 256 bytes, a format of 255 characters
    // fits and one of 256 moves to spill.
    auto put = [&](char c) {
        if (at + 1 < outSize) {
            out[at] = c;
        } else {
            if (spill->empty()) {
                spill->assign(out, at);
            }
            spill->push_back(c);
        }
        ++at;
    };
    for (const char* p = format; *p != '\0'; ++p) {
        put(*p);
        if (*p != '%') {
            continue;
        }
        if (p[1] == '%') {
            put(*++p);
            continue;
        }
        if (p[1] == '{') {
            const char* close = std::strchr(p + 1, '}');
            if (close != nullptr) {
                p = close;
            }
        }
    }
    if (at < outSize) {
        out[at] = '\0';
        return out;
    }
    return spill->c_str();
}

}  // namespace

void MediaLogSave(const char* level, const VuviewDFX::VuLogLabel& label, const char* format, ...)
{
    if (level == nullptr || format == nullptr) {
        return;
    }
    char formatBuffer[256];
    std::string formatSpill;
    const char* plain = PlainFormat(format, formatBuffer, sizeof(formatBuffer), &formatSpill);
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first vsnprintf uses up args, so a second pass for a long message needs its own copy.
    va_copy(copy, args);
    char stackBuffer[512];
    int needed = std::vsnprintf(stackBuffer, sizeof(stackBuffer), plain, args);
    va_end(args);
    if (needed < 0) {
        va_end(copy);
        return;
    }
    if (static_cast<size_t>(needed) < sizeof(stackBuffer)) {
        va_end(copy);
        DfxLogDump::GetInstance().SaveLine(level, label, stackBuffer, static_cast<size_t>(needed));
        return;
    }
    std::string message(static_cast<size_t>(needed) + 1, '\0');
    std::vsnprintf(&message[0], message.size(), plain, copy);
    va_end(copy);
    DfxLogDump::GetInstance().SaveLine(level, label, message.data(), static_cast<size_t>(needed));
}

}  // namespace Media
}  // namespace MIVO
