/*
 * Registers the encoder's output buffers with the component in a single step and lists them as
 * frames in mBuffers; the wraps are built before mutex_ is taken, while registration and listing
 * happen under it.
 */
#include "zoqa_venc_out_buffer_mgr.h"

#include "media_log.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("ZoqaVencOutBufferMgr");
}  // namespace

namespace MIVO {
namespace Media {

ZoqaVencOutBufferMgr::ZoqaVencOutBufferMgr()
{
    MEDIA_LOG_INSTANCE_CREATE();
}

ZoqaVencOutBufferMgr::~ZoqaVencOutBufferMgr()
{
    MEDIA_LOG_INSTANCE_DESTROY();
}

int32_t ZoqaVencOutBufferMgr::UseBuffers(std::vector<GstBuffer*> buffers)
{
    MEDIA_LOGD("UseBuffers start");
    std::vector<std::shared_ptr<ZoqaBufferWrap>> wraps = PreUseAshareMems(buffers);
    std::lock_guard<std::mutex> lock(mutex_);
    int32_t ret = UseZoqaBuffers(wraps);
    for (GstBuffer* buffer : buffers) {
        if (buffer != nullptr) {
            // The list keeps a reference of its own to each frame.
            mBuffers.push_back({Entry::kFrame, gst_buffer_ref(buffer)});
        }
    }
    MEDIA_LOGD("UseBuffers end");
    return ret;
}

}  // namespace Media
}  // namespace MIVO
