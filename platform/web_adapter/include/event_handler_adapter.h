// Descriptor listeners on the owner thread's loop.
#ifndef MIVO_PEXA_EVENT_HANDLER_ADAPTER_H
#define MIVO_PEXA_EVENT_HANDLER_ADAPTER_H

#include <cstdint>
#include <memory>

namespace MIVO {
namespace Pexa {

class EventHandlerFDListenerAdapter {
public:
    virtual ~EventHandlerFDListenerAdapter() = default;
    // Called on the thread running the adapter's loop, again and again
    // while the descriptor stays readable.
    virtual void OnReadable(int32_t fileDescriptor) = 0;
};

// Owned by the caller. The thread that calls Run is the owner thread; add
// and remove may be called from any thread.
class EventHandlerAdapter {
public:
    static constexpr uint32_t INPUT_EVENT = 1u << 0;
    virtual ~EventHandlerAdapter() = default;
    // True when the descriptor is watched (level-triggered). False for a
    // bad descriptor, a null listener, an unknown mask or one already added.
    virtual bool AddFileDescriptorListener(int32_t fileDescriptor, uint32_t events,
                                           const std::shared_ptr<EventHandlerFDListenerAdapter>& listener) = 0;
    // No further OnReadable for the descriptor once this returns (when
    // called on the owner thread, even inside a callback).
    virtual void RemoveFileDescriptorListener(int32_t fileDescriptor) = 0;
    // Dispatches until Quit.
    virtual void Run() = 0;
    // Makes Run return; callable from any thread.
    virtual void Quit() = 0;
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_EVENT_HANDLER_ADAPTER_H
