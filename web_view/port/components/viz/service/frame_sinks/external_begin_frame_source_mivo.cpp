/*
 * Turns platform vsyncs into begin frames through a loop that feeds itself. Enabling the source
 * lends its VSyncUserData to the adapter; OnVSync receives it on the adapter's thread and posts it
 * to the compositor thread, where OnVSyncImpl takes it back, issues or skips a frame and requests
 * the next vsync. Ownership of that token doubles as the state: while user_data_ is null a request
 * is outstanding and no second one may be made.
 */
#include "port/components/viz/service/frame_sinks/external_begin_frame_source_mivo.h"

#include "base/logging.h"
#include "base/trace_event/trace_event.h"
#include "mivo_adapter_helper.h"
#include "port/base/report_loss_frame.h"

namespace viz {
namespace {

// Shared by every source of the process; compositor thread only.
bool g_skip_toggle = false;

base::TimeTicks TicksFromMicros(int64_t us) { return base::TimeTicks() + base::TimeDelta::FromMicroseconds(us); }

}  // namespace

ExternalBeginFrameSourceMIVO::ExternalBeginFrameSourceMIVO(uint32_t restart_id, FrameSinkManagerImpl* frame_sink_manager)
    : ExternalBeginFrameSource(this, restart_id),
      vsync_adapter_(MIVO::Pexa::MivoAdapterHelper::GetInstance()->GetVSyncAdapter()),
      frame_sink_manager_(frame_sink_manager),
      weak_anchor_(std::make_shared<ExternalBeginFrameSourceMIVO*>(this))
{
    TRACE_EVENT0("viz", "ExternalBeginFrameSourceMIVO::ExternalBeginFrameSourceMIVO");
    LOG(INFO) << "ExternalBeginFrameSourceMIVO constructor!!!";
    std::shared_ptr<base::TaskRunner> runner = base::GetCurrentTaskRunner();
    CHECK(runner) << "the compositor thread has no task runner";
    user_data_ = std::make_unique<VSyncUserData>();
    user_data_->task_runner = std::move(runner);
    // The anchor holds a plain pointer to this source and does not own it. Once the destructor
    // resets it, the token's weak pointer no longer locks, which is how a late task learns that
    // the source is gone.
    user_data_->source = weak_anchor_;
}

ExternalBeginFrameSourceMIVO::~ExternalBeginFrameSourceMIVO()
{
    LOG(INFO) << "ExternalBeginFrameSourceMIVO destructor!!!";
    SetEnabled(false);
    weak_anchor_.reset();
    frame_sink_manager_ = nullptr;
    user_data_.reset();
}

void ExternalBeginFrameSourceMIVO::SetDynamicBeginFrameDeadlineOffsetSource(DynamicBeginFrameDeadlineOffsetSource* source)
{
    TRACE_EVENT0("viz", "ExternalBeginFrameSourceMIVO::SetDynamicBeginFrameDeadlineOffsetSource");
    deadline_offset_source_ = source;
}

// Callers check user_data_ first, as release() leaves it null. Without an adapter the token stays
// here.
void ExternalBeginFrameSourceMIVO::RequestVSync()
{
    if (!vsync_adapter_) return;
    // Lent to the adapter until its vsync comes back through OnVSync.
    VSyncUserData* data = user_data_.release();
    vsync_adapter_->RequestNextVSync(data, &ExternalBeginFrameSourceMIVO::OnVSync);
}

// Disabling does not recall an outstanding request: its vsync still reaches OnVSyncImpl, which
// then asks for no further one. Enabling again before that finds user_data_ null and lets the
// pending request carry on the loop.
void ExternalBeginFrameSourceMIVO::SetEnabled(bool enabled)
{
    if (enabled == enabled_) return;
    TRACE_EVENT1("viz", "ExternalBeginFrameSourceMIVO::SetEnabled", "enabled", enabled);
    enabled_ = enabled;
    first_after_change_ = true;
    if (enabled_ && user_data_) RequestVSync();
}

void ExternalBeginFrameSourceMIVO::OnVSync(int64_t timestamp, void* data)
{
    auto* user_data = static_cast<VSyncUserData*>(data);
    if (!user_data) {
        LOG(ERROR) << "OnVSync data is nullptr";
        return;
    }
    if (!user_data->task_runner) {
        LOG(ERROR) << "OnVSync data current is nullptr";
        return;
    }
    // The task owns the user data: when the source is gone by the time it
    // runs (or the task is dropped), the user data goes with it.
    std::shared_ptr<VSyncUserData> owned(user_data);
    // A separate reference, because the task may run and move task_runner out of the token before
    // PostTask has returned.
    std::shared_ptr<base::TaskRunner> runner = owned->task_runner;
    runner->PostTask([owned, timestamp]() mutable {
        std::shared_ptr<ExternalBeginFrameSourceMIVO*> source = owned->source.lock();
        if (!source || !*source) return;
        // Back to the source, which owns it from here on.
        auto* data = new VSyncUserData(std::move(*owned));
        owned.reset();
        (*source)->OnVSyncImpl(timestamp, data);
    });
}

int64_t ExternalBeginFrameSourceMIVO::EstimateInterval(int64_t gap_ns)
{
    // The unsigned subtraction wraps for a gap of 0, and negative gaps also become huge, so both
    // read as 16666666. Gaps of 1 to 9799999 ns give 8333333, those up to 12999999 give 11111111,
    // and longer ones 16666666.
    uint64_t d = static_cast<uint64_t>(gap_ns) - 1;
    if (d > 12999998u) return 16666666;
    if (d > 9799998u) return 11111111;
    return 8333333;
}

void ExternalBeginFrameSourceMIVO::OnVSyncImpl(int64_t timestamp, VSyncUserData* data)
{
    user_data_.reset(data);
    last_vsync_time_ = timestamp;
    int64_t period = vsync_adapter_ ? vsync_adapter_->QueryVSyncPeriod() : 0;
    if (period != 0) {
        interval_ = period;
    } else if (first_after_change_) {
        // There is no usable earlier vsync to measure from, since the gap would span the pause.
        // The interval is 0 for this frame and its deadline equals its frame time.
        first_after_change_ = false;
        previous_vsync_time_ = timestamp;
        interval_ = 0;
    } else {
        interval_ = EstimateInterval(timestamp - previous_vsync_time_);
        previous_vsync_time_ = timestamp;
    }
    // Each branch above has just assigned interval_, so the doubling does not build up: 8333333
    // becomes 16666666 on each vsync.
    if (skip_alternate_) interval_ *= 2;
    base::ReportLossFrame::GetInstance()->SetVsyncPeriod(interval_);

    // From nanoseconds to microseconds: a timestamp of 100000000 with an interval of 16666666
    // gives frame time 100000 and deadline 116666.
    int64_t frame_time = timestamp / 1000;
    int64_t interval_us = interval_ / 1000;
    int64_t deadline = frame_time + interval_us;
    last_deadline_ = TicksFromMicros(deadline);
    {
        TRACE_EVENT2("viz", "ExternalBeginFrameSourceMIVO::OnVSyncImpl", "frame_time", frame_time, "deadline", deadline);
        // A served frame sets the toggle and a skipped one clears it, so frames alternate. A
        // skipped vsync has still updated the interval and the deadline, and still leads to the
        // next request.
        if (skip_alternate_ && g_skip_toggle) {
            TRACE_EVENT0("viz", "vsync skip");
            g_skip_toggle = false;
        } else {
            TRACE_EVENT0("viz", "vsync not skip");
            BeginFrameArgs args = generator_.GenerateBeginFrameArgs(source_id(), TicksFromMicros(frame_time),
                                                                    last_deadline_,
                                                                    base::TimeDelta::FromMicroseconds(interval_us));
            OnBeginFrame(args);
            if (frame_sink_manager_) {
                TRACE_EVENT0("viz", "ExternalBeginFrameSourceMIVO::OnVSyncImpl::BackToMainThread");
                if (FrameSinkManagerClient* client = frame_sink_manager_->client()) {
                    client->OnVSyncFrame(notified_frame_sink_id_.client_id, notified_frame_sink_id_.sink_id);
                }
            }
            g_skip_toggle = true;
        }
    }
    // Both are tested again because SetEnabled may have been called during OnBeginFrame; if that
    // already made a request, user_data_ is null here.
    if (enabled_ && user_data_) RequestVSync();
}

// Issues a frame outside the vsync loop, with the current time but the deadline and interval left
// by the last vsync.
void ExternalBeginFrameSourceMIVO::SendInternalBeginFrame()
{
    TRACE_EVENT0("viz", "ExternalBeginFrameSourceMIVO::SendInternalBeginFrame");
    BeginFrameArgs args = generator_.GenerateBeginFrameArgs(source_id(), base::TimeTicks::Now(), last_deadline_,
                                                            base::TimeDelta::FromMicroseconds(interval_ / 1000));
    args.is_internal_begin_frame = true;
    OnBeginFrame(args);
}

}  // namespace viz
