// ParseStringToInt against a reference built on std::from_chars: both must
// accept the same texts and agree on the value.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "zaz_utils.h"

namespace {

bool Reference(const std::string& text, int32_t& value)
{
    size_t start = (!text.empty() && text[0] == '+') ? 1 : 0;
    // from_chars takes a '-' itself but no '+', and no sign after one.
    if (start == 1 && text.size() > 1 && text[1] == '-') {
        return false;
    }
    const char* first = text.data() + start;
    const char* last = text.data() + text.size();
    if (first == last) {
        return false;
    }
    auto [ptr, ec] = std::from_chars(first, last, value, 10);
    return ec == std::errc() && ptr == last;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    std::string text(reinterpret_cast<const char*>(bytes), size);
    int32_t expected = 0;
    int32_t parsed = 0;
    bool ok = Reference(text, expected);
    bool got = MIVO::ZAZ::ZazUtils::ParseStringToInt(text, parsed) == MIVO::ZAZ::ERR_OK;
    if (ok != got || (ok && expected != parsed)) {
        fprintf(stderr, "ParseStringToInt disagrees with the reference\n");
        abort();
    }
    return 0;
}
