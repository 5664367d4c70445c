// How the distributed-input kit stand-in answers, set by tests and tools.
//
// Calls are named "PrepareRemoteInput", "UnprepareRemoteInput",
// "StartRemoteInput" and "StopRemoteInput"; each call adds a journal line
// (component "dinput"). Filter-out rules come from the file
// MIVO_DINPUT_FILTER_FILE, read at each query: lines
// "<network id> <key code>" ("*" matches any), '#' starts a comment.
#ifndef MIVO_PLATFORM_DINPUT_KIT_PROGRAM_H
#define MIVO_PLATFORM_DINPUT_KIT_PROGRAM_H

#include <cstdint>
#include <string>

namespace MIVO {
namespace DistributedHardware {
namespace DistributedInput {

struct KitAnswer {
    enum Mode { AFTER, NEVER, REFUSE };
    Mode mode = AFTER;
    int32_t delayMs = 0;  // AFTER: the answer comes this much later
    int32_t status = 0;   // AFTER: the answer's status; REFUSE: the call's result
};

namespace KitProgram {

// How the named call answers from now on (default: at once, status 0).
void Set(const std::string& call, KitAnswer answer);
// Back to the defaults; held requests are dropped.
void Reset();
// Answers the oldest request of call held by NEVER with status, on the
// kit's thread; false when none is held.
bool AnswerHeld(const std::string& call, int32_t status);
// Reports a session state to the registered callback, on the kit's thread.
void SendSessionState(const std::string& devId, uint32_t status);

}  // namespace KitProgram
}  // namespace DistributedInput
}  // namespace DistributedHardware
}  // namespace MIVO

#endif
