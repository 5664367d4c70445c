#include <cstring>

#include "gst_shmem_allocator.h"
#include "media_dfx.h"
#include "media_log.h"
#include "sink_base.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("SinkBytebufferImpl");
constexpr uint32_t ADTS_HEAD_SIZE = 7;
}  // namespace

namespace MIVO {
namespace Media {

SinkBase::~SinkBase()
{
  RemoveCallbacks();
  if (sink_ != nullptr) {
    gst_object_unref(sink_);
    sink_ = nullptr;
  }
}

int32_t SinkBase::MakeSink(const char* factory)
{
  sink_ = gst_element_factory_make(factory, "sink");
  MEDIA_CHECK_AND_RETURN_RET(sink_ != nullptr, MSERR_UNKNOWN);
  gst_object_ref_sink(sink_);
  g_object_set(sink_, "async", FALSE, nullptr);
  return MSERR_OK;
}

void SinkBase::RemoveCallbacks()
{
  if (sink_ != nullptr) {
    GstMemSinkCallbacks none = {nullptr, nullptr, nullptr};
    gst_mem_sink_set_callback(GST_MEM_SINK(sink_), &none, nullptr, nullptr);
  }
}

void SinkBase::UpdateOutputFormat(GstElement* sink, Format& format)
{
  GstPad* pad = sink != nullptr ? gst_element_get_static_pad(sink, "sink") : nullptr;
  GstCaps* caps = pad != nullptr ? gst_pad_get_current_caps(pad) : nullptr;
  if (caps != nullptr) {
    (void)CapsToFormat(caps, format);
    gst_caps_unref(caps);
  }
  if (pad != nullptr) {
    gst_object_unref(pad);
  }
}

void SinkBase::GetFlagFromBuffer(GstBuffer* buffer, AVCodecBufferFlag& flag)
{
  flag = AVCODEC_BUFFER_FLAG_NONE;
  GstBufferTypeMeta* meta = buffer != nullptr ? gst_buffer_get_buffer_type_meta(buffer) : nullptr;
  if (meta == nullptr) {
    return;
  }
  switch (meta->bufferFlag) {
    case AVCODEC_BUFFER_FLAG_EOS:
    case AVCODEC_BUFFER_FLAG_SYNC_FRAME:
    case AVCODEC_BUFFER_FLAG_PARTIAL_FRAME:
    case AVCODEC_BUFFER_FLAG_CODEC_DATA:
      flag = static_cast<AVCodecBufferFlag>(meta->bufferFlag);
      break;
    default:
      break;
  }
}

SinkBytebufferImpl::~SinkBytebufferImpl()
{
  RemoveCallbacks();
  std::lock_guard<std::mutex> lock(mutex_);
  bufferList_.clear();
}

int32_t SinkBytebufferImpl::Init() { return MakeSink("sharedmemsink"); }

int32_t SinkBytebufferImpl::Configure(std::shared_ptr<ProcessorConfig> config)
{
  MEDIA_CHECK_AND_RETURN_RET(sink_ != nullptr && config != nullptr && config->caps_ != nullptr, MSERR_UNKNOWN);
  g_object_set(sink_, "mem-size", static_cast<guint>(config->bufferSize_), "caps", config->caps_, nullptr);
  (void)CapsToFormat(config->caps_, outputFormat_);
  GstMemSinkCallbacks callbacks = {EosCb, nullptr, NewSampleCb};
  gst_mem_sink_set_callback(GST_MEM_SINK(sink_), &callbacks, this, nullptr);
  addAdtsHeader_ = config->needAdtsHeader_ && config->aacStreamFormat_ == 1;
  audioObjectType_ = config->audioObjectType_;
  sampleRateIndex_ = config->sampleRateIndex_;
  channelConfig_ = config->channelConfig_;
  return MSERR_OK;
}

int32_t SinkBytebufferImpl::Flush()
{
  std::lock_guard<std::mutex> lock(mutex_);
  bufferList_.clear();
  isEos_ = false;
  isFirstFrame_ = true;
  return MSERR_OK;
}

std::shared_ptr<AVSharedMemory> SinkBytebufferImpl::GetOutputBuffer(uint32_t index)
{
  std::lock_guard<std::mutex> lock(mutex_);
  MEDIA_CHECK_AND_RETURN_RET(index < bufferList_.size() && bufferList_[index] != nullptr, nullptr);
  std::shared_ptr<BufferWrapper>& slot = bufferList_[index];
  MEDIA_CHECK_AND_RETURN_RET(slot->owner_ == BufferWrapper::SERVER && slot->gstBuffer_ != nullptr, nullptr);
  GstMemory* memory = gst_buffer_n_memory(slot->gstBuffer_) > 0 ? gst_buffer_peek_memory(slot->gstBuffer_, 0)
                                                                : nullptr;
  MEDIA_CHECK_AND_RETURN_RET(gst_is_shmem_memory(memory), nullptr);
  slot->owner_ = BufferWrapper::APP;
  return reinterpret_cast<GstShMemMemory*>(memory)->mem;
}

int32_t SinkBytebufferImpl::ReleaseOutputBuffer(uint32_t index, bool render)
{
  (void)render;
  std::lock_guard<std::mutex> lock(mutex_);
  MEDIA_CHECK_AND_RETURN_RET(index < bufferList_.size(), MSERR_INVALID_OPERATION);
  std::shared_ptr<BufferWrapper>& slot = bufferList_[index];
  MEDIA_CHECK_AND_RETURN_RET(slot != nullptr, MSERR_INVALID_VAL);
  MEDIA_CHECK_AND_RETURN_RET(slot->owner_ == BufferWrapper::APP, MSERR_INVALID_OPERATION);
  MEDIA_CHECK_AND_RETURN_RET(slot->gstBuffer_ != nullptr, MSERR_UNKNOWN);
  slot->owner_ = BufferWrapper::PIPELINE;
  gst_buffer_unref(slot->gstBuffer_);
  slot->gstBuffer_ = nullptr;
  return MSERR_OK;
}

int32_t SinkBytebufferImpl::SetCallback(const std::weak_ptr<IAVCodecEngineObs>& obs)
{
  std::lock_guard<std::mutex> lock(mutex_);
  obs_ = obs;
  return MSERR_OK;
}

bool SinkBytebufferImpl::IsEos()
{
  std::lock_guard<std::mutex> lock(mutex_);
  return isEos_;
}

int32_t SinkBytebufferImpl::FindBufferIndex(uint32_t& index, AVSharedMemory* mem)
{
  MEDIA_CHECK_AND_RETURN_RET(mem != nullptr, MSERR_UNKNOWN);
  for (size_t position = 0; position < bufferList_.size(); position++) {
    if (bufferList_[position] != nullptr && bufferList_[position]->mem_ == mem) {
      index = static_cast<uint32_t>(position);
      return MSERR_OK;
    }
  }
  auto slot = std::make_shared<BufferWrapper>(BufferWrapper::SERVER);
  slot->mem_ = mem;
  bufferList_.push_back(slot);
  index = static_cast<uint32_t>(bufferList_.size() - 1);
  return MSERR_OK;
}

void SinkBytebufferImpl::EosCb(GstMemSink* memSink, gpointer userData)
{
  (void)memSink;
  MEDIA_LOGI("EOS reached");
  auto* impl = static_cast<SinkBytebufferImpl*>(userData);
  MEDIA_CHECK_AND_RETURN(impl != nullptr);
  std::lock_guard<std::mutex> lock(impl->mutex_);
  impl->isEos_ = true;
  std::shared_ptr<IAVCodecEngineObs> obs = impl->obs_.lock();
  MEDIA_CHECK_AND_RETURN(obs != nullptr);
  AVCodecBufferInfo info;
  obs->OnOutputBufferAvailable(EOS_BUFFER_INDEX, info, AVCODEC_BUFFER_FLAG_EOS);
}

GstFlowReturn SinkBytebufferImpl::NewSampleCb(GstMemSink* memSink, GstBuffer* sample, gpointer userData)
{
  (void)memSink;
  auto* impl = static_cast<SinkBytebufferImpl*>(userData);
  if (impl == nullptr) {
    MEDIA_LOGE("impl is nullptr");
    if (sample != nullptr) {
      gst_buffer_unref(sample);
    }
    return GST_FLOW_ERROR;
  }
  std::lock_guard<std::mutex> lock(impl->mutex_);
  MEDIA_CHECK_AND_RETURN_RET(impl->HandleNewSampleCb(sample) == MSERR_OK, GST_FLOW_ERROR);
  return GST_FLOW_OK;
}

int32_t SinkBytebufferImpl::HandleNewSampleCb(GstBuffer* sample)
{
  MEDIA_CHECK_AND_RETURN_RET(sample != nullptr, MSERR_UNKNOWN);
  // The callback owns the sample: every path gives it up, parking it or not.
  std::unique_ptr<GstBuffer, decltype(&gst_buffer_unref)> owned(sample, gst_buffer_unref);
  GstMemory* memory = gst_buffer_n_memory(sample) > 0 ? gst_buffer_peek_memory(sample, 0) : nullptr;
  MEDIA_CHECK_AND_RETURN_RET(gst_is_shmem_memory(memory), MSERR_UNKNOWN);
  auto* shmem = reinterpret_cast<GstShMemMemory*>(memory);
  MEDIA_CHECK_AND_RETURN_RET(shmem->mem != nullptr, MSERR_UNKNOWN);
  uint32_t index = 0;
  MEDIA_CHECK_AND_RETURN_RET(FindBufferIndex(index, shmem->mem.get()) == MSERR_OK, MSERR_UNKNOWN);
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
  isEos_ = false;
  GstMapInfo map = GST_MAP_INFO_INIT;
  MEDIA_CHECK_AND_RETURN_RET(gst_buffer_map(sample, &map, GST_MAP_READ), MSERR_UNKNOWN);
  if (map.size >= static_cast<gsize>(INT32_MAX)) {
    MEDIA_LOGE("Invalid size");
    gst_buffer_unmap(sample, &map);
    return MSERR_UNKNOWN;
  }
  int32_t size = static_cast<int32_t>(map.size);
  if (addAdtsHeader_) {
    if (AddAdtsHead(shmem->mem.get(), static_cast<uint32_t>(size), audioObjectType_, sampleRateIndex_,
                    channelConfig_) != MSERR_OK) {
      gst_buffer_unmap(sample, &map);
      return MSERR_UNKNOWN;
    }
    size += static_cast<int32_t>(ADTS_HEAD_SIZE);
  }
  AVCodecBufferInfo info;
  info.presentationTimeUs = static_cast<int64_t>(static_cast<uint64_t>(GST_BUFFER_PTS(sample)) / 1000);
  info.size = size;
  info.offset = 0;
  AVCodecBufferFlag flag = AVCODEC_BUFFER_FLAG_NONE;
  GetFlagFromBuffer(sample, flag);
  {
    MediaTrace trace("Codec::OnOutputBufferAvailable");
    obs->OnOutputBufferAvailable(index, info, flag);
  }
  MEDIA_LOGD("OutputBufferAvailable, index:%{public}d, pts:%{public}ld", index,
             static_cast<long>(info.presentationTimeUs));
  gst_buffer_unmap(sample, &map);
  std::shared_ptr<BufferWrapper>& slot = bufferList_[index];
  slot->owner_ = BufferWrapper::SERVER;
  if (slot->gstBuffer_ != nullptr) {
    gst_buffer_unref(slot->gstBuffer_);
  }
  slot->gstBuffer_ = owned.release();
  return MSERR_OK;
}

int32_t SinkBytebufferImpl::AddAdtsHead(AVSharedMemory* mem, uint32_t rawSize, int32_t objectType,
                                        int32_t sampleRateIndex, int32_t channelConfig)
{
  MEDIA_CHECK_AND_RETURN_RET(mem != nullptr && mem->GetBase() != nullptr && rawSize > 0, MSERR_UNKNOWN);
  uint32_t blockSize = static_cast<uint32_t>(mem->GetSize());
  MEDIA_CHECK_AND_RETURN_RET(mem->GetSize() > 0 && blockSize >= ADTS_HEAD_SIZE &&
                                 rawSize <= blockSize - ADTS_HEAD_SIZE,
                             MSERR_UNKNOWN);
  uint8_t* base = mem->GetBase();
  std::memmove(base + ADTS_HEAD_SIZE, base, rawSize);
  std::memset(base, 0, ADTS_HEAD_SIZE);
  uint32_t length = rawSize + ADTS_HEAD_SIZE;
  base[0] = 0xFF;
  base[1] = 0xF1;
  base[2] = static_cast<uint8_t>((objectType << 6) + (sampleRateIndex << 2) + (channelConfig >> 2) + 0xC0);
  base[3] = static_cast<uint8_t>((channelConfig << 6) + (length >> 11));
  base[4] = static_cast<uint8_t>(length >> 3);
  base[5] = static_cast<uint8_t>(((length & 7) << 5) | 0x1F);
  base[6] = 0xFC;
  return MSERR_OK;
}

}  // namespace Media
}  // namespace MIVO
