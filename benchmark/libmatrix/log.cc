/*
 * Formats printf-style messages and prints them line by line, info and debug to stdout and errors
 * to stderr. Each public call expands its arguments into one string, picks a prefix and colour,
 * and passes both to a shared printer. That printer also copies the text, without colours, to an
 * optional extra stream. The settings are static and unlocked, so init() belongs before the first
 * message.
 */
#include "log.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <vector>

std::string Log::appname_;
bool Log::do_debug_ = false;
std::ostream* Log::extra_out_ = nullptr;
// A line that starts with this byte continues earlier output: the byte is dropped and no prefix is
// printed.
const std::string Log::continuation_prefix("\x10");

namespace {
const std::string terminal_color_normal("\033[0m");
const std::string terminal_color_red("\033[1;31m");
const std::string terminal_color_cyan("\033[36m");
const std::string terminal_color_yellow("\033[33m");
const std::string empty;

// Measures first, then prints into a buffer with one byte more for the terminating NUL. The
// measuring pass uses up its va_list, hence the copy. An empty result or a formatting error gives
// an empty string.
std::string format_va(const char* fmt, va_list ap)
{
    va_list copy;
    va_copy(copy, ap);
    int n = vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n <= 0) {
        return std::string();
    }
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    vsnprintf(buf.data(), buf.size(), fmt, ap);
    return std::string(buf.data(), static_cast<size_t>(n));
}

void print_prefixed(FILE* stream, std::ostream* extra, const std::string& color, const std::string& prefix,
                    const std::string& text)
{
    std::string line_prefix;
    std::string plain_prefix;
    if (!prefix.empty()) {
        const std::string& reset = color.empty() ? empty : terminal_color_normal;
        line_prefix = color + prefix + reset + ": ";
        plain_prefix = prefix + ": ";
    }
    size_t start = 0;
    // With prefix "Info", "a\nb\n" prints "Info: a" and "Info: b". A final newline leaves start at
    // the text's end, so no stray prefix follows; text without one stays an open, unflushed line.
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        bool closed = nl != std::string::npos;
        std::string line = text.substr(start, closed ? nl - start : std::string::npos);
        bool cont = !line.empty() && line[0] == Log::continuation_prefix[0];
        if (cont) {
            line.erase(0, 1);
        } else {
            fputs(line_prefix.c_str(), stream);
            if (extra) *extra << plain_prefix;
        }
        fputs(line.c_str(), stream);
        if (extra) *extra << line;
        if (closed) {
            fputc('\n', stream);
            fflush(stream);
            if (extra) {
                *extra << '\n';
                extra->flush();
            }
            start = nl + 1;
        } else {
            break;
        }
    }
}
}  // namespace

void Log::init(const std::string& appname, bool do_debug, std::ostream* extra_out)
{
    appname_ = appname;
    do_debug_ = do_debug;
    // Only the pointer is kept, so the stream must outlive all logging; null turns the copy off.
    extra_out_ = extra_out;
}

void Log::info(const char* fmt, ...)
{
    static const bool is_tty = isatty(fileno(stdout));
    va_list ap;
    va_start(ap, fmt);
    std::string text = format_va(fmt, ap);
    va_end(ap);
    const std::string& color = (do_debug_ && is_tty) ? terminal_color_cyan : empty;
    // Outside debug mode the prefix is empty and messages appear bare.
    print_prefixed(stdout, extra_out_, color, do_debug_ ? "Info" : "", text);
}

void Log::debug(const char* fmt, ...)
{
    static const bool is_tty = isatty(fileno(stdout));
    // Returning before the formatting keeps disabled debug messages cheap, though the caller still
    // evaluates the arguments.
    if (!do_debug_) {
        return;
    }
    va_list ap;
    va_start(ap, fmt);
    std::string text = format_va(fmt, ap);
    va_end(ap);
    print_prefixed(stdout, extra_out_, is_tty ? terminal_color_yellow : empty, "Debug", text);
}

void Log::error(const char* fmt, ...)
{
    // Errors test stderr, not stdout, so redirecting one leaves the other's colours alone.
    static const bool is_tty = isatty(fileno(stderr));
    va_list ap;
    va_start(ap, fmt);
    std::string text = format_va(fmt, ap);
    va_end(ap);
    print_prefixed(stderr, extra_out_, is_tty ? terminal_color_red : empty, "Error", text);
}

void Log::flush()
{
    fflush(stdout);
    fflush(stderr);
    if (extra_out_) {
        extra_out_->flush();
    }
}
