/*
 * Collects return addresses with the unwinder and prints them against the process's memory map.
 * The constructor fills frames_ through TraceStackFrame; OutputToStream later reads the map and
 * leaves matching and formatting to OutputFrames. Addresses are thus resolved against the mappings
 * present at printing time, not at capture.
 */
#include "port/base/debug/stack_trace_mivo.h"

#include <unwind.h>

#include <cstdio>
#include <sstream>

#include "base/logging.h"

namespace base {
namespace debug {
namespace {

struct UnwindState {
    uintptr_t* frames;
    size_t count;
    size_t max;
    bool skipped_first;
};

// Runs once for each frame, with UnwindState carrying the progress between calls. Returning
// anything but _URC_NO_REASON ends the walk, which is how the limit is enforced.
_Unwind_Reason_Code TraceStackFrame(struct _Unwind_Context* context, void* arg)
{
    auto* state = static_cast<UnwindState*>(arg);
    uintptr_t ip = _Unwind_GetIP(context);
    if (ip != 0 && !state->skipped_first) {
        state->skipped_first = true;
        return _URC_NO_REASON;
    }
    state->frames[state->count++] = ip;
    return state->count >= state->max ? _URC_END_OF_STACK : _URC_NO_REASON;
}

}  // namespace

bool EndsWith(const std::string& path, const std::string& suffix)
{
    return path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
}

StackTrace::StackTrace(size_t max)
{
    // TraceStackFrame stores an address before it compares count with max, so it needs room for at
    // least one entry.
    if (max == 0) return;
    frames_.resize(max);
    UnwindState state{frames_.data(), 0, max, false};
    _Unwind_Backtrace(&TraceStackFrame, &state);
    // Drops the unused slots when the stack was shallower than max.
    frames_.resize(state.count);
}

void OutputFrames(const std::vector<uintptr_t>& frames, const std::vector<MappedMemoryRegion>& regions,
                  const char* prefix, std::ostream* os)
{
    for (size_t i = 0; i < frames.size(); ++i) {
        // For example, a return address of 0x7124 in a region starting at 0x7000 is looked up as
        // 0x7123 and printed as pc 0x123. An address without a named region is printed unrebased,
        // with "<unknown>".
        uintptr_t address = frames[i] - 1;  // inside the call, not after it
        const MappedMemoryRegion* found = nullptr;
        for (const MappedMemoryRegion& region : regions) {
            if (region.start <= address && address < region.end && !region.path.empty()) {
                found = &region;
                break;
            }
        }
        if (prefix) *os << prefix;
        if (found) address -= found->start;
        char line[64];
        std::snprintf(line, sizeof(line), "#%02zd pc 0x%016lx ", static_cast<ssize_t>(i), static_cast<unsigned long>(address));
        *os << line;
        if (found) {
            *os << found->path;
            // A package can hold several mapped files, so the path alone does not tell which one;
            // the region's file offset does.
            if (EndsWith(found->path, ".apk")) {
                char offset[48];
                std::snprintf(offset, sizeof(offset), " (offset 0x%llx)", found->offset);
                *os << offset;
            }
        } else {
            *os << "<unknown>";
        }
        *os << "\n";
    }
}

void StackTrace::OutputToStream(std::ostream* os, const char* prefix) const
{
    // Reading the maps is a file read; the trace is printed on the way down
    // anyway, so blocking here is allowed.
    std::string maps;
    std::vector<MappedMemoryRegion> regions;
    // If the map cannot be read, regions stays empty and the frames are still printed, each as
    // "<unknown>".
    if (!ReadProcMaps(&maps)) {
        LOG(ERROR) << "Failed to read /proc/self/maps";
    } else if (!ParseProcMaps(maps, &regions)) {
        LOG(ERROR) << "Failed to parse /proc/self/maps";
    }
    OutputFrames(frames_, regions, prefix, os);
}

std::string StackTrace::ToString() const
{
    std::ostringstream text;
    OutputToStream(&text);
    return text.str();
}

void StackTrace::Print() const { LOG(WARNING) << "backtrace:\n" << ToString(); }

}  // namespace debug
}  // namespace base
