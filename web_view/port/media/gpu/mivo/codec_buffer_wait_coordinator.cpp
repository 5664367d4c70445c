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
    max_wait_ = base::TimeDelta::FromMilliseconds(std::clamp(ms, 0, kLongestMaxWaitMs));
    if (texture_owner_) {
        // The producer's thread signals; the event outlives this object
        // for as long as the texture owner keeps the callback.
        texture_owner_->SetFrameAvailableCallback([event = frame_available_event_] { event->Signal(); });
    }
}

CodecBufferWaitCoordinator::~CodecBufferWaitCoordinator() = default;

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
    base::TimeDelta remaining = max_wait_ - elapsed;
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
