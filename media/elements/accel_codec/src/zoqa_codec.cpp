/*
 * Drives one codec component through its states and passes buffers between GStreamer callers and
 * two port managers. Callers send a command and then wait on cond_; the component's callbacks find
 * the codec through appData_, and their handlers run as tasks on taskQueue_, where they update the
 * state under mutex_ and wake the waiters. bufferMgrMutex_ guards the manager pointers; code that
 * needs both locks takes mutex_ first. Init comes first, then the managers are set, buffers
 * registered and Start called; Stop, freeing the buffers and Deinit undo this.
 */
#include "zoqa_codec.h"

#include <chrono>
#include <map>
#include <shared_mutex>

#include "media_dfx.h"
#include "media_log.h"
#include "zoqa_codec_util.h"
#include "zoqa_init.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("ZoqaCodec");
constexpr auto kWaitLimit = std::chrono::seconds(2);
constexpr int32_t kCallbackError = -3;
// ActiveBufferMgr sets the two "-ing" values when it sends a port command, and the completion
// handlers set the final ones. UseOutputBuffers and FreeOutputBuffers test the "-ing" values to
// learn whether a port change is under way.
constexpr int32_t kPortEnabled = 0;
constexpr int32_t kPortEnabling = 1;
constexpr int32_t kPortDisabled = 2;
constexpr int32_t kPortDisabling = 3;

const std::map<int32_t, const char*> EVENT_NAMES = {
    {OMX_EventCmdComplete, "OMX_EventCmdComplete"},
    {OMX_EventError, "OMX_EventError"},
    {OMX_EventMark, "OMX_EventMark"},
    {OMX_EventPortSettingsChanged, "OMX_EventPortSettingsChanged"},
    {OMX_EventBufferFlag, "OMX_EventBufferFlag"},
    {OMX_EventResourcesAcquired, "OMX_EventResourcesAcquired"},
    {OMX_EventComponentResumed, "OMX_EventComponentResumed"},
    {OMX_EventDynamicResourcesAvailable, "OMX_EventDynamicResourcesAvailable"},
    {OMX_EventPortFormatDetected, "OMX_EventPortFormatDetected"},
    {OMX_EventVendorStartUnused, "OMX_EventVendorStartUnused"},
    {OMX_EventMax, "OMX_EventMax"},
};

using SharedLock = std::shared_lock<MIVO::Media::ZoqaSharedMutex>;
using ExclusiveLock = std::unique_lock<MIVO::Media::ZoqaSharedMutex>;

// appData is the address of a heap-allocated weak_ptr, carried as an integer. lock() gives null
// once the codec is gone; otherwise the returned shared_ptr keeps the codec alive until the
// callback ends.
std::shared_ptr<MIVO::Media::ZoqaCodec> CodecOf(int64_t appData)
{
    auto* weak = reinterpret_cast<std::weak_ptr<MIVO::Media::ZoqaCodec>*>(static_cast<intptr_t>(appData));
    return weak != nullptr ? weak->lock() : nullptr;
}
}  // namespace

