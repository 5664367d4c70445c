/*
 * Moves a built GStreamer pipeline through its recording states and shuts it down after errors. A
 * command takes actionMutex_, calls each element, then sets the GStreamer state and waits on
 * stateCond_. The message processor ends those waits: state and EOS messages update currState_ and
 * eosDone_, and a fatal error sets errorState_. Once that flag is set, commands are refused and
 * only the error stop is still carried out, once. Init comes before the commands, and Reset ends
 * the object's use by releasing the description and the pipeline.
 */
#include "recorder_pipeline.h"

#include <string>

#include "media_errors.h"
#include "media_log.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("RecorderPipeline");
constexpr std::chrono::seconds kErrorEosWait{1};
}  // namespace

namespace MIVO {
namespace Media {

RecorderPipeline::RecorderPipeline(const std::shared_ptr<RecorderPipelineDesc>& desc) : desc_(desc)
{
  MEDIA_LOGD("enter, ctor");
}

RecorderPipeline::~RecorderPipeline()
{
  MEDIA_LOGD("enter, dtor");
  (void)Reset();
}

// The waits read these limits under the same mutex. A wait already under way keeps the limit it
// began with.
void RecorderPipeline::SetWaitLimits(std::chrono::milliseconds stateChange, std::chrono::milliseconds endOfStream)
{
  std::lock_guard<std::mutex> lock(stateMutex_);
  stateChangeLimit_ = stateChange;
  eosLimit_ = endOfStream;
}

int32_t RecorderPipeline::Init()
{
  if (desc_ == nullptr) {
    MEDIA_LOGE("pipeline desc is nullptr");
    return MSERR_INVALID_OPERATION;
  }
  gstPipeline_ = gst_pipeline_new("recorder-pipeline");
  if (gstPipeline_ == nullptr) {
    MEDIA_LOGE("Create gst pipeline failed !");
    return MSERR_NO_MEMORY;
  }
  // Turns the floating reference into an owned one, which Reset releases.
  gst_object_ref_sink(gstPipeline_);
  GstBus* bus = gst_pipeline_get_bus(GST_PIPELINE(gstPipeline_));
  MEDIA_CHECK_AND_RETURN_RET(bus != nullptr, MSERR_INVALID_OPERATION);
  // The callback captures this object, so the processor must be shut down before the object goes;
  // Reset, called by the destructor, does that.
  msgProcessor_ = std::make_unique<RecorderMsgProcessor>(
      *bus, [this](const RecorderMessage& msg) { OnNotifyMsgProcResult(msg); });
  // The processor took its own reference to the bus, so this one can go.
  gst_object_unref(bus);
  int32_t ret = msgProcessor_->Init();
  if (ret != MSERR_OK) {
    MEDIA_LOGE("Init RecorderMsgProcessor Failed !,  ret = %{publiuc}d", ret);
    (void)msgProcessor_->Reset();
    // A failed Init is undone completely. With desc_ null, later commands fail in DoElemAction
    // instead of touching a pipeline that is gone.
    msgProcessor_ = nullptr;
    gst_object_unref(gstPipeline_);
    gstPipeline_ = nullptr;
    desc_ = nullptr;
    return ret;
  }
  for (const auto& elem : desc_->allElems) {
    msgProcessor_->AddMsgHandler(elem);
  }
  return MSERR_OK;
}

// The notifier is called with stateMutex_ held, so it must not call back into methods that take
// that mutex, such as this one or Stop.
void RecorderPipeline::SetNotifier(const Notifier& notifier)
{
  std::lock_guard<std::mutex> lock(stateMutex_);
  notifier_ = notifier;
}

// StopForError holds cmdQMutex_ while it uses the function, so this waits for such a call to
// finish. Once it returns, the old function is no longer called.
void RecorderPipeline::SetExecuteInCmdQ(const ExecuteInCmdQ& executeInCmdQ)
{
  std::lock_guard<std::mutex> lock(cmdQMutex_);
  executeInCmdQ_ = executeInCmdQ;
}

// With stopAtFirstFailure the walk ends at the failing element and returns its code. Otherwise the
// walk is completed and any failure becomes MSERR_INVALID_OPERATION. If the second of three
// elements fails, the third is skipped in the first case and still called in the second, which
// suits cleanup.
int32_t RecorderPipeline::DoElemAction(const ElemAction& action, bool stopAtFirstFailure)
{
  if (desc_ == nullptr) {
    return MSERR_INVALID_OPERATION;
  }
  bool failed = false;
  for (const auto& elem : desc_->allElems) {
    int32_t ret = action(*elem);
    if (ret == MSERR_OK) {
      MEDIA_LOGD("DoElemAction check OK!");
      continue;
    }
    if (stopAtFirstFailure) {
      MEDIA_LOGE("element %{public}s execute action failed", elem->GetName().c_str());
      return ret;
    }
    failed = true;
  }
  return failed ? MSERR_INVALID_OPERATION : MSERR_OK;
}

int32_t RecorderPipeline::Prepare()
{
  MEDIA_LOGD("enter Prepare");
  MEDIA_CHECK_AND_RETURN_RET(!errorState_.load(), MSERR_INVALID_STATE);
  std::lock_guard<std::mutex> action(actionMutex_);
  // The elements get ready before the state change. If one fails, the GStreamer state is left
  // alone.
  int32_t ret = DoElemAction([](RecorderElement& elem) { return elem.Prepare(); }, true);
  MEDIA_CHECK_AND_RETURN_RET(ret == MSERR_OK, ret);
  return SyncWaitChangeState(GST_STATE_PAUSED);
}

int32_t RecorderPipeline::Start()
{
  MEDIA_LOGD("enter Start");
  MEDIA_CHECK_AND_RETURN_RET(!errorState_.load(), MSERR_INVALID_STATE);
  std::lock_guard<std::mutex> action(actionMutex_);
  int32_t ret = DoElemAction([](RecorderElement& elem) { return elem.Start(); }, true);
  MEDIA_CHECK_AND_RETURN_RET(ret == MSERR_OK, ret);
  ret = SyncWaitChangeState(GST_STATE_PLAYING);
  // DrainBuffer uses this flag to tell a paused recording from one that was only prepared.
  if (ret == MSERR_OK) {
    isStarted_ = true;
  }
  return ret;
}

int32_t RecorderPipeline::Pause()
{
  MEDIA_LOGD("enter Pause");
  MEDIA_CHECK_AND_RETURN_RET(!errorState_.load(), MSERR_INVALID_STATE);
  std::lock_guard<std::mutex> action(actionMutex_);
  int32_t ret = DoElemAction([](RecorderElement& elem) { return elem.Pause(); }, true);
  MEDIA_CHECK_AND_RETURN_RET(ret == MSERR_OK, ret);
  return SyncWaitChangeState(GST_STATE_PAUSED);
}

int32_t RecorderPipeline::Resume()
{
  MEDIA_LOGD("enter Resume");
  MEDIA_CHECK_AND_RETURN_RET(!errorState_.load(), MSERR_INVALID_STATE);
  std::lock_guard<std::mutex> action(actionMutex_);
  int32_t ret = DoElemAction([](RecorderElement& elem) { return elem.Resume(); }, true);
  MEDIA_CHECK_AND_RETURN_RET(ret == MSERR_OK, ret);
  return SyncWaitChangeState(GST_STATE_PLAYING);
}

// GStreamer completes a change to NULL without going asynchronous, so currState_ can be written by
// hand and no message need be awaited.
void RecorderPipeline::ForceNullState()
{
  if (gstPipeline_ != nullptr) {
    (void)gst_element_set_state(gstPipeline_, GST_STATE_NULL);
  }
  std::lock_guard<std::mutex> lock(stateMutex_);
  currState_ = GST_STATE_NULL;
}

int32_t RecorderPipeline::SyncWaitChangeState(GstState target)
{
  MEDIA_CHECK_AND_RETURN_RET(gstPipeline_ != nullptr, MSERR_INVALID_STATE);
  MEDIA_LOGI("change state to %{public}d", target);
  GstStateChangeReturn ret = gst_element_set_state(gstPipeline_, target);
  if (ret == GST_STATE_CHANGE_FAILURE) {
    // A refused change is fatal: the flag makes later commands fail until this object is replaced.
    errorState_.store(true);
    return MSERR_INVALID_STATE;
  }
  // A finished change is recorded directly. A pipeline going to NULL flushes its bus by default,
  // so the matching message might never arrive. NO_PREROLL is what live sources return for PAUSED
  // and counts as reached.
  if (ret == GST_STATE_CHANGE_SUCCESS || ret == GST_STATE_CHANGE_NO_PREROLL) {
    MEDIA_LOGI("finish change gstpipeline state to %{public}d.", target);
    std::lock_guard<std::mutex> lock(stateMutex_);
    currState_ = target;
    return MSERR_OK;
  }
  MEDIA_LOGI("begin sync wait gstpipeline state change to %{public}d..........", target);
  bool reached = false;
  {
    std::unique_lock<std::mutex> lock(stateMutex_);
    // Bounded: one stuck element must not hold the command queue, and with
    // it the engine, for good.
    reached = stateCond_.wait_for(lock, stateChangeLimit_,
                                  [this, target] { return currState_ == target || errorState_.load(); });
  }
  // Checked before the timeout, because an error also satisfies the wait. During an error stop, an
  // asynchronous change therefore returns at once instead of waiting.
  if (errorState_.load()) {
    MEDIA_LOGE("error happened, change state to %{public}d failed !", target);
    return MSERR_INVALID_STATE;
  }
  if (!reached) {
    MEDIA_LOGE("change state to %{public}d timed out, forcing the null state", target);
    // Records GST_STATE_NULL, so a later Stop returns early without draining.
    ForceNullState();
    return MSERR_INVALID_STATE;
  }
  MEDIA_LOGI("finish change gstpipeline state to %{public}d..........", target);
  return MSERR_OK;
}

// False means just one thing: the wait for EOS ran out with no error reported. Callers hold
// actionMutex_ and have checked desc_.
bool RecorderPipeline::DrainBuffer(bool isDrainAll)
{
  GstState state;
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    state = currState_;
  }
  if (state == GST_STATE_PAUSED) {
    // Prepared but never started: nothing has been recorded, so there is no EOS to wait for.
    if (!isStarted_) {
      return true;
    }
    // The drained data must flow.
    (void)SyncWaitChangeState(GST_STATE_PLAYING);
  }
  // Takes the sources from the front of allElems, so the description must list them first. With
  // two sources among five elements, indexes 0 and 1 are drained, and their EOS travels downstream
  // to the rest.
  size_t count = desc_->srcElems.size();
  for (size_t i = 0; i < count && i < desc_->allElems.size(); i++) {
    const auto& elem = desc_->allElems[i];
    if (elem->DrainAll(isDrainAll) != MSERR_OK) {
      MEDIA_LOGE("drain [%{public}d] failed for %{public}s", isDrainAll ? 1 : 0, elem->GetName().c_str());
      return true;
    }
  }
  return SyncWaitEOS() || errorState_.load();
}

bool RecorderPipeline::SyncWaitEOS()
{
  MEDIA_LOGI("Wait EOS finished........................");
  std::unique_lock<std::mutex> lock(stateMutex_);
  // After an error the predicate leaves out errorState_, which is already true and would end the
  // wait at once. The shorter limit gives EOS one second to arrive.
  if (errorState_.load()) {
    (void)stateCond_.wait_for(lock, kErrorEosWait, [this] { return eosDone_; });
  } else {
    (void)stateCond_.wait_for(lock, eosLimit_, [this] { return eosDone_ || errorState_.load(); });
  }
  if (eosDone_) {
    // Consumes the flag, so an old EOS cannot satisfy the next wait.
    eosDone_ = false;
    MEDIA_LOGI("EOS finished........................");
    return true;
  }
  MEDIA_LOGE("error happened, wait eos done failed !");
  return false;
}

// Stops the elements, discards queued data and goes to NULL, ignoring failures on the way. The
// caller holds actionMutex_ and has checked desc_ and gstPipeline_. errorStopped_ ensures it runs
// once, whether Stop or the queued error task gets there first.
void RecorderPipeline::ErrorStop()
{
  (void)DoElemAction([](RecorderElement& elem) { return elem.Stop(); }, false);
  (void)DrainBuffer(false);
  (void)SyncWaitChangeState(GST_STATE_NULL);
  isStarted_ = false;
  errorStopped_ = true;
}

int32_t RecorderPipeline::Stop(bool isDrainAll)
{
  std::lock_guard<std::mutex> action(actionMutex_);
  // The result is MSERR_INVALID_STATE even when the shutdown itself is done here, so the caller
  // learns that the recording failed.
  if (errorState_.load()) {
    if (!errorStopped_ && desc_ != nullptr && gstPipeline_ != nullptr) {
      ErrorStop();
    }
    return MSERR_INVALID_STATE;
  }
  GstState state;
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    state = currState_;
  }
  if (state == GST_STATE_NULL || desc_ == nullptr) {
    return MSERR_OK;
  }
  (void)DoElemAction([](RecorderElement& elem) { return elem.Stop(); }, false);
  bool drained = true;
  // In READY no data flows, so draining is skipped and drained stays true.
  if (state != GST_STATE_READY) {
    MEDIA_LOGI("enter Stop, isDrainAll = %{public}d", isDrainAll ? 1 : 0);
    drained = DrainBuffer(isDrainAll);
  }
  int32_t ret = SyncWaitChangeState(GST_STATE_NULL);
  if (ret != MSERR_OK) {
    MEDIA_LOGE("Stop failed !");
    return ret;
  }
  isStarted_ = false;
  // The end of stream never came: the file may not be complete.
  return drained ? MSERR_OK : MSERR_INVALID_STATE;
}

