#include "gst_surface_allocator.h"
#include "media_dfx.h"
#include "media_log.h"
#include "sink_base.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("SinkSurfaceImpl");
}

namespace MIVO {
namespace Media {

SinkSurfaceImpl::~SinkSurfaceImpl()
{
  RemoveCallbacks();
  std::lock_guard<std::mutex> lock(mutex_);
  bufferList_.clear();
}

int32_t SinkSurfaceImpl::Init() { return MakeSink("surfacememsink"); }

int32_t SinkSurfaceImpl::Configure(std::shared_ptr<ProcessorConfig> config)
{
  MEDIA_CHECK_AND_RETURN_RET(sink_ != nullptr && config != nullptr && config->caps_ != nullptr, MSERR_UNKNOWN);
  g_object_set(sink_, "caps", config->caps_, nullptr);
  (void)CapsToFormat(config->caps_, outputFormat_);
  g_object_set(sink_, "video-rotation", static_cast<gint>(config->videoRotation_), nullptr);
  GstMemSinkCallbacks callbacks = {EosCb, nullptr, NewSampleCb};
  gst_mem_sink_set_callback(GST_MEM_SINK(sink_), &callbacks, this, nullptr);
  return MSERR_OK;
}

int32_t SinkSurfaceImpl::Flush()
{
  std::lock_guard<std::mutex> lock(mutex_);
  bufferList_.clear();
  isFirstFrame_ = true;
  return MSERR_OK;
}

int32_t SinkSurfaceImpl::SetOutputSurface(sptr<Surface> surface)
{
  std::lock_guard<std::mutex> lock(mutex_);
  MEDIA_CHECK_AND_RETURN_RET(sink_ != nullptr, MSERR_UNKNOWN);
  MEDIA_CHECK_AND_RETURN_RET(surface != nullptr, MSERR_INVALID_VAL);
  g_object_set(sink_, "surface", static_cast<gpointer>(surface.GetRefPtr()), nullptr);
  return MSERR_OK;
}

int32_t SinkSurfaceImpl::SetOutputBuffersCount(uint32_t number)
{
  g_object_set(sink_, "max-pool-capacity", static_cast<guint>(number), nullptr);
  return MSERR_OK;
}

int32_t SinkSurfaceImpl::SetCacheBuffersCount(uint32_t number)
{
  g_object_set(sink_, "cache-buffers-num", static_cast<guint>(number), nullptr);
  return MSERR_OK;
}

int32_t SinkSurfaceImpl::ReleaseOutputBuffer(uint32_t index, bool render)
{
  std::lock_guard<std::mutex> lock(mutex_);
  MEDIA_CHECK_AND_RETURN_RET(index < bufferList_.size() && bufferList_[index] != nullptr, MSERR_INVALID_OPERATION);
  std::shared_ptr<BufferWrapper>& slot = bufferList_[index];
  MEDIA_CHECK_AND_RETURN_RET(slot->owner_ == BufferWrapper::SERVER, MSERR_INVALID_OPERATION);
  MEDIA_CHECK_AND_RETURN_RET(slot->gstBuffer_ != nullptr, MSERR_UNKNOWN);
  if (render) {
    (void)gst_mem_sink_app_render(GST_MEM_SINK(sink_), slot->gstBuffer_);
  }
  slot->owner_ = BufferWrapper::PIPELINE;
  gst_buffer_unref(slot->gstBuffer_);
  slot->gstBuffer_ = nullptr;
  return MSERR_OK;
}

int32_t SinkSurfaceImpl::SetCallback(const std::weak_ptr<IAVCodecEngineObs>& obs)
{
  std::lock_guard<std::mutex> lock(mutex_);
  obs_ = obs;
  return MSERR_OK;
}

int32_t SinkSurfaceImpl::FindBufferIndex(uint32_t& index, const sptr<SurfaceBuffer>& buffer)
{
  MEDIA_CHECK_AND_RETURN_RET(buffer != nullptr, MSERR_UNKNOWN);
  for (size_t position = 0; position < bufferList_.size(); position++) {
    const std::shared_ptr<BufferWrapper>& slot = bufferList_[position];
    if (slot != nullptr && slot->surfaceBuffer_ != nullptr &&
        slot->surfaceBuffer_->GetVirAddr() == buffer->GetVirAddr()) {
      index = static_cast<uint32_t>(position);
      return MSERR_OK;
    }
  }
  auto slot = std::make_shared<BufferWrapper>(BufferWrapper::SERVER);
  slot->surfaceBuffer_ = buffer;
  bufferList_.push_back(slot);
  index = static_cast<uint32_t>(bufferList_.size() - 1);
  return MSERR_OK;
}

void SinkSurfaceImpl::EosCb(GstMemSink* memSink, gpointer userData)
{
  (void)memSink;
  MEDIA_LOGI("EOS reached");
  auto* impl = static_cast<SinkSurfaceImpl*>(userData);
  MEDIA_CHECK_AND_RETURN(impl != nullptr);
  std::lock_guard<std::mutex> lock(impl->mutex_);
  std::shared_ptr<IAVCodecEngineObs> obs = impl->obs_.lock();
  MEDIA_CHECK_AND_RETURN(obs != nullptr);
  AVCodecBufferInfo info;
  obs->OnOutputBufferAvailable(EOS_BUFFER_INDEX, info, AVCODEC_BUFFER_FLAG_EOS);
}

GstFlowReturn SinkSurfaceImpl::NewSampleCb(GstMemSink* memSink, GstBuffer* sample, gpointer userData)
{
  (void)memSink;
  auto* impl = static_cast<SinkSurfaceImpl*>(userData);
  MEDIA_CHECK_AND_RETURN_RET(impl != nullptr, GST_FLOW_ERROR);
  std::lock_guard<std::mutex> lock(impl->mutex_);
  MEDIA_CHECK_AND_RETURN_RET(impl->HandleNewSampleCb(sample) == MSERR_OK, GST_FLOW_ERROR);
  return GST_FLOW_OK;
}

int32_t SinkSurfaceImpl::HandleNewSampleCb(GstBuffer* sample)
{
  MEDIA_CHECK_AND_RETURN_RET(sample != nullptr, MSERR_UNKNOWN);
  GstMemory* memory = gst_buffer_n_memory(sample) > 0 ? gst_buffer_peek_memory(sample, 0) : nullptr;
  MEDIA_CHECK_AND_RETURN_RET(gst_is_surface_memory(memory), MSERR_UNKNOWN);
  auto* surfaceMemory = reinterpret_cast<GstSurfaceMemory*>(memory);
  MEDIA_CHECK_AND_RETURN_RET(surfaceMemory->buf != nullptr, MSERR_UNKNOWN);
  uint32_t index = 0;
  MEDIA_CHECK_AND_RETURN_RET(FindBufferIndex(index, surfaceMemory->buf) == MSERR_OK, MSERR_UNKNOWN);
  MEDIA_CHECK_AND_RETURN_RET(index < bufferList_.size(), MSERR_UNKNOWN);
  std::shared_ptr<BufferWrapper>& slot = bufferList_[index];
  if (slot->gstBuffer_ != nullptr) {
    gst_buffer_unref(slot->gstBuffer_);
  }
  slot->gstBuffer_ = gst_buffer_ref(sample);
  std::shared_ptr<IAVCodecEngineObs> obs = obs_.lock();
  if (obs == nullptr) {
    MEDIA_LOGE("obs is nullptr");
    return MSERR_UNKNOWN;
  }
  if (isFirstFrame_) {
    isFirstFrame_ = false;
    UpdateOutputFormat(sink_, outputFormat_);
    obs->OnOutputFormatChanged(outputFormat_);
  }
  AVCodecBufferInfo info;
  info.presentationTimeUs = static_cast<int64_t>(static_cast<uint64_t>(GST_BUFFER_PTS(sample)) / 1000);
  AVCodecBufferFlag flag = AVCODEC_BUFFER_FLAG_NONE;
  GetFlagFromBuffer(sample, flag);
  {
    MediaTrace trace("Codec::OnOutputBufferAvailable");
    obs->OnOutputBufferAvailable(index, info, flag);
  }
  MEDIA_LOGD("OutputBufferAvailable, index:%{public}d", index);
  slot->owner_ = BufferWrapper::SERVER;
  return MSERR_OK;
}

}  // namespace Media
}  // namespace MIVO
