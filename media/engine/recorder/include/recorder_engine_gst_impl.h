// The recorder engine the media service drives: at most one video and one
// audio source, an output format and per-source parameters give an MPEG-4
// file on the caller's descriptor.
#ifndef MIVO_MEDIA_RECORDER_ENGINE_GST_IMPL_H
#define MIVO_MEDIA_RECORDER_ENGINE_GST_IMPL_H

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "i_recorder_engine.h"
#include "nocopyable.h"
#include "recorder_element.h"
#include "recorder_pipeline_builder.h"
#include "recorder_pipeline_ctrler.h"
#include "surface.h"

namespace MIVO {
namespace Media {

class RecorderEngineGstImpl : public IRecorderEngine, public NoCopyable {
 public:
  RecorderEngineGstImpl(int32_t appUid, int32_t appPid, uint32_t appTokenId, uint64_t appFullTokenId);
  ~RecorderEngineGstImpl() override;

  // Creates the controller and the builder; MSERR_INVALID_OPERATION leaves
  // the engine without them.
  int32_t Init();

  int32_t SetVideoSource(VideoSourceType source, int32_t& sourceId) override;
  int32_t SetAudioSource(AudioSourceType source, int32_t& sourceId) override;
  int32_t SetOutputFormat(OutputFormatType format) override;
  int32_t SetObs(const std::weak_ptr<IRecorderEngineObs>& obs) override;
  int32_t Configure(int32_t sourceId, const RecorderParam& recParam) override;
  sptr<Surface> GetSurface(int32_t sourceId) override;
  int32_t Prepare() override;
  int32_t Start() override;
  int32_t Pause() override;
  int32_t Resume() override;
  int32_t Stop(bool isDrainAll) override;
  int32_t Reset() override;
  int32_t SetParameter(int32_t sourceId, const RecorderParam& recParam) override;
  int32_t GetCurrentCapturerChangeInfo(AudioRecorderChangeInfo& changeInfo) override;
  int32_t GetMaxAmplitude() override;
  int32_t GetAvailableEncoder(std::vector<EncoderCapabilityData>& encoderInfo) override;

 private:
  bool CheckParamType(int32_t sourceId, const RecorderParam& recParam) const;
  int32_t SetSurface();
  int32_t BuildPipeline();
  int32_t StopPipeline(bool isDrainAll);

  std::unique_ptr<RecorderPipelineBuilder> builder_;
  std::shared_ptr<RecorderPipelineCtrler> ctrler_;
  std::shared_ptr<RecorderPipeline> pipeline_;
  std::map<int32_t, RecorderSourceDesc> allSources_;
  std::vector<int32_t> sourceCount_;
  std::mutex mutex_;
  int32_t appUid_;
  int32_t appPid_;
  uint32_t appTokenId_;
  uint64_t appFullTokenId_;
  sptr<IConsumerSurface> consumerSurface_;
  int32_t videoSourceId_ = -1;
};

}  // namespace Media
}  // namespace MIVO

#endif