// Each element that carries this sourceId receives the value. A failure ends the walk with earlier
// elements already changed, and an id that no element carries still gives MSERR_OK.
int32_t RecorderPipeline::SetParameter(int32_t sourceId, const RecorderParam& recParam)
{
  MEDIA_CHECK_AND_RETURN_RET(!errorState_.load() && desc_ != nullptr, MSERR_INVALID_STATE);
  for (const auto& elem : desc_->allElems) {
    if (elem->GetSourceId() != sourceId) {
      continue;
    }
    int32_t ret = elem->SetParameter(recParam);
    MEDIA_CHECK_AND_RETURN_RET(ret == MSERR_OK, ret);
  }
  return MSERR_OK;
}

int32_t RecorderPipeline::GetParameter(int32_t sourceId, RecorderParam& recParam)
{
  MEDIA_CHECK_AND_RETURN_RET(!errorState_.load() && desc_ != nullptr, MSERR_INVALID_STATE);
  auto it = desc_->srcElems.find(sourceId);
  if (it == desc_->srcElems.end()) {
    MEDIA_LOGE("invalid sourceId %{public}d", sourceId);
    return MSERR_INVALID_VAL;
  }
  return it->second->GetParameter(recParam);
}

void RecorderPipeline::Dump()
{
  MEDIA_LOGI("==========================Dump Recorder Parameters Begin=========================");
  if (desc_ != nullptr) {
    for (const auto& elem : desc_->allElems) {
      elem->Dump();
    }
  }
  MEDIA_LOGI("==========================Dump Recorder Parameters End===========================");
}

