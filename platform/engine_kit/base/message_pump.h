// The UI thread's pump. The kit's default waits on epoll with an eventfd
// for wake-ups; a platform's pump can take its place before start-up.
#ifndef ENGINE_KIT_BASE_MESSAGE_PUMP_H
#define ENGINE_KIT_BASE_MESSAGE_PUMP_H

#include <cstdint>
#include <memory>

namespace base {

class MessagePump {
public:
    class Delegate {
    public:
        virtual ~Delegate() = default;
        // Runs the tasks that are due. Returns the delay in ms until the
        // next delayed task, or -1 when there is none.
        virtual int64_t DoWork() = 0;
    };

    virtual ~MessagePump() = default;
    // Calls delegate->DoWork whenever work is scheduled or a delay expires,
    // until Quit. UI thread.
    virtual void Run(Delegate* delegate) = 0;
    // Ends the innermost Run once the current DoWork returns. UI thread.
    virtual void Quit() = 0;
    // Any thread: makes Run call DoWork soon.
    virtual void ScheduleWork() = 0;
};

std::unique_ptr<MessagePump> CreateDefaultMessagePump();

}  // namespace base

#endif
