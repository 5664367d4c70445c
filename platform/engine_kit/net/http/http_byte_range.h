// Byte ranges of a Range header ("bytes=0-99,200-,-50").
#ifndef ENGINE_KIT_NET_HTTP_HTTP_BYTE_RANGE_H
#define ENGINE_KIT_NET_HTTP_HTTP_BYTE_RANGE_H

#include <cstdint>
#include <string>
#include <vector>

namespace net {

class HttpByteRange {
public:
    static constexpr int64_t kPositionNotSpecified = -1;

    static HttpByteRange Bounded(int64_t first, int64_t last) { return HttpByteRange(first, last, -1); }
    static HttpByteRange RightUnbounded(int64_t first) { return HttpByteRange(first, -1, -1); }
    static HttpByteRange Suffix(int64_t length) { return HttpByteRange(-1, -1, length); }

    int64_t first_byte_position() const { return first_; }
    int64_t last_byte_position() const { return last_; }
    int64_t suffix_length() const { return suffix_; }
    bool IsSuffixByteRange() const { return suffix_ != kPositionNotSpecified; }
    // Whether the positions are consistent (first <= last, lengths >= 0).
    bool IsValid() const;
    // Turns the range into absolute positions within a body of size bytes.
    // False when the range cannot be satisfied (it starts at or past the
    // end, the body is empty, or the range was not valid); the range is
    // left as it was then.
    bool ComputeBounds(int64_t size);

private:
    HttpByteRange(int64_t first, int64_t last, int64_t suffix) : first_(first), last_(last), suffix_(suffix) {}
    int64_t first_, last_, suffix_;
};

// Parses a Range header value. False (and ranges cleared) when the unit is
// not "bytes", the list is empty or any range is malformed.
bool ParseRangeHeader(const std::string& header, std::vector<HttpByteRange>* ranges);

}  // namespace net

#endif
