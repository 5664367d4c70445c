/*
 * Queues at most six buffers in arrival order behind one mutex, which every operation holds for
 * its whole body. A reference comes in with a successful push and leaves with a pop; whatever is
 * still queued is released by the same flush the destructor runs. The full, empty and size answers
 * can be outdated by another thread as soon as they return, so the push code and a null pop are
 * what a caller can act on.
 */
#include "video_pool_manager.h"

#include "vulog/log.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = {3, 0xD002B2B, "VideoPoolManager"};
}

#define POOL_LOG(method, fmt, ...) \
    ::MIVO::VuviewDFX::VuLog::method(LABEL, "{%{public}s():%{public}d} " fmt, __FUNCTION__, __LINE__, ##__VA_ARGS__)

namespace MIVO {
namespace Media {

VideoPoolManager::~VideoPoolManager()
{
    FreeBufferQue();
}

int32_t VideoPoolManager::PushBuffer(GstBuffer *buffer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (bufferQue_.size() >= kCapacity) {
        POOL_LOG(Error, "The queue length has reached the maximum.");
        return kErrNoMemory;
    }
    bufferQue_.push_back(buffer);
    POOL_LOG(Info, "PushBuffer end, size: %{public}zu", bufferQue_.size());
    return 0;
}

GstBuffer *VideoPoolManager::PopBuffer()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (bufferQue_.empty()) {
        POOL_LOG(Error, "The queue is empty.");
        return nullptr;
    }
    GstBuffer *buffer = bufferQue_.front();
    bufferQue_.pop_front();
    POOL_LOG(Info, "PopBuffer end, size: %{public}zu", bufferQue_.size());
    return buffer;
}

bool VideoPoolManager::IsBufferQueFull()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return bufferQue_.size() >= kCapacity;
}

bool VideoPoolManager::IsBufferQueEmpty()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return bufferQue_.empty();
}

uint32_t VideoPoolManager::GetBufferQueSize()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<uint32_t>(bufferQue_.size());
}

void VideoPoolManager::FreeBufferQue()
{
    std::lock_guard<std::mutex> lock(mutex_);
    POOL_LOG(Info, "FreeBufferQue size: %{public}zu", bufferQue_.size());
    // The deque holds raw pointers, so clearing it alone would leak one reference per buffer.
    for (GstBuffer *buffer : bufferQue_) {
        gst_buffer_unref(buffer);
    }
    bufferQue_.clear();
}

}  // namespace Media
}  // namespace MIVO
