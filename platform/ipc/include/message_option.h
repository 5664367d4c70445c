// Per-call options: synchronous or one-way, and the wait time callers pass.
#ifndef MIVO_PLATFORM_IPC_MESSAGE_OPTION_H
#define MIVO_PLATFORM_IPC_MESSAGE_OPTION_H

#include <cstdint>

namespace MIVO {

class MessageOption {
public:
    enum : int { TF_SYNC = 0x00, TF_ASYNC = 0x01 };
    static constexpr int TF_WAIT_TIME = 8;

    explicit MessageOption(int flags = TF_SYNC, int waitTime = TF_WAIT_TIME) : flags_(flags), waitTime_(waitTime) {}

    int GetFlags() const { return flags_; }
    void SetFlags(int flags) { flags_ = flags; }
    // Kept for callers; a synchronous call waits for the answer or the
    // peer's death, whatever this says.
    int GetWaitTime() const { return waitTime_; }
    void SetWaitTime(int waitTime) { waitTime_ = waitTime; }
    bool IsAsync() const { return (flags_ & TF_ASYNC) != 0; }

private:
    int flags_;
    int waitTime_;
};

}  // namespace MIVO

#endif
