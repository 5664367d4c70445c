// The decoder's input manager: its shared-memory buffers are registered with
// the component late, when the codec moves it to Idle (Preprocessing).
#ifndef MIVO_MEDIA_ZOQA_VDEC_IN_BUFFER_MGR_H
#define MIVO_MEDIA_ZOQA_VDEC_IN_BUFFER_MGR_H

#include "zoqa_in_buffer_mgr.h"

namespace MIVO {
namespace Media {

class ZoqaVdecInBufferMgr : public ZoqaInBufferMgr {
public:
    ZoqaVdecInBufferMgr();
    ~ZoqaVdecInBufferMgr() override;
    // Prepares the registrations only; always 0 (a failure leaves none).
    int32_t UseBuffers(std::vector<GstBuffer*> buffers) override;
    // Registers the prepared buffers: 0 or -1.
    int32_t Preprocessing() override;
};

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_ZOQA_VDEC_IN_BUFFER_MGR_H
