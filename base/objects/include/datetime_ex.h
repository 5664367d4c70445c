// Wall-clock seconds and days since the Unix epoch, local broken-down times,
// the local offset from UTC and monotonic ticks. None of them logs.
#ifndef MIVO_BASE_DATETIME_EX_H
#define MIVO_BASE_DATETIME_EX_H

#include <ctime>
#include <cstdint>

namespace MIVO {

int64_t GetSecondsSince1970ToNow();
int64_t GetDaysSince1970ToNow();
// mktime of a local broken-down time (taken by value: the caller's record is
// not normalised); -1 when mktime fails.
int64_t GetSecondsSince1970ToPointTime(struct tm inputTm);
// Absolute difference in seconds; -1 when either conversion fails.
int64_t GetSecondsBetween(struct tm inputTm1, struct tm inputTm2);
bool GetSystemCurrentTime(struct tm* curTime);
// Local offset from UTC in whole hours, truncated toward zero, daylight
// saving included.
bool GetLocalTimeZone(int& timezone);
// Monotonic clock in milliseconds and microseconds; 0 if it cannot be read.
int64_t GetTickCount();
int64_t GetMicroTickCount();

}  // namespace MIVO

#endif  // MIVO_BASE_DATETIME_EX_H
