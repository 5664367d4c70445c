#include "zoqa_in_buffer_mgr.h"

#include <chrono>

#include "media_dfx.h"
#include "media_log.h"
#include "zoqa_codec_util.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("ZoqaInBufferMgr");
constexpr auto kWaitLimit = std::chrono::seconds(2);
}  // namespace

namespace MIVO {
namespace Media {

ZoqaInBufferMgr::ZoqaInBufferMgr()
{
    MEDIA_LOG_INSTANCE_CREATE();
}

ZoqaInBufferMgr::~ZoqaInBufferMgr()
{
    MEDIA_LOG_INSTANCE_DESTROY();
    pendingBuffers_.clear();
}

int32_t ZoqaInBufferMgr::PushBuffer(GstBuffer* buffer)
{
    MEDIA_LOGD("PushBuffer start");
    std::unique_lock<std::mutex> lock(mutex_);
    bufferCond_.wait(lock, [this] { return !availableBuffers_.empty() || isFlush || !isStart; });
    if (isFlush || !isStart) {
        return GST_CODEC_FLUSH;
    }
    std::shared_ptr<ZoqaBufferWrap> wrap = buffer != nullptr ? GetCodecBuffer(buffer) : GetZoqaEosBuffer();
    if (wrap == nullptr) {
        MEDIA_LOGE("Push buffer failed");
        return -1;
    }
    if (!firstBufferLogged_) {
        MEDIA_LOGI("first input buffer pts %{public} ld", static_cast<long>(wrap->omxBuffer.pts));
        firstBufferLogged_ = true;
    }
    MEDIA_LOGD("id %{public}d, fillLen %{public}d, pts %{public} ld", wrap->omxBuffer.bufferId,
               wrap->omxBuffer.filledLen, static_cast<long>(wrap->omxBuffer.pts));
    MediaTrace trace("ZoqaInBufferMgr::EmptyThisBuffer");
    int32_t ret = ZOQA_CALL("ZoqaEmptyThisBuffer", handle_->EmptyThisBuffer(handle_, &wrap->omxBuffer));
    if (ret != 0) {
        MEDIA_LOGE("EmptyThisBuffer failed");
        return -1;
    }
    MEDIA_LOGD("PushBuffer end");
    return 0;
}

std::shared_ptr<ZoqaBufferWrap> ZoqaInBufferMgr::GetZoqaEosBuffer()
{
    if (availableBuffers_.empty()) {
        return nullptr;
    }
    MEDIA_LOGD("Init eos buffer");
    std::shared_ptr<ZoqaBufferWrap> wrap = availableBuffers_.front();
    availableBuffers_.pop_front();
    wrap->omxBuffer.filledLen = 0;
    wrap->omxBuffer.flag |= OMX_BUFFERFLAG_EOS;
    codingBuffers_.emplace_back(wrap, nullptr);
    return wrap;
}

int32_t ZoqaInBufferMgr::CodecBufferAvailable(const OmxCodecBuffer* buffer)
{
    MEDIA_LOGD("Enter CodecBufferAvailable");
    MediaTrace trace("ZoqaInBufferMgr::CodecBufferAvailable");
    if (buffer == nullptr) {
        MEDIA_LOGE("EmptyBufferDone failed");
        return -1;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = codingBuffers_.begin(); it != codingBuffers_.end(); ++it) {
        if (it->first->omxBuffer.bufferId != buffer->bufferId) {
            continue;
        }
        availableBuffers_.push_back(it->first);
        it->first->omxBuffer.flag = 0;
        if (it->second != nullptr) {
            gst_mini_object_unref(GST_MINI_OBJECT_CAST(it->second));
        }
        codingBuffers_.erase(it);
        break;
    }
    NotifyAvailable();
    bufferCond_.notify_all();
    return 0;
}

int32_t ZoqaInBufferMgr::FreeBuffers()
{
    MEDIA_LOGD("Enter FreeBuffers");
    std::unique_lock<std::mutex> lock(mutex_);
    if (!pendingBuffers_.empty()) {
        pendingBuffers_.clear();
        return 0;
    }
    (void)freeCond_.wait_for(lock, kWaitLimit, [this] { return AllBuffersBack() || bufferReleased_; });
    FreeCodecBuffers();
    return 0;
}

}  // namespace Media
}  // namespace MIVO