// Runs on two threads: errors arrive from the processor's error queue, the rest from its loop
// thread.
void RecorderPipeline::OnNotifyMsgProcResult(const RecorderMessage& msg)
{
  if (msg.type == REC_MSG_ERROR) {
    ProcessErrorMessage(msg);
  } else if (msg.type == REC_MSG_FEATURE) {
    ProcessFeatureMessage(msg);
  } else if (msg.type == REC_MSG_INFO) {
    std::lock_guard<std::mutex> lock(stateMutex_);
    if (notifier_) {
      notifier_(msg);
    }
  }
}

void RecorderPipeline::ProcessFeatureMessage(const RecorderMessage& msg)
{
  std::lock_guard<std::mutex> lock(stateMutex_);
  switch (msg.code) {
    case REC_MSG_FEATURE_STATE_CHANGE_DONE:
      currState_ = static_cast<GstState>(msg.detail);
      MEDIA_LOGI("Accept message REC_MSG_FEATURE_STATE_CHANGE_DONE, currState = %{public}d", currState_);
      break;
    case REC_MSG_FEATURE_EOS_DONE:
      eosDone_ = true;
      MEDIA_LOGI("Accept message GST_MESSAGE_EOS");
      break;
    // Changes no field; the waiting thread wakes, tests its condition again and goes on waiting.
    case REC_MSG_FEATURE_ASYNC_DONE:
      MEDIA_LOGI("Accept message GST_MESSAGE_ASYNC_DONE");
      break;
    default:
      MEDIA_LOGW("unknown feature message: %{public}d", msg.code);
      return;
  }
  // One wake-up is enough, because the waits happen only under actionMutex_ and so there is at
  // most one waiter.
  stateCond_.notify_one();
}

