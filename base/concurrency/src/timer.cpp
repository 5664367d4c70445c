/*
 * Runs callbacks at given intervals on one loop thread that waits in a reactor. Setup starts the
 * loop, Register arms a timer descriptor, and OnTimer finds the entries of a descriptor that fired
 * and calls them without holding a lock. Repeating timers of equal interval share a descriptor,
 * while a once timer has its own. What the loop needs sits in LoopState, held by shared_ptr, so
 * that a detached loop can outlive the Timer. threadMutex_ guards the thread handle and is taken
 * before loopMutex; state_->mutex guards the timer maps.
 */
#include "timer.h"

#include <sys/prctl.h>

#include <algorithm>

#include "utils_log.h"

namespace MIVO {
namespace Utils {

std::atomic<uint32_t> Timer::timerId{1};

Timer::Timer(const std::string& name, int timeoutMs)
    : state_(std::make_shared<LoopState>()), name_(name), timeoutMs_(timeoutMs)
{
}

Timer::~Timer()
{
    StopLoop(true, true);
}

uint32_t Timer::Setup()
{
    // A pass that finds an earlier, detached loop still active waits for its end and then tries
    // again from the top, since another Setup may have got in first.
    for (;;) {
        {
            std::lock_guard<std::mutex> threadLock(threadMutex_);
            if (thread_.joinable()) {
                return TIMER_ERR_INVALID_VALUE;
            }
            std::lock_guard<std::mutex> loopLock(state_->loopMutex);
            if (!state_->loopActive) {
                // Both are set before the thread exists. If the loop switched the reactor on
                // itself, it could undo a Shutdown that came right after Setup.
                state_->loopActive = true;
                state_->reactor.SwitchOn();
                thread_ = std::thread(&Timer::MainLoop, state_, name_, timeoutMs_);
                return TIMER_ERR_OK;
            }
            if (state_->loopThread.load() == std::this_thread::get_id()) {
                return TIMER_ERR_INVALID_VALUE;  // that loop is the caller
            }
        }
        // A loop left to end by itself must be gone before another starts
        // on the same reactor.
        std::unique_lock<std::mutex> loopLock(state_->loopMutex);
        if (state_->loopActive) {
            WakeLoop(*state_);
            state_->loopEnded.wait(loopLock, [this] { return !state_->loopActive; });
        }
    }
}

// Works on the shared state and its own copies, not on a Timer, which may be gone before a
// detached loop ends. CleanUp has to come before loopActive falls, because Setup takes that as
// leave to start another loop on the same reactor.
void Timer::MainLoop(std::shared_ptr<LoopState> state, std::string name, int timeoutMs)
{
    prctl(PR_SET_NAME, name.c_str(), 0, 0, 0);
    state->loopThread.store(std::this_thread::get_id());
    if (state->reactor.SetUp() == TIMER_ERR_OK) {
        state->reactor.RunLoop(timeoutMs);
    }
    state->reactor.CleanUp();
    std::lock_guard<std::mutex> lock(state->loopMutex);
    state->loopActive = false;
    state->loopThread.store(std::thread::id());
    state->loopEnded.notify_all();
}

void Timer::WakeLoop(LoopState& state)
{
    // The reactor is part of the state, so a shared_ptr stored in its callback would form a cycle
    // that keeps both alive.
    LoopState* s = &state;
    int timerFd = -1;
    // A once timer of 0 ms that removes itself when it has woken the wait.
    s->reactor.ScheduleTimer([s](int fd) { s->reactor.CancelTimer(fd); }, 0, timerFd, true);
}

void Timer::Shutdown(bool useJoin)
{
    StopLoop(useJoin, false);
}

void Timer::StopLoop(bool useJoin, bool fromDestructor)
{
    std::thread loop;
    {
        // Taken out under the lock, joined without it: the loop's own
        // callbacks may call Shutdown meanwhile.
        std::lock_guard<std::mutex> threadLock(threadMutex_);
        if (thread_.joinable() && thread_.get_id() == std::this_thread::get_id()) {
            state_->reactor.SwitchOff();
            UTILS_LOGE("%{public}s: called on the loop thread, the loop ends by itself", "Shutdown");
            thread_.detach();
            return;
        }
        loop = std::move(thread_);
    }
    if (!loop.joinable()) {
        if (fromDestructor) {
            // A loop left running earlier ends sooner when woken.
            std::lock_guard<std::mutex> lock(state_->loopMutex);
            if (state_->loopActive && state_->loopThread.load() != std::this_thread::get_id()) {
                WakeLoop(*state_);
            }
        }
        return;
    }
    // Switched off before any wake-up, so that the woken loop finds the switch off and does not go
    // back to waiting.
    state_->reactor.SwitchOff();
    if (fromDestructor) {
        WakeLoop(*state_);
        loop.join();
        return;
    }
    // A wait of -1 has no time limit and needs an event to end it, hence the wake-ups further
    // down; any other timeout is left to run out.
    if (timeoutMs_ != -1) {
        useJoin ? loop.join() : loop.detach();
        return;
    }
    std::unique_lock<std::mutex> lock(state_->mutex);
    if (!state_->intervalToTimers.empty()) {
        // Released before the join: OnTimer takes this mutex on the loop thread, and joining while
        // holding it could block both sides.
        lock.unlock();
        // Registered timers need not be armed (a restarted loop has them
        // out of epoll) nor due soon: wake the wait rather than trust them.
        WakeLoop(*state_);
        useJoin ? loop.join() : loop.detach();
        return;
    }
    // useJoin plays no part when no timer is registered. The loop is woken and left to end by
    // itself, and a later Setup waits for that.
    UTILS_LOGI("no event for epoll wait, use detach to shutdown");
    WakeLoop(*state_);
    loop.detach();
}

// Steps over the value that Register returns for failure, and turns UINT32_MAX into 1, so that a
// search adding 1 each time comes round instead of reaching 0.
uint32_t Timer::GetValidId(uint32_t timerId)
{
    if (timerId == TIMER_ERR_DEAL_FAILED) {
        return TIMER_ERR_DEAL_FAILED + 1;
    }
    if (timerId == UINT32_MAX) {
        return 1;
    }
    return timerId;
}

// Finds a descriptor that a new repeating timer can share, or -1 if there is none. Once entries
// are passed over because their descriptor is cancelled after it fires. The caller holds
// state_->mutex.
int Timer::GetTimerFd(uint32_t interval)
{
    auto it = state_->intervalToTimers.find(interval);
    if (it == state_->intervalToTimers.end()) {
        return -1;
    }
    for (const auto& entry : it->second) {
        if (!entry->once) {
            return entry->timerFd;
        }
    }
    return -1;
}

uint32_t Timer::Register(const TimerCallback& callback, uint32_t interval, bool once)
{
    // Held until the entry is in both maps, so a timer that fires at once waits in OnTimer and
    // then finds its entry.
    std::lock_guard<std::mutex> lock(state_->mutex);
    int timerFd = once ? -1 : GetTimerFd(interval);
    if (timerFd == -1) {
        LoopState* s = state_.get();
        uint32_t ret = DoRegister([s](int fd) { OnTimer(*s, fd); }, interval, once, timerFd);
        if (ret != TIMER_ERR_OK) {
            UTILS_LOGE("do register interval timer %{public}d failed, return %{public}u", interval, ret);
            return TIMER_ERR_DEAL_FAILED;
        }
    }

    auto& ids = state_->timerToEntries;
    // After the counter has come round, long-lived timers may still hold the next ids, so the
    // search goes on to one that is free in this Timer.
    timerId.store(GetValidId(timerId.load()));
    while (ids.find(timerId.load()) != ids.end()) {
        timerId.store(GetValidId(timerId.load() + 1));
    }
    uint32_t id = timerId.fetch_add(1);

    auto entry = std::make_shared<TimerEntry>(TimerEntry{id, interval, callback, once, timerFd});
    state_->intervalToTimers[interval].push_back(entry);
    ids[id] = entry;
    return id;
}

// An id that is unknown, or whose once timer has already fired and been erased, is ignored.
void Timer::Unregister(uint32_t timerId)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    auto found = state_->timerToEntries.find(timerId);
    if (found == state_->timerToEntries.end()) {
        return;
    }
    uint32_t interval = found->second->interval;
    auto listIt = state_->intervalToTimers.find(interval);
    if (listIt != state_->intervalToTimers.end()) {
        TimerEntryList& entries = listIt->second;
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if ((*it)->timerId != timerId) {
                continue;
            }
            // A once timer's descriptor goes with it. A repeating timer's may serve other entries,
            // so it stays until the list for the interval is empty.
            if ((*it)->once) {
                state_->reactor.CancelTimer((*it)->timerFd);
                state_->timerFdMap.erase((*it)->timerFd);
            }
            entries.erase(it);
            break;
        }
        if (entries.empty()) {
            state_->intervalToTimers.erase(listIt);
            DoUnregister(interval);
        }
    }
    state_->timerToEntries.erase(found);
}

