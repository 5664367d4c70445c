// Watchdogs of the media service: WatchDog calls Alarm when it is not
// notified in time; PlayerGavrik reports named timers left uncancelled.
#ifndef MIVO_MEDIA_WATCHDOG_H
#define MIVO_MEDIA_WATCHDOG_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace MIVO {
namespace Media {

class WatchDog {
 public:
  explicit WatchDog(uint32_t timeoutMs);
  // Stops the watchdog thread. A subclass must call DisableWatchDog in its
  // own destructor, since Alarm is its code.
  virtual ~WatchDog();
  WatchDog(const WatchDog&) = delete;
  WatchDog& operator=(const WatchDog&) = delete;

  // Called on the watchdog thread when the time-out passed without Notify
  // while enabled and not paused; once per silence.
  virtual void Alarm() {}
  // Called on the watchdog thread at the first Notify after an Alarm.
  virtual void AlarmRecovery() {}

  // Starts watching (the time-out counts from here).
  void EnableWatchDog();
  // Stops watching and waits for a running Alarm to return.
  void DisableWatchDog();
  void PauseWatchDog();
  // Resumes; the time-out counts from here.
  void ResumeWatchDog();
  // Feeds the watchdog.
  void Notify();

 private:
  void Loop();
  uint32_t timeoutMs_;
  std::mutex mutex_;
  std::condition_variable cond_;
  std::thread thread_;
  bool enabled_ = false;
  bool paused_ = false;
  bool alarmed_ = false;
  bool recover_ = false;
  bool stop_ = false;
  bool inCallback_ = false;
  std::chrono::steady_clock::time_point lastFed_;
};

class PlayerGavrik {
 public:
  static PlayerGavrik& GetInstance();
  PlayerGavrik(const PlayerGavrik&) = delete;
  PlayerGavrik& operator=(const PlayerGavrik&) = delete;

  // A timer that logs "<name> timeout" (error) unless cancelled within
  // `timeoutSeconds`. Returns its id (never 0).
  int32_t SetTimerByLog(const std::string& name, uint32_t timeoutSeconds = 10);
  // The same timer; `recovery` asks for the service's recovery at expiry,
  // which this stand-in has none of: the expiry log says it was asked.
  int32_t SetTimer(const std::string& name, bool recovery, uint32_t timeoutSeconds);
  void CancelTimer(int32_t id);
  // Names reported so far (for the service's dump); oldest first.
  std::vector<std::string> TimedOut();
  // Names of the timers running now, in the order they were set.
  std::vector<std::string> Armed();

 private:
  PlayerGavrik() = default;
  ~PlayerGavrik();
  void Loop();
  struct Timer {
    std::string name;
    std::chrono::steady_clock::time_point due;
    bool recovery = false;
  };
  std::mutex mutex_;
  std::condition_variable cond_;
  std::map<int32_t, Timer> timers_;
  // Nodes of cancelled timers, reused by the next ones.
  static constexpr size_t kSpareTimers = 16;
  std::vector<std::map<int32_t, Timer>::node_type> spare_;
  std::vector<std::string> timedOut_;
  std::thread thread_;
  // When the thread wakes next; min() while it runs (every change counts).
  std::chrono::steady_clock::time_point wakeAt_ = std::chrono::steady_clock::time_point::min();
  int32_t nextId_ = 1;
  bool stop_ = false;
};

}  // namespace Media
}  // namespace MIVO

#endif
