/*
 * Takes the decoder's input buffers in two steps: UseBuffers wraps them and parks the wraps in
 * pendingBuffers_, and Preprocessing later hands these to the component through UseZoqaBuffers, so
 * UseBuffers has to come first.
 */
#include "zoqa_vdec_in_buffer_mgr.h"

#include "media_log.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("ZoqaVdecInBufferMgr");
}  // namespace

namespace MIVO {
namespace Media {

ZoqaVdecInBufferMgr::ZoqaVdecInBufferMgr()
{
    MEDIA_LOG_INSTANCE_CREATE();
}

ZoqaVdecInBufferMgr::~ZoqaVdecInBufferMgr()
{
    MEDIA_LOG_INSTANCE_DESTROY();
}

int32_t ZoqaVdecInBufferMgr::UseBuffers(std::vector<GstBuffer*> buffers)
{
    MEDIA_LOGD("Enter UseBuffers");
    std::vector<std::shared_ptr<ZoqaBufferWrap>> wraps = PreUseAshareMems(buffers);
    std::lock_guard<std::mutex> lock(mutex_);
    pendingBuffers_ = std::move(wraps);
    return 0;
}

int32_t ZoqaVdecInBufferMgr::Preprocessing()
{
    MEDIA_LOGD("Enter Preprocessing");
    std::lock_guard<std::mutex> lock(mutex_);
    int32_t ret = UseZoqaBuffers(pendingBuffers_);
    // Cleared whether or not registration succeeded, so a second call has no wraps left to
    // register.
    pendingBuffers_.clear();
    return ret;
}

}  // namespace Media
}  // namespace MIVO
