// Stack traces that host tools can symbolise: return addresses collected
// with the system unwinder, printed relative to the start of the mapped
// file that holds them, with the file's path.
#ifndef MIVO_PEXA_PORT_STACK_TRACE_MIVO_H
#define MIVO_PEXA_PORT_STACK_TRACE_MIVO_H

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "base/debug/proc_maps.h"

namespace base {
namespace debug {

class StackTrace {
public:
    static constexpr size_t kMaxTraces = 62;
    // The caller's stack, at most max frames (the first frame, this
    // constructor's own, is skipped).
    explicit StackTrace(size_t max = kMaxTraces);
    StackTrace(const uintptr_t* frames, size_t count) : frames_(frames, frames + count) {}

    const std::vector<uintptr_t>& frames() const { return frames_; }
    // "backtrace:\n" and the frames, at WARNING.
    void Print() const;
    void OutputToStream(std::ostream* os, const char* prefix = nullptr) const;
    std::string ToString() const;

private:
    std::vector<uintptr_t> frames_;
};

// One line a frame, against the regions given.
void OutputFrames(const std::vector<uintptr_t>& frames, const std::vector<MappedMemoryRegion>& regions,
                  const char* prefix, std::ostream* os);
// Byte comparison of path's end; false when path is shorter than suffix.
bool EndsWith(const std::string& path, const std::string& suffix);

}  // namespace debug
}  // namespace base

#endif  // MIVO_PEXA_PORT_STACK_TRACE_MIVO_H
