/*
 * Passes begin frames from an outside driver to registered observers and tells the client when the
 * first observer arrives and the last one leaves. The last valid frame and the paused state are
 * kept, so that AddObserver can bring a newcomer up to date at once. Observers and client are raw
 * pointers that are not owned, and there is no locking.
 */
#include "viz/begin_frame_source.h"

#include <algorithm>
#include <atomic>

#include "base/logging.h"

namespace viz {
namespace {
std::atomic<uint32_t> g_next_source{1};
}  // namespace

BeginFrameArgs BeginFrameArgsGenerator::GenerateBeginFrameArgs(uint64_t source_id, base::TimeTicks frame_time,
                                                               base::TimeTicks next_frame_time,
                                                               base::TimeDelta interval)
{
    BeginFrameArgs args;
    args.source_id = source_id;
    // Starts at 1 because 0 marks invalid arguments. The counter belongs to the generator, so
    // different source ids passed to one generator draw from the same sequence.
    args.sequence_number = next_sequence_++;
    args.frame_time = frame_time;
    args.deadline = next_frame_time;
    args.interval = interval;
    args.type = BeginFrameArgs::NORMAL;
    return args;
}

// Widened before the shift, since shifting a 32-bit value by 32 is undefined. Restart id 2 with
// counter 5 gives 0x200000005.
BeginFrameSource::BeginFrameSource(uint32_t restart_id)
    : source_id_(static_cast<uint64_t>(restart_id) << 32 | g_next_source.fetch_add(1))
{
}

ExternalBeginFrameSource::ExternalBeginFrameSource(ExternalBeginFrameSourceClient* client, uint32_t restart_id)
    : BeginFrameSource(restart_id), client_(client)
{
}

ExternalBeginFrameSource::~ExternalBeginFrameSource()
{
    if (!observers_.empty() && client_) client_->OnNeedsBeginFrames(false);
}

void ExternalBeginFrameSource::AddObserver(BeginFrameObserver* observer)
{
    if (!observer || std::find(observers_.begin(), observers_.end(), observer) != observers_.end()) {
        LOG(ERROR) << "begin-frame observer added twice or null";
        return;
    }
    bool first = observers_.empty();
    observers_.push_back(observer);
    // The observer is already listed here, so a frame the client delivers from inside this call
    // reaches it.
    if (first && client_) client_->OnNeedsBeginFrames(true);
    observer->OnBeginFrameSourcePausedChanged(paused_);
    if (last_args_.IsValid()) {
        // A copy is retagged; the stored frame keeps its own type.
        BeginFrameArgs missed = last_args_;
        missed.type = BeginFrameArgs::MISSED;
        observer->OnBeginFrame(missed);
    }
}

void ExternalBeginFrameSource::RemoveObserver(BeginFrameObserver* observer)
{
    auto it = std::find(observers_.begin(), observers_.end(), observer);
    if (it == observers_.end()) return;
    observers_.erase(it);
    if (observers_.empty() && client_) client_->OnNeedsBeginFrames(false);
}

void ExternalBeginFrameSource::OnBeginFrame(const BeginFrameArgs& args)
{
    if (!args.IsValid()) {
        LOG(ERROR) << "invalid begin-frame arguments dropped";
        return;
    }
    // Stored before the loop: an observer added during it is not in the copy below, but gets this
    // frame from AddObserver as MISSED.
    last_args_ = args;
    std::vector<BeginFrameObserver*> observers = observers_;
    for (BeginFrameObserver* o : observers) {
        // Skip observers that an earlier one removed.
        if (std::find(observers_.begin(), observers_.end(), o) != observers_.end()) o->OnBeginFrame(args);
    }
}

void ExternalBeginFrameSource::OnSetBeginFrameSourcePaused(bool paused)
{
    if (paused_ == paused) return;
    paused_ = paused;
    std::vector<BeginFrameObserver*> observers = observers_;
    for (BeginFrameObserver* o : observers) o->OnBeginFrameSourcePausedChanged(paused);
}

}  // namespace viz
