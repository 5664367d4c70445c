// Base of the codec buffer managers: the component's port, the registered
// buffers (free ones in availableBuffers_, those the component holds in
// codingBuffers_ with the GStreamer buffer they carry), the records built
// from a buffer's GstBufferTypeMeta, the state flags and the conditions the
// derived managers wait on.
#ifndef MIVO_MEDIA_ZOQA_BUFFER_MGR_H
#define MIVO_MEDIA_ZOQA_BUFFER_MGR_H

#include <atomic>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "codec_component_manager.h"
#include "gst_buffer_type_meta.h"
#include "gst_codec_interface.h"

namespace MIVO {
namespace Media {

struct ZoqaBufferWrap {
    intptr_t buf = 0;  // the meta's buffer: the key matching a GstBuffer to its record
    OmxCodecBuffer omxBuffer = {};
};

class ZoqaNoCopy {
public:
    ZoqaNoCopy() = default;
    virtual ~ZoqaNoCopy() = default;
    ZoqaNoCopy(const ZoqaNoCopy&) = delete;
    ZoqaNoCopy& operator=(const ZoqaNoCopy&) = delete;
};

class ZoqaBufferMgr : public ZoqaNoCopy, public ICodecBufferMgr {
public:
    ZoqaBufferMgr();
    ~ZoqaBufferMgr() override;
    virtual void Init(CodecComponentType* handle, int32_t portIndex, const CompVerInfo& verInfo);
    virtual int32_t Start();
    int32_t AllocateBuffers() override { return 0; }
    int32_t UseBuffers(std::vector<GstBuffer*> buffers) override;
    int32_t PushBuffer(GstBuffer* buffer) override;
    int32_t PullBuffer(GstBuffer** buffer) override;
    int32_t FreeBuffers() override { return 0; }
    virtual int32_t Preprocessing() { return 0; }
    // The component handed a record back (on the codec's callback task).
    virtual int32_t CodecBufferAvailable(const OmxCodecBuffer* buffer);
    virtual uint32_t GetWaitDisPlayBufNum() { return 0; }
    virtual void SetOutputPool(GstBufferPool* pool) { (void)pool; }
    int32_t Flush(bool flushing) override;
    virtual int32_t Stop(bool formatChange);
    // Until the component reported this port's flush, a stop or a release,
    // at most 2 s.
    virtual void WaitFlushed();
    // REQUIRES: mutex_ held. The record of `buffer`, now with the component.
    virtual std::shared_ptr<ZoqaBufferWrap> GetCodecBuffer(GstBuffer* buffer);
    virtual void UpdateCodecMeta(GstBufferTypeMeta* meta, std::shared_ptr<ZoqaBufferWrap>& wrap);

    // The codec service died: nothing more is asked of the component.
    void BufferReleased();
    void ClearCodingBuffers();

protected:
    std::vector<std::shared_ptr<ZoqaBufferWrap>> PreUseAshareMems(std::vector<GstBuffer*>& buffers);
    // REQUIRES: mutex_ held where the lists are shared.
    int32_t UseZoqaBuffers(std::vector<std::shared_ptr<ZoqaBufferWrap>>& wraps);
    void FreeCodecBuffers();  // REQUIRES: mutex_ held
    void NotifyAvailable();   // REQUIRES: mutex_ held
    void SetFlagToBuffer(GstBuffer* buffer, const uint32_t& flags);
    bool AllBuffersBack() const { return availableBuffers_.size() == mPortDef_.nBufferCountActual; }

    std::atomic<bool> bufferReleased_{false};
    bool isFlushing = false;
    std::atomic<bool> isFlush{false};
    // Flushes begun (mutex_): a pull waiting across a whole flush, woken
    // only once the component runs again, still answers the flush.
    uint64_t flushCount_ = 0;
    bool isStart = false;
    bool isFormatChange_ = false;
    int32_t portIndex_ = 0;
    CompVerInfo verInfo_ = {};
    std::mutex mutex_;
    std::condition_variable flushCond_;
    std::condition_variable bufferCond_;
    std::condition_variable freeCond_;
    std::condition_variable preBufferCond_;
    OMX_PARAM_PORTDEFINITIONTYPE mPortDef_ = {};
    CodecComponentType* handle_ = nullptr;
    std::list<std::shared_ptr<ZoqaBufferWrap>> availableBuffers_;
    std::list<std::pair<std::shared_ptr<ZoqaBufferWrap>, GstBuffer*>> codingBuffers_;
};

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_ZOQA_BUFFER_MGR_H
