// Marks a scope that may block (file or device IO, a codec that waits on
// hardware). Only tasks of a pool runner that allows blocking may open one;
// the innermost scope's location is readable for diagnostics and tests.
#ifndef ENGINE_KIT_BASE_THREADING_SCOPED_BLOCKING_CALL_H
#define ENGINE_KIT_BASE_THREADING_SCOPED_BLOCKING_CALL_H

namespace base {

enum class BlockingType { MAY_BLOCK, WILL_BLOCK };

class ScopedBlockingCall {
public:
    ScopedBlockingCall(const char* location, BlockingType type) : previous_(Current()), type_(type)
    {
        Current() = location;
    }
    ~ScopedBlockingCall() { Current() = previous_; }
    ScopedBlockingCall(const ScopedBlockingCall&) = delete;
    ScopedBlockingCall& operator=(const ScopedBlockingCall&) = delete;

    BlockingType type() const { return type_; }
    // The location of the calling thread's innermost blocking scope, or null.
    static const char* CurrentLocation() { return Current(); }

private:
    static const char*& Current()
    {
        static thread_local const char* location = nullptr;
        return location;
    }
    const char* previous_;
    BlockingType type_;
};

}  // namespace base

#endif
