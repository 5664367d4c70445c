/*
 * Parses a Range header into byte ranges and later fits a range to a body of known size.
 * ParseRangeHeader checks the unit, splits the list at commas and builds bounded, open-ended or
 * suffix ranges. ComputeBounds then rewrites such a range in place as absolute first and last
 * positions, both inclusive.
 */
#include "net/http/http_byte_range.h"

#include <cctype>
#include <limits>

namespace net {
namespace {

std::string Trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// Decimal digits only, no sign, no overflow.
bool ParsePosition(const std::string& s, int64_t* out)
{
    // The largest int64_t has 19 digits; leading zeros count towards the limit.
    if (s.empty() || s.size() > 19) return false;
    int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        // Tested before multiplying, so v cannot overflow: after 922337203685477580 a final 7
        // passes and an 8 is refused.
        if (v > (std::numeric_limits<int64_t>::max() - (c - '0')) / 10) return false;
        v = v * 10 + (c - '0');
    }
    *out = v;
    return true;
}

}  // namespace

bool HttpByteRange::IsValid() const
{
    if (IsSuffixByteRange()) return suffix_ >= 0 && first_ == kPositionNotSpecified && last_ == kPositionNotSpecified;
    if (first_ < 0) return false;
    return last_ == kPositionNotSpecified || last_ >= first_;
}

bool HttpByteRange::ComputeBounds(int64_t size)
{
    if (size <= 0 || !IsValid()) return false;
    if (IsSuffixByteRange()) {
        if (suffix_ == 0) return false;
        // For a body of 100 bytes, a suffix of 30 gives 70-99, and a suffix of 200 gives the whole
        // body, 0-99.
        first_ = suffix_ >= size ? 0 : size - suffix_;
        last_ = size - 1;
        // Clearing the suffix makes this an ordinary bounded range, so IsValid still holds
        // afterwards.
        suffix_ = kPositionNotSpecified;
        return true;
    }
    if (first_ >= size) return false;
    if (last_ == kPositionNotSpecified || last_ >= size) last_ = size - 1;
    return true;
}

bool ParseRangeHeader(const std::string& header, std::vector<HttpByteRange>* ranges)
{
    ranges->clear();
    size_t eq = header.find('=');
    if (eq == std::string::npos) return false;
    std::string unit = Trim(header.substr(0, eq));
    if (unit.size() != 5) return false;
    for (size_t i = 0; i < 5; ++i) {
        if (std::tolower(static_cast<unsigned char>(unit[i])) != "bytes"[i]) return false;
    }
    std::string list = header.substr(eq + 1);
    size_t start = 0;
    for (;;) {
        size_t comma = list.find(',', start);
        std::string spec = Trim(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        size_t dash = spec.find('-');
        // An empty element has no dash, so "bytes=0-1,,5-6" fails as a whole.
        if (dash == std::string::npos) {
            ranges->clear();
            return false;
        }
        std::string first = Trim(spec.substr(0, dash)), last = Trim(spec.substr(dash + 1));
        int64_t a, b;
        if (first.empty()) {
            if (!ParsePosition(last, &b)) {
                ranges->clear();
                return false;
            }
            ranges->push_back(HttpByteRange::Suffix(b));
        } else if (!ParsePosition(first, &a)) {
            ranges->clear();
            return false;
        } else if (last.empty()) {
            ranges->push_back(HttpByteRange::RightUnbounded(a));
        } else if (!ParsePosition(last, &b) || b < a) {
            ranges->clear();
            return false;
        } else {
            ranges->push_back(HttpByteRange::Bounded(a, b));
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return !ranges->empty();
}

}  // namespace net
