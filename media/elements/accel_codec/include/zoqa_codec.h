// The codec object of one hardware decoder or encoder element: drives one
// component of the codec interface through the OpenMAX IL states, routes its
// callbacks (handled one at a time, in order, on the task thread
// "ZOQACallback") to the buffer managers, and fails fast once the codec
// service died.
#ifndef MIVO_MEDIA_ZOQA_CODEC_H
#define MIVO_MEDIA_ZOQA_CODEC_H

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "codec_component_manager.h"
#include "gst_codec_interface.h"
#include "task_queue.h"
#include "zoqa_buffer_mgr.h"
#include "zoqa_params_mgr.h"

namespace MIVO {
namespace Media {

// A shared mutex whose new shared requests never wait behind a waiting
// exclusive request: OnCodecDied's exclusive step may be pending while
// threads that already hold it shared take it again.
class ZoqaSharedMutex {
public:
    ZoqaSharedMutex();
    ~ZoqaSharedMutex();
    ZoqaSharedMutex(const ZoqaSharedMutex&) = delete;
    ZoqaSharedMutex& operator=(const ZoqaSharedMutex&) = delete;
    void lock() { pthread_rwlock_wrlock(&lock_); }
    void unlock() { pthread_rwlock_unlock(&lock_); }
    void lock_shared() { pthread_rwlock_rdlock(&lock_); }
    void unlock_shared() { pthread_rwlock_unlock(&lock_); }

private:
    pthread_rwlock_t lock_;
};

class ZoqaCodec : public IGstCodec, public ZoqaNoCopy, public std::enable_shared_from_this<ZoqaCodec> {
public:
    explicit ZoqaCodec(const std::string& name);
    ~ZoqaCodec() override;

    int32_t Init() override;
    // After a successful Init.
    void SetZoqaInBufferMgr(std::shared_ptr<ZoqaBufferMgr> mgr);
    void SetZoqaOutBufferMgr(std::shared_ptr<ZoqaBufferMgr> mgr);
    void SetZoqaParamsMgr(std::shared_ptr<ZoqaParamsMgr> mgr);

    int32_t SetParameter(GstCodecParamKey key, GstElement* element) override;
    int32_t GetParameter(GstCodecParamKey key, GstElement* element) override;
    int32_t Start() override;
    int32_t Stop() override;
    int32_t UseInputBuffers(std::vector<GstBuffer*> buffers) override;
    int32_t PushInputBuffer(GstBuffer* buffer) override;
    int32_t FreeInputBuffers() override;
    int32_t UseOutputBuffers(std::vector<GstBuffer*> buffers) override;
    int32_t PushOutputBuffer(GstBuffer* buffer) override;
    int32_t PullOutputBuffer(GstBuffer** buffer) override;
    int32_t FreeOutputBuffers() override;
    int32_t Flush(GstCodecDirect direct) override;
    int32_t ActiveBufferMgr(GstCodecDirect direct, bool active) override;
    void Deinit() override;
    void OnCodecDied() override;
    void SetOutputPool(GstBufferPool* pool) override;
    bool IsFormatChanged() override;

    // The component's callbacks, on its threads.
    static int32_t Event(CodecCallbackType* self, OMX_EVENTTYPE event, EventInfo* info);
    static int32_t EmptyBufferDone(CodecCallbackType* self, int64_t appData, const OmxCodecBuffer* buffer);
    static int32_t FillBufferDone(CodecCallbackType* self, int64_t appData, const OmxCodecBuffer* buffer);

private:
    int32_t OnEvent(OMX_EVENTTYPE event, EventInfo* info);
    int32_t OnEmptyBufferDone(const OmxCodecBuffer* buffer);
    int32_t OnFillBufferDone(const OmxCodecBuffer* buffer);
    int32_t ChangeState(OMX_STATETYPE state);
    void WaitForEvent(uint32_t cmd);
    int32_t WaitForState(OMX_STATETYPE state);
    void InitVersion();
    void DeinitInner();
    void HandelEventCmdComplete(uint32_t cmd, uint32_t param);
    void HandelEventStateSet(uint32_t state);
    void HandelEventFlush(uint32_t port);
    void HandelEventPortDisable(uint32_t port);
    void HandelEventPortEnable(uint32_t port);
    void HandleEventPortSettingsChanged(uint32_t port, uint32_t index);
    void HandleEventBufferFlag(uint32_t port, uint32_t flags);
    void HandleEventError(uint32_t error);
    int32_t SendCommand(OMX_COMMANDTYPE cmd, uint32_t param);
    OMX_STATETYPE CurState();

    std::weak_ptr<ZoqaCodec>* appData_ = nullptr;
    CodecComponentType* handle_ = nullptr;
    CodecCallbackType* callback_ = nullptr;
    std::shared_ptr<ZoqaBufferMgr> inBufferMgr_;
    std::shared_ptr<ZoqaBufferMgr> outBufferMgr_;
    std::shared_ptr<ZoqaParamsMgr> paramsMgr_;
    std::mutex mutex_;
    std::condition_variable cond_;
    std::string componentName_;
    OMX_PORT_PARAM_TYPE portParam_ = {};
    int32_t ret_ = GST_CODEC_OK;
    bool eventDone_ = false;
    int32_t lastCmd_ = -2;
    OMX_STATETYPE curState_ = OMX_StateInvalid;
    OMX_STATETYPE targetState_ = OMX_StateInvalid;
    uint32_t inPortIndex_ = 0;
    uint32_t outPortIndex_ = 0;
    int32_t outPortState_ = 0;  // 0 enabled, 1 enabling, 2 disabled, 3 disabling
    bool start_ = false;
    uint32_t id_ = 0;
    CompVerInfo verInfo_ = {};
    TaskQueue taskQueue_;
    std::atomic<bool> isError_{false};
    std::atomic<bool> formatChange_{false};
    ZoqaSharedMutex bufferMgrMutex_;
};

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_ZOQA_CODEC_H
