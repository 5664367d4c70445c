// The encoder's input manager: shared-memory frames as the decoder's input,
// or surface frames with dynamic handles attached to free records as they come.
#ifndef MIVO_MEDIA_ZOQA_VENC_IN_BUFFER_MGR_H
#define MIVO_MEDIA_ZOQA_VENC_IN_BUFFER_MGR_H

#include "zoqa_in_buffer_mgr.h"

namespace MIVO {
namespace Media {

class ZoqaVencInBufferMgr : public ZoqaInBufferMgr {
public:
    ZoqaVencInBufferMgr();
    ~ZoqaVencInBufferMgr() override;
    // Shared-memory buffers, or as many null entries as input buffers for
    // surface input. 0, or -1 for an empty vector.
    int32_t UseBuffers(std::vector<GstBuffer*> buffers) override;
    // Registers the prepared records: 0 or -1.
    int32_t Preprocessing() override;
    std::shared_ptr<ZoqaBufferWrap> GetCodecBuffer(GstBuffer* buffer) override;

private:
    std::vector<std::shared_ptr<ZoqaBufferWrap>> PreUseHandleMems(const std::vector<GstBuffer*>& buffers);

    bool isDynamicHandle_ = false;
};

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_ZOQA_VENC_IN_BUFFER_MGR_H
