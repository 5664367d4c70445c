#include "datetime_ex.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace MIVO {
namespace {

// Sets TZ for the test and restores it afterwards.
class ZoneGuard {
public:
    explicit ZoneGuard(const char* zone)
    {
        const char* old = getenv("TZ");
        hadOld_ = old != nullptr;
        if (hadOld_) {
            old_ = old;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneGuard()
    {
        if (hadOld_) {
            setenv("TZ", old_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    bool hadOld_ = false;
    std::string old_;
};

struct tm MakeTime(int year, int month, int day, int hour)
{
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_isdst = -1;
    return t;
}

TEST(DateTimeExTest, SecondsBetween)
{
    ZoneGuard zone("UTC0");
    const struct tm a = MakeTime(2024, 3, 1, 0);
    const struct tm b = MakeTime(2024, 3, 2, 1);
    EXPECT_EQ(GetSecondsBetween(a, a), 0);
    EXPECT_EQ(GetSecondsBetween(a, b), 90000);
    EXPECT_EQ(GetSecondsBetween(b, a), 90000);
    EXPECT_EQ(GetSecondsSince1970ToPointTime(MakeTime(1970, 1, 2, 0)), 86400);

    struct tm huge = a;
    huge.tm_year = INT_MAX;
    huge.tm_mon = INT_MAX;  // the normalised year overflows
    EXPECT_EQ(GetSecondsSince1970ToPointTime(huge), -1);
    EXPECT_EQ(GetSecondsBetween(huge, a), -1);
    EXPECT_EQ(GetSecondsBetween(a, huge), -1);

    const int64_t seconds = GetSecondsSince1970ToNow();
    EXPECT_GT(seconds, 1700000000);
    EXPECT_NEAR(GetDaysSince1970ToNow(), seconds / 86400, 1);
    EXPECT_FALSE(GetSystemCurrentTime(nullptr));
    struct tm now = {};
    ASSERT_TRUE(GetSystemCurrentTime(&now));
    EXPECT_GE(now.tm_year, 123);
}

TEST(DateTimeExTest, LocalTimeZoneIncludesDaylightSaving)
{
    struct Case {
        const char* zone;
        int expected;  // INT_MIN: 1, or 2 while daylight saving is in effect
    };
    const std::vector<Case> cases = {
        {"UTC0", 0},
        {"CET-1CEST,0/0,J365/25", 2},  // daylight saving all year
        {"CET-1", 1},
        {"CET-1CEST,M3.5.0,M10.5.0/3", INT_MIN},
        {"IST-5:30", 5},
        {"NST3:30", -3},
    };
    for (const auto& c : cases) {
        ZoneGuard zone(c.zone);
        int expected = c.expected;
        if (expected == INT_MIN) {
            time_t now = time(nullptr);
            struct tm local = {};
            localtime_r(&now, &local);
            expected = local.tm_isdst > 0 ? 2 : 1;
        }
        int hours = 99;
        ASSERT_TRUE(GetLocalTimeZone(hours)) << c.zone;
        EXPECT_EQ(hours, expected) << c.zone;
    }
}

TEST(DateTimeExTest, TicksAreMonotonicAndAgree)
{
    int64_t previous = GetTickCount();
    for (int i = 0; i < 1000; ++i) {
        const int64_t before = GetMicroTickCount();
        const int64_t millis = GetTickCount();
        const int64_t after = GetMicroTickCount();
        EXPECT_LE(before / 1000, millis);
        EXPECT_LE(millis, after / 1000);
        EXPECT_GE(millis, previous);
        previous = millis;
    }
}

}  // namespace
}  // namespace MIVO
