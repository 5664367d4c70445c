// Arbitrary add and delete lists: the result is the built-in list minus the
// first match of each delete entry, then every add entry in order.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "pexa_engine.h"

namespace {

std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    // First byte: flags; then "add lines" NUL "delete lines".
    uint8_t flags = data[0];
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    size_t nul = rest.find('\0');
    MIVO::Pexa::PexaInitArgs args;
    args.switches_to_add = Split(rest.substr(0, nul));
    if (nul != std::string::npos) args.switches_to_delete = Split(rest.substr(nul + 1));
    args.multi_renderer_process = flags & 1;
    args.is_enhance_surface = flags & 2;

    MIVO::Pexa::PexaInitArgs plain;
    plain.is_enhance_surface = args.is_enhance_surface;
    std::vector<std::string> expected;
    InitialWebEngineArgs(expected, plain);
    for (const std::string& unwanted : args.switches_to_delete) {
        auto it = std::find(expected.begin(), expected.end(), unwanted);
        if (it != expected.end()) expected.erase(it);
    }
    expected.insert(expected.end(), args.switches_to_add.begin(), args.switches_to_add.end());
    if (args.multi_renderer_process) expected.push_back("--enable-multi-renderer-process");

    std::vector<std::string> list;
    InitialWebEngineArgs(list, args);
    if (list != expected) std::abort();
    return 0;
}