namespace MIVO {
namespace Media {

ZoqaSharedMutex::ZoqaSharedMutex()
{
    pthread_rwlockattr_t attr;
    pthread_rwlockattr_init(&attr);
    // Readers must get in even while a writer waits. Flush holds the shared lock until
    // HandelEventFlush, on another thread, has taken it too; if a waiting SetZoqaOutBufferMgr or
    // OnCodecDied could hold up new readers, that handler would block and the flush would run into
    // its time limit.
    pthread_rwlockattr_setkind_np(&attr, PTHREAD_RWLOCK_PREFER_READER_NP);
    pthread_rwlock_init(&lock_, &attr);
    pthread_rwlockattr_destroy(&attr);
}

ZoqaSharedMutex::~ZoqaSharedMutex()
{
    pthread_rwlock_destroy(&lock_);
}

ZoqaCodec::ZoqaCodec(const std::string& name) : componentName_(name), taskQueue_("ZOQACallback")
{
    MEDIA_LOG_INSTANCE_CREATE();
}

// After an explicit Deinit, handle_ is already null, so the second pass through DeinitInner does
// not free the handle again.
ZoqaCodec::~ZoqaCodec()
{
    MEDIA_LOG_INSTANCE_DESTROY();
    DeinitInner();
}

// The object must already be owned by a shared_ptr, because weak_from_this() would otherwise be
// empty and each callback would be turned away. A failure returns at once and leaves what was set
// up so far to DeinitInner.
int32_t ZoqaCodec::Init()
{
    MEDIA_LOGD("Init");
    taskQueue_.Start();
    callback_ = CodecCallbackTypeStubGetInstance();
    if (callback_ == nullptr) {
        MEDIA_LOGE("GetCallBack failed");
        return -1;
    }
    callback_->EventHandler = &ZoqaCodec::Event;
    callback_->EmptyBufferDone = &ZoqaCodec::EmptyBufferDone;
    callback_->FillBufferDone = &ZoqaCodec::FillBufferDone;
    appData_ = new std::weak_ptr<ZoqaCodec>(weak_from_this());
    int32_t ret;
    {
        MediaTrace trace("ZoqaCodec::Init");
        ZoqaInfo info;
        info.componentName = componentName_;
        info.appData = static_cast<int64_t>(reinterpret_cast<intptr_t>(appData_));
        info.callbacks = callback_;
        info.codec = weak_from_this();
        ret = ZoqaInit::GetInstance().GetHandle(&handle_, id_, info);
    }
    if (ret != 0) {
        MEDIA_LOGE("GetHandle failed");
        return -1;
    }
    if (handle_ == nullptr) {
        MEDIA_LOGE("Handle is nullptr");
        return -1;
    }
    // The version must be known before the first parameter record is initialised, as
    // ZoqaInitRecord takes it.
    InitVersion();
    ZoqaInitRecord(portParam_, verInfo_);
    ret = ZOQA_CALL("ZoqaGetParameter", handle_->GetParameter(handle_, OMX_IndexParamVideoInit,
                                                              reinterpret_cast<int8_t*>(&portParam_),
                                                              sizeof(portParam_)));
    if (ret != 0) {
        MEDIA_LOGE("VideoInit failed");
        return -1;
    }
    // Input is the component's first video port and output the next one: a start number of 0 gives
    // ports 0 and 1.
    inPortIndex_ = portParam_.nStartPortNumber;
    outPortIndex_ = portParam_.nStartPortNumber + 1;
    return 0;
}

// The version is zeroed first, so a failed query leaves zeros and Init carries on with them.
void ZoqaCodec::InitVersion()
{
    verInfo_ = {};
    int32_t ret = ZOQA_CALL("ZoqaCodec::GetComponentVersion", handle_->GetComponentVersion(handle_, &verInfo_));
    if (ret != 0) {
        MEDIA_LOGE("get version failed");
    }
}

// Call after Init, since the manager is given the handle, port index and version found there. The
// exclusive lock waits until no caller is still inside the old manager; a null argument just
// removes it. The output setter works alike.
void ZoqaCodec::SetZoqaInBufferMgr(std::shared_ptr<ZoqaBufferMgr> mgr)
{
    ExclusiveLock lock(bufferMgrMutex_);
    inBufferMgr_ = std::move(mgr);
    if (inBufferMgr_ != nullptr) {
        inBufferMgr_->Init(handle_, static_cast<int32_t>(inPortIndex_), verInfo_);
    }
}

void ZoqaCodec::SetZoqaOutBufferMgr(std::shared_ptr<ZoqaBufferMgr> mgr)
{
    ExclusiveLock lock(bufferMgrMutex_);
    outBufferMgr_ = std::move(mgr);
    if (outBufferMgr_ != nullptr) {
        outBufferMgr_->Init(handle_, static_cast<int32_t>(outPortIndex_), verInfo_);
    }
}

void ZoqaCodec::SetZoqaParamsMgr(std::shared_ptr<ZoqaParamsMgr> mgr)
{
    paramsMgr_ = std::move(mgr);
    if (paramsMgr_ != nullptr) {
        paramsMgr_->Init(handle_, portParam_, verInfo_);
    }
}

// Needs SetZoqaParamsMgr first; without a parameter manager this and GetParameter return -1.
int32_t ZoqaCodec::SetParameter(GstCodecParamKey key, GstElement* element)
{
    if (paramsMgr_ == nullptr) {
        MEDIA_LOGE("paramsMgr_ is nullptr");
        return -1;
    }
    return paramsMgr_->SetParameter(key, element);
}

int32_t ZoqaCodec::GetParameter(GstCodecParamKey key, GstElement* element)
{
    if (paramsMgr_ == nullptr) {
        MEDIA_LOGE("paramsMgr_ is nullptr");
        return -1;
    }
    return paramsMgr_->GetParameter(key, element);
}

// Takes mutex_, so it must not be called by code that already holds it, such as the Handel...
// helpers below.
OMX_STATETYPE ZoqaCodec::CurState()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return curState_;
}

int32_t ZoqaCodec::SendCommand(OMX_COMMANDTYPE cmd, uint32_t param)
{
    int8_t data[4] = {0, 0, 0, 0};
    return ZOQA_CALL("ZoqaSendCommand", handle_->SendCommand(handle_, cmd, param, data, sizeof(data)));
}

// Sends the request without waiting for it; WaitForState does that. A state already requested or
// reached returns 0 and sends nothing: with Executing still pending, a second call for Executing
// is dropped. targetState_ moves only after the component has accepted the command, so a refused
// one can be sent again.
int32_t ZoqaCodec::ChangeState(OMX_STATETYPE state)
{
    MEDIA_LOGD("Change state from %{public}u to %{public}u", targetState_, state);
    if (isError_) {
        MEDIA_LOGE("codec error");
        return -1;
    }
    if (state == targetState_ || state == CurState()) {
        return 0;
    }
    if (SendCommand(OMX_CommandStateSet, state) != 0) {
        MEDIA_LOGE("ZoqaSendCommand failed");
        return -1;
    }
    targetState_ = state;
    return 0;
}

// Ends when an event for cmd is done, after an error, or after 2 seconds, and does not say which;
// callers that care must check the state. A lastCmd_ of -1, set by HandleEventError, matches any
// command.
void ZoqaCodec::WaitForEvent(uint32_t cmd)
{
    std::unique_lock<std::mutex> lock(mutex_);
    MEDIA_LOGD("wait eventdone %{public}d lastcmd %{public}d cmd %{public}u", eventDone_, lastCmd_, cmd);
    (void)cond_.wait_for(lock, kWaitLimit, [this, cmd] {
        return (eventDone_ && (lastCmd_ == -1 || lastCmd_ == static_cast<int32_t>(cmd))) || isError_;
    });
    // Consumes the event. One that arrived before the wait began still counts, since eventDone_
    // stays true until here; without the reset, the next wait would end at once on an old event.
    eventDone_ = false;
}

// Judges by curState_ and not by how the wait ended, so a timeout or an error gives -1 unless the
// state was reached anyway.
int32_t ZoqaCodec::WaitForState(OMX_STATETYPE state)
{
    WaitForEvent(OMX_CommandStateSet);
    std::lock_guard<std::mutex> lock(mutex_);
    if (curState_ == state) {
        return 0;
    }
    MEDIA_LOGE("Wait state failed");
    return -1;
}

int32_t ZoqaCodec::Start()
{
    if (isError_) {
        MEDIA_LOGE("codec error");
        return -1;
    }
    MEDIA_LOGD("Start begin");
    // Skipped when the component is already executing, as after a format change, which stops only
    // the output manager. Start then just sets the managers going again.
    if (CurState() != OMX_StateExecuting) {
        if (ChangeState(OMX_StateExecuting) != 0) {
            MEDIA_LOGE("Change failed");
            return -1;
        }
        if (WaitForState(OMX_StateExecuting) != 0) {
            MEDIA_LOGE("Wait failed");
            return -1;
        }
    }
    {
        SharedLock lock(bufferMgrMutex_);
        if (inBufferMgr_ == nullptr) {
            MEDIA_LOGE("inBufferMgr_ is nullptr");
            return -1;
        }
        if (outBufferMgr_ == nullptr) {
            MEDIA_LOGE("outBufferMgr_ is nullptr");
            return -1;
        }
        MediaTrace trace("ZoqaCodec::Start");
        (void)inBufferMgr_->Start();
        (void)outBufferMgr_->Start();
    }
    // Set last, when component and managers are running; until then Flush returns 0 without doing
    // anything.
    std::lock_guard<std::mutex> lock(mutex_);
    start_ = true;
    MEDIA_LOGD("Start end");
    return 0;
}

// Stops the managers before the component, so that threads waiting in them are woken. After a
// component failure it returns 0, which lets the caller's teardown go on.
int32_t ZoqaCodec::Stop()
{
    if (isError_) {
        MEDIA_LOGE("codec error");
        return 0;
    }
    {
        SharedLock lock(bufferMgrMutex_);
        if (inBufferMgr_ == nullptr) {
            MEDIA_LOGE("inBufferMgr_ is nullptr");
            return -1;
        }
        if (outBufferMgr_ == nullptr) {
            MEDIA_LOGE("outBufferMgr_ is nullptr");
            return -1;
        }
        MediaTrace trace("ZoqaCodec::Stop");
        (void)inBufferMgr_->Stop(false);
        (void)outBufferMgr_->Stop(false);
    }
    OMX_STATETYPE state = CurState();
    if (state == OMX_StateExecuting) {
        if (ChangeState(OMX_StateIdle) != 0) {
            MEDIA_LOGE("ChangeState failed");
            return -1;
        }
        if (WaitForState(OMX_StateIdle) != 0) {
            MEDIA_LOGE("Wait failed");
            return -1;
        }
        // Requested but not awaited: an OpenMAX component reaches Loaded only when its buffers
        // have been freed, which happens after this call. Deinit waits for it.
        if (ChangeState(OMX_StateLoaded) != 0) {
            MEDIA_LOGE("ChangeState failed");
            return -1;
        }
    } else if (state == OMX_StateIdle) {
        if (ChangeState(OMX_StateLoaded) != 0) {
            MEDIA_LOGE("ChangeState failed");
            return -1;
        }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    start_ = false;
    return 0;
}

int32_t ZoqaCodec::UseInputBuffers(std::vector<GstBuffer*> buffers)
{
    SharedLock lock(bufferMgrMutex_);
    if (isError_) {
        MEDIA_LOGE("codec error");
        return -1;
    }
    if (inBufferMgr_ == nullptr) {
        MEDIA_LOGE("inBufferMgr_ is nullptr");
        return -1;
    }
    MediaTrace trace("ZoqaCodec::UseInputBuffers");
    return inBufferMgr_->UseBuffers(buffers);
}

// Serves two cases. From Loaded it registers the buffers of both ports and takes the component to
// Idle; later it supplies new output buffers to a port that is being enabled again, and in any
// other situation it returns 0 without using them.
int32_t ZoqaCodec::UseOutputBuffers(std::vector<GstBuffer*> buffers)
{
    if (isError_) {
        MEDIA_LOGE("codec error");
        return -1;
    }
    MEDIA_LOGD("UseOutputBuffers");
    MediaTrace trace("ZoqaCodec::UseOutputBuffers");
    // The managers are used through copies: the waits for the component's
    // events below take mutex_, which the event handlers hold while they
    // take the manager lock, so the manager lock is not held across them.
    std::shared_ptr<ZoqaBufferMgr> in;
    std::shared_ptr<ZoqaBufferMgr> out;
    {
        SharedLock lock(bufferMgrMutex_);
        in = inBufferMgr_;
        out = outBufferMgr_;
    }
    // In OpenMAX's numbering Invalid is 0, Loaded 1 and Idle 2, so this branch is taken only
    // before the component has reached Idle.
    if (CurState() <= OMX_StateLoaded) {
        if (in == nullptr) {
            MEDIA_LOGE("inBufferMgr_ is nullptr");
            return -1;
        }
        if (out == nullptr) {
            MEDIA_LOGE("outBufferMgr_ is nullptr");
            return -1;
        }
        // The order matters: an OpenMAX component completes the move to Idle only when its enabled
        // ports have their buffers. The command goes first, then the buffers, and only then the
        // wait; waiting earlier would run into the time limit.
        if (ChangeState(OMX_StateIdle) != 0) {
            MEDIA_LOGE("ChangeState failed");
            return -1;
        }
        if (in->Preprocessing() != 0) {
            MEDIA_LOGE("Allocatebuffer fail");
            return -1;
        }
        if (out->UseBuffers(buffers) != 0) {
            MEDIA_LOGE("UseBuffers fail");
            return -1;
        }
        if (WaitForState(OMX_StateIdle) != 0) {
            MEDIA_LOGE("Wait failed");
            return -1;
        }
        return 0;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (outPortState_ != kPortEnabling) {
            return 0;
        }
    }
    if (out == nullptr) {
        MEDIA_LOGE("outBufferMgr_ is nullptr");
        return -1;
    }
    if (out->UseBuffers(buffers) != 0) {
        MEDIA_LOGE("Usebuffer fail");
        return -1;
    }
    // The port can finish enabling only now that it has buffers. WaitForEvent gives no result, so
    // the 0 below says that the buffers were accepted, not that the port is enabled.
    WaitForEvent(OMX_CommandPortEnable);
    return 0;
}

int32_t ZoqaCodec::PushInputBuffer(GstBuffer* buffer)
{
    SharedLock lock(bufferMgrMutex_);
    if (isError_) {
        MEDIA_LOGE("codec error");
        return -1;
    }
    if (inBufferMgr_ == nullptr) {
        MEDIA_LOGE("inBufferMgr_ is nullptr");
        return -1;
    }
    return inBufferMgr_->PushBuffer(buffer);
}

int32_t ZoqaCodec::PushOutputBuffer(GstBuffer* buffer)
{
    SharedLock lock(bufferMgrMutex_);
    if (outBufferMgr_ == nullptr) {
        MEDIA_LOGE("outBufferMgr_ is nullptr");
        return -1;
    }
    return outBufferMgr_->PushBuffer(buffer);
}

// Returns the manager's result unless an event stored in ret_ has to be reported. ret_ is checked
// before the pull and again after it, because an event can arrive while the pull blocks.
int32_t ZoqaCodec::PullOutputBuffer(GstBuffer** buffer)
{
    if (isError_) {
        MEDIA_LOGE("codec error");
        return -1;
    }
    std::shared_ptr<ZoqaBufferMgr> out;
    {
        SharedLock lock(bufferMgrMutex_);
        out = outBufferMgr_;
    }
    if (out == nullptr) {
        MEDIA_LOGE("outBufferMgr_ is nullptr");
        return -1;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // An error is reported at once, a format change only when no frame in the old format waits
        // for output: with 3 frames waiting, pulls go on until the count is 0, and then the change
        // is returned. The unsigned cast makes negative codes count as large, so -1 becomes
        // 4294967295 and passes the first test.
        if (static_cast<uint32_t>(ret_) > GST_CODEC_FORMAT_CHANGE ||
            (ret_ == GST_CODEC_FORMAT_CHANGE && out->GetWaitDisPlayBufNum() == 0)) {
            MEDIA_LOGD("change ret from ret %{public}d to ret %{public}d", GST_CODEC_OK, ret_);
            int32_t pending = ret_;
            // Cleared as it is handed over, so one event is reported to one caller only.
            ret_ = GST_CODEC_OK;
            return pending;
        }
    }
    int32_t result;
    {
        SharedLock lock(bufferMgrMutex_);
        // Checked again because OnCodecDied may have removed the manager since the copy was made.
        if (outBufferMgr_ == nullptr) {
            MEDIA_LOGE("outBufferMgr_ is nullptr");
            return -1;
        }
        result = outBufferMgr_->PullBuffer(buffer);
    }
    MEDIA_LOGD("ret %{public}d", result);
    std::lock_guard<std::mutex> lock(mutex_);
    // A frame that was pulled successfully is never replaced by an event; ret_ keeps the event for
    // the next call. Only a pull that failed takes on the stored code.
    if (ret_ == GST_CODEC_OK || result == GST_CODEC_OK) {
        return result;
    }
    if (ret_ == GST_CODEC_FORMAT_CHANGE && out->GetWaitDisPlayBufNum() != 0) {
        return result;
    }
    MEDIA_LOGD("change ret from %{public}d to %{public}d", result, ret_);
    int32_t pending = ret_;
    ret_ = GST_CODEC_OK;
    return pending;
}

// Returns 0 after a component failure, like FreeOutputBuffers and Stop, so that teardown can
// continue.
int32_t ZoqaCodec::FreeInputBuffers()
{
    SharedLock lock(bufferMgrMutex_);
    if (isError_) {
        MEDIA_LOGE("codec error");
        return 0;
    }
    if (inBufferMgr_ == nullptr) {
        MEDIA_LOGE("inBufferMgr_ is nullptr");
        return -1;
    }
    if (inBufferMgr_->FreeBuffers() != 0) {
        MEDIA_LOGE("Freebuffer fail");
        return -1;
    }
    return 0;
}

int32_t ZoqaCodec::FreeOutputBuffers()
{
    std::shared_ptr<ZoqaBufferMgr> out;
    {
        SharedLock lock(bufferMgrMutex_);
        out = outBufferMgr_;
    }
    if (isError_) {
        MEDIA_LOGE("codec error");
        return 0;
    }
    if (out == nullptr) {
        MEDIA_LOGE("outBufferMgr_ is nullptr");
        return -1;
    }
    MEDIA_LOGD("FreeOutputBuffers");
    // Freeing comes before the wait below because an OpenMAX port completes its disabling only
    // when its buffers have been given back.
    if (out->FreeBuffers() != 0) {
        MEDIA_LOGE("Freebuffers fail");
        return -1;
    }
    bool disabling;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        disabling = outPortState_ == kPortDisabling;
    }
    if (disabling) {
        WaitForEvent(OMX_CommandPortDisable);
    }
    return 0;
}

// Sends a flush only for GST_CODEC_ALL; for other directions it just waits for a flush already in
// progress. Returns 0 at once when the codec is not started. The shared manager lock is held
// through both waits, which works because HandelEventFlush needs no more than shared access.
int32_t ZoqaCodec::Flush(GstCodecDirect direct)
{
    MEDIA_LOGD("Flush start");
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!start_) {
            return 0;
        }
    }
    SharedLock lock(bufferMgrMutex_);
    if (handle_ == nullptr) {
        MEDIA_LOGE("Handle is nullptr");
        return -1;
    }
    if (inBufferMgr_ == nullptr) {
        MEDIA_LOGE("inBufferMgr_ is nullptr");
        return -1;
    }
    if (outBufferMgr_ == nullptr) {
        MEDIA_LOGE("outBufferMgr_ is nullptr");
        return -1;
    }
    // Both managers are marked as flushing before the command goes out. If the confirmation could
    // come first, its Flush(false) would be overwritten by the later mark and WaitFlushed would
    // wait for nothing.
    if (direct == GST_CODEC_ALL) {
        (void)inBufferMgr_->Flush(true);
        (void)outBufferMgr_->Flush(true);
        if (SendCommand(OMX_CommandFlush, OMX_ALL) != 0) {
            MEDIA_LOGE("ZoqaSendCommand failed");
            return -1;
        }
    }
    inBufferMgr_->WaitFlushed();
    outBufferMgr_->WaitFlushed();
    // Drops a change not yet read through IsFormatChanged; ret_ is left as it is, so
    // PullOutputBuffer can still report one.
    formatChange_ = false;
    MEDIA_LOGD("Flush end");
    return 0;
}

