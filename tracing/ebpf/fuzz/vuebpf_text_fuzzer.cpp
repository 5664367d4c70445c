// Maps lines and kernel symbol lists.
#include <cstdint>
#include <string>
#include <vector>

#include "symbol_info.h"

using namespace MIVO::Developtools::Vuebpf;

// Feeds the same text to the maps-line parser and the kernel symbol parser, and traps when a
// result breaks its rule.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<MapsInfo::MapsItem> maps;
    std::size_t start = 0;
    // With <=, text ending in a newline yields a last empty line: "a\n" gives "a", then "" at
    // start 2, and start 3 ends the loop.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        MapsInfo::ParseMapsLine(1, text.substr(start, end - start), maps);
        start = end + 1;
    }
    for (const auto& item : maps) {
        if (item.fileName_.empty() || !MapsInfo::IsLegalFileName(item.fileName_)) {
            __builtin_trap();
        }
    }
    std::vector<uint8_t> payload;
    uint32_t n = KernelSymbolInfo::GetSymbolDataFromText(text, payload);
    if (n != payload.size()) {
        __builtin_trap();
    }
    return 0;
}
