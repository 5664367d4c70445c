// The decoder's output manager. Without an output pool it works on the
// shared-memory buffers the element hands in; once given a producer-surface
// pool it is in callback mode: the pool pushes every surface buffer into it,
// it registers them as handle buffers and keeps those arriving before Start.
#ifndef MIVO_MEDIA_ZOQA_VDEC_OUT_BUFFER_MGR_H
#define MIVO_MEDIA_ZOQA_VDEC_OUT_BUFFER_MGR_H

#include <memory>

#include "zoqa_out_buffer_mgr.h"

namespace MIVO {
namespace Media {

// The user data the surface pool keeps: a weak reference to the manager.
template <typename T>
struct ThizWrapper {
    virtual ~ThizWrapper() = default;
    std::weak_ptr<T> thiz;
    static void OnDestory(void* userdata) { delete static_cast<ThizWrapper<T>*>(userdata); }
};

class ZoqaVdecOutBufferMgr : public ZoqaOutBufferMgr, public std::enable_shared_from_this<ZoqaVdecOutBufferMgr> {
public:
    ZoqaVdecOutBufferMgr();
    ~ZoqaVdecOutBufferMgr() override;
    // The caller's references are consumed: the manager keeps one of each buffer it keeps.
    int32_t UseBuffers(std::vector<GstBuffer*> buffers) override;
    int32_t FreeBuffers() override;
    uint32_t GetWaitDisPlayBufNum() override;
    // REQUIRES: the manager is owned by a std::shared_ptr.
    void SetOutputPool(GstBufferPool* pool) override;
    void UpdateCodecMeta(GstBufferTypeMeta* meta, std::shared_ptr<ZoqaBufferWrap>& wrap) override;

    int32_t UseHandleMems(std::vector<GstBuffer*>& buffers);
    // The pool's callback; `buffer`'s reference passes to the manager.
    static GstFlowReturn NewBuffer(GstBuffer* buffer, void* userdata);
    int32_t OnNewBuffer(GstBuffer* buffer);
    void ClearPreBuffers();

private:
    bool isSurfaceBuffer_ = false;
    GstBufferPool* outputPool_ = nullptr;
    std::vector<GstBuffer*> preBuffers_;
    bool isCallbackMode_ = false;
};

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_ZOQA_VDEC_OUT_BUFFER_MGR_H
