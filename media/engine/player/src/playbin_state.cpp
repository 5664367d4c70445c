/*
 * Implements the playback controller's states as objects that accept or refuse commands and react
 * to pipeline messages. A command either asks the pipeline for a change or switches the
 * controller's state at once; the pipeline's own message arrives later through OnMessageReceived
 * and completes what was asked. Flags on the controller, such as isPlayRequested_ and isSeeking_,
 * link the two halves, telling a requested transition from one that merely passes by. Results and
 * state entries go out through ReportMessage, which may be called with the command lock held.
 */
#include "playbin_state.h"

#include <utility>

#include "dumper.h"
#include "media_errors.h"
#include "media_log.h"

namespace MIVO {
namespace Media {
namespace {
constexpr VuviewDFX::VuLogLabel LABEL = MediaLogLabel("PlayBinState");
constexpr uint32_t kPositionUpdateIntervalMs = 100;
// Microseconds: 15,000,000 is 15 seconds.
constexpr uint32_t kReconnectionTimeoutUs = 15000000;
}  // namespace


// These defaults refuse every command, so a state supports only what it overrides. A refused
// command gives its caller MSERR_INVALID_STATE and also reports an error message.
int32_t PlayBinCtrlerBase::BaseState::Prepare() { return ReportInvalidOperation(); }
int32_t PlayBinCtrlerBase::BaseState::Play() { return ReportInvalidOperation(); }
int32_t PlayBinCtrlerBase::BaseState::Pause() { return ReportInvalidOperation(); }
int32_t PlayBinCtrlerBase::BaseState::Seek(int64_t timeUs, int32_t option) {
  (void)timeUs;
  (void)option;
  return ReportInvalidOperation();
}
int32_t PlayBinCtrlerBase::BaseState::SetRate(double rate) {
  (void)rate;
  return ReportInvalidOperation();
}
int32_t PlayBinCtrlerBase::BaseState::Stop() { return ReportInvalidOperation(); }

int32_t PlayBinCtrlerBase::BaseState::ReportInvalidOperation() {
  MEDIA_LOGE("invalid operation for %{public}s", GetStateName().c_str());
  // The report path never takes the command lock, so the caller keeps it.
  PlayBinMessage msg;
  msg.type = PlayBinMsgType::Error;
  msg.subType = 1;
  msg.code = MSERR_INVALID_STATE;
  msg.extra = std::string("PlayBinCtrlerBase::BaseState::ReportInvalidOperation");
  ctrler_.ReportMessage(msg);
  return MSERR_INVALID_STATE;
}

// duration_ holds microseconds while messages carry milliseconds, so 5,500,900 becomes 5500; the
// fraction is cut off, not rounded.
int32_t PlayBinCtrlerBase::BaseState::DurationMs() const { return static_cast<int32_t>(ctrler_.duration_.load() / 1000); }

// The position travels in code and the duration in extra, both in milliseconds. Call QueryDuration
// first where the duration may have changed, because this sends the stored value.
void PlayBinCtrlerBase::BaseState::ReportPositionUpdate(int64_t positionMs, int32_t subType) {
  PlayBinMessage msg;
  msg.type = PlayBinMsgType::PositionUpdate;
  msg.subType = subType;
  msg.code = static_cast<int32_t>(positionMs);
  msg.extra = DurationMs();
  ctrler_.ReportMessage(msg);
}

// The zero timeout makes this a poll that never blocks. It returns true only when the last change
// has fully succeeded; while one is still pending the result is ASYNC and this returns false, so
// callers test the return value before they rely on current.
bool PlayBinCtrlerBase::BaseState::QueryPipelineState(GstState& current, GstStateChangeReturn* ret) {
  GstState pending = GST_STATE_VOID_PENDING;
  current = GST_STATE_VOID_PENDING;
  GstStateChangeReturn got = gst_element_get_state(ctrler_.playbin_, &current, &pending, 0);
  if (ret != nullptr) {
    *ret = got;
  }
  return got == GST_STATE_CHANGE_SUCCESS;
}

// MSERR_OK means only that the request was not refused. An asynchronous change also returns it and
// finishes later with a state-changed message; a caller that must know whether the change is
// already complete passes ret, as StoppingState does.
int32_t PlayBinCtrlerBase::BaseState::ChangePlayBinState(GstState targetState, GstStateChangeReturn* ret) {
  // GstState rises from NULL through READY and PAUSED to PLAYING, so this covers every target
  // except PLAYING. The position is read before the change because a pipeline on its way down may
  // no longer answer the query, and the tick is removed so that no periodic report is scheduled
  // after this one.
  if (targetState <= GST_STATE_PAUSED) {
    int64_t position = ctrler_.QueryPosition();
    ctrler_.ProcessorRemoveTick(INNER_MSG_POSITION_UPDATE);
    ReportPositionUpdate(position);
  }
  GstStateChangeReturn result = gst_element_set_state(ctrler_.playbin_, targetState);
  if (ret != nullptr) {
    *ret = result;
  }
  if (result == GST_STATE_CHANGE_FAILURE) {
    MEDIA_LOGE("Failed to change playbin's state to %{public}s", gst_element_state_get_name(targetState));
    return MSERR_INVALID_OPERATION;
  }
  return MSERR_OK;
}

// Elements inside playbin change state too, and their messages must not drive the controller. The
// pointer form of any_cast yields null for a missing or different type instead of throwing, so
// such a message counts as foreign.
bool PlayBinCtrlerBase::BaseState::IsOurPipeline(const InnerMessage& msg) const {
  const auto* pipeline = std::any_cast<GstPipeline*>(&msg.extra);
  return pipeline != nullptr && *pipeline != nullptr &&
         reinterpret_cast<GstElement*>(*pipeline) == ctrler_.playbin_;
}

void PlayBinCtrlerBase::BaseState::OnMessageReceived(const InnerMessage& msg) {
  switch (msg.type) {
    case INNER_MSG_ERROR: {
      PlayBinMessage report;
      report.type = PlayBinMsgType::Error;
      report.subType = 1;
      report.code = msg.detail1;
      // A message without text is still reported, with an empty string, so the error code in
      // detail1 is not lost.
      const auto* text = std::any_cast<std::string>(&msg.extra);
      report.extra = text != nullptr ? *text : std::string();
      ctrler_.ReportMessage(report);
      break;
    }
    case INNER_MSG_EOS:
      HandleEos();
      break;
    case INNER_MSG_STATE_CHANGED:
      HandleStateChange(msg);
      break;
    case INNER_MSG_DURATION_CHANGED:
      HandleDurationChange();
      break;
    case INNER_MSG_RESOLUTION_CHANGED:
      HandleResolutionChange(msg);
      break;
    case INNER_MSG_ASYNC_DONE:
      // The current state's handler, which is this one: messages reach the
      // state that is current when they are dispatched.
      HandleAsyncDone(msg);
      break;
    case INNER_MSG_BUFFERING:
      ctrler_.HandleCacheCtrlCb(msg);
      break;
    case INNER_MSG_BUFFERING_TIME: {
      const auto* time = std::any_cast<int64_t>(&msg.extra);
      PlayBinMessage report;
      report.type = PlayBinMsgType::SubType;
      report.subType = PlayBinMsgSubType::BufferingTime;
      report.extra = std::pair<uint32_t, int64_t>(static_cast<uint32_t>(msg.detail1), time != nullptr ? *time : 0);
      ctrler_.ReportMessage(report);
      break;
    }
    case INNER_MSG_USED_MQ_NUM:
      HandleUsedMqNum(msg);
      break;
    case INNER_MSG_POSITION_UPDATE:
      HandlePositionUpdate();
      break;
    case INNER_MSG_VIDEO_ROTATION:
      HandleVideoRotation(msg);
      break;
    default:
      break;
  }
}

void PlayBinCtrlerBase::BaseState::HandleVideoRotation(const InnerMessage& msg) {
  if (ctrler_.videoSink_ == nullptr) {
    VuviewDFX::VuLog::Error(LABEL, "{%{public}s():%{public}d} Failed to set video-rotation, videoSink is nullptr",
                            "HandleVideoRotation", __LINE__);
    MediaLogSave("LOGE", LABEL, "{%s():%d} Failed to set video-rotation, videoSink is nullptr", "HandleVideoRotation",
                 __LINE__);
    return;
  }
  // Not every sink has this property, and setting an unknown one only makes GObject log a warning,
  // so it is looked up first. The cast to guint matters because g_object_set takes variable
  // arguments and converts nothing.
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(ctrler_.videoSink_), "video-rotation") != nullptr) {
    g_object_set(ctrler_.videoSink_, "video-rotation", static_cast<guint>(msg.detail1), nullptr);
  }
}

