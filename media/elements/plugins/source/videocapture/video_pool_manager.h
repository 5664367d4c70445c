// VideoPoolManager: the bounded first-in first-out queue of frames the video
// capture pool copies during a pause. Owns one reference of each buffer.
#ifndef MIVO_VIDEO_POOL_MANAGER_H
#define MIVO_VIDEO_POOL_MANAGER_H

#include <gst/gst.h>

#include <cstdint>
#include <deque>
#include <mutex>

namespace MIVO {
namespace Media {

class VideoPoolManager {
public:
    static constexpr uint32_t kCapacity = 6;
    static constexpr int32_t kErrNoMemory = 0x13c0000c;

    VideoPoolManager() = default;
    virtual ~VideoPoolManager();
    VideoPoolManager(const VideoPoolManager &) = delete;
    VideoPoolManager &operator=(const VideoPoolManager &) = delete;

    // 0 and the queue takes the reference; at capacity kErrNoMemory and the
    // buffer stays the caller's.
    int32_t PushBuffer(GstBuffer *buffer);
    // The oldest buffer (its reference passes to the caller), or null.
    GstBuffer *PopBuffer();
    bool IsBufferQueFull();
    bool IsBufferQueEmpty();
    uint32_t GetBufferQueSize();
    void FreeBufferQue();

private:
    std::mutex mutex_;
    std::deque<GstBuffer *> bufferQue_;
};

}  // namespace Media
}  // namespace MIVO

#endif
