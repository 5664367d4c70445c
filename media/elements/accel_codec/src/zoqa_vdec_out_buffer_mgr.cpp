/*
 * Supplies the decoder's output side with buffers, either from the list given to UseBuffers or,
 * once SetOutputPool has run, from a surface pool that delivers them through NewBuffer. Buffers
 * that arrive before the start gather in preBuffers_, where UseBuffers waits for the full count
 * and registers them as handles; later arrivals go to PushOwnedBuffer or, during a flush, into
 * mBuffers. Outside the destructor, mutex_ guards both lists between the pool's callback and the
 * codec's calls. Call SetOutputPool before UseBuffers, since it selects the callback mode.
 */
#include "zoqa_vdec_out_buffer_mgr.h"

#include <chrono>
#include <new>

#include "gst_producer_surface_pool.h"
#include "media_dfx.h"
#include "media_log.h"
#include "zoqa_codec_util.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("ZoqaVdecOutBufferMgr");
constexpr auto kWaitLimit = std::chrono::nanoseconds(2000000000);
}  // namespace

namespace MIVO {
namespace Media {

ZoqaVdecOutBufferMgr::ZoqaVdecOutBufferMgr()
{
    MEDIA_LOG_INSTANCE_CREATE();
}

ZoqaVdecOutBufferMgr::~ZoqaVdecOutBufferMgr()
{
    MEDIA_LOG_INSTANCE_DESTROY();
    ClearPreBuffers();
}

void ZoqaVdecOutBufferMgr::SetOutputPool(GstBufferPool* pool)
{
    MEDIA_LOGD("SetOutputPool");
    outputPool_ = pool;
    auto* wrapper = new (std::nothrow) ThizWrapper<ZoqaVdecOutBufferMgr>();
    if (wrapper == nullptr) {
        MEDIA_LOGE("can not create this wrapper");
        return;
    }
    // thiz is a weak reference, so the pool's callback does not keep this manager alive;
    // shared_from_this requires that a shared_ptr already owns it.
    wrapper->thiz = shared_from_this();
    (void)gst_producer_surface_pool_set_callback(pool, &ZoqaVdecOutBufferMgr::NewBuffer, wrapper,
                                                 &ThizWrapper<ZoqaVdecOutBufferMgr>::OnDestory);
    std::lock_guard<std::mutex> lock(mutex_);
    isCallbackMode_ = true;
    for (GstBuffer* buffer : preBuffers_) {
        gst_buffer_unref(buffer);
    }
    preBuffers_.clear();
}

// The reference that comes with each non-null buffer is used up here: it is dropped at the end or,
// in callback mode, moves with the buffer into preBuffers_. Frames kept in mBuffers therefore take
// a reference of their own.
int32_t ZoqaVdecOutBufferMgr::UseBuffers(std::vector<GstBuffer*> buffers)
{
    MEDIA_LOGD("Enter UseBuffers");
    int32_t result = 0;
    if (isCallbackMode_) {
        MEDIA_LOGD("Enter callback mode");
        int32_t ret = ZOQA_CALL("ZoqaGetParameter",
                                handle_->GetParameter(handle_, OMX_IndexParamPortDefinition,
                                                      reinterpret_cast<int8_t*>(&mPortDef_), sizeof(mPortDef_)));
        if (ret != 0) {
            MEDIA_LOGE("ZoqaGetParameter failed");
            result = -1;
        } else {
            std::vector<GstBuffer*> toRegister;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                (void)preBufferCond_.wait_for(lock, kWaitLimit, [this] {
                    // The count must match exactly. With nBufferCountActual at 8, seven arrivals
                    // keep waiting until the eighth, a release or the two-second limit; a short
                    // list is then refused by UseHandleMems.
                    return preBuffers_.size() == mPortDef_.nBufferCountActual || bufferReleased_;
                });
                // The first swap empties preBuffers_, so the second leaves buffers empty and parks
                // the caller's list in its place.
                toRegister.swap(preBuffers_);
                preBuffers_.swap(buffers);
            }
            isSurfaceBuffer_ = true;
            if (toRegister.empty()) {
                MEDIA_LOGE("buffers is empty");
                result = -1;
            } else {
                // A failed registration fails here, not later as a hang.
                std::lock_guard<std::mutex> lock(mutex_);
                // UseHandleMems changes availableBuffers_ and mBuffers without locking, so mutex_
                // is held for it. The wait's own lock has ended by now; locking again inside its
                // scope would deadlock, as std::mutex is not recursive.
                result = UseHandleMems(toRegister) == 0 ? 0 : -1;
            }
            buffers.swap(toRegister);  // released below
        }
    } else if (buffers.empty()) {
        MEDIA_LOGE("buffers is empty");
        result = -1;
    } else if (buffers[0] == nullptr) {
        MEDIA_LOGE("first buffer is empty");
        result = -1;
    } else {
        GstBufferTypeMeta* meta = gst_buffer_get_buffer_type_meta(buffers[0]);
        if (meta == nullptr) {
            MEDIA_LOGE("bufferType is nullptr");
            result = -1;
        } else if (meta->type == BUFFER_TYPE_HANDLE) {
            isSurfaceBuffer_ = true;
        } else {
            std::vector<std::shared_ptr<ZoqaBufferWrap>> wraps = PreUseAshareMems(buffers);
            std::lock_guard<std::mutex> lock(mutex_);
            (void)UseZoqaBuffers(wraps);
            for (GstBuffer* buffer : buffers) {
                if (buffer != nullptr) {
                    mBuffers.push_back({Entry::kFrame, gst_buffer_ref(buffer)});
                }
            }
        }
        MEDIA_LOGD("UseBuffer end");
    }
    for (GstBuffer* buffer : buffers) {
        if (buffer != nullptr) {
            gst_buffer_unref(buffer);
        }
    }
    return result;
}

// Registers the buffers as handles and stops at the first failure. Relies on mPortDef_ having just
// been read by UseBuffers.
int32_t ZoqaVdecOutBufferMgr::UseHandleMems(std::vector<GstBuffer*>& buffers)
{
    MEDIA_LOGD("Enter UseHandleMems");
    if (buffers.size() != mPortDef_.nBufferCountActual) {
        MEDIA_LOGE("BufferNum error");
        return -1;
    }
    for (GstBuffer* buffer : buffers) {
        GstBufferTypeMeta* meta = gst_buffer_get_buffer_type_meta(buffer);
        if (meta == nullptr) {
            MEDIA_LOGE("bufferType is nullptr");
            return -1;
        }
        auto wrap = std::make_shared<ZoqaBufferWrap>();
        wrap->buf = meta->buf;
        OmxCodecBuffer& record = wrap->omxBuffer;
        record.size = sizeof(OmxCodecBuffer);
        record.version = ZoqaVersionOf(verInfo_);
        record.bufferType = CODEC_BUFFER_TYPE_HANDLE;
        record.buffer = static_cast<uint64_t>(meta->buf);
        record.bufferLen = meta->bufLen;
        record.allocLen = meta->bufLen;
        int32_t ret = ZOQA_CALL("Zoqa::UseBuffer",
                                handle_->UseBuffer(handle_, static_cast<uint32_t>(portIndex_), &record));
        if (ret != 0) {
            MEDIA_LOGE("UseBuffer failed");
            return -1;
        }
        availableBuffers_.push_back(wrap);
        mBuffers.push_back({Entry::kFrame, gst_buffer_ref(buffer)});
    }
    return 0;
}

// The locked shared_ptr keeps the manager alive until the call ends, so the destructor cannot run
// in the middle of it.
GstFlowReturn ZoqaVdecOutBufferMgr::NewBuffer(GstBuffer* buffer, void* userdata)
{
    MediaTrace trace("ZoqaVdecOutBufferMgr::NewBuffer");
    auto* wrapper = static_cast<ThizWrapper<ZoqaVdecOutBufferMgr>*>(userdata);
    std::shared_ptr<ZoqaVdecOutBufferMgr> thizStrong = wrapper != nullptr ? wrapper->thiz.lock() : nullptr;
    if (thizStrong == nullptr) {
        MEDIA_LOGE("thizStrong is null");
        // No manager is left to take the buffer, so its reference is dropped here.
        gst_buffer_unref(buffer);
        return GST_FLOW_ERROR;
    }
    if (thizStrong->OnNewBuffer(buffer) == -1) {
        MEDIA_LOGE("new buffer done failed");
        return GST_FLOW_ERROR;
    }
    return GST_FLOW_OK;
}

// Sorts a new buffer by state: started and not flushing, it is pushed on; started and flushing, it
// waits in mBuffers; not started, it joins preBuffers_ and wakes UseBuffers, which checks the
// count again.
int32_t ZoqaVdecOutBufferMgr::OnNewBuffer(GstBuffer* buffer)
{
    MEDIA_LOGD("OnNewBuffer");
    bool started;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        started = isStart;
    }
    if (started && !isFlush) {
        // mutex_ has been released by this point and is taken again only on the two paths that
        // store the buffer.
        return PushOwnedBuffer(buffer);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (started) {
        mBuffers.push_back({Entry::kFrame, buffer});
        return 0;
    }
    preBuffers_.push_back(buffer);
    preBufferCond_.notify_all();
    return 0;
}

void ZoqaVdecOutBufferMgr::UpdateCodecMeta(GstBufferTypeMeta* meta, std::shared_ptr<ZoqaBufferWrap>& wrap)
{
    MEDIA_LOGD("Enter UpdateCodecMeta");
    if (wrap == nullptr || meta == nullptr) {
        MEDIA_LOGE("bufferType is nullptr");
        return;
    }
    if (!isSurfaceBuffer_) {
        ZoqaOutBufferMgr::UpdateCodecMeta(meta, wrap);
        return;
    }
    // The handle and lengths were set when UseHandleMems registered the buffer, so only the fence
    // is refreshed here.
    wrap->omxBuffer.fenceFd = meta->fenceFd;
}

uint32_t ZoqaVdecOutBufferMgr::GetWaitDisPlayBufNum()
{
    std::lock_guard<std::mutex> lock(mutex_);
    MEDIA_LOGD("mBuffers size %{public}zu", mBuffers.size());
    return static_cast<uint32_t>(mBuffers.size());
}

int32_t ZoqaVdecOutBufferMgr::FreeBuffers()
{
    (void)ZoqaOutBufferMgr::FreeBuffers();
    std::lock_guard<std::mutex> lock(mutex_);
    // Pool buffers that were never registered are still referenced by preBuffers_ and are released
    // here.
    for (GstBuffer* buffer : preBuffers_) {
        gst_buffer_unref(buffer);
    }
    preBuffers_.clear();
    return 0;
}

// Takes no lock: it runs from the destructor, when no shared_ptr to the manager is left for
// NewBuffer to obtain.
void ZoqaVdecOutBufferMgr::ClearPreBuffers()
{
    for (GstBuffer* buffer : preBuffers_) {
        gst_buffer_unref(buffer);
    }
    preBuffers_.clear();
}

}  // namespace Media
}  // namespace MIVO