// Does the work common to all states, then lets ProcessStateChange decide whether the transition
// completes a command. Transitions of other elements are dropped at the start.
void PlayBinCtrlerBase::BaseState::HandleStateChange(const InnerMessage& msg) {
  MEDIA_LOGD("BaseState::HandleStateChange");
  if (!IsOurPipeline(msg)) {
    return;
  }
  auto oldState = static_cast<GstState>(msg.detail1);
  auto newState = static_cast<GstState>(msg.detail2);
  MEDIA_LOGI("state changed from %{public}s to %{public}s, Instances 0x%{public}06lX",
             gst_element_state_get_name(oldState), gst_element_state_get_name(newState),
             MediaFakePointer(&ctrler_));
  if (newState == GST_STATE_PAUSED) {
    // Also the state lost to a flushing seek: what follows belongs to it.
    ctrler_.awaitingFlush_ = false;
    ctrler_.ProcessorRemoveTick(INNER_MSG_POSITION_UPDATE);
    // A pipeline passing paused on its way down answers from whichever sink
    // has not left yet (a subtitle sink holds its last cue's time): no
    // position is reported from it.
    GST_OBJECT_LOCK(ctrler_.playbin_);
    bool goingDown = GST_STATE_TARGET(ctrler_.playbin_) < GST_STATE_PAUSED;
    GST_OBJECT_UNLOCK(ctrler_.playbin_);
    // Seeks and rate changes also pass through PAUSED, and they report their own position once
    // complete. Reporting here as well would show a value from the middle of the operation.
    if (!ctrler_.isSeeking_ && !ctrler_.isRating_ && !ctrler_.isAddingSubtitle_ && !goingDown) {
      ReportPositionUpdate(ctrler_.QueryPosition());
    }
  } else if (newState == GST_STATE_PLAYING) {
    // Periodic reports run only from here until the pipeline next reaches PAUSED or
    // ChangePlayBinState asks for PAUSED or lower.
    ctrler_.ProcessorAddTick(INNER_MSG_POSITION_UPDATE, kPositionUpdateIntervalMs);
  }
  Dumper::DumpDotGraph(*GST_PIPELINE(ctrler_.playbin_), msg.detail1, msg.detail2);
  ProcessStateChange(msg);
  // For an HTTP source the last known cache percentage is applied again once playback has begun.
  // This comes after ProcessStateChange, so the controller may already have moved to its playing
  // state.
  if (oldState == GST_STATE_PAUSED && newState == GST_STATE_PLAYING && ctrler_.isHttpSource_) {
    ctrler_.HandleCacheCtrl(ctrler_.cachePercent_);
  }
}

