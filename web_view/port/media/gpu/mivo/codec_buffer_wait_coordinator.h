// Paces the latching of codec buffers released to a texture owner's
// window: a release marks the time, the next latch waits (bounded) for the
// producer's frame-available signal. One released, unlatched frame at most.
// It also keeps the order of the buffers given to it: the texture holds one
// picture, so the window only ever moves forward through that order, and a
// buffer may wait until every earlier one was drawn or given back.
#ifndef PEXA_PORT_MEDIA_GPU_MIVO_CODEC_BUFFER_WAIT_COORDINATOR_H
#define PEXA_PORT_MEDIA_GPU_MIVO_CODEC_BUFFER_WAIT_COORDINATOR_H

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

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

    // Buffer order, in the order buffers leave the codec. Any thread.
    // Returns the new buffer's place; it is unsettled until SettleBuffer.
    uint64_t RegisterBuffer();
    // The buffer was latched, invalidated or dropped. Runs, on this thread,
    // the waiters that no longer have an unsettled buffer before theirs.
    void SettleBuffer(uint64_t order);
    // False when no buffer before order is unsettled. Otherwise keeps the
    // closure and runs it, on the thread that settles the last earlier
    // buffer, once none is; it is dropped unrun if the coordinator goes first.
    bool WaitForEarlierBuffers(uint64_t order, std::function<void()> closure);
    // How many buffers were settled so far: a waiter sees whether earlier
    // buffers still move. Any thread.
    uint64_t settled_count() const { return settled_count_.load(std::memory_order_relaxed); }
    // A buffer before order is still unsettled. Any thread.
    bool HasUnsettledBefore(uint64_t order);

    // GPU main thread. False: a later buffer already reached the window,
    // so this one may not (the texture would go back to an older picture).
    bool MayReachWindow(uint64_t order) const { return order >= window_order_; }
    // The buffer of this order reached the window.
    void MarkReachedWindow(uint64_t order) { window_order_ = std::max(window_order_, order); }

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
    uint64_t window_order_ = 0;  // GPU main thread

    struct Waiter {
        uint64_t order;
        std::function<void()> closure;
    };
    std::mutex ledger_mutex_;
    uint64_t next_order_ = 0;
    std::set<uint64_t> unsettled_;
    std::atomic<uint64_t> settled_count_{0};
    std::vector<Waiter> waiters_;
};

}  // namespace media

#endif
