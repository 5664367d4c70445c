// Turns the engine's sources, output format and parameters into a pipeline
// description, and at build time into a linked RecorderPipeline.
#ifndef MIVO_MEDIA_RECORDER_PIPELINE_BUILDER_H
#define MIVO_MEDIA_RECORDER_PIPELINE_BUILDER_H

#include <cstdint>
#include <memory>
#include <string>

#include "media_types.h"
#include "recorder_pipeline.h"
#include "recorder_pipeline_desc.h"
#include "recorder_pipeline_link_helper.h"

namespace MIVO {
namespace Media {

class RecorderPipelineBuilder {
 public:
  RecorderPipelineBuilder(int32_t appUid, int32_t appPid, uint32_t appTokenId, uint64_t appFullTokenId);
  // Runs Reset.
  virtual ~RecorderPipelineBuilder();
  RecorderPipelineBuilder(const RecorderPipelineBuilder&) = delete;
  RecorderPipelineBuilder& operator=(const RecorderPipelineBuilder&) = delete;

  int32_t SetSource(const RecorderSourceDesc& desc);
  int32_t SetOutputFormat(OutputFormatType format);
  // Every element of the source id receives the parameter.
  int32_t Configure(int32_t sourceId, const RecorderParam& recParam);
  // On success `pipeline` holds the new, linked pipeline.
  int32_t Build(std::shared_ptr<RecorderPipeline>& pipeline);
  // Back to the constructed state; request pads go back first.
  void Reset();

  // The description being built (for tests); null before the first source.
  std::shared_ptr<RecorderPipelineDesc> GetPipelineDesc() const { return pipelineDesc_; }

 private:
  std::shared_ptr<RecorderElement> CreateElement(const std::string& name, const RecorderSourceDesc& desc,
                                                 bool isSource);
  void EnsureSourceOrder(bool isVideo);
  int32_t CreateMuxSink();
  int32_t SetVideoSource(const RecorderSourceDesc& desc);
  int32_t SetAudioSource(const RecorderSourceDesc& desc);
  int32_t CheckPipeline();
  int32_t ExecuteLink();
  void AddLink(const std::shared_ptr<RecorderElement>& src, const std::shared_ptr<RecorderElement>& dst,
               const std::string& sinkPad, bool isSinkPadStatic);

  std::shared_ptr<RecorderPipelineDesc> pipelineDesc_;
  std::shared_ptr<RecorderPipeline> pipeline_;
  std::shared_ptr<RecorderElement> muxSink_;
  std::shared_ptr<RecorderElement> videoSrcElem_;
  std::shared_ptr<RecorderElement> videoEncElem_;
  std::shared_ptr<RecorderElement> videoParseElem_;
  std::shared_ptr<RecorderElement> videoConverElem_;
  bool outputFormatConfiged_ = false;
  bool needVideoParse_ = false;
  std::unique_ptr<RecorderPipelineLinkHelper> linkHelper_;
  size_t videoSrcCount_ = 0;
  size_t otherSrcCount_ = 0;
  int32_t videoSourceType_ = VIDEO_SOURCE_BUTT;
  int32_t appUid_;
  int32_t appPid_;
  uint32_t appTokenId_;
  uint64_t appFullTokenId_;
};

}  // namespace Media
}  // namespace MIVO

#endif