uint32_t Timer::DoRegister(const TimerListCallback& callback, uint32_t interval, bool once, int& timerFd)
{
    TimerListCallback cb = [callback](int fd) { DoTimerListCallback(callback, fd); };
    uint32_t ret = state_->reactor.ScheduleTimer(cb, interval, timerFd, once);
    if (ret != TIMER_ERR_OK || timerFd < 0) {
        UTILS_LOGE("ScheduleTimer failed!ret:%{public}d, timerFd:%{public}d", ret, timerFd);
        return ret;
    }
    state_->timerFdMap[timerFd] = interval;
    return TIMER_ERR_OK;
}

void Timer::DoUnregister(uint32_t interval)
{
    CancelIntervalTimers(*state_, interval);
}

void Timer::CancelIntervalTimers(LoopState& state, uint32_t interval)
{
    for (const auto& [fd, fdInterval] : state.timerFdMap) {
        if (fdInterval == interval) {
            state.reactor.CancelTimer(fd);
        }
    }
}

void Timer::DoTimerListCallback(const TimerListCallback& callback, int timerFd)
{
    callback(timerFd);
}

void Timer::OnTimer(LoopState& state, int timerFd)
{
    uint32_t interval = 0;
    TimerEntryList entries;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        auto fdIt = state.timerFdMap.find(timerFd);
        if (fdIt != state.timerFdMap.end()) {
            interval = fdIt->second;
        }
        auto listIt = state.intervalToTimers.find(interval);
        if (listIt != state.intervalToTimers.end()) {
            // Copied so that callbacks can register and unregister timers without blocking on the
            // mutex or disturbing this walk. An entry unregistered meanwhile stays alive through
            // the copy and may still be called in this round.
            entries = listIt->second;
        }
    }
    std::vector<uint32_t> onceIds;
    for (const auto& entry : entries) {
        // The list mixes descriptors: with two once timers of interval 100 on descriptors 7 and 8,
        // the firing of 7 must call the first alone.
        if (entry->timerFd != timerFd) {
            continue;
        }
        // Tested before each callback, so that one calling Shutdown holds back the rest of the
        // round.
        if (state.reactor.IsLoopReady() && state.reactor.IsSwitchedOn()) {
            entry->callback();
        }
        if (entry->once) {
            onceIds.push_back(entry->timerId);
        }
    }
    if (!onceIds.empty()) {
        EraseUnusedTimerId(state, interval, onceIds);
    }
}

