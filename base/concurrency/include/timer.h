// Millisecond timers, periodic or once, on one named loop thread.
//
// Periodic timers of one interval share a timerfd and fire together, in
// registration order; a once timer has a timerfd of its own and is
// forgotten after it fires. Register and Unregister may be called from any
// thread, also from a callback. The loop's state is shared with the loop
// thread, so a loop left running by Shutdown(false) never outlives what it
// uses; destroying a running Timer switches its loop off and joins it.
#ifndef MIVO_BASE_TIMER_H
#define MIVO_BASE_TIMER_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "event_reactor.h"
#include "utils_errors.h"

namespace MIVO {
namespace Utils {

class Timer {
public:
    using TimerCallback = std::function<void()>;
    using TimerCallbackPtr = std::shared_ptr<TimerCallback>;
    using TimerListCallback = std::function<void(int timerFd)>;

    // timeoutMs: the loop's wait per pass; -1 waits without limit.
    explicit Timer(const std::string& name, int timeoutMs = 1000);
    virtual ~Timer();

    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Starts the loop thread; 0x10016 when one exists.
    virtual uint32_t Setup();
    // Stops the loop: joins it (useJoin) or lets it end by itself. Not from
    // the loop thread (it is then left to end by itself).
    virtual void Shutdown(bool useJoin = true);

    // The new timer id, or 0x1000B (never an id) on failure.
    uint32_t Register(const TimerCallback& callback, uint32_t interval, bool once = false);
    // Unknown ids are ignored.
    void Unregister(uint32_t timerId);

protected:
    virtual uint32_t DoRegister(const TimerListCallback& callback, uint32_t interval, bool once, int& timerFd);
    virtual void DoUnregister(uint32_t interval);

    // 0x1000B gives 0x1000C and 0xFFFFFFFF gives 1; others are returned as
    // they are.
    static uint32_t GetValidId(uint32_t timerId);

private:
    struct TimerEntry {
        uint32_t timerId;
        uint32_t interval;
        TimerCallback callback;
        bool once;
        int timerFd;
    };
    using TimerEntryPtr = std::shared_ptr<TimerEntry>;
    using TimerEntryList = std::list<TimerEntryPtr>;

    // Everything the loop thread touches.
    struct LoopState {
        EventReactor reactor;
        std::mutex mutex;
        std::map<uint32_t, TimerEntryList> intervalToTimers;
        std::map<uint32_t, TimerEntryPtr> timerToEntries;
        std::map<int, uint32_t> timerFdMap;
        // Set while a loop thread runs on this state.
        std::mutex loopMutex;
        std::condition_variable loopEnded;
        bool loopActive = false;
        std::atomic<std::thread::id> loopThread{};
    };

    static void MainLoop(std::shared_ptr<LoopState> state, std::string name, int timeoutMs);
    static void OnTimer(LoopState& state, int timerFd);
    static void EraseUnusedTimerId(LoopState& state, uint32_t interval, const std::vector<uint32_t>& unusedIds);
    static void DoTimerListCallback(const TimerListCallback& callback, int timerFd);
    static void CancelIntervalTimers(LoopState& state, uint32_t interval);
    // Makes a waiting loop pass end now.
    static void WakeLoop(LoopState& state);
    int GetTimerFd(uint32_t interval);
    void StopLoop(bool useJoin, bool fromDestructor);

    std::shared_ptr<LoopState> state_;
    std::string name_;
    int timeoutMs_;
    std::mutex threadMutex_;  // guards thread_
    std::thread thread_;
    static std::atomic<uint32_t> timerId;
};

}  // namespace Utils
}  // namespace MIVO

#endif
