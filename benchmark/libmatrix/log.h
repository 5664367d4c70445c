// printf-style output at three levels. A line whose first byte is
// continuation_prefix continues the previous, still open output line.
#ifndef LIBMATRIX_LOG_H_
#define LIBMATRIX_LOG_H_

#include <ostream>
#include <string>

class Log {
public:
    static void init(const std::string& appname, bool do_debug = false, std::ostream* extra_out = nullptr);
    // Standard output; "Info" prefix only with debugging on.
    static void info(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
    // Standard output, only with debugging on.
    static void debug(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
    // Standard error, "Error: " prefix.
    static void error(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
    static void flush();
    static const std::string continuation_prefix;

private:
    static std::string appname_;
    static bool do_debug_;
    static std::ostream* extra_out_;
};

#endif  // LIBMATRIX_LOG_H_