// Acts on the output port only; other directions return 0. It does not wait, since enabling
// completes after new buffers are supplied and disabling after the old ones are freed: those waits
// are in UseOutputBuffers and FreeOutputBuffers.
int32_t ZoqaCodec::ActiveBufferMgr(GstCodecDirect direct, bool active)
{
    if (isError_) {
        MEDIA_LOGE("codec error");
        return -1;
    }
    if (handle_ == nullptr) {
        MEDIA_LOGE("Handle is nullptr");
        return -1;
    }
    if (direct != GST_CODEC_OUTPUT) {
        return 0;
    }
    int32_t ret;
    int32_t state;
    if (active) {
        ret = SendCommand(OMX_CommandPortEnable, outPortIndex_);
        state = kPortEnabling;
    } else {
        MEDIA_LOGD("OMX_CommandPortDisable out %{public}u", outPortIndex_);
        ret = SendCommand(OMX_CommandPortDisable, outPortIndex_);
        state = kPortDisabling;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        outPortState_ = state;
    }
    if (ret != 0) {
        MEDIA_LOGE("port change fail");
        return -1;
    }
    return 0;
}

void ZoqaCodec::SetOutputPool(GstBufferPool* pool)
{
    SharedLock lock(bufferMgrMutex_);
    if (outBufferMgr_ == nullptr) {
        MEDIA_LOGE("outBufferMgr_ is nullptr");
        return;
    }
    outBufferMgr_->SetOutputPool(pool);
}

