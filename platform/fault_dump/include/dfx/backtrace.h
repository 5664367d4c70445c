// The platform fault-dump library: the calling thread's stack as text.
#ifndef DFX_BACKTRACE_H
#define DFX_BACKTRACE_H

#include <cstddef>
#include <string>

namespace MIVO {
namespace VuviewDFX {

// Fills out with one line per frame of the calling thread, at most
// maxFrames frames, innermost first: "#NN pc <hex> <file>(<symbol>+<off>)".
// fast is accepted for compatibility; frames always come from libunwind.
// Returns false when no frame could be read.
bool GetBacktrace(std::string& out, bool fast = false, size_t maxFrames = 256);

// Writes the calling thread's stack to fd (standard error when fd < 0).
bool PrintTrace(int fd = -1, size_t maxFrames = 256);

class DfxDumpCatcher {
public:
    DfxDumpCatcher() = default;
    DfxDumpCatcher(const DfxDumpCatcher&) = delete;
    DfxDumpCatcher& operator=(const DfxDumpCatcher&) = delete;

    // Dumps the stack of thread tid of process pid into msg. Only the
    // calling thread of the calling process can be dumped here; any other
    // target returns false. isJson is refused (plain text only).
    bool DumpCatch(int pid, int tid, std::string& msg, size_t maxFrames = 256, bool isJson = false);
};

}  // namespace VuviewDFX
}  // namespace MIVO

#endif
