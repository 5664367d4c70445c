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
    // 0 (the reference passes to the caller), GST_CODEC_EOS, GST_CODEC_FLUSH or -1.
    int32_t PullBuffer(GstBuffer** buffer) override;
    int32_t FreeBuffers() override;
    int32_t CodecBufferAvailable(const OmxCodecBuffer* buffer) override;
    void ClearmBuffers();

protected:
    enum class Entry { kFrame, kEos, kError };
    struct Waiting {
        Entry kind;
        GstBuffer* buffer;  // one reference held
    };

    // Before Start the registered buffers still to be given to the
    // component; while running the filled ones, in the component's order.
    std::list<Waiting> mBuffers;
    bool firstBufferLogged_ = false;
};

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_ZOQA_OUT_BUFFER_MGR_H