bool ZoqaCodec::IsFormatChanged()
{
    // Reads and clears in one atomic step, so a change is seen by a single caller even if two ask
    // at once.
    return formatChange_.exchange(false);
}

void ZoqaCodec::Deinit()
{
    MEDIA_LOGD("Deinit");
    if (CurState() > OMX_StateLoaded) {
        (void)WaitForState(OMX_StateLoaded);
    }
    DeinitInner();
}

// Frees the component before deleting appData_, because the component's callbacks carry that
// address. The pointers are set to null afterwards so that a later call can tell what has been
// released.
void ZoqaCodec::DeinitInner()
{
    if (handle_ != nullptr) {
        MEDIA_LOGD("FreeHandle");
        MediaTrace trace("ZoqaCodec::Deinit");
        (void)ZoqaInit::GetInstance().FreeHandle(handle_, id_);
    }
    CodecComponentTypeRelease(handle_);
    handle_ = nullptr;
    delete appData_;
    appData_ = nullptr;
    if (callback_ != nullptr) {
        CodecCallbackTypeStubRelease(callback_);
        callback_ = nullptr;
    }
    taskQueue_.Stop();
}

// Releases all waiters in two steps: isError_ ends the waits on cond_, then BufferReleased ends
// those inside the managers. start_ is cleared as well, so a later Flush returns at once.
void ZoqaCodec::OnCodecDied()
{
    MEDIA_LOGE("OnCodecDied");
    MediaTrace trace("ZoqaCodec::OnCodecDied");
    {
        std::lock_guard<std::mutex> lock(mutex_);
        start_ = false;
        isError_ = true;
        cond_.notify_all();
    }
    {
        // Shared on purpose: threads blocked in a manager, for example through PullOutputBuffer,
        // hold the shared lock themselves, and an exclusive request here would wait for the very
        // threads it has to wake.
        SharedLock lock(bufferMgrMutex_);
        if (inBufferMgr_ != nullptr) {
            inBufferMgr_->BufferReleased();
        }
        if (outBufferMgr_ != nullptr) {
            outBufferMgr_->BufferReleased();
        }
    }
    // Granted once the woken threads have left the managers, so no call is cut off when the
    // pointers are dropped.
    ExclusiveLock lock(bufferMgrMutex_);
    inBufferMgr_ = nullptr;
    outBufferMgr_ = nullptr;
}

