// The encoder's output manager: the element's shared-memory buffers,
// registered at once; the caller keeps its references.
#ifndef MIVO_MEDIA_ZOQA_VENC_OUT_BUFFER_MGR_H
#define MIVO_MEDIA_ZOQA_VENC_OUT_BUFFER_MGR_H

#include "zoqa_out_buffer_mgr.h"

namespace MIVO {
namespace Media {

class ZoqaVencOutBufferMgr : public ZoqaOutBufferMgr {
public:
    ZoqaVencOutBufferMgr();
    ~ZoqaVencOutBufferMgr() override;
    int32_t UseBuffers(std::vector<GstBuffer*> buffers) override;
};

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_ZOQA_VENC_OUT_BUFFER_MGR_H
