// Two sides of a comparison timed in turns (A B, B A, A B ...), so that a
// drift of the machine's load, and what one round leaves behind for the next
// (dirty pages, cold caches), falls on both sides alike, summed up by median and
// spread rather than by a mean one slow round can pull away.
#ifndef MIVO_BENCH_INTERLEAVED_H
#define MIVO_BENCH_INTERLEAVED_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace MIVO {
namespace bench {

// Rounds whose (max - min) / median exceeds this are too noisy to trust.
constexpr double kSpreadLimit = 0.20;

struct Spread {
    double median {0};
    double min {0};
    double max {0};

    double Relative() const { return median > 0 ? (max - min) / median : 0; }
};

// The median of a sorted, non-empty list.
inline double MedianOfSorted(const std::vector<double>& sorted)
{
    size_t n = sorted.size();
    return n % 2 != 0 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

inline Spread SpreadOf(std::vector<double> values)
{
    Spread s;
    if (values.empty()) {
        return s;
    }
    std::sort(values.begin(), values.end());
    s.median = MedianOfSorted(values);
    s.min = values.front();
    s.max = values.back();
    return s;
}

// The median of a list, 0 when empty.
inline double MedianOf(std::vector<double> values) { return SpreadOf(std::move(values)).median; }

// The median of a list with its 95 % interval from the order statistics
// (ranks n/2 -+ 0.98 sqrt(n), no assumption on the distribution): a second
// run's median outside it is more than noise. min and max carry the bounds.
inline Spread MedianInterval(std::vector<double> values)
{
    Spread s;
    if (values.empty()) {
        return s;
    }
    std::sort(values.begin(), values.end());
    double n = static_cast<double>(values.size());
    double half = 0.98 * std::sqrt(n);
    auto rank = [&](double r) {
        return static_cast<size_t>(std::min(n - 1, std::max(0.0, r)));
    };
    s.median = MedianOfSorted(values);
    s.min = values[rank(std::floor(n / 2 - half))];
    s.max = values[rank(std::ceil(n / 2 + half) - 1)];
    return s;
}

// The seconds each round of each side took.
struct Interleaved {
    std::vector<double> a;
    std::vector<double> b;
    bool failed {false};

    // One round of a side; a negative result is a failed round.
    using Round = std::function<double()>;

    // Records one pair, A first in even pairs and B first in odd ones;
    // returns the pair's total time, or < 0 when a round failed.
    double Pair(const Round& sideA, const Round& sideB)
    {
        bool aFirst = a.size() % 2 == 0;
        double ta = -1;
        double tb = -1;
        if (aFirst) {
            ta = sideA();
            tb = ta < 0 ? -1 : sideB();
        } else {
            tb = sideB();
            ta = tb < 0 ? -1 : sideA();
        }
        if (ta < 0 || tb < 0) {
            failed = true;
            return -1;
        }
        a.push_back(ta);
        b.push_back(tb);
        return ta + tb;
    }

    Spread SpreadA() const { return SpreadOf(a); }
    Spread SpreadB() const { return SpreadOf(b); }

    // True when either side's rounds vary by more than kSpreadLimit.
    bool Noisy() const { return SpreadA().Relative() > kSpreadLimit || SpreadB().Relative() > kSpreadLimit; }
};

// "<side> <median> <unit> (<min>–<max>, <spread> %)", the seconds shown
// times scale.
inline std::string DescribeSide(const char* side, const Spread& s, double scale = 1e3, const char* unit = "ms")
{
    char line[160];
    std::snprintf(line, sizeof(line), "%s %.2f %s (%.2f–%.2f, %.0f %%)", side, s.median * scale, unit, s.min * scale,
                  s.max * scale, s.Relative() * 100);
    return line;
}

// The note a ratio line ends with: how many pairs, and whether the spread
// is too wide for the ratio to be trusted.
inline std::string DescribeRuns(const Interleaved& runs)
{
    std::string note = "[" + std::to_string(runs.a.size()) + " interleaved pairs";
    if (runs.Noisy()) {
        char limit[64];
        std::snprintf(limit, sizeof(limit), "; SPREAD OVER %.0f %%, ratio unreliable", kSpreadLimit * 100);
        note += limit;
    }
    return note + "]";
}

}  // namespace bench
}  // namespace MIVO

#endif