int32_t ZoqaCodec::Event(CodecCallbackType* self, OMX_EVENTTYPE event, EventInfo* info)
{
    (void)self;
    MediaTrace trace("ZoqaCodec::Event");
    if (info == nullptr || info->appData == 0) {
        MEDIA_LOGE("appData is null");
        return kCallbackError;
    }
    // The name serves the log only; an event without one is still passed on, and OnEvent ignores
    // the types it does not handle.
    auto name = EVENT_NAMES.find(event);
    if (name != EVENT_NAMES.end()) {
        MEDIA_LOGD("Event %{public}s %{public}d data1 %{public}d data2 %{public}d", name->second, event, info->data1,
                   info->data2);
    } else {
        MEDIA_LOGW("Unknown event %{public}d data1 %{public}d data2 %{public}d", event, info->data1, info->data2);
    }
    // Held until the event has been handled, which keeps the codec alive for the task that uses
    // its plain this pointer.
    std::shared_ptr<ZoqaCodec> codec = CodecOf(info->appData);
    if (codec == nullptr) {
        MEDIA_LOGE("ZoqaCodec is null");
        return kCallbackError;
    }
    return codec->OnEvent(event, info);
}

int32_t ZoqaCodec::EmptyBufferDone(CodecCallbackType* self, int64_t appData, const OmxCodecBuffer* buffer)
{
    (void)self;
    MediaTrace trace("ZoqaCodec::EmptyBufferDone");
    MEDIA_LOGD("EmptyBufferDone");
    if (appData == 0) {
        MEDIA_LOGE("appData is null");
        return kCallbackError;
    }
    std::shared_ptr<ZoqaCodec> codec = CodecOf(appData);
    if (codec == nullptr) {
        MEDIA_LOGE("ZoqaCodec is null");
        return kCallbackError;
    }
    if (codec->OnEmptyBufferDone(buffer) != 0) {
        MEDIA_LOGE("empty buffer done failed");
        return OMX_ErrorBadParameter;
    }
    return 0;
}

