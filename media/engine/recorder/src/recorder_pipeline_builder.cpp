/*
 * Assembles a recording pipeline in steps: sources first, then the output format, then per-source
 * parameters, then the build. SetSource creates the elements of one video or audio branch and
 * records in pipelineDesc_ how their pads connect to the shared mux sink; nothing is linked at
 * that point. SetOutputFormat needs the mux sink that the first source brings, and Configure and
 * Build refuse to run until the format is set. Build may insert a parser, checks the elements,
 * then creates the pipeline and has the link helper carry out the recorded links. Reset clears
 * this state so that the sequence can start again.
 */
#include "recorder_pipeline_builder.h"

#include "media_errors.h"
#include "media_log.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("RecorderPipelineBuilder");
}

namespace MIVO {
namespace Media {

RecorderPipelineBuilder::RecorderPipelineBuilder(int32_t appUid, int32_t appPid, uint32_t appTokenId,
                                                 uint64_t appFullTokenId)
    : appUid_(appUid), appPid_(appPid), appTokenId_(appTokenId), appFullTokenId_(appFullTokenId)
{
  MEDIA_LOGD("enter, ctor");
}

RecorderPipelineBuilder::~RecorderPipelineBuilder()
{
  MEDIA_LOGD("enter, dtor");
  // This also resets the pipeline that Build handed out, even if the caller still holds it, so the
  // builder has to live as long as the recording.
  Reset();
}

// Lists the new element in allElems, which is what Configure and Build walk later. The description
// is created together with the first element, so a non-null muxSink_ implies a non-null
// pipelineDesc_. If the factory fails, the lists stay as they were and the caller gets null.
std::shared_ptr<RecorderElement> RecorderPipelineBuilder::CreateElement(const std::string& name,
                                                                        const RecorderSourceDesc& desc, bool isSource)
{
  if (pipelineDesc_ == nullptr) {
    pipelineDesc_ = std::make_shared<RecorderPipelineDesc>();
  }
  RecorderElement::CreateParam param{desc, name};
  auto elem = RecorderElementFactory::GetInstance().CreateElement(name, param);
  if (elem == nullptr) {
    const char* kind = IsVideoSourceId(desc.handle) ? "video" : (IsAudioSourceId(desc.handle) ? "audio" : "unknown");
    MEDIA_LOGE("Unable to create element for %{public}s source type: %{public}d, element name: %{public}s", kind,
               desc.type, name.c_str());
    return nullptr;
  }
  pipelineDesc_->allElems.push_back(elem);
  if (isSource) {
    (void)pipelineDesc_->srcElems.emplace(desc.handle, elem);
    // Has to follow the push_back directly, because the reordering takes the last entry of
    // allElems to be the new source.
    EnsureSourceOrder(IsVideoSourceId(desc.handle));
  }
  return elem;
}

// Keeps allElems in the order video sources, other sources, remaining elements. With [mux, video
// source] the source moves to index 0; if an audio source is then appended, it goes to index 1 + 0
// = 1, behind the video source and ahead of the mux sink. The two counters must match the number
// of sources at the front, or the insert position is wrong.
void RecorderPipelineBuilder::EnsureSourceOrder(bool isVideo)
{
  auto& elems = pipelineDesc_->allElems;
  auto elem = elems.back();
  elems.pop_back();
  size_t pos = isVideo ? videoSrcCount_ : videoSrcCount_ + otherSrcCount_;
  elems.insert(elems.begin() + static_cast<std::ptrdiff_t>(pos), elem);
  if (isVideo) {
    videoSrcCount_++;
  } else {
    otherSrcCount_++;
  }
}

// Both source setters call this first, so whichever runs first creates the sink and later calls
// reuse it. That is how audio and video end up in one output.
int32_t RecorderPipelineBuilder::CreateMuxSink()
{
  if (muxSink_ != nullptr) {
    return MSERR_OK;
  }
  muxSink_ = CreateElement("MuxSinkBin", RecorderSourceDesc{0, -1}, false);
  if (muxSink_ == nullptr) {
    MEDIA_LOGE("Unable to create element for MuxSinkBin !");
    return MSERR_INVALID_OPERATION;
  }
  pipelineDesc_->muxSinkBin = muxSink_;
  return MSERR_OK;
}

void RecorderPipelineBuilder::AddLink(const std::shared_ptr<RecorderElement>& src,
                                      const std::shared_ptr<RecorderElement>& dst, const std::string& sinkPad,
                                      bool isSinkPadStatic)
{
  // Keyed by the source element, so an element has one outgoing link and a second call for the
  // same source replaces the first. A destination may appear in several links, as the mux sink
  // does. The source pad is the static pad "src" in every link.
  pipelineDesc_->allLinkDescs[src] = RecorderPipelineDesc::LinkDesc{dst, "src", sinkPad, true, isSinkPadStatic};
}

int32_t RecorderPipelineBuilder::SetSource(const RecorderSourceDesc& desc)
{
  if (IsVideoSourceId(desc.handle)) {
    return SetVideoSource(desc);
  }
  if (IsAudioSourceId(desc.handle)) {
    return SetAudioSource(desc);
  }
  MEDIA_LOGE("Invalid source description !");
  return MSERR_INVALID_VAL;
}

// Creates the whole video branch but links only what the source type needs. An encoded stream (ES)
// goes source, parser, mux; raw frames go source, converter, encoder, mux. An element left out of
// the links is still listed in allElems, so it is configured and checked, but the link helper does
// not put it in the bin.
int32_t RecorderPipelineBuilder::SetVideoSource(const RecorderSourceDesc& desc)
{
  int32_t ret = CreateMuxSink();
  MEDIA_CHECK_AND_RETURN_RET(ret == MSERR_OK, ret);
  // The range test depends on the numeric order of the source type enum; a type added between the
  // two bounds is accepted without further change.
  if (desc.type < VIDEO_SOURCE_SURFACE_YUV || desc.type > VIDEO_SOURCE_SURFACE_RGBA) {
    MEDIA_LOGE("Video source type %{public}d currently unsupported", desc.type);
  } else {
    videoSrcElem_ = CreateElement("VideoSource", desc, true);
  }
  MEDIA_CHECK_AND_RETURN_RET(videoSrcElem_ != nullptr, MSERR_INVALID_VAL);
  videoConverElem_ = CreateElement("VideoConverter", desc, false);
  MEDIA_CHECK_AND_RETURN_RET(videoConverElem_ != nullptr, MSERR_INVALID_VAL);
  videoParseElem_ = CreateElement("VideoParse", desc, false);
  MEDIA_CHECK_AND_RETURN_RET(videoParseElem_ != nullptr, MSERR_INVALID_VAL);
  if (desc.type == VIDEO_SOURCE_SURFACE_ES) {
    AddLink(videoSrcElem_, videoParseElem_, "sink", true);
    AddLink(videoParseElem_, muxSink_, "video", false);
  } else {
    videoEncElem_ = CreateElement("VideoEncoder", desc, false);
    MEDIA_CHECK_AND_RETURN_RET(videoEncElem_ != nullptr, MSERR_INVALID_VAL);
    AddLink(videoSrcElem_, videoConverElem_, "sink", true);
    AddLink(videoConverElem_, videoEncElem_, "sink", true);
    AddLink(videoEncElem_, muxSink_, "video", false);
  }
  // Stored last, so the type describes a branch that was set up in full. Configure reads it to
  // decide whether a parser is needed.
  videoSourceType_ = desc.type;
  return MSERR_OK;
}

int32_t RecorderPipelineBuilder::SetAudioSource(const RecorderSourceDesc& desc)
{
  int32_t ret = CreateMuxSink();
  MEDIA_CHECK_AND_RETURN_RET(ret == MSERR_OK, ret);
  std::shared_ptr<RecorderElement> audioSrcElem;
  if (desc.type == AUDIO_MIC || desc.type == AUDIO_SOURCE_VOICE_RECOGNITION ||
      desc.type == AUDIO_SOURCE_VOICE_COMMUNICATION) {
    audioSrcElem = CreateElement("AudioSource", desc, true);
  } else {
    MEDIA_LOGE("Audio source type %{public}d currently unsupported", desc.type);
  }
  MEDIA_CHECK_AND_RETURN_RET(audioSrcElem != nullptr, MSERR_INVALID_VAL);
  // The source gets the identity of the recording app as soon as it exists, separately from the
  // parameters that arrive through Configure.
  AppInfo appInfo(appUid_, appPid_, appTokenId_, appFullTokenId_);
  (void)audioSrcElem->Configure(appInfo);
  auto audioConvElem = CreateElement("AudioConverter", desc, false);
  MEDIA_CHECK_AND_RETURN_RET(audioConvElem != nullptr, MSERR_INVALID_VAL);
  auto audioEncElem = CreateElement("AudioEncoder", desc, false);
  MEDIA_CHECK_AND_RETURN_RET(audioEncElem != nullptr, MSERR_INVALID_VAL);
  AddLink(audioSrcElem, audioConvElem, "sink", true);
  AddLink(audioConvElem, audioEncElem, "sink", true);
  // "audio_%u" is a request pad template: GStreamer fills in the number, so each audio source can
  // get a pad of its own. The video branch asks for the fixed name "video".
  AddLink(audioEncElem, muxSink_, "audio_%u", false);
  return MSERR_OK;
}

// Goes straight to the mux sink, hence the need for a source beforehand. The flag is raised only
// after the sink accepts the format, and it is what opens the way to Configure and Build.
int32_t RecorderPipelineBuilder::SetOutputFormat(OutputFormatType format)
{
  if (muxSink_ == nullptr) {
    MEDIA_LOGE("No source set, set the output format invalid !");
    return MSERR_INVALID_OPERATION;
  }
  OutputFormat param(format);
  int32_t ret = muxSink_->Configure(param);
  MEDIA_CHECK_AND_RETURN_RET(ret == MSERR_OK, ret);
  outputFormatConfiged_ = true;
  return MSERR_OK;
}

// Hands the parameter to each element whose source id matches, in allElems order, and stops at the
// first error; elements before the failing one keep the new value.
int32_t RecorderPipelineBuilder::Configure(int32_t sourceId, const RecorderParam& recParam)
{
  if (!outputFormatConfiged_) {
    MEDIA_LOGE("Output format not set, configure the pipeline is invalid !");
    return MSERR_INVALID_OPERATION;
  }
  if (recParam.type == VIDEO_ENCODE_FORMAT) {
    const auto& param = static_cast<const VideoEncodeFormatParam&>(recParam);
    // Raw video encoded as H.264 needs a parser between encoder and mux. A surface of raw YUV with
    // H264 gives true, while ES with H264 gives false because that branch already contains a
    // parser. The last encode format configured decides.
    needVideoParse_ = videoSourceType_ != VIDEO_SOURCE_SURFACE_ES && videoSourceType_ != VIDEO_SOURCE_BUTT &&
                      param.encFmt == H264;
  }
  for (const auto& elem : pipelineDesc_->allElems) {
    if (elem->GetSourceId() != sourceId) {
      continue;
    }
    int32_t ret = elem->Configure(recParam);
    MEDIA_CHECK_AND_RETURN_RET(ret == MSERR_OK, ret);
  }
  return MSERR_OK;
}

// Turns encoder to mux into encoder to parser to mux when Configure asked for it. It edits the
// recorded links only, so it must run before ExecuteLink reads them.
int32_t RecorderPipelineBuilder::CheckPipeline()
{
  if (!needVideoParse_) {
    return MSERR_OK;
  }
  auto parser = CreateElement("VideoParse", RecorderSourceDesc{0, -1}, false);
  MEDIA_CHECK_AND_RETURN_RET(parser != nullptr, MSERR_UNKNOWN);
  videoParseElem_ = parser;
  for (auto it = pipelineDesc_->allLinkDescs.begin(); it != pipelineDesc_->allLinkDescs.end(); ++it) {
    if (it->first->GetName() == "VideoEncoder") {
      pipelineDesc_->allLinkDescs.erase(it);
      // The erase invalidates the iterator, so the loop has to end here.
      break;
    }
  }
  MEDIA_CHECK_AND_RETURN_RET(videoEncElem_ != nullptr, MSERR_INVALID_OPERATION);
  AddLink(videoEncElem_, videoParseElem_, "sink", true);
  AddLink(videoParseElem_, muxSink_, "video", false);
  // Inserted once per build.
  needVideoParse_ = false;
  return MSERR_OK;
}

// Writes the output argument only on success; on an error the caller's pointer is unchanged.
int32_t RecorderPipelineBuilder::Build(std::shared_ptr<RecorderPipeline>& pipeline)
{
  if (!outputFormatConfiged_) {
    MEDIA_LOGE("Output format not configured, build pipeline failed !");
    return MSERR_INVALID_OPERATION;
  }
  // Comes before the readiness loop so that an inserted parser is checked like the other elements.
  int32_t ret = CheckPipeline();
  MEDIA_CHECK_AND_RETURN_RET(ret == MSERR_OK, ret);
  for (const auto& elem : pipelineDesc_->allElems) {
    ret = elem->CheckConfigReady();
    MEDIA_CHECK_AND_RETURN_RET(ret == MSERR_OK, ret);
  }
  ret = ExecuteLink();
  MEDIA_CHECK_AND_RETURN_RET(ret == MSERR_OK, ret);
  pipeline = pipeline_;
  return MSERR_OK;
}

// Works on local objects and stores them in the members only once everything is linked, so a
// failure leaves pipeline_ and linkHelper_ as they were.
int32_t RecorderPipelineBuilder::ExecuteLink()
{
  auto pipeline = std::make_shared<RecorderPipeline>(pipelineDesc_);
  // The link helper needs the GStreamer pipeline object and rejects a pipeline that does not have
  // one yet.
  int32_t ret = pipeline->Init();
  MEDIA_CHECK_AND_RETURN_RET(ret == MSERR_OK, ret);
  auto linkHelper = std::make_unique<RecorderPipelineLinkHelper>(pipeline, pipelineDesc_);
  ret = linkHelper->ExecuteLink();
  MEDIA_CHECK_AND_RETURN_RET(ret == MSERR_OK, ret);
  pipeline_ = pipeline;
  // Kept for the life of the pipeline, because destroying the helper gives the requested mux pads
  // back.
  linkHelper_ = std::move(linkHelper);
  return MSERR_OK;
}

void RecorderPipelineBuilder::Reset()
{
  // Goes first: its destructor releases request pads through raw element pointers, so the elements
  // must still exist. They are held by pipelineDesc_, which is dropped further down.
  linkHelper_ = nullptr;
  muxSink_ = nullptr;
  videoSrcElem_ = nullptr;
  videoEncElem_ = nullptr;
  videoParseElem_ = nullptr;
  videoConverElem_ = nullptr;
  if (pipeline_ != nullptr) {
    (void)pipeline_->Reset();
    pipeline_ = nullptr;
  }
  pipelineDesc_ = nullptr;
  outputFormatConfiged_ = false;
  needVideoParse_ = false;
  videoSrcCount_ = 0;
  otherSrcCount_ = 0;
  videoSourceType_ = VIDEO_SOURCE_BUTT;
}

}  // namespace Media
}  // namespace MIVO