void Timer::EraseUnusedTimerId(LoopState& state, uint32_t interval, const std::vector<uint32_t>& unusedIds)
{
    std::lock_guard<std::mutex> lock(state.mutex);
    auto listIt = state.intervalToTimers.find(interval);
    if (listIt == state.intervalToTimers.end()) {
        return;
    }
    TimerEntryList& entries = listIt->second;
    for (auto it = entries.begin(); it != entries.end();) {
        // An entry that its own callback has unregistered is no longer in the list, so its
        // descriptor is not cancelled a second time.
        if (std::find(unusedIds.begin(), unusedIds.end(), (*it)->timerId) == unusedIds.end()) {
            ++it;
            continue;
        }
        state.reactor.CancelTimer((*it)->timerFd);
        state.timerFdMap.erase((*it)->timerFd);
        state.timerToEntries.erase((*it)->timerId);
        it = entries.erase(it);
        if (entries.empty()) {
            state.intervalToTimers.erase(listIt);
            // Not the virtual DoUnregister: this runs on the loop thread,
            // which may outlive the Timer object.
            CancelIntervalTimers(state, interval);
            // The erase above destroyed the list that entries and it refer to, so the loop must
            // not go on.
            return;
        }
    }
}

}  // namespace Utils
}  // namespace MIVO
