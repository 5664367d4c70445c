// Durations and time points in microseconds. Arithmetic saturates: a sum
// or difference that overflows becomes the infinity of its sign, and an
// infinite operand gives an infinite result.
#ifndef ENGINE_KIT_BASE_TIME_H
#define ENGINE_KIT_BASE_TIME_H

#include <cstdint>
#include <limits>

#include "base/message_pump.h"

namespace base {

namespace time_internal {
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
// Both ends of the int64_t range are reserved as infinities, so a finite result that lands exactly
// on one counts as infinite from then on.
constexpr bool IsInf(int64_t v) { return v == kMax || v == kMin; }
// The first operand's infinity wins: kMax + kMin is kMax, and kMin + kMax is kMin. A finite sum
// can overflow only when both signs agree, so the sign of b tells the direction: (kMax - 1) + 5
// gives kMax.
inline int64_t SaturatedAdd(int64_t a, int64_t b)
{
    if (IsInf(a)) return a;
    if (IsInf(b)) return b;
    int64_t r;
    if (__builtin_add_overflow(a, b, &r)) return b > 0 ? kMax : kMin;
    return r;
}
// An infinite a wins, so kMax - kMax is kMax, not zero. Subtracting an infinity from a finite
// value flips its sign. On overflow a negative b means the result was too large, a positive one
// too small.
inline int64_t SaturatedSub(int64_t a, int64_t b)
{
    if (IsInf(a)) return a;
    if (b == kMax) return kMin;
    if (b == kMin) return kMax;
    int64_t r;
    if (__builtin_sub_overflow(a, b, &r)) return b < 0 ? kMax : kMin;
    return r;
}
}  // namespace time_internal

class TimeDelta {
public:
    constexpr TimeDelta() = default;
    static constexpr TimeDelta FromMicroseconds(int64_t us) { return TimeDelta(us); }
    static TimeDelta FromMilliseconds(int64_t ms) { return TimeDelta(Mul(ms, 1000)); }
    static TimeDelta FromSeconds(int64_t s) { return TimeDelta(Mul(s, 1000000)); }
    static constexpr TimeDelta Max() { return TimeDelta(time_internal::kMax); }
    static constexpr TimeDelta Min() { return TimeDelta(time_internal::kMin); }
    constexpr int64_t InMicroseconds() const { return us_; }
    // Truncates towards zero; an infinity stays the largest value of its sign.
    constexpr int64_t InMilliseconds() const { return is_inf() ? us_ : us_ / 1000; }
    constexpr bool is_inf() const { return time_internal::IsInf(us_); }
    constexpr bool is_zero() const { return us_ == 0; }
    TimeDelta operator+(TimeDelta o) const { return TimeDelta(time_internal::SaturatedAdd(us_, o.us_)); }
    TimeDelta operator-(TimeDelta o) const { return TimeDelta(time_internal::SaturatedSub(us_, o.us_)); }
    // Goes through the saturating subtraction because plain negation of kMin overflows. Here Min()
    // becomes Max() and Max() becomes Min(), so infinities stay infinite.
    TimeDelta operator-() const { return TimeDelta(time_internal::SaturatedSub(0, us_)); }
    constexpr bool operator<(TimeDelta o) const { return us_ < o.us_; }
    constexpr bool operator<=(TimeDelta o) const { return us_ <= o.us_; }
    constexpr bool operator>(TimeDelta o) const { return us_ > o.us_; }
    constexpr bool operator>=(TimeDelta o) const { return us_ >= o.us_; }
    constexpr bool operator==(TimeDelta o) const { return us_ == o.us_; }
    constexpr bool operator!=(TimeDelta o) const { return us_ != o.us_; }

private:
    constexpr explicit TimeDelta(int64_t us) : us_(us) {}
    // Takes the overflow direction from v alone, so factor must be positive.
    // FromSeconds(10000000000000) would need 10^19 microseconds, over the limit of about 9.22 *
    // 10^18, and gives the positive infinity. Infinite inputs overflow as well and keep their
    // sign.
    static int64_t Mul(int64_t v, int64_t factor)
    {
        int64_t r;
        if (__builtin_mul_overflow(v, factor, &r)) return v > 0 ? time_internal::kMax : time_internal::kMin;
        return r;
    }
    int64_t us_ = 0;
};

// A point of a clock: TimeTicks is monotonic, Time is wall-clock time
// (microseconds since the Unix epoch).
template <class Self>
class TimePoint {
public:
    static constexpr Self FromInternalValue(int64_t us) { return Self(us); }
    static constexpr Self Max() { return Self(time_internal::kMax); }
    static constexpr Self Min() { return Self(time_internal::kMin); }
    constexpr int64_t ToInternalValue() const { return us_; }
    // Zero doubles as "not set", so a Time exactly at the Unix epoch also reads as null.
    constexpr bool is_null() const { return us_ == 0; }
    constexpr bool is_inf() const { return time_internal::IsInf(us_); }
    Self operator+(TimeDelta d) const { return Self(time_internal::SaturatedAdd(us_, d.InMicroseconds())); }
    Self operator-(TimeDelta d) const { return Self(time_internal::SaturatedSub(us_, d.InMicroseconds())); }
    // Yields a duration, not a point. An infinite left side gives an infinity of its own sign,
    // even when both points are the same infinity.
    TimeDelta operator-(Self o) const
    {
        return TimeDelta::FromMicroseconds(time_internal::SaturatedSub(us_, o.us_));
    }
    constexpr bool operator<(Self o) const { return us_ < o.us_; }
    constexpr bool operator<=(Self o) const { return us_ <= o.us_; }
    constexpr bool operator>(Self o) const { return us_ > o.us_; }
    constexpr bool operator>=(Self o) const { return us_ >= o.us_; }
    constexpr bool operator==(Self o) const { return us_ == o.us_; }
    constexpr bool operator!=(Self o) const { return us_ != o.us_; }

protected:
    constexpr TimePoint() = default;
    constexpr explicit TimePoint(int64_t us) : us_(us) {}
    int64_t us_ = 0;
};

// A type apart from Time, so that comparing or subtracting points of the two clocks does not
// compile.
class TimeTicks : public TimePoint<TimeTicks> {
public:
    constexpr TimeTicks() = default;
    static TimeTicks Now() { return TimeTicks(MonotonicMicros()); }

private:
    // The base class builds its results with Self(us), which needs access to the private
    // constructor below.
    friend class TimePoint<TimeTicks>;
    constexpr explicit TimeTicks(int64_t us) : TimePoint(us) {}
};

class Time : public TimePoint<Time> {
public:
    constexpr Time() = default;
    static Time Now();
    static Time FromSecondsSinceUnixEpoch(double s);
    // Infinities are not marked: they come out as about 9.22e12 seconds of either sign, which
    // FromSecondsSinceUnixEpoch turns back into Max() or Min().
    double InSecondsFSinceUnixEpoch() const { return static_cast<double>(us_) / 1e6; }

private:
    friend class TimePoint<Time>;
    constexpr explicit Time(int64_t us) : TimePoint(us) {}
};

}  // namespace base

#endif