// One failing source is bypassed while another still works. With sources 0x100 and 0x200, an error
// from 0x200 gives 1 < 2, so only that source is ended; a repeat from it is ignored; an error from
// 0x100 then gives 2 < 2, which is false, and the recording stops. With a single source, the first
// error stops it. Ids -1 and 0 name no source and always lead to a stop.
void RecorderPipeline::ProcessErrorMessage(const RecorderMessage& msg)
{
  if (errorState_.load() || errorSources_.count(msg.sourceId) != 0) {
    MEDIA_LOGE("!errorState_ && errorSources_.count(msg.sourceId) == 0, check failed!");
    return;
  }
  if (msg.sourceId != -1 && msg.sourceId != 0) {
    errorSources_.insert(msg.sourceId);
    if (desc_ != nullptr && errorSources_.size() < desc_->srcElems.size()) {
      if (BypassOneSource(msg.sourceId) == MSERR_OK) {
        std::lock_guard<std::mutex> lock(stateMutex_);
        if (notifier_) {
          notifier_(msg);
        }
        return;
      }
      MEDIA_LOGE("bypass source[0x%{public}x] failed, stop recording.", msg.sourceId);
    }
  }
  StopForError(msg);
}

int32_t RecorderPipeline::BypassOneSource(int32_t sourceId)
{
  MEDIA_LOGE("recorder source[0x%{public}x] has error happened, bypass it", sourceId);
  auto it = desc_->srcElems.find(sourceId);
  if (it != desc_->srcElems.end()) {
    // Sending EOS into the failed source ends its branch, after its queued data, and leaves the
    // others running.
    return it->second->DrainAll(true) == MSERR_OK ? MSERR_OK : MSERR_INVALID_OPERATION;
  }
  MEDIA_LOGE("The sourceId 0x%{public}x is unrecognizable, ignored !", sourceId);
  std::string ids;
  for (const auto& [id, elem] : desc_->srcElems) {
    // Large enough for any id: eight hex digits, a space and the terminator take 10 characters.
    // 0x100 is printed as "100 ".
    char text[16];
    (void)snprintf(text, sizeof(text), "%X ", static_cast<uint32_t>(id));
    ids += text;
  }
  MEDIA_LOGE("Valid source id: %{public}s", ids.c_str());
  return MSERR_INVALID_VAL;
}