// Same path as EmptyBufferDone, but a missing appData or codec gives OMX_ErrorBadParameter here
// and kCallbackError there.
int32_t ZoqaCodec::FillBufferDone(CodecCallbackType* self, int64_t appData, const OmxCodecBuffer* buffer)
{
    (void)self;
    MediaTrace trace("ZoqaCodec::FillBufferDone");
    MEDIA_LOGD("FillBufferDone");
    if (appData == 0) {
        MEDIA_LOGE("appData is null");
        return OMX_ErrorBadParameter;
    }
    std::shared_ptr<ZoqaCodec> codec = CodecOf(appData);
    if (codec == nullptr) {
        MEDIA_LOGE("ZoqaCodec is null");
        return OMX_ErrorBadParameter;
    }
    if (codec->OnFillBufferDone(buffer) != 0) {
        MEDIA_LOGE("fill buffer done failed");
        return OMX_ErrorBadParameter;
    }
    return 0;
}

int32_t ZoqaCodec::OnEmptyBufferDone(const OmxCodecBuffer* buffer)
{
    SharedLock lock(bufferMgrMutex_);
    if (inBufferMgr_ == nullptr) {
        MEDIA_LOGE("inBufferMgr_ is nullptr");
        return -1;
    }
    // The task owns a reference of its own, so the manager outlives a reset of the member. The
    // buffer is captured as a plain pointer, which is why the result is awaited before the
    // component's call returns.
    std::shared_ptr<ZoqaBufferMgr> mgr = inBufferMgr_;
    auto task = std::make_shared<TaskHandler<int32_t>>([mgr, buffer] { return mgr->CodecBufferAvailable(buffer); });
    // A task that cannot be queued counts as handled: the component gets 0 and the manager never
    // sees the buffer.
    if (taskQueue_.EnqueueTask(task) != 0) {
        return 0;
    }
    Result<int32_t> result = task->GetResult();
    return result.HasResult() ? result.Value() : 0;
}