// The message alone does not prove that the pipeline has settled, since another change may have
// begun since it was posted. The poll then does not return SUCCESS and the message completes
// nothing.
void PlayBinCtrlerBase::BaseState::HandleAsyncDone(const InnerMessage& msg) {
  MEDIA_LOGD("BaseState::HandleAsyncDone");
  if (!IsOurPipeline(msg)) {
    return;
  }
  GstState current = GST_STATE_VOID_PENDING;
  GstStateChangeReturn ret = GST_STATE_CHANGE_FAILURE;
  QueryPipelineState(current, &ret);
  MEDIA_LOGD("BaseState::HandleAsyncDone %{public}d, %{public}d", ret, current);
  if (ret == GST_STATE_CHANGE_SUCCESS && (current == GST_STATE_PAUSED || current == GST_STATE_PLAYING)) {
    HandleAsyncDoneMsg();
  }
}

// Completes a track change, which is carried out by a seek: the seek flags are cleared together
// with the track flag, and the listener gets a track report instead of SeekDone. It takes mutex_,
// which is not recursive, so the caller must not hold it.
void PlayBinCtrlerBase::BaseState::FinishTrackChange() {
  // The selection sets the new track after sending its seek, under the
  // command lock: the seek may complete before that.
  std::lock_guard<std::mutex> lock(ctrler_.mutex_);
  ctrler_.isSeeking_ = false;
  ctrler_.isExactSeek_ = false;
  ctrler_.isTrackChanging_ = false;
  if (ctrler_.subtitleSink_ != nullptr &&
      g_object_class_find_property(G_OBJECT_GET_CLASS(ctrler_.subtitleSink_), "change-track") != nullptr) {
    g_object_set(ctrler_.subtitleSink_, "change-track", FALSE, nullptr);
  }
  gst_element_set_start_time(ctrler_.playbin_, static_cast<GstClockTime>(ctrler_.trackChangeStartTime_.load()));
  ctrler_.ReportTrackChange();
}

// Completes at most one pending operation, taking track change, seek, rate and added subtitle in
// that order. The track change is tested first because it works through a seek; tested later, it
// could be reported as an ordinary SeekDone.
void PlayBinCtrlerBase::BaseState::HandleAsyncDoneMsg() {
  // HandleStateChange clears awaitingFlush_ when the pipeline reports PAUSED. While it is still
  // set, this completion belongs to an older operation, and accepting it would finish the newer
  // one too early.
  if (ctrler_.awaitingFlush_ && (ctrler_.isSeeking_ || ctrler_.isRating_)) {
    MEDIA_LOGI("async done of an earlier flush, the current one is still to come");
    return;
  }
  if (ctrler_.isTrackChanging_) {
    FinishTrackChange();
  } else if (ctrler_.isSeeking_) {
    ctrler_.isSeeking_ = false;
    ctrler_.isExactSeek_ = false;
    int64_t seekMs = ctrler_.seekPos_ / 1000;
    // A seek right to the end counts as end of stream. Both sides are whole milliseconds: with a
    // duration of 60,000,400 microseconds, a seek to 60,000,000 compares 60000 with 60000 and sets
    // isEos_.
    ctrler_.isEos_ = seekMs == DurationMs();
    MEDIA_LOGI("asyncdone after seek done, pos = %{public}lims", static_cast<long>(seekMs));
    ReportPositionUpdate(ctrler_.QueryPosition());
    PlayBinMessage msg;
    msg.type = PlayBinMsgType::SeekDone;
    msg.code = static_cast<int32_t>(seekMs);
    ctrler_.ReportMessage(msg);
  } else if (ctrler_.isRating_) {
    ctrler_.isRating_ = false;
    MEDIA_LOGI("asyncdone after setRate done, rate = %{public}lf", ctrler_.rate_.load());
    ReportPositionUpdate(ctrler_.QueryPosition());
    PlayBinMessage msg;
    msg.type = PlayBinMsgType::SpeedDone;
    msg.extra = ctrler_.rate_.load();
    ctrler_.ReportMessage(msg);
  } else if (ctrler_.isAddingSubtitle_) {
    ctrler_.isAddingSubtitle_ = false;
    MEDIA_LOGI("asyncdone after adding subtitle");
    HandleTrackInfoUpdate();
  } else {
    MEDIA_LOGD("Async done, not seeking or rating!");
    PlayBinMessage msg;
    msg.type = PlayBinMsgType::AsyncDone;
    ctrler_.ReportMessage(msg);
  }
}

