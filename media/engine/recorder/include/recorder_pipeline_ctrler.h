// Puts the recorder pipeline behind two task queues: its commands run one at
// a time on "rec-pipe-ctrler-cmd" while the caller waits; observer reports
// run on "rec-pipe-ctrler-msg", never on a caller's or the bus thread.
#ifndef MIVO_MEDIA_RECORDER_PIPELINE_CTRLER_H
#define MIVO_MEDIA_RECORDER_PIPELINE_CTRLER_H

#include <memory>
#include <mutex>

#include "i_recorder_engine.h"
#include "recorder_pipeline.h"
#include "task_queue.h"

namespace MIVO {
namespace Media {

class RecorderPipelineCtrler {
 public:
  RecorderPipelineCtrler();
  // Stops a pipeline still set, then both queues.
  virtual ~RecorderPipelineCtrler();
  RecorderPipelineCtrler(const RecorderPipelineCtrler&) = delete;
  RecorderPipelineCtrler& operator=(const RecorderPipelineCtrler&) = delete;

  int32_t Init();
  void SetObs(const std::weak_ptr<IRecorderEngineObs>& obs);
  // A null pipeline, or one while another is set, is refused (logged).
  void SetPipeline(const std::shared_ptr<RecorderPipeline>& pipeline);
  int32_t Prepare();
  int32_t Start();
  int32_t Pause();
  int32_t Resume();
  int32_t Stop(bool isDrainAll);
  // Drops the pipeline; queues and observer stay. MSERR_OK.
  int32_t Reset();

  void Notify(const RecorderMessage& msg);
  int32_t ExecuteInCmdQ(const std::shared_ptr<TaskHandler<int32_t>>& task, const bool& cancelNotAllowed);

 private:
  int32_t RunCommand(int32_t (RecorderPipeline::*command)());
  std::shared_ptr<RecorderPipeline> GetPipeline();

  std::mutex mutex_;  // pipeline_ and obs_
  std::weak_ptr<IRecorderEngineObs> obs_;
  std::shared_ptr<RecorderPipeline> pipeline_;
  std::unique_ptr<TaskQueue> cmdQ_;
  std::unique_ptr<TaskQueue> msgQ_;
};

}  // namespace Media
}  // namespace MIVO

#endif
