// Any chunking of a NUL-separated stream gives the same messages as one
// chunk, and the splitter never keeps more than its limit.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "devtools/framing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    size_t chunk = data[0] % 17 + 1;
    const char* text = reinterpret_cast<const char*>(data + 1);
    size_t n = size - 1;
    const size_t limit = 64;  // small, so that the limit path is reached

    devtools::MessageSplitter whole(limit);
    std::vector<std::string> expected;
    bool whole_ok = whole.Feed(text, n, &expected);

    devtools::MessageSplitter pieces(limit);
    std::vector<std::string> got;
    bool pieces_ok = true;
    for (size_t i = 0; i < n && pieces_ok; i += chunk) {
        pieces_ok = pieces.Feed(text + i, std::min(chunk, n - i), &got);
        if (pieces.pending() > limit) std::abort();
    }
    if (whole_ok != pieces_ok || got != expected) std::abort();
    for (const std::string& m : got) {
        if (m.size() > limit || m.find('\0') != std::string::npos) std::abort();
    }
    return 0;
}