void PlayBinCtrlerBase::BaseState::HandleTrackInfoUpdate() { ctrler_.ReportSubtitleAdded(); }

void PlayBinCtrlerBase::BaseState::HandleEos() {
  // For a live source the actual position is reported, since its duration does not mark an end.
  // For others the duration is used, so that the final position report matches the full length
  // even if the last query fell slightly short.
  int64_t position = ctrler_.IsLiveSource() ? ctrler_.QueryPosition() : DurationMs();
  ctrler_.ProcessorRemoveTick(INNER_MSG_POSITION_UPDATE);
  ReportPositionUpdate(position);
  PlayBinMessage msg;
  msg.type = PlayBinMsgType::Eos;
  // The code tells the listener whether this end belongs to a looping playback: 1 if so, 0 if not.
  msg.code = ctrler_.isLooping_ ? 1 : 0;
  ctrler_.ReportMessage(msg);
}

void PlayBinCtrlerBase::BaseState::HandleDurationChange() {
  MEDIA_LOGI("received duration change msg, update duration");
  // The duration must be refreshed before the position report, which carries it along.
  ctrler_.QueryDuration();
  ReportPositionUpdate(ctrler_.QueryPosition());
}

void PlayBinCtrlerBase::BaseState::HandleResolutionChange(const InnerMessage& msg) {
  int32_t width = msg.detail1;
  int32_t height = msg.detail2;
  guint rotation = 0;
  if (ctrler_.videoSink_ != nullptr &&
      g_object_class_find_property(G_OBJECT_GET_CLASS(ctrler_.videoSink_), "video-rotation") != nullptr) {
    g_object_get(ctrler_.videoSink_, "video-rotation", &rotation, nullptr);
  }
  PlayBinMessage report;
  report.type = PlayBinMsgType::SubType;
  report.subType = PlayBinMsgSubType::VideoSizeChanged;
  // A quarter turn swaps the sides: 1920 by 1080 at rotation 90 is reported as 1080 by 1920, while
  // 0 and 180 leave it as it is. Without a video sink, or without the property, the rotation stays
  // 0.
  if (rotation == 90 || rotation == 270) {
    report.extra = std::pair<int32_t, int32_t>(height, width);
  } else {
    report.extra = std::pair<int32_t, int32_t>(width, height);
  }
  ctrler_.ReportMessage(report);
}

void PlayBinCtrlerBase::BaseState::HandleUsedMqNum(const InnerMessage& msg) {
  MEDIA_LOGI("0x%{public}06lX HandleUsedMqNum usedMqNum %{public}u", MediaFakePointer(&ctrler_),
             static_cast<uint32_t>(msg.detail1));
  PlayBinMessage report;
  report.type = PlayBinMsgType::SubType;
  report.subType = PlayBinMsgSubType::BufferingUsedMqNum;
  report.extra = static_cast<uint32_t>(msg.detail1);
  ctrler_.ReportMessage(report);
}

// Idle.
void PlayBinCtrlerBase::IdleState::StateEnter() { ctrler_.ExitInitializedState(); }

// Initialized.
int32_t PlayBinCtrlerBase::InitializedState::Prepare() {
  // Only the controller's state changes here. Entering the preparing state is what asks the
  // pipeline for PAUSED, so success here does not mean that preparation is complete.
  ctrler_.ChangeState(ctrler_.preparingState_);
  return MSERR_OK;
}

// Preparing.
void PlayBinCtrlerBase::PreparingState::StateEnter() {
  (void)ChangePlayBinState(GST_STATE_PAUSED);
  MEDIA_LOGD("PreparingState::StateEnter finished");
}

// Preparation can be abandoned before it completes. A READY to PAUSED message that arrives
// afterwards finds another state current and no longer leads to the prepared state.
int32_t PlayBinCtrlerBase::PreparingState::Stop() {
  ctrler_.ChangeState(ctrler_.stoppingState_);
  return MSERR_OK;
}