int32_t ZoqaCodec::OnFillBufferDone(const OmxCodecBuffer* buffer)
{
    SharedLock lock(bufferMgrMutex_);
    if (outBufferMgr_ == nullptr) {
        MEDIA_LOGE("outBufferMgr_ is nullptr");
        return -1;
    }
    std::shared_ptr<ZoqaBufferMgr> mgr = outBufferMgr_;
    // As for input, buffer returns take their turn with events on the one queue, so a manager sees
    // them in the order they were queued.
    auto task = std::make_shared<TaskHandler<int32_t>>([mgr, buffer] { return mgr->CodecBufferAvailable(buffer); });
    if (taskQueue_.EnqueueTask(task) != 0) {
        return 0;
    }
    Result<int32_t> result = task->GetResult();
    return result.HasResult() ? result.Value() : 0;
}

int32_t ZoqaCodec::OnEvent(OMX_EVENTTYPE event, EventInfo* info)
{
    // Copied out so that the task does not depend on the component's info structure.
    uint32_t data1 = info->data1;
    uint32_t data2 = info->data2;
    auto task = std::make_shared<TaskHandler<void>>([this, event, data1, data2] {
        switch (event) {
            case OMX_EventCmdComplete:
                HandelEventCmdComplete(data1, data2);
                break;
            case OMX_EventError:
                HandleEventError(data1);
                break;
            case OMX_EventPortSettingsChanged:
                HandleEventPortSettingsChanged(data1, data2);
                break;
            case OMX_EventBufferFlag:
                HandleEventBufferFlag(data1, data2);
                break;
            default:
                break;
        }
    });
    if (taskQueue_.EnqueueTask(task) == 0) {
        (void)task->GetResult();
    }
    return 0;
}

