/*
 * Runs the commands of a recording pipeline on one task queue and delivers its messages to an
 * observer from another. Init has to start both queues before commands are issued, and SetPipeline
 * connects the pipeline's callbacks to this object. A command is wrapped in a task, put on cmdQ_,
 * and its result is collected before the call returns, so callers see the pipeline's own error
 * code. Messages travel the other way through Notify and msgQ_ without the sender waiting for the
 * observer. mutex_ guards the pipeline and observer pointers and is not held while a command or an
 * observer callback runs.
 */
#include "recorder_pipeline_ctrler.h"

#include "media_errors.h"
#include "media_log.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("RecorderPipelineCtrler");
}

namespace MIVO {
namespace Media {

RecorderPipelineCtrler::RecorderPipelineCtrler()
{
  MEDIA_LOGD("enter ctor");
}

// Stops the pipeline while cmdQ_ can still take the task, and only then stops the queues. msgQ_
// goes after cmdQ_, so messages raised during the stop still find a queue. Queued tasks use this
// object, so both queues must be stopped before the members go away.
RecorderPipelineCtrler::~RecorderPipelineCtrler()
{
  MEDIA_LOGD("enter dtor");
  if (cmdQ_ != nullptr) {
    (void)Stop(false);
    (void)cmdQ_->Stop();
  }
  if (msgQ_ != nullptr) {
    (void)msgQ_->Stop();
    msgQ_ = nullptr;
  }
  cmdQ_ = nullptr;
}

int32_t RecorderPipelineCtrler::Init()
{
  cmdQ_ = std::make_unique<TaskQueue>("rec-pipe-ctrler-cmd");
  int32_t ret = cmdQ_->Start();
  MEDIA_CHECK_AND_RETURN_RET(ret == 0, ret);
  msgQ_ = std::make_unique<TaskQueue>("rec-pipe-ctrler-msg");
  ret = msgQ_->Start();
  MEDIA_CHECK_AND_RETURN_RET(ret == 0, ret);
  return MSERR_OK;
}

void RecorderPipelineCtrler::SetObs(const std::weak_ptr<IRecorderEngineObs>& obs)
{
  std::lock_guard<std::mutex> lock(mutex_);
  obs_ = obs;
}

// Accepts one pipeline at a time; another is ignored until Reset clears the first.
void RecorderPipelineCtrler::SetPipeline(const std::shared_ptr<RecorderPipeline>& pipeline)
{
  if (pipeline == nullptr) {
    MEDIA_LOGE("Null pipeline !");
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pipeline_ != nullptr) {
      MEDIA_LOGE("Already set pipeline, ignore !");
      return;
    }
    pipeline_ = pipeline;
  }
  // Called outside the lock, so a pipeline that calls back at once cannot block on mutex_. Both
  // callbacks hold a plain this and are valid only while the controller lives.
  pipeline->SetNotifier([this](const RecorderMessage& msg) { Notify(msg); });
  pipeline->SetExecuteInCmdQ([this](const std::shared_ptr<TaskHandler<int32_t>>& task, const bool& cancelNotAllowed) {
    return ExecuteInCmdQ(task, cancelNotAllowed);
  });
}

// Returns a counted copy, so a command in progress keeps its pipeline alive even if Reset drops
// the member meanwhile.
std::shared_ptr<RecorderPipeline> RecorderPipelineCtrler::GetPipeline()
{
  std::lock_guard<std::mutex> lock(mutex_);
  return pipeline_;
}

// Shared path of Prepare, Start, Pause and Resume, which differ only in the member function passed
// in. These tasks are queued with the cancel-not-allowed flag off, unlike Stop.
int32_t RecorderPipelineCtrler::RunCommand(int32_t (RecorderPipeline::*command)())
{
  MEDIA_LOGD("enter");
  auto pipeline = GetPipeline();
  if (pipeline == nullptr) {
    MEDIA_LOGE("Null pipeline !");
    return MSERR_INVALID_OPERATION;
  }
  MEDIA_CHECK_AND_RETURN_RET(cmdQ_ != nullptr, MSERR_INVALID_OPERATION);
  auto task = std::make_shared<TaskHandler<int32_t>>([pipeline, command] { return ((*pipeline).*command)(); });
  int32_t ret = cmdQ_->EnqueueTask(task, false);
  MEDIA_CHECK_AND_RETURN_RET(ret == 0, ret);
  Result<int32_t> result = task->GetResult();
  // A command cancelled before it ran did nothing: not a success.
  MEDIA_CHECK_AND_RETURN_RET(result.HasResult(), MSERR_UNKNOWN);
  MEDIA_CHECK_AND_RETURN_RET(result.Value() == MSERR_OK, result.Value());
  return MSERR_OK;
}

int32_t RecorderPipelineCtrler::Prepare()
{
  return RunCommand(&RecorderPipeline::Prepare);
}

int32_t RecorderPipelineCtrler::Start()
{
  return RunCommand(&RecorderPipeline::Start);
}

int32_t RecorderPipelineCtrler::Pause()
{
  return RunCommand(&RecorderPipeline::Pause);
}

int32_t RecorderPipelineCtrler::Resume()
{
  return RunCommand(&RecorderPipeline::Resume);
}

// Having no pipeline counts as success here, whereas the other commands return an error; the
// destructor can therefore call it at any stage.
int32_t RecorderPipelineCtrler::Stop(bool isDrainAll)
{
  auto pipeline = GetPipeline();
  if (pipeline == nullptr) {
    return MSERR_OK;
  }
  MEDIA_LOGD("enter");
  auto task = std::make_shared<TaskHandler<int32_t>>([pipeline, isDrainAll] { return pipeline->Stop(isDrainAll); });
  // The true flag marks the task as not cancellable, so a stop is not discarded like an ordinary
  // pending command.
  return ExecuteInCmdQ(task, true);
}

// Used by Stop and, through the callback set in SetPipeline, by the pipeline itself. A queueing
// error, a missing result and an error from the task each come back as a non-OK code.
int32_t RecorderPipelineCtrler::ExecuteInCmdQ(const std::shared_ptr<TaskHandler<int32_t>>& task,
                                              const bool& cancelNotAllowed)
{
  MEDIA_CHECK_AND_RETURN_RET(cmdQ_ != nullptr && task != nullptr, MSERR_INVALID_OPERATION);
  int32_t ret = cmdQ_->EnqueueTask(task, cancelNotAllowed);
  MEDIA_CHECK_AND_RETURN_RET(ret == 0, ret);
  Result<int32_t> result = task->GetResult();
  MEDIA_CHECK_AND_RETURN_RET(result.HasResult(), MSERR_UNKNOWN);
  MEDIA_CHECK_AND_RETURN_RET(result.Value() == MSERR_OK, result.Value());
  return MSERR_OK;
}

void RecorderPipelineCtrler::Notify(const RecorderMessage& msg)
{
  if (msgQ_ == nullptr) {
    MEDIA_LOGE("Enqueue message failed !");
    return;
  }
  // The message is captured by value because the task may run after the sender's object is gone.
  // The observer is looked up when the task runs, so it is the one set at delivery time.
  auto task = std::make_shared<TaskHandler<void>>([this, msg] {
    std::shared_ptr<IRecorderEngineObs> obs;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The weak pointer is locked in a short scope, and the callbacks below run without mutex_,
      // so an observer may call back into this controller.
      obs = obs_.lock();
    }
    if (obs == nullptr) {
      MEDIA_LOGE("obs is nullptr");
      return;
    }
    MEDIA_LOGI("Receive message, type: %{public}d, code: %{public}d, detail: %{public}d", msg.type, msg.code,
               msg.detail);
    // Other message types are logged above but not passed on.
    if (msg.type == REC_MSG_ERROR) {
      obs->OnError(msg.code, msg.detail);
    } else if (msg.type == REC_MSG_INFO) {
      obs->OnInfo(msg.code, msg.detail);
    }
  });
  if (msgQ_->EnqueueTask(task, false) != 0) {
    MEDIA_LOGE("Enqueue message failed !");
  }
}

// Drops this object's reference without stopping the pipeline, which makes room for another
// SetPipeline.
int32_t RecorderPipelineCtrler::Reset()
{
  MEDIA_LOGD("enter");
  std::lock_guard<std::mutex> lock(mutex_);
  pipeline_ = nullptr;
  return MSERR_OK;
}

}  // namespace Media
}  // namespace MIVO