void PlayBinCtrlerBase::PreparingState::ProcessStateChange(const InnerMessage& msg) {
  MEDIA_LOGD("PreparingState::ProcessStateChange");
  // READY to PAUSED means that preroll is complete and the media can be played. Other transitions
  // are ignored here.
  if (msg.detail1 == GST_STATE_READY && msg.detail2 == GST_STATE_PAUSED) {
    if (ctrler_.defaultAudioPending_) {
      // Prerolled: the parser has seen the tracks by now.
      ctrler_.OnAudioChanged();
    }
    std::lock_guard<std::mutex> lock(ctrler_.mutex_);
    // The message was dispatched to this state before the lock was taken:
    // a command may have moved on meanwhile.
    if (ctrler_.GetCurrState().get() != this) {
      return;
    }
    // The state is switched before the notification, and under the lock, so a thread woken through
    // preparingCond_ finds the prepared state already in place.
    ctrler_.ChangeState(ctrler_.preparedState_);
    ctrler_.preparingCond_.notify_one();
    MEDIA_LOGI("0x%{public}06lX preparingCond_.notify_one, preparing->prepard", MediaFakePointer(&ctrler_));
  }
}

// Prepared.
void PlayBinCtrlerBase::PreparedState::StateEnter() {
  // Queried before the first position report, so that the listener gets position 0 together with
  // the real duration.
  ctrler_.QueryDuration();
  ReportPositionUpdate(0);
  if (ctrler_.isHttpSource_ &&
      g_object_class_find_property(G_OBJECT_GET_CLASS(ctrler_.playbin_), "reconnection-timeout") != nullptr) {
    g_object_set(ctrler_.playbin_, "reconnection-timeout", kReconnectionTimeoutUs, nullptr);
  }
  PlayBinMessage msg;
  msg.type = PlayBinMsgType::StateChange;
  msg.code = PLAYBIN_STATE_PREPARED;
  ctrler_.ReportMessage(msg);
}

int32_t PlayBinCtrlerBase::PreparedState::Prepare() { return MSERR_OK; }

int32_t PlayBinCtrlerBase::PreparedState::Play() {
  // Set before the pipeline is asked, because the PAUSED to PLAYING message may be handled before
  // the request returns. Without the flag ProcessStateChange would ignore it and the controller
  // would stay in the prepared state.
  ctrler_.isPlayRequested_ = true;
  return ChangePlayBinState(GST_STATE_PLAYING);
}

int32_t PlayBinCtrlerBase::PreparedState::Seek(int64_t timeUs, int32_t option) {
  return ctrler_.SeekInternal(timeUs, option);
}

int32_t PlayBinCtrlerBase::PreparedState::SetRate(double rate) { return ctrler_.SetRateInternal(rate); }

int32_t PlayBinCtrlerBase::PreparedState::Stop() {
  ctrler_.ChangeState(ctrler_.stoppingState_);
  return MSERR_OK;
}

void PlayBinCtrlerBase::PreparedState::ProcessStateChange(const InnerMessage& msg) {
  MEDIA_LOGD("PreparingState::ProcessStateChange");
  // The flag is used up by the first matching transition, so one Play moves the controller to
  // playing once.
  if (msg.detail1 == GST_STATE_PAUSED && msg.detail2 == GST_STATE_PLAYING && ctrler_.isPlayRequested_) {
    ctrler_.isPlayRequested_ = false;
    ctrler_.ChangeState(ctrler_.playingState_);
    MEDIA_LOGI("prepared->playing");
  }
}

// Playing.
void PlayBinCtrlerBase::PlayingState::StateEnter() {
  PlayBinMessage msg;
  msg.type = PlayBinMsgType::StateChange;
  msg.code = PLAYBIN_STATE_PLAYING;
  ctrler_.ReportMessage(msg);
  // Entering playing sends a second message besides the StateChange, a StateNotify with the same
  // code. The other states here send only the first.
  PlayBinMessage notify;
  notify.type = PlayBinMsgType::SubType;
  notify.subType = PlayBinMsgSubType::StateNotify;
  notify.code = PLAYBIN_STATE_PLAYING;
  ctrler_.ReportMessage(notify);
}

int32_t PlayBinCtrlerBase::PlayingState::Play() { return MSERR_OK; }

int32_t PlayBinCtrlerBase::PlayingState::Pause() {
  GstState current = GST_STATE_VOID_PENDING;
  // If the pipeline has already settled in PAUSED, no further PLAYING to PAUSED message would come
  // to complete the command, so the state is switched directly.
  if (QueryPipelineState(current) && current == GST_STATE_PAUSED) {
    MEDIA_LOGI("playbin already paused");
    ctrler_.ChangeState(ctrler_.pausedState_);
    return MSERR_OK;
  }
  // Must be set before the request, since it is how ProcessStateChange tells this pause from a
  // PAUSED that a flushing seek passes through.
  ctrler_.isPauseRequested_ = true;
  MEDIA_LOGI("playing->pause start");
  return ChangePlayBinState(GST_STATE_PAUSED);
}

int32_t PlayBinCtrlerBase::PlayingState::Seek(int64_t timeUs, int32_t option) {
  MEDIA_LOGI("playing->seek start");
  return ctrler_.SeekInternal(timeUs, option);
}

int32_t PlayBinCtrlerBase::PlayingState::SetRate(double rate) {
  MEDIA_LOGI("playing->speed start");
  return ctrler_.SetRateInternal(rate);
}

