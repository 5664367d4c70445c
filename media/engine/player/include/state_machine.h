// The small state-machine base of the play-bin controller: a current state
// switched under a recursive lock, with exit and entry actions, that never
// leaves the stopping state for anything but the stopped state.
#ifndef MIVO_MEDIA_ENGINE_PLAYER_STATE_MACHINE_H
#define MIVO_MEDIA_ENGINE_PLAYER_STATE_MACHINE_H

#include <memory>
#include <mutex>
#include <string>

#include "inner_msg.h"

namespace MIVO {
namespace Media {

class __attribute__((visibility("default"))) State {
 public:
  explicit State(const std::string& name) : name_(name) {}
  virtual ~State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  virtual void StateEnter() {}
  virtual void StateExit() {}
  virtual void OnMessageReceived(const InnerMessage& msg) = 0;

  std::string GetStateName() const { return name_; }

 private:
  const std::string name_;
};

class __attribute__((visibility("default"))) StateMachine {
 public:
  StateMachine() = default;
  virtual ~StateMachine() = default;
  StateMachine(const StateMachine&) = delete;
  StateMachine& operator=(const StateMachine&) = delete;

  // Runs the old state's exit under the lock and the new state's entry after
  // releasing it, so an entry action may change state again.
  void ChangeState(const std::shared_ptr<State>& state);
  std::shared_ptr<State> GetCurrState();
  // Hands `msg` to the current state, called outside the lock; dropped when
  // there is none.
  void HandleMessage(const InnerMessage& msg);

 private:
  std::recursive_mutex mutex_;
  std::shared_ptr<State> currState_;
};

}  // namespace Media
}  // namespace MIVO

#endif
