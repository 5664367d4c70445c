/*
 * Prepares the encoder's input buffers in one of two modes, shared memory or dynamic handles, and
 * pairs incoming frames with records for the component. UseBuffers picks the mode and builds the
 * wraps, Preprocessing registers them, and GetCodecBuffer then draws on availableBuffers_ for each
 * frame in handle mode.
 */
#include "zoqa_venc_in_buffer_mgr.h"

#include "media_log.h"
#include "zoqa_codec_util.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("ZoqaVencInBufferMgr");
}  // namespace

namespace MIVO {
namespace Media {

ZoqaVencInBufferMgr::ZoqaVencInBufferMgr()
{
    MEDIA_LOG_INSTANCE_CREATE();
}

ZoqaVencInBufferMgr::~ZoqaVencInBufferMgr()
{
    MEDIA_LOG_INSTANCE_DESTROY();
}

int32_t ZoqaVencInBufferMgr::UseBuffers(std::vector<GstBuffer*> buffers)
{
    if (buffers.empty()) {
        MEDIA_LOGE("buffer num error");
        return -1;
    }
    // A null first entry stands for handle mode: the list then serves as a count, since the
    // handles arrive with the frames. The choice rests on the first entry alone.
    isDynamicHandle_ = buffers[0] == nullptr;
    pendingBuffers_ = isDynamicHandle_ ? PreUseHandleMems(buffers) : PreUseAshareMems(buffers);
    return 0;
}

// Creates records without a handle, one per buffer slot. A failed query or a count other than
// nBufferCountActual gives an empty list.
std::vector<std::shared_ptr<ZoqaBufferWrap>> ZoqaVencInBufferMgr::PreUseHandleMems(
    const std::vector<GstBuffer*>& buffers)
{
    std::vector<std::shared_ptr<ZoqaBufferWrap>> wraps;
    int32_t ret = ZOQA_CALL("ZoqaGetParameter",
                            handle_->GetParameter(handle_, OMX_IndexParamPortDefinition,
                                                  reinterpret_cast<int8_t*>(&mPortDef_), sizeof(mPortDef_)));
    if (ret != 0) {
        MEDIA_LOGE("ZoqaGetParameter failed");
        return wraps;
    }
    if (buffers.size() != mPortDef_.nBufferCountActual) {
        MEDIA_LOGE("BufferNum error");
        return wraps;
    }
    for (size_t i = 0; i < buffers.size(); ++i) {
        auto wrap = std::make_shared<ZoqaBufferWrap>();
        wrap->omxBuffer.size = sizeof(OmxCodecBuffer);
        wrap->omxBuffer.version = ZoqaVersionOf(verInfo_);
        wrap->omxBuffer.bufferType = CODEC_BUFFER_TYPE_DYNAMIC_HANDLE;
        wraps.push_back(wrap);
    }
    return wraps;
}

int32_t ZoqaVencInBufferMgr::Preprocessing()
{
    // A failed registration fails the move to Idle instead of hanging later.
    std::lock_guard<std::mutex> lock(mutex_);
    int32_t ret = UseZoqaBuffers(pendingBuffers_);
    pendingBuffers_.clear();
    return ret == 0 ? 0 : -1;
}

// In handle mode, reuses the free wrap at the front by writing the frame's handle, fence and
// timestamp into it. Returns null if the frame has no type meta or no wrap is free.
std::shared_ptr<ZoqaBufferWrap> ZoqaVencInBufferMgr::GetCodecBuffer(GstBuffer* buffer)
{
    MEDIA_LOGD("Enter GetCodecBuffer");
    if (!isDynamicHandle_) {
        return ZoqaInBufferMgr::GetCodecBuffer(buffer);
    }
    GstBufferTypeMeta* meta = gst_buffer_get_buffer_type_meta(buffer);
    if (meta == nullptr) {
        MEDIA_LOGE("bufferType is nullptr");
        return nullptr;
    }
    if (availableBuffers_.empty()) {
        return nullptr;
    }
    // Taken only after the meta check, so a rejected frame does not cost a wrap.
    std::shared_ptr<ZoqaBufferWrap> wrap = availableBuffers_.front();
    availableBuffers_.pop_front();
    codingBuffers_.emplace_back(wrap, buffer);
    // The entry in codingBuffers_ outlives this call, so the frame is given a reference to go with
    // it.
    gst_mini_object_ref(GST_MINI_OBJECT_CAST(buffer));
    OmxCodecBuffer& record = wrap->omxBuffer;
    record.size = sizeof(OmxCodecBuffer);
    record.version = ZoqaVersionOf(verInfo_);
    record.bufferType = CODEC_BUFFER_TYPE_DYNAMIC_HANDLE;
    record.buffer = static_cast<uint64_t>(meta->buf);
    record.bufferLen = meta->bufLen;
    record.fenceFd = meta->fenceFd;
    record.pts = static_cast<int64_t>(GST_BUFFER_PTS(buffer));
    return wrap;
}

}  // namespace Media
}  // namespace MIVO