int32_t PlayBinCtrlerBase::PlayingState::Stop() {
  MEDIA_LOGI("playing->stopping start");
  ctrler_.ChangeState(ctrler_.stoppingState_);
  return MSERR_OK;
}

void PlayBinCtrlerBase::PlayingState::ProcessStateChange(const InnerMessage& msg) {
  MEDIA_LOGD("PlayingState::ProcessStateChange");
  // Without a pause request this transition belongs to something else, such as a seek in progress,
  // and the controller stays in playing.
  if (msg.detail1 == GST_STATE_PLAYING && msg.detail2 == GST_STATE_PAUSED && ctrler_.isPauseRequested_) {
    ctrler_.ChangeState(ctrler_.pausedState_);
    ctrler_.isPauseRequested_ = false;
    MEDIA_LOGI("playing->paused end");
    return;
  }
  if (msg.detail2 == GST_STATE_PLAYING) {
    GstState current = GST_STATE_VOID_PENDING;
    // The message may be out of date by the time it is handled. Pending operations are completed
    // only if the pipeline is settled in PLAYING now.
    if (QueryPipelineState(current) && current == GST_STATE_PLAYING) {
      ProcessPlayingStateChange();
    }
    if (ctrler_.subtitleSink_ != nullptr) {
      (void)gst_element_set_state(ctrler_.subtitleSink_, GST_STATE_PLAYING);
    }
  }
}

// Completes the same operations as HandleAsyncDoneMsg, since during playback either the return to
// PLAYING or the async-done message may come first. Whichever does clears the flag, so the other
// does not report the operation again.
void PlayBinCtrlerBase::PlayingState::ProcessPlayingStateChange() {
  if (ctrler_.awaitingFlush_ && (ctrler_.isSeeking_ || ctrler_.isRating_)) {
    MEDIA_LOGI("playing again after an earlier flush, the current one is still to come");
    return;
  }
  if (ctrler_.isTrackChanging_) {
    FinishTrackChange();
  } else if (ctrler_.isSeeking_) {
    ctrler_.isSeeking_ = false;
    int64_t seekMs = ctrler_.seekPos_ / 1000;
    ctrler_.isEos_ = seekMs == DurationMs();
    MEDIA_LOGI("playing after seek done, pos = %{public}lims", static_cast<long>(seekMs));
    // An exact seek reports the requested time, any other the place where the pipeline really
    // landed. With a request for 12,345 ms that lands at 10,000, the position report says 10000
    // while SeekDone still carries 12345. isExactSeek_ is read here, so it may be cleared only
    // afterwards.
    ReportPositionUpdate(ctrler_.isExactSeek_ ? seekMs : ctrler_.QueryPosition());
    ctrler_.isExactSeek_ = false;
    PlayBinMessage msg;
    msg.type = PlayBinMsgType::SeekDone;
    msg.code = static_cast<int32_t>(seekMs);
    ctrler_.ReportMessage(msg);
  } else if (ctrler_.isRating_) {
    ctrler_.isRating_ = false;
    MEDIA_LOGI("playing after setRate done, rate = %{public}lf", ctrler_.rate_.load());
    ReportPositionUpdate(ctrler_.QueryPosition());
    PlayBinMessage msg;
    msg.type = PlayBinMsgType::SpeedDone;
    msg.extra = ctrler_.rate_.load();
    ctrler_.ReportMessage(msg);
  } else if (ctrler_.isAddingSubtitle_) {
    ctrler_.isAddingSubtitle_ = false;
    MEDIA_LOGI("playing after adding subtitle");
    HandleTrackInfoUpdate();
  } else {
    MEDIA_LOGD("playing, not seeking or rating!");
  }
}

void PlayBinCtrlerBase::PlayingState::HandleAsyncDone(const InnerMessage& msg) {
  MEDIA_LOGD("PlayingState::HandleAsyncDone");
  BaseState::HandleAsyncDone(msg);
}

// Runs on each tick. The duration is queried again so that the report carries the current value,
// and subtype 1 marks the report as periodic.
void PlayBinCtrlerBase::PlayingState::HandlePositionUpdate() {
  ctrler_.QueryDuration();
  ReportPositionUpdate(ctrler_.QueryPosition(), 1);
}

// Paused.
void PlayBinCtrlerBase::PausedState::StateEnter() {
  PlayBinMessage msg;
  msg.type = PlayBinMsgType::StateChange;
  msg.code = PLAYBIN_STATE_PAUSED;
  ctrler_.ReportMessage(msg);
}

int32_t PlayBinCtrlerBase::PausedState::Play() {
  MEDIA_LOGI("paused->play start");
  // As in the prepared state, the flag has to be in place before the pipeline can answer.
  ctrler_.isPlayRequested_ = true;
  return ChangePlayBinState(GST_STATE_PLAYING);
}

int32_t PlayBinCtrlerBase::PausedState::Pause() { return MSERR_OK; }

