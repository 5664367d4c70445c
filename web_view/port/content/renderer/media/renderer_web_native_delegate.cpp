/*
 * Tracks bridges by id in three containers: observers_ for all registered ones, idle_ with the
 * time each became idle, and stale_ for those idle too long. An id is never in both idle_ and
 * stale_. SetIdle and RemoveObserver only edit these and schedule UpdateTask, which does the move
 * to stale_ and rearms the timer.
 */
#include "port/content/renderer/media/renderer_web_native_delegate.h"

#include <unistd.h>

#include "include/cef_command_line.h"

namespace content {

RendererWebNativeDelegate::RendererWebNativeDelegate()
    : RendererWebNativeDelegate([] { return base::TimeTicks::Now(); }, IsLowEndDevice())
{
}

RendererWebNativeDelegate::RendererWebNativeDelegate(TickClock tick_clock, bool low_end)
    : tick_clock_(std::move(tick_clock)), low_end_(low_end)
{
}

bool RendererWebNativeDelegate::IsLowEndDevice()
{
    CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine();
    if (command_line && command_line->HasSwitch("enable-low-end-device-mode")) return true;
    long pages = sysconf(_SC_PHYS_PAGES), page_size = sysconf(_SC_PAGE_SIZE);
    // sysconf reports failure as -1, which counts as not low-end. Widening before the
    // multiplication avoids overflow where long has 32 bits: 131072 pages of 4096 bytes are
    // exactly 512 MiB, still low-end.
    return pages > 0 && page_size > 0 && static_cast<int64_t>(pages) * page_size <= 512LL * 1024 * 1024;
}

int32_t RendererWebNativeDelegate::AddObserver(blink::WebNativeBridge* bridge)
{
    int32_t id = next_id_++;
    observers_[id] = bridge;
    return id;
}

void RendererWebNativeDelegate::RemoveObserver(int32_t id)
{
    observers_.erase(id);
    idle_.erase(id);
    stale_.erase(id);
    ScheduleUpdateTask();
}

void RendererWebNativeDelegate::SetIdle(int32_t id, bool idle)
{
    if (observers_.count(id) == 0) return;
    if (idle) {
        // A repeated report must not restart the idle time.
        if (idle_.count(id) || stale_.count(id)) return;
        idle_[id] = tick_clock_();
    } else {
        idle_.erase(id);
        stale_.erase(id);
    }
    ScheduleUpdateTask();
}

void RendererWebNativeDelegate::ScheduleUpdateTask()
{
    if (pending_update_) return;
    std::shared_ptr<base::TaskRunner> runner = base::GetCurrentTaskRunner();
    // Leaves pending_update_ unset, so a later call can still post.
    if (!runner) return;
    pending_update_ = true;
    std::weak_ptr<bool> alive = alive_;
    runner->PostTask([this, alive] {
        if (!alive.expired()) UpdateTask();
    });
}

void RendererWebNativeDelegate::UpdateTask()
{
    pending_update_ = false;
    if (!allow_clean_up_) return;
    // Too many idle bridges: all of them go now.
    const size_t keep = low_end_ ? 2 : 8;
    // With 9 idle and 8 kept the timeout is zero, so all 9 turn stale, not just the extra one.
    const base::TimeDelta timeout = idle_.size() > keep ? base::TimeDelta() : idle_timeout_;
    const base::TimeTicks now = tick_clock_();
    for (auto it = idle_.begin(); it != idle_.end();) {
        if (now - it->second >= timeout && observers_.count(it->first)) {
            stale_.insert(it->first);
            it = idle_.erase(it);
        } else {
            ++it;
        }
    }
    timer_.Stop();
    if (idle_.empty()) return;
    std::weak_ptr<bool> alive = alive_;
    timer_.Start(clean_up_interval_, [this, alive] {
        if (!alive.expired()) UpdateTask();
    });
}

}  // namespace content
