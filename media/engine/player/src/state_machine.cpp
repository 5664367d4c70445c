/*
 * Swaps the current state by running the old one's exit, then the new one's entry, and hands
 * messages to whichever state is current.
 */
#include "state_machine.h"

#include <cstdint>

#include "media_log.h"

namespace MIVO {
namespace Media {
namespace {
constexpr VuviewDFX::VuLogLabel LABEL = MediaLogLabel("StateMachine");
}

void StateMachine::ChangeState(const std::shared_ptr<State>& state) {
  std::unique_lock<std::recursive_mutex> lock(mutex_);
  if (state == nullptr || state == currState_) {
    return;
  }
  if (currState_ != nullptr) {
    // Once stopping, only stopped_state is accepted; another target is logged and dropped, and the
    // caller gets no result.
    if (currState_->GetStateName() == "stopping_state" && state->GetStateName() != "stopped_state") {
      MEDIA_LOGW("now is stopping change state to %{public}s fail.", state->GetStateName().c_str());
      return;
    }
    MEDIA_LOGD("exit state %{public}s.", currState_->GetStateName().c_str());
    currState_->StateExit();
  }
  MEDIA_LOGI("change state to %{public}s. Instances 0x%{public}06lX", state->GetStateName().c_str(),
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this) & 0xFFFFF8u));
  currState_ = state;
  // StateExit ran under the lock; entry runs after this release, though a call nested inside a
  // StateExit still has the outer hold on the recursive mutex.
  lock.unlock();
  // Keep our own reference: a nested change may replace the current state
  // while this entry action runs.
  std::shared_ptr<State> entered = state;
  entered->StateEnter();
}

std::shared_ptr<State> StateMachine::GetCurrState() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return currState_;
}

void StateMachine::HandleMessage(const InnerMessage& msg) {
  // This reference keeps the state alive if its handler, run outside this lock, replaces
  // currState_.
  std::shared_ptr<State> state = GetCurrState();
  if (state != nullptr) {
    state->OnMessageReceived(msg);
  }
}

}  // namespace Media
}  // namespace MIVO