int32_t PlayBinCtrlerBase::PausedState::Seek(int64_t timeUs, int32_t option) {
  MEDIA_LOGI("paused->seek start");
  return ctrler_.SeekInternal(timeUs, option);
}

int32_t PlayBinCtrlerBase::PausedState::SetRate(double rate) {
  MEDIA_LOGI("paused->speed start");
  return ctrler_.SetRateInternal(rate);
}

int32_t PlayBinCtrlerBase::PausedState::Stop() {
  MEDIA_LOGI("paused->stopping start");
  ctrler_.ChangeState(ctrler_.stoppingState_);
  return MSERR_OK;
}

void PlayBinCtrlerBase::PausedState::ProcessStateChange(const InnerMessage& msg) {
  MEDIA_LOGD("PausedState::ProcessStateChange");
  // A pipeline that reaches PLAYING without a Play command leaves the controller in paused.
  if (msg.detail1 == GST_STATE_PAUSED && msg.detail2 == GST_STATE_PLAYING && ctrler_.isPlayRequested_) {
    ctrler_.isPlayRequested_ = false;
    ctrler_.ChangeState(ctrler_.playingState_);
  }
}

// A pipeline resting in PAUSED does not return to PLAYING after a seek or a rate change, so the
// async-done message is what completes them in this state.
void PlayBinCtrlerBase::PausedState::HandleAsyncDone(const InnerMessage& msg) {
  MEDIA_LOGD("PausedState::HandleAsyncDone");
  BaseState::HandleAsyncDone(msg);
}

// Stopping.
void PlayBinCtrlerBase::StoppingState::StateEnter() {
  // Starts as FAILURE so that only a real SUCCESS counts as finished. If READY is reached at once,
  // the controller moves straight on to stopped; an asynchronous change leaves that to
  // ProcessStateChange.
  GstStateChangeReturn ret = GST_STATE_CHANGE_FAILURE;
  (void)ChangePlayBinState(GST_STATE_READY, &ret);
  if (ret == GST_STATE_CHANGE_SUCCESS) {
    ctrler_.ChangeState(ctrler_.stoppedState_);
  }
  ctrler_.isEos_ = false;
  MEDIA_LOGD("StoppingState::StateEnter finished");
}

int32_t PlayBinCtrlerBase::StoppingState::Prepare() { return MSERR_OK; }

int32_t PlayBinCtrlerBase::StoppingState::Stop() { return MSERR_OK; }

void PlayBinCtrlerBase::StoppingState::ProcessStateChange(const InnerMessage& msg) {
  MEDIA_LOGD("StoppingState::ProcessStateChange");
  // Only the state reached is tested, so the stop completes from whichever state the pipeline
  // came.
  if (msg.detail2 == GST_STATE_READY) {
    std::lock_guard<std::mutex> lock(ctrler_.mutex_);
    // Stopping may have ended at once (READY reached synchronously) and a
    // new prepare begun while this message waited for the lock.
    if (ctrler_.GetCurrState().get() != this) {
      return;
    }
    ctrler_.ChangeState(ctrler_.stoppedState_);
    ctrler_.stoppingCond_.notify_one();
    MEDIA_LOGI("stoppingCond_.notify_one stopping->stopped");
  }
}

// Stopped.
void PlayBinCtrlerBase::StoppedState::StateEnter() {
  PlayBinMessage msg;
  msg.type = PlayBinMsgType::StateChange;
  msg.code = PLAYBIN_STATE_STOPPED;
  ctrler_.ReportMessage(msg);
  MEDIA_LOGD("StoppedState::StateEnter finished");
}

// The pipeline was left in READY by the stop, so the preparing state can raise it to PAUSED again
// and gets the READY to PAUSED message it waits for.
int32_t PlayBinCtrlerBase::StoppedState::Prepare() {
  MEDIA_LOGI("stopped->preparing start");
  ctrler_.ChangeState(ctrler_.preparingState_);
  return MSERR_OK;
}

int32_t PlayBinCtrlerBase::StoppedState::Stop() { return MSERR_OK; }

// Messages still arriving after the stop change nothing; overriding this keeps them away from any
// transition.
void PlayBinCtrlerBase::StoppedState::ProcessStateChange(const InnerMessage& msg) {
  (void)msg;
  MEDIA_LOGI("StoppedState::ProcessStateChange");
}

// Playback completed.
void PlayBinCtrlerBase::PlaybackCompletedState::StateEnter() {
  PlayBinMessage msg;
  msg.type = PlayBinMsgType::StateChange;
  msg.code = PLAYBIN_STATE_PLAYBACK_COMPLETE;
  ctrler_.ReportMessage(msg);
}

