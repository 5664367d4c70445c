/*
 * Runs two kinds of deadline check, each on its own lazily started thread with one mutex and one
 * condition variable. WatchDog calls Alarm when Notify stays away for the timeout and
 * AlarmRecovery after the next Notify, both with the mutex released. PlayerGavrik keeps many
 * one-shot timers by id, and logs and records the name of each one still armed when it comes due.
 * Both loops recheck their state after a wake-up, so an early or spurious one does no harm.
 */
#include "watchdog.h"

#include "vulog/log.h"

namespace MIVO {
namespace Media {
namespace {
constexpr VuviewDFX::VuLogLabel kLabel = {3, 0xD002B00, "WatchDog"};
}

WatchDog::WatchDog(uint32_t timeoutMs) : timeoutMs_(timeoutMs) {}

// A derived class's overrides are already gone when this runs, so such a class must call
// DisableWatchDog in its own destructor. The lock is dropped before the join because Loop needs it
// to see stop_ and leave.
WatchDog::~WatchDog() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    enabled_ = false;
    cond_.notify_all();
  }
  if (thread_.joinable()) {
    thread_.join();
  }
}

// Calling this again clears an alarm and restarts the silence window. The thread is created once;
// DisableWatchDog leaves it idle for the next enable.
void WatchDog::EnableWatchDog() {
  std::lock_guard<std::mutex> lock(mutex_);
  enabled_ = true;
  paused_ = false;
  alarmed_ = false;
  lastFed_ = std::chrono::steady_clock::now();
  if (!thread_.joinable()) {
    thread_ = std::thread(&WatchDog::Loop, this);
  }
  cond_.notify_all();
}

void WatchDog::DisableWatchDog() {
  std::unique_lock<std::mutex> lock(mutex_);
  enabled_ = false;
  cond_.notify_all();
  // Inside Alarm or AlarmRecovery this thread would wait for its own callback to end, for ever.
  // Other callers return only once no callback is running.
  if (std::this_thread::get_id() != thread_.get_id()) {
    cond_.wait(lock, [this] { return !inCallback_; });
  }
}

void WatchDog::PauseWatchDog() {
  std::lock_guard<std::mutex> lock(mutex_);
  paused_ = true;
  cond_.notify_all();
}

void WatchDog::ResumeWatchDog() {
  std::lock_guard<std::mutex> lock(mutex_);
  paused_ = false;
  lastFed_ = std::chrono::steady_clock::now();
  cond_.notify_all();
}

void WatchDog::Notify() {
  std::lock_guard<std::mutex> lock(mutex_);
  lastFed_ = std::chrono::steady_clock::now();
  if (alarmed_) {
    alarmed_ = false;
    recover_ = true;
  }
  cond_.notify_all();
}

void WatchDog::Loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_) {
    if (recover_ && enabled_) {
      recover_ = false;
      inCallback_ = true;
      lock.unlock();
      AlarmRecovery();
      lock.lock();
      inCallback_ = false;
      cond_.notify_all();
      continue;
    }
    if (!enabled_ || paused_ || alarmed_) {
      cond_.wait(lock);
      continue;
    }
    // Worked out afresh on each pass: with a 50 ms timeout fed at 0, a Notify at 30 moves the
    // deadline to 80.
    auto due = lastFed_ + std::chrono::milliseconds(timeoutMs_);
    if (std::chrono::steady_clock::now() < due) {
      cond_.wait_until(lock, due);
      continue;
    }
    // Set before the unlock so that a Notify arriving during Alarm sees it and asks for a
    // recovery, which follows once Alarm returns. It also holds back further alarms for the same
    // silence.
    alarmed_ = true;
    inCallback_ = true;
    lock.unlock();
    VuviewDFX::VuLog::Warn(kLabel, "no notification for %{public}u ms", timeoutMs_);
    Alarm();
    lock.lock();
    inCallback_ = false;
    cond_.notify_all();
  }
}

PlayerGavrik& PlayerGavrik::GetInstance() {
  // Never destroyed: timers may be cancelled from static destructors.
  static PlayerGavrik* instance = new PlayerGavrik();
  return *instance;
}

PlayerGavrik::~PlayerGavrik() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    cond_.notify_all();
  }
  if (thread_.joinable()) {
    thread_.join();
  }
}

int32_t PlayerGavrik::SetTimerByLog(const std::string& name, uint32_t timeoutSeconds) {
  return SetTimer(name, false, timeoutSeconds);
}

int32_t PlayerGavrik::SetTimer(const std::string& name, bool recovery, uint32_t timeoutSeconds) {
  // Taken before the lock, so time spent waiting for the mutex counts against the timeout.
  auto due = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  std::lock_guard<std::mutex> lock(mutex_);
  int32_t id = nextId_++;
  if (nextId_ <= 0) {
    nextId_ = 1;
  }
  // Timers bracket calls on hot paths: a node kept from a cancelled timer
  // (and its name's storage) saves two allocations and two frees.
  if (spare_.empty()) {
    timers_[id] = Timer{name, due, recovery};
  } else {
    auto node = std::move(spare_.back());
    spare_.pop_back();
    // A key can be changed only while its node is outside the map. Each field is overwritten too,
    // or the cancelled timer's values would live on in the new one.
    node.key() = id;
    node.mapped().name.assign(name);
    node.mapped().due = due;
    node.mapped().recovery = recovery;
    timers_.insert(std::move(node));
  }
  if (!thread_.joinable()) {
    thread_ = std::thread(&PlayerGavrik::Loop, this);
  }
  // The thread only needs waking for a timer due before the one it waits
  // for; calls bracketed on hot paths then cost no wake-up.
  if (due < wakeAt_) {
    cond_.notify_all();
  }
  return id;
}

void PlayerGavrik::CancelTimer(int32_t id) {
  // No wake-up: the thread finds the timer gone when it comes due.
  std::lock_guard<std::mutex> lock(mutex_);
  // An id that is unknown or already timed out yields an empty node, and the call does nothing.
  auto node = timers_.extract(id);
  if (!node.empty() && spare_.size() < kSpareTimers) {
    spare_.push_back(std::move(node));
  }
}

std::vector<std::string> PlayerGavrik::Armed() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> names;
  for (const auto& entry : timers_) {
    names.push_back(entry.second.name);
  }
  return names;
}

std::vector<std::string> PlayerGavrik::TimedOut() {
  std::lock_guard<std::mutex> lock(mutex_);
  return timedOut_;
}

void PlayerGavrik::Loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_) {
    auto next = std::chrono::steady_clock::time_point::max();
    auto now = std::chrono::steady_clock::now();
    for (auto it = timers_.begin(); it != timers_.end();) {
      if (it->second.due <= now) {
        if (it->second.recovery) {
          VuviewDFX::VuLog::Error(kLabel, "%{public}s timeout, recovery asked", it->second.name.c_str());
        } else {
          VuviewDFX::VuLog::Error(kLabel, "%{public}s timeout", it->second.name.c_str());
        }
        timedOut_.push_back(it->second.name);
        it = timers_.erase(it);
      } else {
        next = std::min(next, it->second.due);
        ++it;
      }
    }
    wakeAt_ = next;
    if (next == std::chrono::steady_clock::time_point::max()) {
      cond_.wait(lock);
    } else {
      cond_.wait_until(lock, next);
    }
    wakeAt_ = std::chrono::steady_clock::time_point::min();
  }
}

}  // namespace Media
}  // namespace MIVO
