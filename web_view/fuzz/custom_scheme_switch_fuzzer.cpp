// A "mivo-custom-scheme" value: every registered entry is a non-empty name
// without separators and options made only of the CORS and fetch bits.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pexa_application.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string value(reinterpret_cast<const char*>(data), size);
    auto schemes = MIVO::Pexa::ParseCustomSchemes(value);
    size_t entries = 1;
    for (char c : value) entries += c == ';';
    if (schemes.size() > entries) std::abort();
    for (const auto& scheme : schemes) {
        if (scheme.first.empty() || scheme.first.find_first_of(",;") != std::string::npos) std::abort();
        if ((scheme.second & ~(16 | 64)) != 0) std::abort();
    }
    return 0;
}
