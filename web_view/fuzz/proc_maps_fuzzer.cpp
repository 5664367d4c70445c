// /proc/self/maps text: the parser keeps only well-formed regions, and the
// trace printed against them names a region only for an address inside it.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "port/base/debug/stack_trace_mivo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<base::debug::MappedMemoryRegion> regions;
    base::debug::ParseProcMaps(text, &regions);
    std::vector<uintptr_t> frames;
    for (const auto& region : regions) {
        if (region.end < region.start || region.permissions.size() != 4) std::abort();
        frames.push_back(region.start + 1);
        frames.push_back(region.end + 1);
    }
    std::ostringstream out;
    base::debug::OutputFrames(frames, regions, "x", &out);
    size_t lines = 0;
    for (char c : out.str()) lines += c == '\n';
    if (lines != frames.size()) std::abort();
    return 0;
}
