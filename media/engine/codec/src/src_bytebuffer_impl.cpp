#include "gst_buffer_type_meta.h"
#include "gst_shmem_allocator.h"
#include "media_dfx.h"
#include "media_log.h"
#include "src_base.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("SrcBytebufferImpl");
constexpr guint BUFFER_NUM = 10;
// presentationTimeUs from here on, taken as unsigned, cannot become
// nanoseconds in 64 bits.
constexpr uint64_t MAX_PTS_US = 9223372036854775ULL;
}  // namespace

namespace MIVO {
namespace Media {

SrcBase::~SrcBase()
{
  if (src_ != nullptr) {
    gst_object_unref(src_);
    src_ = nullptr;
  }
}

SrcBytebufferImpl::~SrcBytebufferImpl()
{
  RemoveCallbacks();
  std::lock_guard<std::mutex> lock(mutex_);
  bufferList_.clear();
  if (caps_ != nullptr) {
    gst_caps_unref(caps_);
    caps_ = nullptr;
  }
}

void SrcBytebufferImpl::RemoveCallbacks()
{
  if (src_ != nullptr) {
    gst_mem_src_set_callback(GST_MEM_SRC(src_), nullptr, nullptr, nullptr);
  }
}

int32_t SrcBytebufferImpl::Init()
{
  src_ = gst_element_factory_make("shmemsrc", "src");
  if (src_ == nullptr) {
    MEDIA_LOGE("Failed to gst_element_factory_make");
    return MSERR_UNKNOWN;
  }
  gst_object_ref_sink(src_);
  return MSERR_OK;
}

int32_t SrcBytebufferImpl::Configure(std::shared_ptr<ProcessorConfig> config)
{
  MEDIA_CHECK_AND_RETURN_RET(config != nullptr && src_ != nullptr, MSERR_UNKNOWN);
  g_object_set(src_, "buffer-num", BUFFER_NUM, "buffer-size", static_cast<guint>(config->bufferSize_), "caps",
               config->caps_, nullptr);
  gst_mem_src_set_callback(GST_MEM_SRC(src_), BufferAvailable, this, nullptr);
  needCodecData_ = config->needCodecData_;
  if (needCodecData_ && config->caps_ != nullptr) {
    if (caps_ != nullptr) {
      gst_caps_unref(caps_);
    }
    caps_ = gst_caps_ref(config->caps_);
  }
  return MSERR_OK;
}

int32_t SrcBytebufferImpl::Start()
{
  std::lock_guard<std::mutex> lock(mutex_);
  isStarted_ = true;
  return MSERR_OK;
}

int32_t SrcBytebufferImpl::Stop()
{
  std::lock_guard<std::mutex> lock(mutex_);
  isStarted_ = false;
  return MSERR_OK;
}

int32_t SrcBytebufferImpl::Flush()
{
  std::lock_guard<std::mutex> lock(mutex_);
  bufferList_.clear();
  return MSERR_OK;
}

bool SrcBytebufferImpl::Needflush()
{
  std::lock_guard<std::mutex> lock(mutex_);
  return !bufferList_.empty();
}

int32_t SrcBytebufferImpl::SetCallback(const std::weak_ptr<IAVCodecEngineObs>& obs)
{
  std::lock_guard<std::mutex> lock(mutex_);
  obs_ = obs;
  return MSERR_OK;
}

std::shared_ptr<AVSharedMemory> SrcBytebufferImpl::GetInputBuffer(uint32_t index)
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

int32_t SrcBytebufferImpl::FindBufferIndex(uint32_t& index, AVSharedMemory* mem)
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

GstFlowReturn SrcBytebufferImpl::BufferAvailable(GstMemSrc* memSrc, gpointer userData)
{
  MEDIA_CHECK_AND_RETURN_RET(memSrc != nullptr && userData != nullptr, GST_FLOW_ERROR);
  auto* impl = static_cast<SrcBytebufferImpl*>(userData);
  GstBuffer* buffer = gst_mem_src_pull_buffer(memSrc);
  MEDIA_CHECK_AND_RETURN_RET(buffer != nullptr, GST_FLOW_ERROR);
  MEDIA_CHECK_AND_RETURN_RET(impl->HandleBufferAvailable(buffer) == MSERR_OK, GST_FLOW_ERROR);
  return GST_FLOW_OK;
}

int32_t SrcBytebufferImpl::HandleBufferAvailable(GstBuffer* buffer)
{
  std::lock_guard<std::mutex> lock(mutex_);
  // Given up before the lock is: a client that takes the slot next must find
  // the buffer writable.
  std::unique_ptr<GstBuffer, decltype(&gst_buffer_unref)> pulled(buffer, gst_buffer_unref);
  if (!isStarted_) {
    MEDIA_LOGD("Codec source is stop, unref available buffer");
    return MSERR_OK;
  }
  GstMemory* memory = gst_buffer_n_memory(buffer) > 0 ? gst_buffer_peek_memory(buffer, 0) : nullptr;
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
  {
    MediaTrace trace("Codec::OnInputBufferAvailable");
    obs->OnInputBufferAvailable(index);
  }
  MEDIA_LOGD("OnInputBufferAvailable, index:%{public}u", index);
  std::shared_ptr<BufferWrapper>& slot = bufferList_[index];
  slot->owner_ = BufferWrapper::SERVER;
  if (slot->gstBuffer_ != nullptr) {
    gst_buffer_unref(slot->gstBuffer_);
  }
  slot->gstBuffer_ = gst_buffer_ref(buffer);
  return MSERR_OK;
}

int32_t SrcBytebufferImpl::QueueInputBuffer(uint32_t index, AVCodecBufferInfo info, AVCodecBufferFlag flag)
{
  std::lock_guard<std::mutex> lock(mutex_);
  MEDIA_CHECK_AND_RETURN_RET(index < bufferList_.size() && bufferList_[index] != nullptr, MSERR_INVALID_VAL);
  std::shared_ptr<BufferWrapper>& slot = bufferList_[index];
  MEDIA_CHECK_AND_RETURN_RET(slot->owner_ == BufferWrapper::APP && slot->gstBuffer_ != nullptr,
                             MSERR_INVALID_OPERATION);
  MEDIA_CHECK_AND_RETURN_RET(info.offset >= 0 && info.size >= 0, MSERR_INVALID_VAL);
  // The region is checked against the block before the buffer is touched, in
  // 64 bits: offset + size may pass INT32_MAX.
  MEDIA_CHECK_AND_RETURN_RET(slot->mem_ != nullptr && slot->mem_->GetBase() != nullptr, MSERR_UNKNOWN);
  MEDIA_CHECK_AND_RETURN_RET(static_cast<int64_t>(info.offset) + static_cast<int64_t>(info.size) <=
                                 static_cast<int64_t>(slot->mem_->GetSize()),
                             MSERR_INVALID_VAL);
  GstBufferTypeMeta* meta = gst_buffer_get_buffer_type_meta(slot->gstBuffer_);
  MEDIA_CHECK_AND_RETURN_RET(meta != nullptr, MSERR_INVALID_OPERATION);
  // Offsets count from the block's base, where the memory's whole extent
  // begins; a view narrowed by an earlier failed queue is moved, not narrowed
  // again.
  GstMemory* memory = gst_buffer_peek_memory(slot->gstBuffer_, 0);
  gst_buffer_resize(slot->gstBuffer_, static_cast<gssize>(info.offset) - static_cast<gssize>(memory->offset),
                    info.size);
  meta->offset = static_cast<uint32_t>(info.offset);
  meta->length = static_cast<uint32_t>(info.size);
  MEDIA_LOGD("meta->offset change to: %{public}u, meta->length change to: %{public}u", meta->offset, meta->length);
  if (needCodecData_) {
    MEDIA_CHECK_AND_RETURN_RET(HandleCodecBuffer(index, info, flag) == MSERR_OK, MSERR_UNKNOWN);
    needCodecData_ = false;
    slot->owner_ = BufferWrapper::PIPELINE;
    gst_buffer_unref(slot->gstBuffer_);
    slot->gstBuffer_ = nullptr;
    return MSERR_OK;
  }
  if (static_cast<uint64_t>(info.presentationTimeUs) >= MAX_PTS_US) {
    MEDIA_LOGE("Invalid pts: %{public}ld, use 0 as default", static_cast<long>(info.presentationTimeUs));
    GST_BUFFER_PTS(slot->gstBuffer_) = 0;
  } else {
    GST_BUFFER_PTS(slot->gstBuffer_) = static_cast<GstClockTime>(info.presentationTimeUs) * 1000;
  }
  MEDIA_CHECK_AND_RETURN_RET(src_ != nullptr, MSERR_UNKNOWN);
  (void)gst_mem_src_push_buffer(GST_MEM_SRC(src_), slot->gstBuffer_);
  slot->owner_ = BufferWrapper::PIPELINE;
  slot->gstBuffer_ = nullptr;
  MEDIA_LOGD("QueueInputBuffer, index = %{public}u", index);
  return MSERR_OK;
}

int32_t SrcBytebufferImpl::HandleCodecBuffer(uint32_t index, AVCodecBufferInfo info, AVCodecBufferFlag flag)
{
  MEDIA_CHECK_AND_RETURN_RET(caps_ != nullptr && src_ != nullptr, MSERR_UNKNOWN);
  MEDIA_CHECK_AND_RETURN_RET(index < bufferList_.size() && bufferList_[index] != nullptr, MSERR_INVALID_VAL);
  if ((flag & AVCODEC_BUFFER_FLAG_CODEC_DATA) == 0) {
    MEDIA_LOGE("First buffer must be codec buffer");
    return MSERR_INVALID_VAL;
  }
  std::shared_ptr<BufferWrapper>& slot = bufferList_[index];
  // The region was checked by the caller; the bytes are read where the
  // client wrote them, through the parked buffer's view of the block.
  GstBuffer* codecData = gst_buffer_new_allocate(nullptr, static_cast<gsize>(info.size), nullptr);
  if (codecData == nullptr) {
    MEDIA_LOGE("no memory");
    return MSERR_NO_MEMORY;
  }
  GstMapInfo map = GST_MAP_INFO_INIT;
  if (!gst_buffer_map(codecData, &map, GST_MAP_WRITE)) {
    gst_buffer_unref(codecData);
    return MSERR_UNKNOWN;
  }
  gsize copied = gst_buffer_extract(slot->gstBuffer_, 0, map.data, static_cast<gsize>(info.size));
  gst_buffer_unmap(codecData, &map);
  if (copied != static_cast<gsize>(info.size)) {
    gst_buffer_unref(codecData);
    return MSERR_UNKNOWN;
  }
  caps_ = gst_caps_make_writable(caps_);
  gst_caps_set_simple(caps_, "codec_data", GST_TYPE_BUFFER, codecData, nullptr);
  gst_buffer_unref(codecData);
  g_object_set(src_, "caps", caps_, nullptr);
  MEDIA_CHECK_AND_RETURN_RET(gst_base_src_set_caps(GST_BASE_SRC(src_), caps_), MSERR_UNKNOWN);
  return MSERR_OK;
}

}  // namespace Media
}  // namespace MIVO
