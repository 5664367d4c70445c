// The nine states of the play-bin controller (private to the library).
#ifndef MIVO_MEDIA_ENGINE_PLAYER_PLAYBIN_STATE_H
#define MIVO_MEDIA_ENGINE_PLAYER_PLAYBIN_STATE_H

#include "playbin_ctrler_base.h"

namespace MIVO {
namespace Media {

// Models the states of the controller as classes over one base. An operation or message hook that
// a state does not override gets BaseState's treatment, so the overrides of a class show where it
// departs from the default. OnMessageReceived is final, which leaves ProcessStateChange,
// HandleAsyncDone and HandlePositionUpdate as the points where message handling can vary by state.
// The states work on the controller through the reference ctrler_ and, being nested in its class,
// may use its private members.
class PlayBinCtrlerBase::BaseState : public State {
 public:
  BaseState(PlayBinCtrlerBase& ctrler, const std::string& name) : State(name), ctrler_(ctrler) {}
  ~BaseState() override = default;

  virtual int32_t Prepare();
  virtual int32_t Play();
  virtual int32_t Pause();
  // Takes microseconds, whereas the position and duration helpers below count in milliseconds:
  // 1500 ms is 1500000 here.
  virtual int32_t Seek(int64_t timeUs, int32_t option);
  virtual int32_t SetRate(double rate);
  virtual int32_t Stop();
  // Empty by default, so a state that must react to a pipeline state change has to override it;
  // IdleState and InitializedState do not.
  virtual void ProcessStateChange(const InnerMessage& msg) { (void)msg; }
  virtual void HandleAsyncDone(const InnerMessage& msg);
  virtual void HandlePositionUpdate() {}

  void OnMessageReceived(const InnerMessage& msg) final;

 protected:
  int32_t ReportInvalidOperation();
  int32_t ChangePlayBinState(GstState targetState, GstStateChangeReturn* ret = nullptr);
  void ReportPositionUpdate(int64_t positionMs, int32_t subType = 0);
  void HandleAsyncDoneMsg();
  void HandleTrackInfoUpdate();
  void FinishTrackChange();
  // An int32_t of milliseconds ends at 2147483647, a little under 25 days.
  int32_t DurationMs() const;
  // The pipeline's state without waiting; false unless the query succeeded.
  bool QueryPipelineState(GstState& current, GstStateChangeReturn* ret = nullptr);

  // Held by reference and not owned, so the controller must outlive its states.
  PlayBinCtrlerBase& ctrler_;

 private:
  void HandleStateChange(const InnerMessage& msg);
  void HandleEos();
  void HandleDurationChange();
  void HandleResolutionChange(const InnerMessage& msg);
  void HandleUsedMqNum(const InnerMessage& msg);
  void HandleVideoRotation(const InnerMessage& msg);
  bool IsOurPipeline(const InnerMessage& msg) const;
};

// Overrides no operation, so all six, Prepare to Stop, get the base treatment.
class PlayBinCtrlerBase::IdleState : public BaseState {
 public:
  explicit IdleState(PlayBinCtrlerBase& ctrler) : BaseState(ctrler, "idle_state") {}
  void StateEnter() override;
};

// Prepare is the one operation with handling of its own here.
class PlayBinCtrlerBase::InitializedState : public BaseState {
 public:
  explicit InitializedState(PlayBinCtrlerBase& ctrler) : BaseState(ctrler, "inited_state") {}
  int32_t Prepare() override;
};

// Of the operations only Stop is overridden, so a preparation under way can be abandoned; a second
// Prepare goes to the base.
class PlayBinCtrlerBase::PreparingState : public BaseState {
 public:
  explicit PreparingState(PlayBinCtrlerBase& ctrler) : BaseState(ctrler, "preparing_state") {}
  void StateEnter() override;
  int32_t Stop() override;
  void ProcessStateChange(const InnerMessage& msg) override;
};

// Pause is the one operation left to the base here.
class PlayBinCtrlerBase::PreparedState : public BaseState {
 public:
  explicit PreparedState(PlayBinCtrlerBase& ctrler) : BaseState(ctrler, "prepared_state") {}
  void StateEnter() override;
  int32_t Prepare() override;
  int32_t Play() override;
  int32_t Seek(int64_t timeUs, int32_t option) override;
  int32_t SetRate(double rate) override;
  int32_t Stop() override;
  void ProcessStateChange(const InnerMessage& msg) override;
};

// Prepare is the one operation left to the base here.
class PlayBinCtrlerBase::PlayingState : public BaseState {
 public:
  explicit PlayingState(PlayBinCtrlerBase& ctrler) : BaseState(ctrler, "playing_state") {}
  void StateEnter() override;
  int32_t Play() override;
  int32_t Pause() override;
  int32_t Seek(int64_t timeUs, int32_t option) override;
  int32_t SetRate(double rate) override;
  int32_t Stop() override;
  void ProcessStateChange(const InnerMessage& msg) override;
  void HandleAsyncDone(const InnerMessage& msg) override;
  // No other state overrides this hook, so elsewhere a position update ends in the empty default.
  void HandlePositionUpdate() override;

 private:
  void ProcessPlayingStateChange();
};

class PlayBinCtrlerBase::PausedState : public BaseState {
 public:
  explicit PausedState(PlayBinCtrlerBase& ctrler) : BaseState(ctrler, "paused_state") {}
  void StateEnter() override;
  int32_t Play() override;
  int32_t Pause() override;
  int32_t Seek(int64_t timeUs, int32_t option) override;
  int32_t SetRate(double rate) override;
  int32_t Stop() override;
  void ProcessStateChange(const InnerMessage& msg) override;
  void HandleAsyncDone(const InnerMessage& msg) override;
};

// Has its own Prepare and Stop, since either may arrive before the stop has finished.
class PlayBinCtrlerBase::StoppingState : public BaseState {
 public:
  explicit StoppingState(PlayBinCtrlerBase& ctrler) : BaseState(ctrler, "stopping_state") {}
  void StateEnter() override;
  int32_t Prepare() override;
  int32_t Stop() override;
  void ProcessStateChange(const InnerMessage& msg) override;
};

class PlayBinCtrlerBase::StoppedState : public BaseState {
 public:
  explicit StoppedState(PlayBinCtrlerBase& ctrler) : BaseState(ctrler, "stopped_state") {}
  void StateEnter() override;
  int32_t Prepare() override;
  int32_t Stop() override;
  void ProcessStateChange(const InnerMessage& msg) override;
};

// Overrides the same five operations as PausedState; only Prepare is left to the base.
class PlayBinCtrlerBase::PlaybackCompletedState : public BaseState {
 public:
  explicit PlaybackCompletedState(PlayBinCtrlerBase& ctrler) : BaseState(ctrler, "playbackCompleted_state") {}
  void StateEnter() override;
  int32_t Play() override;
  int32_t Pause() override;
  int32_t Seek(int64_t timeUs, int32_t option) override;
  int32_t SetRate(double rate) override;
  int32_t Stop() override;
  void ProcessStateChange(const InnerMessage& msg) override;
  void HandleAsyncDone(const InnerMessage& msg) override;

 private:
  // Atomic, so one thread may set it while another reads it. The initialiser runs once per object
  // and not on each StateEnter, so a set value lasts until code clears it.
  std::atomic<bool> seekRequested_{false};
};

}  // namespace Media
}  // namespace MIVO

#endif
