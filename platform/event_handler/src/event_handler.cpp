/*
 * Runs queued tasks one at a time on a runner's own thread. PostTask and SendEvent both end in
 * EventRunner::Queue, which stamps a task with its due time and a sequence number; Loop then picks
 * among the due ones. Queue, stop flag and counter live in a State guarded by one mutex and owned
 * jointly by runner and thread. Tasks run, and their captures are destroyed, with that mutex
 * released, so a task may post, remove or even destroy its runner.
 */
#include "event_handler.h"

#include <pthread.h>

#include <algorithm>

namespace MIVO {
namespace Ravelkit {

std::shared_ptr<EventRunner> EventRunner::Create(const std::string& name)
{
    std::shared_ptr<EventRunner> runner(new EventRunner(name));
    // The thread gets its own reference to the state and no pointer to the runner, so it can
    // finish after the runner is gone.
    runner->thread_ = std::thread(&EventRunner::Loop, runner->state_);
    return runner;
}

EventRunner::EventRunner(std::string name) : name_(name), state_(std::make_shared<State>())
{
    state_->name = std::move(name);
}

EventRunner::~EventRunner()
{
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        // Set under the mutex, so the loop cannot check the flag, miss the wake-up and then sleep
        // for good.
        state_->stop = true;
        state_->queue.clear();
    }
    state_->wake.notify_all();
    if (thread_.joinable()) {
        // Destroyed by one of its own tasks: the thread ends on its own.
        if (thread_.get_id() == std::this_thread::get_id()) {
            // A thread cannot join itself. After the current task returns, the loop sees the stop
            // flag and leaves.
            thread_.detach();
        } else {
            thread_.join();
        }
    }
}

bool EventRunner::Queue(std::function<void()> task, int64_t delayMs, EventQueue::Priority priority,
                        const void* owner, const std::string& name)
{
    if (!task) {
        return false;
    }
    // A negative delay counts as 0. The steady clock keeps delays unaffected by changes to the
    // system time.
    auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max<int64_t>(delayMs, 0));
    // Woken under the lock: once it is released the task may run, and the
    // runner may be destroyed by whoever waited for it, so nothing here
    // touches the state after that.
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->stop) {
        return false;
    }
    state_->queue.push_back(Entry{due, static_cast<uint32_t>(priority), state_->seq++, owner, name, std::move(task)});
    state_->wake.notify_all();
    return true;
}

void EventRunner::Remove(const void* owner, const std::string& name)
{
    std::vector<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        auto& queue = state_->queue;
        for (auto it = queue.begin(); it != queue.end();) {
            if (it->owner == owner && it->name == name) {
                dropped.push_back(std::move(it->task));
                it = queue.erase(it);
            } else {
                ++it;
            }
        }
    }
    // The callbacks' captures are released outside the lock: they may own
    // anything, this runner included.
    dropped.clear();
}

void EventRunner::Loop(std::shared_ptr<State> state)
{
    // Longer names make the call fail and leave the thread's name unchanged, hence the cut to 15
    // characters.
    pthread_setname_np(pthread_self(), state->name.substr(0, 15).c_str());
    std::unique_lock<std::mutex> lock(state->mutex);
    while (!state->stop) {
        auto now = std::chrono::steady_clock::now();
        auto next = state->queue.end();
        auto earliest = std::chrono::steady_clock::time_point::max();
        for (auto it = state->queue.begin(); it != state->queue.end(); ++it) {
            earliest = std::min(earliest, it->due);
            // Among due tasks only priority and then posting order count, not how long each is
            // overdue. With LOW, IDLE, LOW all due, both LOW tasks run first, in order; an
            // IMMEDIATE task due later does not compete yet.
            if (it->due <= now &&
                (next == state->queue.end() || it->priority < next->priority ||
                 (it->priority == next->priority && it->seq < next->seq))) {
                next = it;
            }
        }
        if (next == state->queue.end()) {
            if (state->queue.empty()) {
                state->wake.wait(lock);
            } else {
                // A newly queued task may end this wait early, so the queue is scanned again after
                // each wake-up instead of assuming that something is due.
                state->wake.wait_until(lock, earliest);
            }
            continue;
        }
        // Taken out before unlocking, because a concurrent Queue or Remove can invalidate the
        // iterator.
        std::function<void()> task = std::move(next->task);
        state->queue.erase(next);
        lock.unlock();
        task();
        // The captures go before the lock is retaken: they may hold the last reference to the
        // runner, whose destructor locks this same mutex.
        task = nullptr;
        lock.lock();
    }
}

bool EventHandler::PostTask(const std::function<void()>& task, int64_t delayTime, EventQueue::Priority priority)
{
    return PostTask(task, std::string(), delayTime, priority);
}

bool EventHandler::PostTask(const std::function<void()>& task, const std::string& name, int64_t delayTime,
                            EventQueue::Priority priority)
{
    // The handler's address is just a label that Remove compares.
    return runner_ != nullptr && runner_->Queue(task, delayTime, priority, this, name);
}

bool EventHandler::SendEvent(InnerEvent::Pointer& event, int64_t delayTime, EventQueue::Priority priority)
{
    // Moving the event out first leaves the caller's pointer null on every path. The queue gets a
    // copy of the callback, so the event itself can be freed on return.
    InnerEvent::Pointer taken = std::move(event);
    if (taken == nullptr) {
        return false;
    }
    return PostTask(taken->GetTaskCallback(), taken->GetTaskName(), delayTime, priority);
}

void EventHandler::RemoveTask(const std::string& name)
{
    if (runner_ != nullptr) {
        runner_->Remove(this, name);
    }
}

}  // namespace Ravelkit
}  // namespace MIVO
