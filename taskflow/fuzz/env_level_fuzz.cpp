// The QRUN_LOG_LEVEL and QRUN_TRACE_LEVEL readers against a reference
// parser: a leading decimal integer (white space skipped, optional sign,
// trailing text ignored) within the signed 32-bit range selects 0..3.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "util/qrun_log.h"
#include "util/trace.h"

namespace {

// Parses the text independently of the runtime, after which the fuzz entry point maps the result
// to the level each reader should return and aborts on a difference. Reference returns false,
// leaving value untouched, when no digit follows the optional sign or the number does not fit.
bool Reference(const std::string& text, long long& value)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) {
        return false;
    }
    long long v = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        v = v * 10 + (text[i] - '0');
        // Checking after each digit keeps v from overflowing on long input. The bound is one above
        // INT32_MAX so that -2147483648 passes; a positive 2147483648 is refused by the range
        // check below.
        if (v > 2147483648LL) {
            return false;
        }
    }
    v = negative ? -v : v;
    if (v < INT32_MIN || v > INT32_MAX) {
        return false;
    }
    value = v;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (SetQRUNLogLevel(-1), true);
    (void)quiet;
    std::string text(reinterpret_cast<const char*>(data), size);
    // Environment values are C strings, so the reference must also stop at the first NUL.
    text = text.substr(0, text.find('\0'));
    long long value = 0;
    bool parsed = Reference(text, value);
    // The fallbacks differ: "2x" gives 2 for both, while "7" or "abc" gives 3 for the log and 1
    // for the trace.
    int expectedLog = parsed && value >= 0 && value <= 3 ? static_cast<int>(value) : 3;
    int expectedTrace = parsed && value >= 0 && value <= 3 ? static_cast<int>(value) : 1;
    int log = qrun::LogLevelFromEnv(text.c_str());
    int trace = qrun::TraceLevelFromEnv(text.c_str());
    if (log != expectedLog || trace != expectedTrace) {
        fprintf(stderr, "'%s': log %d (want %d), trace %d (want %d)\n", text.c_str(), log, expectedLog, trace,
                expectedTrace);
        abort();
    }
    return 0;
}