// Restarts playback after the end in one of two ways. If a seek has left the pipeline in PAUSED,
// it simply resumes from there; otherwise an internal seek to 0 starts the media again. In both
// cases ProcessStateChange moves the controller to playing once the pipeline reports it.
int32_t PlayBinCtrlerBase::PlaybackCompletedState::Play() {
  ctrler_.isPlayRequested_ = true;
  ctrler_.isEos_ = false;
  // Set by a seek to a non-zero time. Playback then resumes from that time, so reporting position
  // 0 would make the listener's progress jump back wrongly.
  if (seekRequested_) {
    seekRequested_ = false;
  } else {
    ReportPositionUpdate(0);
  }
  GstState current = GST_STATE_VOID_PENDING;
  if (QueryPipelineState(current) && current == GST_STATE_PAUSED) {
    MEDIA_LOGI("completed->seek->play");
    return ChangePlayBinState(GST_STATE_PLAYING);
  }
  // Marks the seek below as internal, so that HandleAsyncDone does not report a SeekDone nobody
  // asked for. It has to be set first, as the completion may arrive before SeekInternal returns.
  ctrler_.isReplayFromCompleted_ = true;
  MEDIA_LOGI("completed->play");
  return ctrler_.SeekInternal(0, IPlayBinCtrler::PrevSync);
}

// Accepted without touching the pipeline, so a caller that pauses after the end gets success and
// no error message.
int32_t PlayBinCtrlerBase::PlaybackCompletedState::Pause() {
  MEDIA_LOGI("completed state does not support pause");
  return MSERR_OK;
}

int32_t PlayBinCtrlerBase::PlaybackCompletedState::Seek(int64_t timeUs, int32_t option) {
  MEDIA_LOGI("completed->seek");
  GstState current = GST_STATE_VOID_PENDING;
  // The pipeline may still be in PLAYING after the end of the stream. It is paused first so that
  // the seek does not start playback by itself, and so that a later Play can find it in PAUSED and
  // just resume.
  if (QueryPipelineState(current) && current == GST_STATE_PLAYING) {
    MEDIA_LOGI("completed GST_STATE_PLAYING->GST_STATE_PAUSED");
    (void)ChangePlayBinState(GST_STATE_PAUSED);
  }
  if (timeUs != 0) {
    seekRequested_ = true;
  }
  return ctrler_.SeekInternal(timeUs, option);
}

int32_t PlayBinCtrlerBase::PlaybackCompletedState::SetRate(double rate) {
  MEDIA_LOGI("completed->speed");
  GstState current = GST_STATE_VOID_PENDING;
  // A settled PAUSED pipeline can carry out the rate change and completes it later. In any other
  // case the rate is only stored, and SpeedDone is sent at once because no completion would follow
  // from the pipeline.
  if (QueryPipelineState(current) && current == GST_STATE_PAUSED) {
    (void)ctrler_.SetRateInternal(rate);
  } else {
    ctrler_.rate_ = rate;
    PlayBinMessage msg;
    msg.type = PlayBinMsgType::SpeedDone;
    msg.extra = rate;
    ctrler_.ReportMessage(msg);
  }
  return MSERR_OK;
}

int32_t PlayBinCtrlerBase::PlaybackCompletedState::Stop() {
  MEDIA_LOGI("completed->stopping");
  ctrler_.ChangeState(ctrler_.stoppingState_);
  return MSERR_OK;
}

void PlayBinCtrlerBase::PlaybackCompletedState::ProcessStateChange(const InnerMessage& msg) {
  MEDIA_LOGD("PlaybackCompletedState::ProcessStateChange");
  if (msg.detail2 != GST_STATE_PLAYING) {
    return;
  }
  // A requested Play is handled first and leaves this state. Without one, a PLAYING message can
  // only complete a track change or an added subtitle, and the controller stays in completed.
  if (ctrler_.isPlayRequested_) {
    ctrler_.isPlayRequested_ = false;
    ctrler_.ChangeState(ctrler_.playingState_);
  } else if (ctrler_.isTrackChanging_) {
    ctrler_.isTrackChanging_ = false;
    if (ctrler_.subtitleSink_ != nullptr &&
        g_object_class_find_property(G_OBJECT_GET_CLASS(ctrler_.subtitleSink_), "change-track") != nullptr) {
      g_object_set(ctrler_.subtitleSink_, "change-track", FALSE, nullptr);
    }
    gst_element_set_start_time(ctrler_.playbin_, static_cast<GstClockTime>(ctrler_.trackChangeStartTime_.load()));
    ctrler_.ReportTrackChange();
  } else if (ctrler_.isAddingSubtitle_) {
    ctrler_.isAddingSubtitle_ = false;
    MEDIA_LOGI("adding subtitle done in completed state");
    HandleTrackInfoUpdate();
  }
}

void PlayBinCtrlerBase::PlaybackCompletedState::HandleAsyncDone(const InnerMessage& msg) {
  MEDIA_LOGI("PlaybackCompletedState::HandleAsyncDone");
  // The replay seek ends here silently: its flags are cleared, but neither a position nor SeekDone
  // is reported. The move to playing is left to ProcessStateChange.
  if (ctrler_.isReplayFromCompleted_) {
    ctrler_.isSeeking_ = false;
    ctrler_.isExactSeek_ = false;
    ctrler_.isReplayFromCompleted_ = false;
    return;
  }
  BaseState::HandleAsyncDone(msg);
}

}  // namespace Media
}  // namespace MIVO
