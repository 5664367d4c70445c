/*
 * Delivers display ticks from a timer to callbacks that asked for one. The first RequestVsync
 * starts the timer and a detached thread; each request is queued under mutex_, and the thread
 * takes the whole queue at the next tick and runs the callbacks. A request is served once, so a
 * caller that wants every tick asks again. The timer settings are written before the thread starts
 * and then stay fixed, which lets the loop read them without the lock.
 */
#include "vsync_adapter_impl.h"

#include <pthread.h>
#include <sched.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "hooks.h"
#include "log_adapter.h"
#include "settings.h"

namespace MIVO {
namespace Pexa {
namespace {

constexpr int64_t NS_PER_SECOND = 1000000000;

int64_t NowNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * NS_PER_SECOND + now.tv_nsec;
}

// Splits nanoseconds into seconds and remainder: 1500000000 becomes 1 s and 500000000 ns.
timespec ToTimespec(int64_t ns)
{
    timespec value {};
    value.tv_sec = static_cast<time_t>(ns / NS_PER_SECOND);
    value.tv_nsec = static_cast<long>(ns % NS_PER_SECOND);
    return value;
}

}  // namespace

VSyncAdapterImpl& VSyncAdapterImpl::GetInstance()
{
    static VSyncAdapterImpl* instance = new VSyncAdapterImpl();
    return *instance;
}

int64_t VSyncAdapterImpl::ConfiguredPeriod()
{
    // MIVO_WEB_VSYNC_HZ: the display rate; 0 means the display reports none.
    std::string text = Settings::Get("MIVO_WEB_VSYNC_HZ", "60");
    char* end = nullptr;
    long hz = std::strtol(text.c_str(), &end, 10);
    // Text that is not wholly a number, or a rate outside 0 to 1000, falls back to 60: "abc",
    // "60x" and "1001" all do.
    if (end == text.c_str() || *end != '\0' || hz < 0 || hz > 1000) {
        hz = 60;
    }
    // Integer division: 60 Hz gives 16666666 ns. Zero is kept apart to avoid dividing by it.
    return hz == 0 ? 0 : NS_PER_SECOND / hz;
}

bool VSyncAdapterImpl::EnsureStarted()
{
    // Called under mutex_.
    if (started_) {
        return timerFd_ >= 0;
    }
    // Set before the attempt, so a failed start is not retried; later calls see timerFd_ at -1 and
    // return false.
    started_ = true;
    int64_t period = ConfiguredPeriod();
    period_.store(period, std::memory_order_relaxed);
    // Without a reported rate the thread still ticks at 60 Hz.
    tickNs_ = period > 0 ? period : NS_PER_SECOND / 60;
    timerFd_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    if (timerFd_ < 0) {
        VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, "WebAdapter", "timerfd_create failed: %{public}d", errno);
        return false;
    }
    // The first tick is due one period from now. The time is absolute, matching TFD_TIMER_ABSTIME,
    // and is the base for the timestamps in Loop.
    startNs_ = NowNs() + tickNs_;
    itimerspec spec {};
    spec.it_value = ToTimespec(startNs_);
    spec.it_interval = ToTimespec(tickNs_);
    if (timerfd_settime(timerFd_, TFD_TIMER_ABSTIME, &spec, nullptr) != 0) {
        close(timerFd_);
        timerFd_ = -1;
        return false;
    }
    std::thread(&VSyncAdapterImpl::Loop, this).detach();  // the adapter is never destroyed
    return true;
}

// The callback runs later on the vsync thread with the tick's time and data, so whatever data
// points to must live until then.
VSyncErrorCode VSyncAdapterImpl::RequestVsync(void* data, std::function<void(int64_t, void*)> callback)
{
    if (!callback || Hooks::ShouldFail("vsync.request")) {
        return VSyncErrorCode::ERROR;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (!EnsureStarted()) {
        return VSyncErrorCode::ERROR;
    }
    pending_.push_back({data, std::move(callback)});
    return VSyncErrorCode::SUCCESS;
}

int64_t VSyncAdapterImpl::QueryVSyncPeriod()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!started_) {
        // Asking for the period does not start the timer. Until a request does, the setting is
        // read anew; afterwards the stored value holds, and it is 0 when no rate is reported even
        // though ticks continue.
        return ConfiguredPeriod();
    }
    return period_.load(std::memory_order_relaxed);
}

void VSyncAdapterImpl::Loop()
{
    pthread_setname_np(pthread_self(), "web_vsync");
    // A display's vsync thread runs at a real-time priority, so that a busy
    // machine does not make it miss ticks; without the right to it, the
    // thread stays as it is.
    sched_param param {};
    param.sched_priority = 2;
    (void)pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    uint64_t index = 0;
    for (;;) {
        uint64_t expirations = 0;
        ssize_t got = read(timerFd_, &expirations, sizeof(expirations));
        if (got != static_cast<ssize_t>(sizeof(expirations))) {
            if (got < 0 && errno == EINTR) {
                continue;
            }
            VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, "WebAdapter", "vsync timer read failed");
            return;
        }
        // read gives the number of ticks since the last read, more than one if the thread was
        // late. Adding them all keeps index in step with the clock.
        index += expirations;
        // A dropped vsync delivers nothing; the requests wait for the next.
        if (Hooks::ShouldFail("vsync.drop")) {
            continue;
        }
        // The scheduled time, not the time of waking. Index 1 is startNs_; if the next read
        // reports 3 ticks, index is 4 and the time is startNs_ + 3 * tickNs_, delivered once.
        int64_t timestamp = startNs_ + static_cast<int64_t>(index - 1) * tickNs_;
        std::vector<Request> ready;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Callbacks run after the lock is released, so they may call RequestVsync; such a
            // request lands in the emptied queue and waits for the next tick.
            ready.swap(pending_);
        }
        for (auto& request : ready) {
            request.callback(timestamp, request.data);
        }
    }
}

}  // namespace Pexa
}  // namespace MIVO
