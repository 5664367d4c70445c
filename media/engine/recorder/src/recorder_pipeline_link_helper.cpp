/*
 * Carries out the links recorded in a pipeline description: it puts the elements into the
 * GStreamer bin and connects their pads pair by pair. Static pads are released right after
 * linking, while request pads are remembered in requestPads_ until Clear hands them back to their
 * elements. Clear runs on a failed link and from the destructor, so the helper must live as long
 * as the links are in use. It also drops the pipeline and description, after which ExecuteLink
 * returns an error.
 */
#include "recorder_pipeline_link_helper.h"

#include <set>

#include "media_errors.h"
#include "media_log.h"
#include "recorder_pipeline.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("RecorderPipelineLinkHelper");
}

namespace MIVO {
namespace Media {

RecorderPipelineLinkHelper::RecorderPipelineLinkHelper(const std::shared_ptr<RecorderPipeline>& pipeline,
                                                       const std::shared_ptr<RecorderPipelineDesc>& desc)
    : pipeline_(pipeline), desc_(desc)
{
}

RecorderPipelineLinkHelper::~RecorderPipelineLinkHelper()
{
  Clear();
}

int32_t RecorderPipelineLinkHelper::ExecuteLink()
{
  if (desc_ == nullptr) {
    MEDIA_LOGE("pipeline desc is nullptr");
    return MSERR_INVALID_OPERATION;
  }
  MEDIA_CHECK_AND_RETURN_RET(pipeline_ != nullptr && pipeline_->GetGstPipeline() != nullptr,
                             MSERR_INVALID_OPERATION);
  GstBin* bin = GST_BIN(pipeline_->GetGstPipeline());
  std::set<std::shared_ptr<RecorderElement>> added;
  // An element can occur in several links, such as the encoder as destination of one and source of
  // the next, but may be added to the bin once. The set lets only the first occurrence through.
  auto add = [&added, bin](const std::shared_ptr<RecorderElement>& elem) {
    if (elem == nullptr || !added.insert(elem).second) {
      return;
    }
    // The bin takes a reference of its own.
    (void)gst_bin_add(bin, GST_ELEMENT(gst_object_ref(elem->GetGstElement())));
  };
  // A copy: Clear drops the description.
  auto links = desc_->allLinkDescs;
  for (const auto& [srcElem, linkDesc] : links) {
    if (srcElem == nullptr || linkDesc.dstElem == nullptr || srcElem->GetGstElement() == nullptr ||
        linkDesc.dstElem->GetGstElement() == nullptr) {
      Clear();
      MEDIA_LOGE("Pipeline link failed !");
      return MSERR_INVALID_OPERATION;
    }
    add(srcElem);
    add(linkDesc.dstElem);
    // Both elements are in the bin by now; GStreamer refuses to link pads whose elements do not
    // share a parent.
    int32_t ret = ExecuteOneLink(srcElem, linkDesc);
    if (ret != MSERR_OK) {
      Clear();
      MEDIA_LOGE("Pipeline link failed !");
      return ret;
    }
  }
  return MSERR_OK;
}

// A missing sink pad does not return at once, because the source pad already obtained must still
// be released below.
int32_t RecorderPipelineLinkHelper::ExecuteOneLink(const std::shared_ptr<RecorderElement>& srcElem,
                                                   const RecorderPipelineDesc::LinkDesc& linkDesc)
{
  GstPad* srcPad = GetGstPad(srcElem, linkDesc.isSrcPadStatic, linkDesc.srcPad);
  MEDIA_CHECK_AND_RETURN_RET(srcPad != nullptr, MSERR_INVALID_OPERATION);
  int32_t ret = MSERR_OK;
  GstPad* sinkPad = GetGstPad(linkDesc.dstElem, linkDesc.isSinkPadStatic, linkDesc.sinkPad);
  if (sinkPad == nullptr) {
    MEDIA_LOGE("sinkPad != nullptr, check failed!");
    ret = MSERR_INVALID_OPERATION;
  } else if (gst_pad_link(srcPad, sinkPad) != GST_PAD_LINK_OK) {
    MEDIA_LOGE("link elem(%{public}s)'s pad %{public}s to elem(%{public}s)'s pad %{public}s failed !",
               srcElem->GetName().c_str(), linkDesc.srcPad.c_str(), linkDesc.dstElem->GetName().c_str(),
               linkDesc.sinkPad.c_str());
    ret = MSERR_INVALID_OPERATION;
  }
  // Request pads keep their reference in requestPads_.
  if (linkDesc.isSrcPadStatic) {
    // gst_element_get_static_pad returned a new reference, which is given up here; the link itself
    // does not depend on it.
    gst_object_unref(srcPad);
  }
  if (sinkPad != nullptr && linkDesc.isSinkPadStatic) {
    gst_object_unref(sinkPad);
  }
  return ret;
}

// Returns a pad with a reference held. For a static pad the caller must drop it; for a request pad
// requestPads_ owns it, so the caller must not. The name may be a template such as "audio_%u", in
// which case the pad's real name differs.
GstPad* RecorderPipelineLinkHelper::GetGstPad(const std::shared_ptr<RecorderElement>& elem, bool isStaticPad,
                                              const std::string& padName)
{
  GstElement* gstElem = elem->GetGstElement();
  GstPad* pad = nullptr;
  if (isStaticPad) {
    pad = gst_element_get_static_pad(gstElem, padName.c_str());
  } else {
    MEDIA_LOGI("request pad %{public}s from element  %{public}s", padName.c_str(), elem->GetName().c_str());
    pad = gst_element_request_pad_simple(gstElem, padName.c_str());
    if (pad != nullptr) {
      requestPads_[gstElem].push_back(pad);
    }
  }
  if (pad == nullptr) {
    MEDIA_LOGE("Get pad %{public}s from element %{public}s failed !", padName.c_str(), elem->GetName().c_str());
  }
  return pad;
}

// Can run more than once: the map is emptied, so the destructor finds nothing left to release
// after a failed ExecuteLink.
void RecorderPipelineLinkHelper::Clear()
{
  MEDIA_LOGD("enter");
  for (auto& [elem, pads] : requestPads_) {
    for (GstPad* pad : pads) {
      gst_element_release_request_pad(elem, pad);
      // Releasing a request pad detaches it from the element but leaves our own reference, which
      // needs a separate unref.
      gst_object_unref(pad);
    }
  }
  requestPads_.clear();
  pipeline_ = nullptr;
  // Dropped after the loop, since the description keeps alive the elements that requestPads_
  // refers to by raw pointer.
  desc_ = nullptr;
}

}  // namespace Media
}  // namespace MIVO
