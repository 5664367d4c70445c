/*
 * Turns the calling thread's errno and the local clock into text. GetErrorMsg reads errno when it
 * is called, so it must run before another library call can change the value.
 */
#include "common.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include "bounds_checked.h"

namespace COMMON {
namespace {
constexpr size_t ERROR_MSG_SIZE = 256;
constexpr size_t TIME_STR_SIZE = 32;
constexpr int YEAR_BASE = 1900;
}  // namespace

std::string GetErrorMsg()
{
    char buffer[ERROR_MSG_SIZE] = {0};
    // GNU strerror_r may return a static text instead of filling buffer.
    auto result = strerror_r(errno, buffer, sizeof(buffer));
    if constexpr (std::is_same_v<decltype(result), char*>) {
        return result != nullptr ? std::string(result) : std::string(buffer);
    } else {
        return std::string(buffer);
    }
}

std::string GetTimeStr()
{
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    char text[TIME_STR_SIZE] = {0};
    // tm_year counts from 1900 and tm_mon from 0, so 125 and 0 print as 202501.
    if (sprintf_s(text, sizeof(text), "%04d%02d%02d_%02d%02d%02d", local.tm_year + YEAR_BASE, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec) < 0) {
        return "";
    }
    return text;
}
}  // namespace COMMON
