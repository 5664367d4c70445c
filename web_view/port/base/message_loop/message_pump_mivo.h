// The UI thread's pump on the platform event handler: the kit's wake-ups
// become two descriptors (an eventfd for ready work, a timerfd for delayed
// work) that the thread's event handler watches; their readable callbacks
// run the kit's work between the platform's own events. The pump is
// attached to its delegate, never run.
#ifndef MIVO_PEXA_PORT_MESSAGE_PUMP_MIVO_H
#define MIVO_PEXA_PORT_MESSAGE_PUMP_MIVO_H

#include <cstdint>
#include <memory>
#include <optional>

#include "base/message_pump.h"
#include "base/task.h"
#include "event_handler_adapter.h"

namespace base {

class MessagePumpForUI;

class EventHandlerFileDescriptorListener : public MIVO::Pexa::EventHandlerFDListenerAdapter {
public:
    EventHandlerFileDescriptorListener(MessagePumpForUI* pump, int32_t immediate_fd, int32_t delayed_fd)
        : pump_(pump), immediate_fd_(immediate_fd), delayed_fd_(delayed_fd)
    {
    }
    ~EventHandlerFileDescriptorListener() override;
    void OnReadable(int32_t fd) override;

private:
    MessagePumpForUI* pump_;
    int32_t immediate_fd_;
    int32_t delayed_fd_;
};

class MessagePumpForUI : public MessagePump {
public:
    // Written to the immediate descriptor before going idle: a read of
    // exactly this value means only the probe is pending.
    static constexpr uint64_t kIdleProbe = uint64_t{1} << 32;

    MessagePumpForUI();
    ~MessagePumpForUI() override;
    MessagePumpForUI(const MessagePumpForUI&) = delete;
    MessagePumpForUI& operator=(const MessagePumpForUI&) = delete;

    // The thread's loop is the platform's: running this pump is a
    // programming error that stops the process.
    void Run(Delegate* delegate) override;
    void Quit() override;
    void ScheduleWork() override;
    void ScheduleDelayedWork(const NextWorkInfo& info) override;
    bool Attach(Delegate* delegate) override;

    // Once, on the UI thread, by the kit's thread controller.
    void AttachDelegate(Delegate* delegate);
    void OnImmediateWorkReadable();
    void OnDelayedWorkReadable();

    // Installs this pump as the kit's UI pump unless another UI pump
    // factory came first. Before start-up.
    static bool InstallForUI();

    int immediate_fd() const { return immediate_fd_; }
    int delayed_fd() const { return delayed_fd_; }
    bool quitting() const { return quitting_; }

private:
    void RunImmediateWork(bool probe);
    void RunDelayedWork();

    std::unique_ptr<RunLoop> run_loop_;
    bool quitting_ = false;
    Delegate* delegate_ = nullptr;
    std::optional<int64_t> armed_time_;
    int32_t immediate_fd_ = -1;
    int32_t delayed_fd_ = -1;
    std::unique_ptr<MIVO::Pexa::EventHandlerAdapter> event_handler_;
    std::shared_ptr<EventHandlerFileDescriptorListener> listener_;
};

// Microseconds to nanoseconds, saturating at the int64 ends.
int64_t MicrosToNanosSaturated(int64_t micros);

}  // namespace base

#endif  // MIVO_PEXA_PORT_MESSAGE_PUMP_MIVO_H