void RecorderPipeline::StopForError(const RecorderMessage& msg)
{
  MEDIA_LOGE("Fatal error happened, stop recording. Error code: %{public}d, detail: %{public}d", msg.code,
             msg.detail);
  {
    // The flag is set under the mutex that waiters hold while testing it, so none can miss the
    // wake-up between test and sleep. A command woken this way fails and releases actionMutex_,
    // which the stop task needs.
    std::lock_guard<std::mutex> lock(stateMutex_);
    if (notifier_) {
      notifier_(msg);
    }
    errorState_.store(true);
    stateCond_.notify_all();
  }
  auto task = std::make_shared<TaskHandler<int32_t>>([this] {
    std::lock_guard<std::mutex> action(actionMutex_);
    // Tested again under the lock, because Stop or Reset may have run before the task did.
    if (!errorStopped_ && desc_ != nullptr && gstPipeline_ != nullptr) {
      ErrorStop();
    }
    return MSERR_OK;
  });
  std::lock_guard<std::mutex> lock(cmdQMutex_);
  // Without a queue function the pipeline is left as it is, and the next Stop carries out the
  // error stop itself.
  MEDIA_CHECK_AND_RETURN(executeInCmdQ_ != nullptr);
  (void)executeInCmdQ_(task, true);
}

// Stops first, because GStreamer expects an element to be in the NULL state before its last
// reference goes. Calling it again is harmless, as the destructor does after an explicit Reset:
// the pointers are null by then and each step tests them.
int32_t RecorderPipeline::Reset()
{
  (void)Stop(false);
  {
    std::lock_guard<std::mutex> action(actionMutex_);
    (void)DoElemAction([](RecorderElement& elem) { return elem.Reset(); }, false);
  }
  // Outside actionMutex_: an error report may still wait for its stop task.
  if (msgProcessor_ != nullptr) {
    (void)msgProcessor_->Reset();
    msgProcessor_ = nullptr;
  }
  {
    std::lock_guard<std::mutex> action(actionMutex_);
    if (gstPipeline_ != nullptr) {
      gst_object_unref(gstPipeline_);
      gstPipeline_ = nullptr;
    }
    desc_ = nullptr;
  }
  return MSERR_OK;
}

}  // namespace Media
}  // namespace MIVO
