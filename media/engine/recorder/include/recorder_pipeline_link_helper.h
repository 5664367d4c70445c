// Adds the linked elements of a description to the media pipeline, links
// their pads and gives the request pads back on Clear.
#ifndef MIVO_MEDIA_RECORDER_PIPELINE_LINK_HELPER_H
#define MIVO_MEDIA_RECORDER_PIPELINE_LINK_HELPER_H

#include <gst/gst.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "recorder_pipeline_desc.h"

namespace MIVO {
namespace Media {

class RecorderPipeline;

class RecorderPipelineLinkHelper {
 public:
  RecorderPipelineLinkHelper(const std::shared_ptr<RecorderPipeline>& pipeline,
                             const std::shared_ptr<RecorderPipelineDesc>& desc);
  // Runs Clear.
  virtual ~RecorderPipelineLinkHelper();
  RecorderPipelineLinkHelper(const RecorderPipelineLinkHelper&) = delete;
  RecorderPipelineLinkHelper& operator=(const RecorderPipelineLinkHelper&) = delete;

  // On failure the links made stay made and Clear has run.
  int32_t ExecuteLink();
  void Clear();

 private:
  GstPad* GetGstPad(const std::shared_ptr<RecorderElement>& elem, bool isStaticPad, const std::string& padName);
  int32_t ExecuteOneLink(const std::shared_ptr<RecorderElement>& srcElem,
                         const RecorderPipelineDesc::LinkDesc& linkDesc);

  std::shared_ptr<RecorderPipeline> pipeline_;
  std::shared_ptr<RecorderPipelineDesc> desc_;
  std::map<GstElement*, std::vector<GstPad*>> requestPads_;
};

}  // namespace Media
}  // namespace MIVO

#endif