// Holds mutex_ for the whole dispatch, so the helpers change shared fields without locking and
// must not lock it themselves. For a completed move to Executing, lastCmd_ becomes StateSet,
// curState_ Executing and eventDone_ true, and the notify then lets WaitForState return 0.
void ZoqaCodec::HandelEventCmdComplete(uint32_t cmd, uint32_t param)
{
    std::lock_guard<std::mutex> lock(mutex_);
    lastCmd_ = static_cast<int32_t>(cmd);
    switch (cmd) {
        case OMX_CommandStateSet:
            HandelEventStateSet(param);
            break;
        case OMX_CommandFlush:
            HandelEventFlush(param);
            break;
        case OMX_CommandPortDisable:
            HandelEventPortDisable(param);
            break;
        case OMX_CommandPortEnable:
            HandelEventPortEnable(param);
            break;
        default:
            break;
    }
    cond_.notify_all();
}

void ZoqaCodec::HandelEventStateSet(uint32_t state)
{
    MEDIA_LOGD("change curState_ from %{public}u to %{public}u", curState_, state);
    curState_ = static_cast<OMX_STATETYPE>(state);
    eventDone_ = true;
}

// Ends the flush through the manager that WaitFlushed waits on and leaves eventDone_ alone. Any
// port other than the input counts as output.
void ZoqaCodec::HandelEventFlush(uint32_t port)
{
    SharedLock lock(bufferMgrMutex_);
    if (port == inPortIndex_) {
        if (inBufferMgr_ == nullptr) {
            MEDIA_LOGE("inBufferMgr_ is nullptr");
            return;
        }
        (void)inBufferMgr_->Flush(false);
    } else {
        if (outBufferMgr_ == nullptr) {
            MEDIA_LOGE("outBufferMgr_ is nullptr");
            return;
        }
        (void)outBufferMgr_->Flush(false);
    }
}

// Only the output port's state is tracked, but eventDone_ is set for either port. The enable
// handler below follows the same rule.
void ZoqaCodec::HandelEventPortDisable(uint32_t port)
{
    if (port != inPortIndex_) {
        outPortState_ = kPortDisabled;
    }
    eventDone_ = true;
}

void ZoqaCodec::HandelEventPortEnable(uint32_t port)
{
    if (port != inPortIndex_) {
        outPortState_ = kPortEnabled;
    }
    eventDone_ = true;
}

// Reacts only to a changed port definition. It records the change twice: in ret_ for
// PullOutputBuffer and in formatChange_ for IsFormatChanged, each cleared on its own.
void ZoqaCodec::HandleEventPortSettingsChanged(uint32_t port, uint32_t index)
{
    MEDIA_LOGD("handle change");
    std::lock_guard<std::mutex> lock(mutex_);
    if (index != OMX_IndexParamPortDefinition) {
        return;
    }
    MEDIA_LOGD("GST_CODEC_FORMAT_CHANGE");
    ret_ = GST_CODEC_FORMAT_CHANGE;
    formatChange_ = true;
    SharedLock mgrLock(bufferMgrMutex_);
    if (port == inPortIndex_) {
        MEDIA_LOGE("inPortIndex_ setting changed");
        return;
    }
    if (outBufferMgr_ == nullptr) {
        MEDIA_LOGE("outBufferMgr_ is nullptr");
        return;
    }
    (void)outBufferMgr_->Stop(true);
    MEDIA_LOGD("handle change end");
}

// Changes no state; an end of stream is only logged here.
void ZoqaCodec::HandleEventBufferFlag(uint32_t port, uint32_t flags)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (port == 1 && (flags & OMX_BUFFERFLAG_EOS) != 0) {
        MEDIA_LOGD("it is eos, wait buffer eos");
    }
}

// Stores the error for the next PullOutputBuffer and frees whichever command wait is pending,
// through the -1 that matches any command. isError_ is not set, so unlike after OnCodecDied the
// codec goes on accepting calls.
void ZoqaCodec::HandleEventError(uint32_t error)
{
    (void)error;
    std::lock_guard<std::mutex> lock(mutex_);
    ret_ = GST_CODEC_ERROR;
    eventDone_ = true;
    lastCmd_ = -1;
    cond_.notify_all();
}

}  // namespace Media
}  // namespace MIVO
