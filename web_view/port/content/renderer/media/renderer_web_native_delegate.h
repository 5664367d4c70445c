// One render frame's register of native bridges: each bridge gets the next
// id (from 1, never reused), sent to the browser with BindObserver. Bridges
// recorded as idle become stale once idle long enough (15 s, or at once
// when more are idle than the device keeps: 2 on a low-end device, else
// 8); the clean-up runs as a task after each change and every 5 s while
// idle bridges remain. Made, used and destroyed on one thread with a task
// runner (the frame's media thread).
#ifndef MIVO_PORT_CONTENT_RENDERER_MEDIA_RENDERER_WEB_NATIVE_DELEGATE_H
#define MIVO_PORT_CONTENT_RENDERER_MEDIA_RENDERER_WEB_NATIVE_DELEGATE_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "base/task.h"
#include "base/time.h"
#include "port/third_party/blink/public/platform/web_native_bridge.h"

namespace content {

class RendererWebNativeDelegate : public blink::WebNativeDelegate {
public:
    using TickClock = std::function<base::TimeTicks()>;
    // The monotonic clock; low-end from the "enable-low-end-device-mode"
    // switch or the device's memory.
    RendererWebNativeDelegate();
    // tick_clock: the clean-up's clock (tests step it by hand).
    RendererWebNativeDelegate(TickClock tick_clock, bool low_end);
    RendererWebNativeDelegate(const RendererWebNativeDelegate&) = delete;
    RendererWebNativeDelegate& operator=(const RendererWebNativeDelegate&) = delete;

    int32_t AddObserver(blink::WebNativeBridge* bridge) override;
    // Forgets the bridge, idle or stale, and schedules a clean-up.
    void RemoveObserver(int32_t id) override;
    size_t observer_count() const { return observers_.size(); }

    // Records a registered bridge as idle from now (kept from its first
    // report), or as busy again, no longer idle or stale; schedules a
    // clean-up. Unknown ids are ignored.
    void SetIdle(int32_t id, bool idle);
    bool IsStale(int32_t id) const { return stale_.count(id) != 0; }
    size_t idle_count() const { return idle_.size(); }

    // Posts one UpdateTask unless one is pending.
    void ScheduleUpdateTask();
    // Moves bridges idle for the timeout to the stale set, then runs again
    // in 5 s while idle bridges remain.
    void UpdateTask();
    bool clean_up_timer_running() const { return timer_.IsRunning(); }

    // The device rule: the switch, or 512 MiB of memory or less.
    static bool IsLowEndDevice();

private:
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool pending_update_ = false;
    std::map<int32_t, blink::WebNativeBridge*> observers_;
    int32_t next_id_ = 1;
    bool allow_clean_up_ = true;
    std::map<int32_t, base::TimeTicks> idle_;
    std::set<int32_t> stale_;
    base::OneShotTimer timer_;
    const base::TimeDelta idle_timeout_ = base::TimeDelta::FromSeconds(15);
    const base::TimeDelta clean_up_interval_ = base::TimeDelta::FromSeconds(5);
    TickClock tick_clock_;
    bool low_end_;
};

}  // namespace content

#endif
