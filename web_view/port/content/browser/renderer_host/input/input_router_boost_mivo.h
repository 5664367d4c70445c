// The input router's scroll boost: before the kit handles a gesture, a
// scroll begin, and a scroll update more than 250 ms after the last boost,
// switch configuration 10025 on and tell the renderer to boost; a scroll
// end switches it off and tells the renderer to stop. Runs on the UI thread
// with its router.
#ifndef MIVO_PORT_CONTENT_BROWSER_RENDERER_HOST_INPUT_INPUT_ROUTER_BOOST_MIVO_H
#define MIVO_PORT_CONTENT_BROWSER_RENDERER_HOST_INPUT_INPUT_ROUTER_BOOST_MIVO_H

#include <cstdint>
#include <functional>

#include "port/third_party/blink/public/mojom/widget/widget_input_handler_mivo.h"

namespace content {

enum class GestureType { kScrollBegin, kScrollUpdate, kScrollEnd, kFlingStart, kFlingCancel, kOther };

class InputRouterBoost {
public:
    // A scroll update boosts again only more than this long after the last.
    static constexpr uint64_t kUpdateIntervalNanos = 250000000;

    // renderer: the widget's input handler (not owned; may be null, then
    // only the browser's own switch is made).
    explicit InputRouterBoost(blink::mojom::WidgetInputHandlerFlingRemote* renderer);
    InputRouterBoost(const InputRouterBoost&) = delete;
    InputRouterBoost& operator=(const InputRouterBoost&) = delete;

    // The hook of InputRouterImpl::SendGestureEvent; now_nanos is the
    // monotonic clock (NowNanos by default).
    void SendGestureEvent(GestureType type, int64_t now_nanos);
    void SendGestureEvent(GestureType type) { SendGestureEvent(type, NowNanos()); }
    // 0 when no boost is held.
    int64_t last_boost_time() const { return last_boost_; }

    // The monotonic clock in microseconds times 1000, saturating.
    static int64_t NowNanos();

private:
    void Boost(int64_t now_nanos);

    blink::mojom::WidgetInputHandlerFlingRemote* renderer_;
    int64_t last_boost_ = 0;
};

}  // namespace content

#endif
