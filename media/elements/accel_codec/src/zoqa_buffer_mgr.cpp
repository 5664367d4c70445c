/*
 * Keeps the state of one codec port: the start and flush flags under mutex_, the records
 * registered with the component, and the pairs now in coding. Init comes first, since later calls
 * use its handle, port index and version. PreUseAshareMems turns GstBuffers into records and
 * UseZoqaBuffers registers them in availableBuffers_. GetCodecBuffer then moves a record to
 * codingBuffers_ with a reference on its GstBuffer, which ClearCodingBuffers gives back.
 */
#include "zoqa_buffer_mgr.h"

#include <chrono>

#include "media_log.h"
#include "zoqa_codec_util.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("ZoqaBufferMgr");
constexpr auto kWaitLimit = std::chrono::seconds(2);
constexpr uint32_t kMetaEos = 1;
constexpr uint32_t kMetaSyncFrame = 2;
constexpr uint32_t kMetaCodecData = 8;
constexpr uint32_t kReadOnlyMemory = 2;
}  // namespace

namespace MIVO {
namespace Media {

ZoqaBufferMgr::ZoqaBufferMgr()
{
    MEDIA_LOG_INSTANCE_CREATE();
}

ZoqaBufferMgr::~ZoqaBufferMgr()
{
    MEDIA_LOG_INSTANCE_DESTROY();
    ClearCodingBuffers();
}

void ZoqaBufferMgr::Init(CodecComponentType* handle, int32_t portIndex, const CompVerInfo& verInfo)
{
    MEDIA_LOGD("Enter Init");
    handle_ = handle;
    portIndex_ = portIndex;
    verInfo_ = verInfo;
    ZoqaInitRecord(mPortDef_, verInfo_);
    // Set after the record is initialised; GetParameter in PreUseAshareMems reads this field to
    // know which port to describe.
    mPortDef_.nPortIndex = static_cast<uint32_t>(portIndex);
}

int32_t ZoqaBufferMgr::Start()
{
    MEDIA_LOGD("Enter Start");
    std::lock_guard<std::mutex> lock(mutex_);
    isStart = true;
    isFlush = false;
    return 0;
}

// Accepts the list without registering it; PreUseAshareMems and UseZoqaBuffers do that work and
// are not called from here.
int32_t ZoqaBufferMgr::UseBuffers(std::vector<GstBuffer*> buffers)
{
    (void)buffers;
    return 0;
}

int32_t ZoqaBufferMgr::PushBuffer(GstBuffer* buffer)
{
    (void)buffer;
    return 0;
}

// Returns 0 without writing *buffer, so a result of 0 from this version does not mean that a
// buffer was delivered.
int32_t ZoqaBufferMgr::PullBuffer(GstBuffer** buffer)
{
    (void)buffer;
    return 0;
}

int32_t ZoqaBufferMgr::CodecBufferAvailable(const OmxCodecBuffer* buffer)
{
    (void)buffer;
    return 0;
}

// Called twice per flush: with true before the command is sent, with false when the component
// confirms it. isFlushing spans just that interval, while isFlush stays set after the confirmation
// until Start or Stop clears it.
int32_t ZoqaBufferMgr::Flush(bool flushing)
{
    MEDIA_LOGD("Enter Flush %{public}d", flushing);
    std::lock_guard<std::mutex> lock(mutex_);
    isFlushing = flushing;
    if (flushing) {
        isFlush = true;
        ++flushCount_;
        bufferCond_.notify_all();
    } else {
        flushCond_.notify_all();
    }
    return 0;
}

int32_t ZoqaBufferMgr::Stop(bool formatChange)
{
    MEDIA_LOGI("0x%{public}06lX Instances Enter Stop", MediaFakePointer(this));
    std::lock_guard<std::mutex> lock(mutex_);
    // Clearing isStart also satisfies the condition in WaitFlushed, so a stop releases a thread
    // that still waits for a flush.
    isStart = false;
    isFormatChange_ = formatChange;
    isFlush = false;
    bufferCond_.notify_all();
    flushCond_.notify_all();
    return 0;
}

// Waits only while the port is both started and flushing. After Flush(true) on a started port it
// blocks until Flush(false), Stop or BufferReleased; on a stopped port it returns at once.
void ZoqaBufferMgr::WaitFlushed()
{
    MEDIA_LOGI("0x%{public}06lX Instances Enter WaitFlushed", MediaFakePointer(this));
    std::unique_lock<std::mutex> lock(mutex_);
    // Bounded like every other wait: a component that never confirms a
    // flush must not hang seek and stop.
    bool done = flushCond_.wait_for(lock, kWaitLimit, [this] { return !(isFlushing && isStart); });
    if (!done) {
        MEDIA_LOGE("port %{public}d flush not confirmed in 2 s, going on", portIndex_);
    }
}

// Used when the component has died: no buffer will come back, so waiters on all four conditions
// are woken, and bufferReleased_ keeps FreeCodecBuffers from calling the dead component.
void ZoqaBufferMgr::BufferReleased()
{
    MEDIA_LOGI("Enter BufferReleased");
    std::lock_guard<std::mutex> lock(mutex_);
    bufferReleased_ = true;
    isStart = false;
    flushCond_.notify_all();
    bufferCond_.notify_all();
    freeCond_.notify_all();
    preBufferCond_.notify_all();
}

// Wakes freeCond_ only when the port is stopped and AllBuffersBack() holds; a buffer that returns
// while the port runs does not signal it.
void ZoqaBufferMgr::NotifyAvailable()
{
    if (!isStart && AllBuffersBack()) {
        freeCond_.notify_all();
    }
}

// Builds one record per GstBuffer but registers nothing. A null buffer or missing metadata ends
// the loop early, and the short list is then refused by UseZoqaBuffers: with 4 buffers expected
// and the third one null, 2 records come back and 2 != 4 gives -1.
std::vector<std::shared_ptr<ZoqaBufferWrap>> ZoqaBufferMgr::PreUseAshareMems(std::vector<GstBuffer*>& buffers)
{
    MEDIA_LOGI("0x%{public}06lX Instances Enter PreUseAshareMems", MediaFakePointer(this));
    std::vector<std::shared_ptr<ZoqaBufferWrap>> wraps;
    int32_t ret = ZOQA_CALL("ZoqaGetParameter",
                            handle_->GetParameter(handle_, OMX_IndexParamPortDefinition,
                                                  reinterpret_cast<int8_t*>(&mPortDef_), sizeof(mPortDef_)));
    if (ret != 0) {
        MEDIA_LOGE("ZoqaGetParameter failed");
        return wraps;
    }
    // The component's current count decides, which is why mPortDef_ is read again just above.
    if (buffers.size() != mPortDef_.nBufferCountActual) {
        MEDIA_LOGE("BufferNum error");
        return wraps;
    }
    for (GstBuffer* buffer : buffers) {
        if (buffer == nullptr) {
            MEDIA_LOGE("buffer is nullptr");
            break;
        }
        GstBufferTypeMeta* meta = gst_buffer_get_buffer_type_meta(buffer);
        if (meta == nullptr) {
            MEDIA_LOGE("bufferType is nullptr");
            break;
        }
        auto wrap = std::make_shared<ZoqaBufferWrap>();
        wrap->buf = meta->buf;
        OmxCodecBuffer& record = wrap->omxBuffer;
        record.bufferId = 0;
        record.size = sizeof(OmxCodecBuffer);
        record.version = ZoqaVersionOf(verInfo_);
        record.bufferType = CODEC_BUFFER_TYPE_AVSHARE_MEM_FD;
        record.buffer = static_cast<uint64_t>(meta->buf);
        record.bufferLen = meta->bufLen;
        record.allocLen = meta->totalSize;
        record.filledLen = meta->length;
        record.offset = meta->offset;
        record.fenceFd = meta->fenceFd;
        // A memFlag of 2 gives type 2, any other value gives type 1; UpdateCodecMeta must keep the
        // same mapping.
        record.type = meta->memFlag == kReadOnlyMemory ? 2 : 1;
        record.pts = 0;
        record.flag = 0;
        wraps.push_back(wrap);
    }
    return wraps;
}

int32_t ZoqaBufferMgr::UseZoqaBuffers(std::vector<std::shared_ptr<ZoqaBufferWrap>>& wraps)
{
    MEDIA_LOGI("0x%{public}06lX Instances Enter UseZoqaBuffers", MediaFakePointer(this));
    if (wraps.size() != mPortDef_.nBufferCountActual) {
        MEDIA_LOGE("BufferNum error");
        return -1;
    }
    for (auto& wrap : wraps) {
        if (wrap == nullptr) {
            MEDIA_LOGE("buffer is nullptr");
            return -1;
        }
        int32_t ret = ZOQA_CALL("Zoqa::UseBuffer",
                                handle_->UseBuffer(handle_, static_cast<uint32_t>(portIndex_), &wrap->omxBuffer));
        if (ret != 0) {
            MEDIA_LOGE("UseBuffer failed");
            return -1;
        }
        MEDIA_LOGD("Enter buffer id %{public}d", wrap->omxBuffer.bufferId);
        // Added only once the component has accepted it. If a later record fails, the earlier ones
        // stay listed, so FreeCodecBuffers can still give them back.
        availableBuffers_.push_back(wrap);
    }
    return 0;
}

// Finds the registered record by the buf value in the metadata. Returns null when there is no
// metadata or when no available record matches, for instance because the record is already in
// coding.
std::shared_ptr<ZoqaBufferWrap> ZoqaBufferMgr::GetCodecBuffer(GstBuffer* buffer)
{
    MEDIA_LOGD("Enter GetCodecBuffer");
    GstBufferTypeMeta* meta = gst_buffer_get_buffer_type_meta(buffer);
    if (meta == nullptr) {
        MEDIA_LOGE("bufferType is nullptr");
        return nullptr;
    }
    for (auto it = availableBuffers_.begin(); it != availableBuffers_.end(); ++it) {
        if ((*it)->buf != meta->buf) {
            continue;
        }
        std::shared_ptr<ZoqaBufferWrap> wrap = *it;
        codingBuffers_.emplace_back(wrap, buffer);
        // codingBuffers_ stores a plain pointer, so this reference keeps the GstBuffer alive for
        // as long as the pair is listed.
        gst_mini_object_ref(GST_MINI_OBJECT_CAST(buffer));
        // The erase invalidates the iterator; the record was copied to a local first, and the
        // return below leaves the loop before the iterator is used again.
        availableBuffers_.erase(it);
        UpdateCodecMeta(meta, wrap);
        wrap->omxBuffer.pts = static_cast<int64_t>(GST_BUFFER_PTS(buffer));
        return wrap;
    }
    return nullptr;
}

// Refreshes the fields that can differ from one use of the same memory to the next. The handle and
// bufferLen keep their values from registration.
void ZoqaBufferMgr::UpdateCodecMeta(GstBufferTypeMeta* meta, std::shared_ptr<ZoqaBufferWrap>& wrap)
{
    MEDIA_LOGD("Enter UpdateCodecMeta");
    if (wrap == nullptr || meta == nullptr) {
        MEDIA_LOGE("bufferType is nullptr");
        return;
    }
    wrap->omxBuffer.allocLen = meta->totalSize;
    wrap->omxBuffer.offset = meta->offset;
    wrap->omxBuffer.filledLen = meta->length;
    wrap->omxBuffer.fenceFd = meta->fenceFd;
    wrap->omxBuffer.type = meta->memFlag == kReadOnlyMemory ? 2 : 1;
}

// Translates component flags to metadata bits: EOS together with SYNCFRAME gives 1 | 2 = 3. The
// result replaces bufferFlag, so bits from an earlier use do not linger.
void ZoqaBufferMgr::SetFlagToBuffer(GstBuffer* buffer, const uint32_t& flags)
{
    GstBufferTypeMeta* meta = gst_buffer_get_buffer_type_meta(buffer);
    if (meta == nullptr) {
        MEDIA_LOGE("bufferType is null, set flag %{public}d to gstbuffer fail", flags);
        return;
    }
    uint32_t value = 0;
    if ((flags & OMX_BUFFERFLAG_EOS) != 0) {
        value |= kMetaEos;
    }
    if ((flags & OMX_BUFFERFLAG_SYNCFRAME) != 0) {
        value |= kMetaSyncFrame;
    }
    if ((flags & OMX_BUFFERFLAG_CODECCONFIG) != 0) {
        value |= kMetaCodecData;
    }
    meta->bufferFlag = value;
}

// Frees only records in availableBuffers_, not those still in coding. A failed FreeBuffer is
// logged and the loop goes on; the list is emptied in every case.
void ZoqaBufferMgr::FreeCodecBuffers()
{
    MEDIA_LOGI("0x%{public}06lX Instances Enter FreeCodecBuffers", MediaFakePointer(this));
    for (auto& wrap : availableBuffers_) {
        if (bufferReleased_) {
            MEDIA_LOGE("bufferRleased!");
            break;
        }
        int32_t ret = ZOQA_CALL("Zoqa::FreeBuffer",
                                handle_->FreeBuffer(handle_, static_cast<uint32_t>(portIndex_), &wrap->omxBuffer));
        if (ret != 0) {
            MEDIA_LOGE("free buffer %{public}u fail", wrap->omxBuffer.bufferId);
        }
    }
    availableBuffers_.clear();
    MEDIA_LOGI("0x%{public}06lX Instances Enter FreeCodecBuffers End", MediaFakePointer(this));
}

// Takes mutex_ itself, so it must not be called with that lock held.
void ZoqaBufferMgr::ClearCodingBuffers()
{
    std::lock_guard<std::mutex> lock(mutex_);
    MEDIA_LOGI("0x%{public}06lX Instances unref buffer %{public}zu", MediaFakePointer(this), codingBuffers_.size());
    for (auto& entry : codingBuffers_) {
        if (entry.second != nullptr) {
            gst_mini_object_unref(GST_MINI_OBJECT_CAST(entry.second));
        }
    }
    codingBuffers_.clear();
}

}  // namespace Media
}  // namespace MIVO
