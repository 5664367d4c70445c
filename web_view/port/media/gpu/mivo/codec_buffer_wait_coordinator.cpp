/*
 * Numbers codec buffers, runs closures once the buffers before theirs are settled, and blocks for
 * a bounded time until a released frame arrives. The ledger part (RegisterBuffer, SettleBuffer and
 * the waiter calls) works under ledger_mutex_. The timing part uses release_time_ without a lock:
 * MarkReleaseTime sets it, IsExpectingFrame tests it, and WaitForFrameAvailable clears it and
 * waits on the event that the texture owner's callback signals.
 */
#include "port/media/gpu/mivo/codec_buffer_wait_coordinator.h"

#include <algorithm>

#include "base/feature_list.h"
#include "base/logging.h"

namespace media {

namespace {

const base::Feature kJointMediaOptimizer{"JointMediaOptimizer", base::FEATURE_DISABLED_BY_DEFAULT};
constexpr int kDefaultMaxWaitMs = 5;
constexpr int kLongestMaxWaitMs = 20;

double Milliseconds(base::TimeDelta delta)
{
    return static_cast<double>(delta.InMicroseconds()) / 1000.0;
}

}  // namespace

CodecBufferWaitCoordinator::CodecBufferWaitCoordinator(std::shared_ptr<gpu::TextureOwner> texture_owner,
                                                       std::shared_ptr<base::RefCountedLock> drdc_lock)
    : drdc_lock_(std::move(drdc_lock)), texture_owner_(std::move(texture_owner)),
      frame_available_event_(std::make_shared<base::WaitableEvent>(base::WaitableEvent::ResetPolicy::AUTOMATIC,
                                                                   base::WaitableEvent::InitialState::NOT_SIGNALED)),
      task_runner_(base::GetCurrentTaskRunner())
{
    int ms = base::GetFieldTrialParamByFeatureAsInt(kJointMediaOptimizer, "MediaCodecOutputBufferMaxWaitTime",
                                                    kDefaultMaxWaitMs);
    // Out-of-range values are pulled in: 50 becomes 20 and -3 becomes 0. At 0 the wait never
    // blocks.
    max_wait_ = base::TimeDelta::FromMilliseconds(std::clamp(ms, 0, kLongestMaxWaitMs));
    if (texture_owner_) {
        // The producer's thread signals; the event outlives this object
        // for as long as the texture owner keeps the callback.
        texture_owner_->SetFrameAvailableCallback([event = frame_available_event_] { event->Signal(); });
    }
}

CodecBufferWaitCoordinator::~CodecBufferWaitCoordinator() = default;

uint64_t CodecBufferWaitCoordinator::RegisterBuffer()
{
    std::lock_guard<std::mutex> lock(ledger_mutex_);
    uint64_t order = next_order_++;
    unsettled_.insert(order);
    return order;
}

void CodecBufferWaitCoordinator::SettleBuffer(uint64_t order)
{
    std::vector<std::function<void()>> ready;
    {
        std::lock_guard<std::mutex> lock(ledger_mutex_);
        // An order already settled or never registered changes nothing, so the count rises once
        // per buffer.
        if (unsettled_.erase(order) == 0) return;
        settled_count_.fetch_add(1, std::memory_order_relaxed);
        // With nothing unsettled, UINT64_MAX lets every waiter through. Example: with 0, 1 and 2
        // registered and a waiter at 2, settling 0 leaves 1 first and the waiter stays; settling 1
        // leaves 2 first, and 2 <= 2 runs it.
        uint64_t first_unsettled = unsettled_.empty() ? UINT64_MAX : *unsettled_.begin();
        for (auto it = waiters_.begin(); it != waiters_.end();) {
            if (it->order <= first_unsettled) {
                ready.push_back(std::move(it->closure));
                it = waiters_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Outside the lock: a closure may register or settle buffers itself.
    for (auto& closure : ready) closure();
}

bool CodecBufferWaitCoordinator::HasUnsettledBefore(uint64_t order)
{
    std::lock_guard<std::mutex> lock(ledger_mutex_);
    return !unsettled_.empty() && *unsettled_.begin() < order;
}

bool CodecBufferWaitCoordinator::WaitForEarlierBuffers(uint64_t order, std::function<void()> closure)
{
    std::lock_guard<std::mutex> lock(ledger_mutex_);
    // Checked under the same lock that SettleBuffer takes, so the last earlier buffer cannot
    // settle between this test and the push and leave the closure stranded. On false the closure
    // is not run; the caller goes ahead itself.
    if (unsettled_.empty() || *unsettled_.begin() >= order) return false;
    waiters_.push_back({order, std::move(closure)});
    return true;
}

void CodecBufferWaitCoordinator::MarkReleaseTime()
{
    release_time_ = base::TimeTicks::Now();
}

bool CodecBufferWaitCoordinator::IsExpectingFrame() const
{
    return !release_time_.is_null();
}

void CodecBufferWaitCoordinator::WaitForFrameAvailable()
{
    base::TimeTicks now = base::TimeTicks::Now();
    base::TimeDelta elapsed = now - release_time_;
    // The wait counts from the release, not from this call: with a 5 ms maximum and a release 2 ms
    // ago, at most 3 ms remain.
    base::TimeDelta remaining = max_wait_ - elapsed;
    // A null time means no frame is expected. Clearing it before either exit lets the next buffer
    // be released even after a timeout.
    release_time_ = base::TimeTicks();
    if (remaining <= base::TimeDelta()) {
        if (!frame_available_event_->IsSignaled()) {
            LOG(ERROR) << "Deferred WaitForFrameAvailable() timed out, elapsed: " << Milliseconds(elapsed) << "ms";
        }
        return;
    }
    if (!frame_available_event_->TimedWait(remaining)) {
        LOG(ERROR) << "WaitForFrameAvailable() timed out, elapsed: " << Milliseconds(elapsed)
                   << "ms, additionally waited: " << Milliseconds(remaining)
                   << "ms, total: " << Milliseconds(elapsed + remaining) << "ms";
    }
}

}  // namespace media
