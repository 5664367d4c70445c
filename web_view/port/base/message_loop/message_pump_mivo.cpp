/*
 * Drives the kit's delegate from two readable descriptors instead of a loop of its own. A write to
 * the eventfd or an expiry of the timerfd makes the platform's event handler call the listener,
 * which matches the descriptor and enters the pump. The pump then calls DoWork and, once nothing
 * is ready, DoIdleWork, and arms the timer for the next delayed task. A delegate has to be
 * attached first, because a wake-up without one returns early. Quit is final: later wake-ups only
 * drain their counter.
 */
#include "port/base/message_loop/message_pump_mivo.h"

#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <limits>

#include "base/logging.h"
#include "mivo_adapter_helper.h"

namespace base {
namespace {

// Both descriptors are non-blocking and yield an 8-byte counter, so a read with nothing pending
// fails at once and gives 0. A successful read resets the counter, which ends the readable state.
uint64_t ReadCounter(int fd)
{
    uint64_t value = 0;
    if (::read(fd, &value, sizeof(value)) != static_cast<ssize_t>(sizeof(value))) return 0;
    return value;
}

void WriteCounter(int fd, uint64_t value)
{
    // An eventfd write adds to the counter, so several wake-ups before the next read merge into
    // one callback.
    ssize_t ignored = ::write(fd, &value, sizeof(value));
    (void)ignored;
}

std::unique_ptr<MessagePump> MakePumpForUI() { return std::make_unique<MessagePumpForUI>(); }

}  // namespace

int64_t MicrosToNanosSaturated(int64_t micros)
{
    int64_t nanos;
    // The largest input that still fits is 9223372036854775; one more microsecond returns the
    // int64 maximum.
    if (__builtin_mul_overflow(micros, int64_t{1000}, &nanos)) {
        return micros > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    }
    return nanos;
}

EventHandlerFileDescriptorListener::~EventHandlerFileDescriptorListener()
{
    pump_ = nullptr;
    immediate_fd_ = -1;
    delayed_fd_ = -1;
}

void EventHandlerFileDescriptorListener::OnReadable(int32_t fd)
{
    if (fd < 0) {
        LOG(ERROR) << "EventHandlerFileDescriptorListener error fd";
        return;
    }
    if (!pump_) return;
    if (fd == immediate_fd_) {
        pump_->OnImmediateWorkReadable();
    } else if (fd == delayed_fd_) {
        pump_->OnDelayedWorkReadable();
    } else {
        LOG(ERROR) << "EventHandlerFileDescriptorListener invalid fd: " << fd;
    }
}

MessagePumpForUI::MessagePumpForUI()
{
    event_handler_ = MIVO::Pexa::MivoAdapterHelper::GetInstance()->GetEventHandlerAdapter();
    // Both descriptors stay -1 in this case, and the descriptor checks in the schedule and quit
    // paths then skip their work.
    if (!event_handler_) {
        LOG(ERROR) << "MessagePumpForUI creat event handler adapter failed";
        return;
    }
    immediate_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    CHECK(immediate_fd_ >= 0) << "cannot create the UI pump's eventfd";
    delayed_fd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    CHECK(delayed_fd_ >= 0) << "cannot create the UI pump's timerfd";
    listener_ = std::make_shared<EventHandlerFileDescriptorListener>(this, immediate_fd_, delayed_fd_);
    bool added = event_handler_->AddFileDescriptorListener(immediate_fd_, MIVO::Pexa::EventHandlerAdapter::INPUT_EVENT,
                                                           listener_) &&
                 event_handler_->AddFileDescriptorListener(delayed_fd_, MIVO::Pexa::EventHandlerAdapter::INPUT_EVENT,
                                                           listener_);
    if (!added) LOG(ERROR) << "MessagePumpForUI AddFileDescriptorListener failed";
}

MessagePumpForUI::~MessagePumpForUI()
{
    // The watches go before the descriptors are closed: a closed number can be reused by the
    // process, and the listener holds a raw pointer to this pump.
    if (event_handler_) {
        event_handler_->RemoveFileDescriptorListener(immediate_fd_);
        event_handler_->RemoveFileDescriptorListener(delayed_fd_);
    }
    if (immediate_fd_ >= 0) ::close(immediate_fd_);
    if (delayed_fd_ >= 0) ::close(delayed_fd_);
    listener_.reset();
    event_handler_.reset();
    run_loop_.reset();
}

bool MessagePumpForUI::InstallForUI() { return OverrideMessagePumpForUIFactory(&MakePumpForUI); }

void MessagePumpForUI::Run(Delegate*)
{
    CHECK(false) << "MessagePumpForUI::Run: the UI thread's loop is the platform's";
}

bool MessagePumpForUI::Attach(Delegate* delegate)
{
    AttachDelegate(delegate);
    return true;
}

void MessagePumpForUI::AttachDelegate(Delegate* delegate)
{
    delegate_ = delegate;
    run_loop_ = std::make_unique<RunLoop>();
    if (!run_loop_->BeforeRun()) NOTREACHED();
}

void MessagePumpForUI::ScheduleWork()
{
    // Any thread; also while quitting (the readable callback drains it).
    if (immediate_fd_ >= 0) WriteCounter(immediate_fd_, 1);
}

void MessagePumpForUI::ScheduleDelayedWork(const NextWorkInfo& info)
{
    if (quitting_ || delayed_fd_ < 0) return;
    // The deadline is already armed, so the system call is spared. RunDelayedWork clears
    // armed_time_ when the timer has fired, or the same time could not be armed again.
    if (armed_time_ && *armed_time_ == info.delayed_run_time) return;
    armed_time_ = info.delayed_run_time;
    int64_t nanos = MicrosToNanosSaturated(info.delayed_run_time);
    struct itimerspec spec {};
    // The time is absolute, so no current time is subtracted: 1500000 microseconds become 1 s and
    // 500000000 ns.
    spec.it_value.tv_sec = nanos / 1000000000;
    spec.it_value.tv_nsec = nanos % 1000000000;
    ::timerfd_settime(delayed_fd_, TFD_TIMER_ABSTIME, &spec, nullptr);
}

void MessagePumpForUI::OnImmediateWorkReadable()
{
    // Once quitting nothing runs, but the counter is still drained: the
    // event handler calls again for as long as it stays readable.
    uint64_t value = ReadCounter(immediate_fd_);
    if (quitting_) return;
    // Work scheduled after the probe was written adds to it: the read then gives 4294967297, not
    // 4294967296, and idling waits for another probe round.
    RunImmediateWork(value == kIdleProbe);
}

void MessagePumpForUI::RunImmediateWork(bool probe)
{
    if (!delegate_) return;
    NextWorkInfo info;
    do {
        // Tested on every turn because a task run by DoWork may call Quit.
        if (quitting_) return;
        info = delegate_->DoWork();
    } while (info.is_immediate());
    if (quitting_) return;
    if (!probe) {
        // Yield to the platform's other events once before going idle.
        WriteCounter(immediate_fd_, kIdleProbe);
        return;
    }
    delegate_->DoIdleWork();
    if (info.delayed_run_time == NextWorkInfo::kNoDelayedWork) return;
    ScheduleDelayedWork(info);
}

void MessagePumpForUI::OnDelayedWorkReadable()
{
    ReadCounter(delayed_fd_);
    if (quitting_) return;
    RunDelayedWork();
}

void MessagePumpForUI::RunDelayedWork()
{
    armed_time_.reset();
    if (!delegate_) return;
    // One DoWork per expiry; work that is still ready goes back through the eventfd, so the
    // platform's events get a turn in between.
    NextWorkInfo info = delegate_->DoWork();
    if (quitting_) return;
    if (info.is_immediate()) {
        ScheduleWork();
        return;
    }
    delegate_->DoIdleWork();
    if (info.delayed_run_time != NextWorkInfo::kNoDelayedWork) ScheduleDelayedWork(info);
}

void MessagePumpForUI::Quit()
{
    if (quitting_) return;
    quitting_ = true;
    if (delayed_fd_ >= 0) ReadCounter(delayed_fd_);
    if (immediate_fd_ >= 0) ReadCounter(immediate_fd_);
    // Empty when no delegate was attached. Otherwise this AfterRun pairs with the BeforeRun of
    // AttachDelegate.
    if (run_loop_) {
        run_loop_->AfterRun();
        run_loop_.reset();
    }
}

}  // namespace base
