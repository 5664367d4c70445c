// The media pipeline of one recording ("recorder-pipeline") and the bus
// message processor watching it. Runs the elements' actions in description
// order, waits for state changes and the end of stream, bypasses a failing
// source while another still works, and otherwise stops the recording on the
// controller's command queue.
#ifndef MIVO_MEDIA_RECORDER_PIPELINE_H
#define MIVO_MEDIA_RECORDER_PIPELINE_H

#include <gst/gst.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

#include "recorder_message_processor.h"
#include "recorder_pipeline_desc.h"
#include "task_queue.h"

namespace MIVO {
namespace Media {

class RecorderPipeline {
 public:
  using Notifier = std::function<void(const RecorderMessage&)>;
  using ExecuteInCmdQ = std::function<int32_t(const std::shared_ptr<TaskHandler<int32_t>>&, const bool&)>;

  explicit RecorderPipeline(const std::shared_ptr<RecorderPipelineDesc>& desc);
  // Runs Reset.
  virtual ~RecorderPipeline();
  RecorderPipeline(const RecorderPipeline&) = delete;
  RecorderPipeline& operator=(const RecorderPipeline&) = delete;

  int32_t Init();
  void SetNotifier(const Notifier& notifier);
  void SetExecuteInCmdQ(const ExecuteInCmdQ& executeInCmdQ);

  // Run on the controller's command queue.
  int32_t Prepare();
  int32_t Start();
  int32_t Pause();
  int32_t Resume();
  int32_t Stop(bool isDrainAll);
  // Stops, resets every element, ends the message processor. MSERR_OK.
  int32_t Reset();

  int32_t SetParameter(int32_t sourceId, const RecorderParam& recParam);
  int32_t GetParameter(int32_t sourceId, RecorderParam& recParam);
  void Dump();

  // The media pipeline (no new reference); null before Init and after Reset.
  GstElement* GetGstPipeline() const { return gstPipeline_; }

  // Bounds of the waits outside the error state; the error state's own
  // one-second end-of-stream bound stays. Tests shorten them.
  void SetWaitLimits(std::chrono::milliseconds stateChange, std::chrono::milliseconds endOfStream);

 private:
  using ElemAction = std::function<int32_t(RecorderElement&)>;
  void OnNotifyMsgProcResult(const RecorderMessage& msg);
  int32_t DoElemAction(const ElemAction& action, bool stopAtFirstFailure);
  int32_t SyncWaitChangeState(GstState target);
  // False when the end of stream did not come in time outside the error
  // state.
  bool DrainBuffer(bool isDrainAll);
  bool SyncWaitEOS();
  void ProcessErrorMessage(const RecorderMessage& msg);
  void ProcessFeatureMessage(const RecorderMessage& msg);
  void StopForError(const RecorderMessage& msg);
  int32_t BypassOneSource(int32_t sourceId);
  void ErrorStop();
  void ForceNullState();

  std::shared_ptr<RecorderPipelineDesc> desc_;
  Notifier notifier_;
  ExecuteInCmdQ executeInCmdQ_;
  std::unique_ptr<RecorderMsgProcessor> msgProcessor_;
  GstElement* gstPipeline_ = nullptr;
  std::condition_variable stateCond_;
  std::mutex stateMutex_;
  std::mutex cmdQMutex_;
  // Serialises the pipeline commands with the error stop and Reset.
  std::mutex actionMutex_;
  bool eosDone_ = false;
  bool isStarted_ = false;
  GstState currState_ = GST_STATE_NULL;
  std::atomic<bool> errorState_{false};
  bool errorStopped_ = false;
  std::set<int32_t> errorSources_;
  std::chrono::milliseconds stateChangeLimit_{5000};
  std::chrono::milliseconds eosLimit_{10000};
};

}  // namespace Media
}  // namespace MIVO

#endif
