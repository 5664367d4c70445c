// The output buffer manager: hands empty output buffers to the component,
// queues the filled ones for the element's pulls and holds the element's
// buffers back while the output is stopped for a format change.
#ifndef MIVO_MEDIA_ZOQA_OUT_BUFFER_MGR_H
#define MIVO_MEDIA_ZOQA_OUT_BUFFER_MGR_H

#include "zoqa_buffer_mgr.h"

namespace MIVO {
namespace Media {

class ZoqaOutBufferMgr : public ZoqaBufferMgr {
public:
    ZoqaOutBufferMgr();
    ~ZoqaOutBufferMgr() override;
    int32_t Start() override;
    // An empty buffer for the component; the caller keeps its reference.
    int32_t PushBuffer(GstBuffer* buffer) override;
    // The same with the caller's reference passing to the manager, for
    // pushers on other threads than the pulling one.
    int32_t PushOwnedBuffer(GstBuffer* buffer);
    // 0 (the reference passes to the caller), GST_CODEC_EOS, GST_CODEC_FLUSH or -1.
    int32_t PullBuffer(GstBuffer** buffer) override;
    int32_t FreeBuffers() override;
    int32_t CodecBufferAvailable(const OmxCodecBuffer* buffer) override;
    void ClearmBuffers();

protected:
    int32_t Give(GstBuffer* buffer, bool adopt);

    enum class Entry { kFrame, kEos, kError };
    // What the component reported of a filled buffer, applied at the pull:
    // until the pusher has dropped its reference the buffer is not
    // writable, and the component can fill it before that.
    struct Waiting {
        Entry kind;
        GstBuffer* buffer;  // one reference held
        bool filled = false;  // by the component; else a registered buffer
        gssize offset = 0;    // into the buffer's memory as it was handed out
        gssize length = 0;
        GstClockTime pts = GST_CLOCK_TIME_NONE;
        uint32_t flag = 0;
    };

    // Before Start the registered buffers still to be given to the
    // component; while running the filled ones, in the component's order.
    std::list<Waiting> mBuffers;
    bool firstBufferLogged_ = false;
};

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_ZOQA_OUT_BUFFER_MGR_H
