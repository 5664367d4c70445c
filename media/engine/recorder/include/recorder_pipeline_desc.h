// The elements of one recording and the links between them, as the builder
// collects them.
#ifndef MIVO_MEDIA_RECORDER_PIPELINE_DESC_H
#define MIVO_MEDIA_RECORDER_PIPELINE_DESC_H

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "recorder_element.h"

namespace MIVO {
namespace Media {

struct RecorderPipelineDesc {
  struct LinkDesc {
    std::shared_ptr<RecorderElement> dstElem;
    std::string srcPad;
    std::string sinkPad;  // a pad, or a request pad template
    bool isSrcPadStatic = true;
    bool isSinkPadStatic = true;
  };
  // Video source elements first, then the other sources, then the rest in
  // creation order.
  std::vector<std::shared_ptr<RecorderElement>> allElems;
  std::map<int32_t, std::shared_ptr<RecorderElement>> srcElems;
  std::shared_ptr<RecorderElement> muxSinkBin;
  // One entry per upstream element to link.
  std::map<std::shared_ptr<RecorderElement>, LinkDesc> allLinkDescs;
};

}  // namespace Media
}  // namespace MIVO

#endif
