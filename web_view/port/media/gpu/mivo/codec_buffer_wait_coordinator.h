// Paces the latching of codec buffers released to a texture owner's
// window: a release marks the time, the next latch waits (bounded) for the
// producer's frame-available signal. One released, unlatched frame at most.
#ifndef PEXA_PORT_MEDIA_GPU_MIVO_CODEC_BUFFER_WAIT_COORDINATOR_H
#define PEXA_PORT_MEDIA_GPU_MIVO_CODEC_BUFFER_WAIT_COORDINATOR_H

#include <memory>

#include "base/synchronization.h"
#include "base/task.h"
#include "base/time.h"
#include "gpu/command_buffer/service/texture_owner.h"

namespace media {

class CodecBufferWaitCoordinator {
public:
    // Registers the frame-available callback with the texture owner. The
    // maximum wait is the "MediaCodecOutputBufferMaxWaitTime" parameter of
    // "JointMediaOptimizer" in milliseconds, 5 by default, within 0..20.
    CodecBufferWaitCoordinator(std::shared_ptr<gpu::TextureOwner> texture_owner,
                               std::shared_ptr<base::RefCountedLock> drdc_lock);
    virtual ~CodecBufferWaitCoordinator();
    CodecBufferWaitCoordinator(const CodecBufferWaitCoordinator&) = delete;
    CodecBufferWaitCoordinator& operator=(const CodecBufferWaitCoordinator&) = delete;

    // A buffer was just released to the window.
    virtual void MarkReleaseTime();
    // A release has not been waited for yet.
    virtual bool IsExpectingFrame() const;
    // Waits for the released frame for what is left of the maximum wait
    // since the release; logs and returns when it does not come.
    virtual void WaitForFrameAvailable();

    const std::shared_ptr<gpu::TextureOwner>& texture_owner() const { return texture_owner_; }
    base::TimeDelta max_wait() const { return max_wait_; }
    const std::shared_ptr<base::TaskRunner>& task_runner() const { return task_runner_; }

private:
    std::shared_ptr<base::RefCountedLock> drdc_lock_;
    std::shared_ptr<gpu::TextureOwner> texture_owner_;
    base::TimeTicks release_time_;
    std::shared_ptr<base::WaitableEvent> frame_available_event_;
    std::shared_ptr<base::TaskRunner> task_runner_;
    base::TimeDelta max_wait_;
};

}  // namespace media

#endif
