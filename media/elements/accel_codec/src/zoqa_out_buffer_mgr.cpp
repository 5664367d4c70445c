#include "zoqa_out_buffer_mgr.h"

#include <chrono>

#include "media_dfx.h"
#include "media_log.h"
#include "zoqa_codec_util.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("ZoqaOutBufferMgr");
constexpr auto kWaitLimit = std::chrono::seconds(2);
}  // namespace

namespace MIVO {
namespace Media {

ZoqaOutBufferMgr::ZoqaOutBufferMgr()
{
    MEDIA_LOG_INSTANCE_CREATE();
}

ZoqaOutBufferMgr::~ZoqaOutBufferMgr()
{
    MEDIA_LOG_INSTANCE_DESTROY();
    ClearmBuffers();
}

int32_t ZoqaOutBufferMgr::Start()
{
    MEDIA_LOGD("Enter Start mBuffers size %{public}zu", mBuffers.size());
    std::lock_guard<std::mutex> lock(mutex_);
    isStart = true;
    isFlush = false;
    isFormatChange_ = false;
    while (!mBuffers.empty()) {
        GstBuffer* buffer = mBuffers.front().buffer;
        std::shared_ptr<ZoqaBufferWrap> wrap = GetCodecBuffer(buffer);
        if (wrap == nullptr) {
            MEDIA_LOGE("Push buffer failed");
            return -1;
        }
        int32_t ret = ZOQA_CALL("ZoqaFillThisBuffer", handle_->FillThisBuffer(handle_, &wrap->omxBuffer));
        if (ret != 0) {
            MEDIA_LOGE("FillThisBuffer failed");
            return -1;
        }
        mBuffers.pop_front();
        gst_mini_object_unref(GST_MINI_OBJECT_CAST(buffer));  // the coding entry holds its own
    }
    MEDIA_LOGD("Quit Start");
    return 0;
}

int32_t ZoqaOutBufferMgr::PushBuffer(GstBuffer* buffer)
{
    return Give(buffer, false);
}

int32_t ZoqaOutBufferMgr::PushOwnedBuffer(GstBuffer* buffer)
{
    return Give(buffer, true);
}

int32_t ZoqaOutBufferMgr::Give(GstBuffer* buffer, bool adopt)
{
    std::unique_lock<std::mutex> lock(mutex_);
    MEDIA_LOGD("mBuffers %{public}zu, available %{public}zu, codingBuffers %{public}zu", mBuffers.size(),
               availableBuffers_.size(), codingBuffers_.size());
    MediaTrace::CounterTrace("AvailableBuffers", static_cast<int32_t>(availableBuffers_.size()));
    int32_t result = 0;
    std::shared_ptr<ZoqaBufferWrap> wrap;
    if (isFormatChange_) {
        MEDIA_LOGD("It is formatchange");
    } else if (isFlush || !isStart) {
        MEDIA_LOGD("isFlush %{public}d isStart %{public}d", isFlush.load(), isStart);
        result = GST_CODEC_FLUSH;
    } else {
        wrap = GetCodecBuffer(buffer);
        if (wrap == nullptr) {
            MEDIA_LOGE("Push buffer failed");
            result = -1;
        }
    }
    if (wrap == nullptr) {
        lock.unlock();
        // The last reference sends the buffer back to its pool, whose
        // hand-back can come here again: not under the lock.
        if (adopt) {
            gst_buffer_unref(buffer);
        }
        return result;
    }
    // The entry holds its own: an adopted reference goes before the
    // component can fill the buffer, so the pull finds the entry's alone.
    if (adopt) {
        gst_buffer_unref(buffer);
    }
    MediaTrace trace("ZoqaOutBufferMgr::FillThisBuffer");
    int32_t ret = ZOQA_CALL("ZoqaFillThisBuffer", handle_->FillThisBuffer(handle_, &wrap->omxBuffer));
    if (ret != 0) {
        MEDIA_LOGE("FillThisBuffer failed");
        return -1;
    }
    return 0;
}

int32_t ZoqaOutBufferMgr::CodecBufferAvailable(const OmxCodecBuffer* buffer)
{
    MEDIA_LOGD("codecBufferAvailable");
    MediaTrace trace("ZoqaOutBufferMgr::CodecBufferAvailable");
    if (buffer == nullptr) {
        MEDIA_LOGE("FillBufferDone failed");
        return -1;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    MediaTrace::CounterTrace("WaitingForDisplayBuffers", static_cast<int32_t>(mBuffers.size()));
    MediaTrace::CounterTrace("AvailableBuffers", static_cast<int32_t>(availableBuffers_.size()));
    MediaTrace::CounterTrace("CodingBuffers", static_cast<int32_t>(codingBuffers_.size()));
    MEDIA_LOGD("mBuffers %{public}zu, available %{public}zu codingBuffers %{public}zu", mBuffers.size(),
               availableBuffers_.size(), codingBuffers_.size());
    for (auto it = codingBuffers_.begin(); it != codingBuffers_.end(); ++it) {
        if (it->first->omxBuffer.bufferId != buffer->bufferId) {
            continue;
        }
        availableBuffers_.push_back(it->first);
        Waiting entry{Entry::kFrame, it->second, true};
        if ((buffer->flag & OMX_BUFFERFLAG_EOS) != 0) {
            MEDIA_LOGD("Bufferavailable, but buffer is eos");
            entry.kind = Entry::kEos;
        } else {
            // The range is the component's word: it must lie inside the buffer.
            gsize offset = 0;
            gsize maxsize = 0;
            gst_buffer_get_sizes(entry.buffer, &offset, &maxsize);
            if (static_cast<uint64_t>(buffer->offset) + buffer->filledLen > maxsize) {
                MEDIA_LOGE("buffer %{public}u range %{public}u+%{public}u past its %{public}zu bytes",
                           buffer->bufferId, buffer->offset, buffer->filledLen, static_cast<size_t>(maxsize));
                entry.kind = Entry::kError;
            } else {
                entry.offset = static_cast<gssize>(buffer->offset) - static_cast<gssize>(offset);
                entry.length = static_cast<gssize>(buffer->filledLen);
            }
        }
        entry.pts = static_cast<GstClockTime>(buffer->pts);
        entry.flag = buffer->flag;
        MEDIA_LOGD("get from zoqa, pts = %{public}ld", static_cast<long>(buffer->pts));
        if (!firstBufferLogged_ && buffer->pts != 0) {
            MEDIA_LOGI("first output buffer, pts = %{public}ld", static_cast<long>(buffer->pts));
            firstBufferLogged_ = true;
        }
        mBuffers.push_back(entry);
        codingBuffers_.erase(it);
        break;
    }
    NotifyAvailable();
    bufferCond_.notify_all();
    return 0;
}

int32_t ZoqaOutBufferMgr::PullBuffer(GstBuffer** buffer)
{
    MEDIA_LOGD("Enter PullBuffer");
    if (buffer == nullptr) {
        MEDIA_LOGE("buffer is nullptr");
        return -1;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    MEDIA_LOGD("mBuffers.size %{public}zu, isFlush %{public}d, isStart %{public}d, isFormatChange_ %{public}d",
               mBuffers.size(), isFlush.load(), isStart, isFormatChange_);
    const uint64_t flushes = flushCount_;
    bufferCond_.wait(lock, [this, flushes] {
        return !mBuffers.empty() || isFlush || !isStart || isFormatChange_ || flushCount_ != flushes;
    });
    if (flushCount_ != flushes) {
        // The element counts this pull as of before the flush: a picture
        // decoded after it would be dropped there.
        MEDIA_LOGD("flushed while waiting");
        return GST_CODEC_FLUSH;
    }
    if (isFormatChange_ && !mBuffers.empty()) {
        MEDIA_LOGD("format change, waiting mBuffers empty");
    } else if (isFlush || !isStart) {
        MEDIA_LOGD("isFlush %{public}d isStart %{public}d", isFlush.load(), isStart);
        return GST_CODEC_FLUSH;
    }
    if (mBuffers.empty()) {
        return -1;
    }
    MEDIA_LOGD("mBuffers %{public}zu, available %{public}zu", mBuffers.size(), availableBuffers_.size());
    MediaTrace::CounterTrace("WaitingForDisplayBuffers", static_cast<int32_t>(mBuffers.size()));
    Waiting entry = mBuffers.front();
    mBuffers.pop_front();
    if (entry.kind == Entry::kEos) {
        gst_mini_object_unref(GST_MINI_OBJECT_CAST(entry.buffer));
        MEDIA_LOGD("buffer is in eos");
        return GST_CODEC_EOS;
    }
    if (entry.kind == Entry::kError) {
        gst_mini_object_unref(GST_MINI_OBJECT_CAST(entry.buffer));
        return -1;
    }
    // Pushers have dropped their references by now (the element pulls on
    // the thread that pushed, the pool's hand-backs are adopted): the
    // entry's is the only one.
    if (entry.filled) {
        gst_buffer_resize(entry.buffer, entry.offset, entry.length);
        GST_BUFFER_PTS(entry.buffer) = entry.pts;
        SetFlagToBuffer(entry.buffer, entry.flag);
    }
    *buffer = entry.buffer;
    return 0;
}

int32_t ZoqaOutBufferMgr::FreeBuffers()
{
    MEDIA_LOGD("FreeBuffers");
    std::unique_lock<std::mutex> lock(mutex_);
    MEDIA_LOGD("availableBuffers_.size() == mPortDef_.nBufferCountActual %{public}d, bufferReleased_ %{public}d",
               AllBuffersBack(), bufferReleased_.load());
    (void)freeCond_.wait_for(lock, kWaitLimit, [this] { return AllBuffersBack() || bufferReleased_; });
    FreeCodecBuffers();
    MEDIA_LOGI("unref mBuffers %{public}zu", mBuffers.size());
    for (Waiting& entry : mBuffers) {
        gst_mini_object_unref(GST_MINI_OBJECT_CAST(entry.buffer));
    }
    mBuffers.clear();
    return 0;
}

void ZoqaOutBufferMgr::ClearmBuffers()
{
    std::lock_guard<std::mutex> lock(mutex_);
    MEDIA_LOGI("0x%{public}06lX unref mBuffers %{public}zu", MediaFakePointer(this), mBuffers.size());
    for (Waiting& entry : mBuffers) {
        gst_mini_object_unref(GST_MINI_OBJECT_CAST(entry.buffer));
    }
    mBuffers.clear();
}

}  // namespace Media
}  // namespace MIVO
