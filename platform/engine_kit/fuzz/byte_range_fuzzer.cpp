// Any Range header: refused, or ranges that are valid and whose bounds in
// any body lie inside it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/http/http_byte_range.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string header(reinterpret_cast<const char*>(data), size);
    std::vector<net::HttpByteRange> ranges;
    if (!net::ParseRangeHeader(header, &ranges)) {
        if (!ranges.empty()) std::abort();
        return 0;
    }
    for (net::HttpByteRange range : ranges) {
        if (!range.IsValid()) std::abort();
        const int64_t body = static_cast<int64_t>(size) * 1000 + 1;
        if (range.ComputeBounds(body) &&
            (range.first_byte_position() < 0 || range.last_byte_position() >= body ||
             range.first_byte_position() > range.last_byte_position()))
            std::abort();
    }
    return 0;
}
