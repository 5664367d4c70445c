/*
 * Reads the wall clock and the monotonic clock and turns them into counts of seconds, days,
 * milliseconds or microseconds, or into local calendar fields. Wall-clock values come through one
 * helper and can jump when the system time is set; the tick functions use CLOCK_MONOTONIC and suit
 * measuring intervals.
 */
#include "datetime_ex.h"

#include <sys/time.h>

namespace MIVO {

namespace {

constexpr int64_t SECONDS_PER_DAY = 86400;
constexpr int64_t SECONDS_PER_HOUR = 3600;
constexpr int64_t MICROS_PER_SECOND = 1000000;
constexpr int64_t NANOS_PER_MICRO = 1000;
constexpr int64_t MICROS_PER_MILLI = 1000;

time_t NowSeconds()
{
    struct timeval now = {0, 0};
    gettimeofday(&now, nullptr);
    return now.tv_sec;
}

}  // namespace

int64_t GetSecondsSince1970ToNow()
{
    return static_cast<int64_t>(NowSeconds());
}

int64_t GetDaysSince1970ToNow()
{
    return GetSecondsSince1970ToNow() / SECONDS_PER_DAY;
}

// The fields are read as local time. mktime normalises the structure it is given, which here is
// the by-value copy, so the caller's fields stay as they were.
int64_t GetSecondsSince1970ToPointTime(struct tm inputTm)
{
    const time_t seconds = mktime(&inputTm);
    return seconds == static_cast<time_t>(-1) ? -1 : static_cast<int64_t>(seconds);
}

// The distance is absolute, so argument order does not matter; -1 means that one of the times
// could not be converted.
int64_t GetSecondsBetween(struct tm inputTm1, struct tm inputTm2)
{
    const int64_t first = GetSecondsSince1970ToPointTime(inputTm1);
    const int64_t second = GetSecondsSince1970ToPointTime(inputTm2);
    if (first == -1 || second == -1) {
        return -1;
    }
    return first >= second ? first - second : second - first;
}

bool GetSystemCurrentTime(struct tm* curTime)
{
    if (curTime == nullptr) {
        return false;
    }
    const time_t now = NowSeconds();
    return localtime_r(&now, curTime) != nullptr;
}

bool GetLocalTimeZone(int& timezone)
{
    // The local time's own offset: comparing mktime of the local and UTC
    // fields would lose the daylight-saving hour.
    const time_t now = NowSeconds();
    struct tm local = {};
    if (localtime_r(&now, &local) == nullptr) {
        return false;
    }
    // Whole hours, truncated toward zero: an offset of 19800 seconds gives 5.
    timezone = static_cast<int>(local.tm_gmtoff / SECONDS_PER_HOUR);
    return true;
}

int64_t GetTickCount()
{
    return GetMicroTickCount() / MICROS_PER_MILLI;
}

int64_t GetMicroTickCount()
{
    struct timespec ts = {0, 0};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Nanoseconds are cut, not rounded: 2 s and 5999 ns give 2000005.
    return static_cast<int64_t>(ts.tv_sec) * MICROS_PER_SECOND + ts.tv_nsec / NANOS_PER_MICRO;
}

}  // namespace MIVO
