// The input buffer manager: waits for a free registered record, hands the
// element's filled buffer (or an end-of-stream record) to the component and
// takes the record back when the component reports it empty.
#ifndef MIVO_MEDIA_ZOQA_IN_BUFFER_MGR_H
#define MIVO_MEDIA_ZOQA_IN_BUFFER_MGR_H

#include "zoqa_buffer_mgr.h"

namespace MIVO {
namespace Media {

class ZoqaInBufferMgr : public ZoqaBufferMgr {
public:
    ZoqaInBufferMgr();
    ~ZoqaInBufferMgr() override;
    // Null sends end of stream. 0, -1, or GST_CODEC_FLUSH; the caller keeps its reference.
    int32_t PushBuffer(GstBuffer* buffer) override;
    int32_t FreeBuffers() override;
    int32_t CodecBufferAvailable(const OmxCodecBuffer* buffer) override;

protected:
    // REQUIRES: mutex_ held. The first free record, marked end of stream.
    std::shared_ptr<ZoqaBufferWrap> GetZoqaEosBuffer();

    // Registrations prepared by UseBuffers and not yet made with the component.
    std::vector<std::shared_ptr<ZoqaBufferWrap>> pendingBuffers_;
    bool firstBufferLogged_ = false;
};

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_ZOQA_IN_BUFFER_MGR_H
