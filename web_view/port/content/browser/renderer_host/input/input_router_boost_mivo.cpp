/*
 * Turns scroll gestures into boost switches for two receivers, the renderer and a platform client
 * created for each switch. last_boost_ links the calls: Boost sets it, scroll updates measure from
 * it, and a scroll end returns it to 0.
 */
#include "port/content/browser/renderer_host/input/input_router_boost_mivo.h"

#include <limits>
#include <memory>

#include "base/logging.h"
#include "base/time.h"
#include "mivo_adapter_helper.h"
#include "port/third_party/blink/clockboost_util.h"

namespace content {

InputRouterBoost::InputRouterBoost(blink::mojom::WidgetInputHandlerFlingRemote* renderer) : renderer_(renderer) {}

int64_t InputRouterBoost::NowNanos()
{
    int64_t micros = base::TimeTicks::Now().ToInternalValue();
    // Checked before multiplying, as signed overflow is undefined; the largest microsecond count
    // that still fits is 9223372036854775.
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max() / 1000;
    if (micros > kMax) return std::numeric_limits<int64_t>::max();
    if (micros < -kMax) return std::numeric_limits<int64_t>::min();
    return micros * 1000;
}

void InputRouterBoost::SendGestureEvent(GestureType type, int64_t now_nanos)
{
    switch (type) {
        case GestureType::kScrollBegin:
            Boost(now_nanos);
            break;
        // With the last boost at 1000000000, an update at 1250000000 does nothing and one at
        // 1250000001 boosts. An earlier time wraps to a huge difference and boosts too.
        case GestureType::kScrollUpdate:
            // Unsigned, as a clock that went back must not hold the boost off.
            if (static_cast<uint64_t>(now_nanos) - static_cast<uint64_t>(last_boost_) > kUpdateIntervalNanos)
                Boost(now_nanos);
            break;
        case GestureType::kScrollEnd: {
            LOG(INFO) << "InputRouterImpl::SendGestureEvent type=kGestureScrollEnd";
            // Sent on each scroll end, whether or not a boost is held.
            if (renderer_) renderer_->DisableFlingBoost();
            std::unique_ptr<MIVO::Pexa::ClockboostClientAdapter> client =
                MIVO::Pexa::MivoAdapterHelper::GetInstance()->CreateClockboostClientAdapter();
            if (client) client->ApplyConfigSwitch(ClockboostUtil::kFlingBoostConfig, false);
            last_boost_ = 0;
            break;
        }
        default:
            break;
    }
}

void InputRouterBoost::Boost(int64_t now_nanos)
{
    // Recorded even when there is neither a renderer nor a client, so the interval holds either
    // way.
    last_boost_ = now_nanos;
    LOG(INFO) << "InputRouterImpl::SendGestureEvent type=kGestureScrollUpdate success";
    if (renderer_) renderer_->EnableFlingBoost();
    std::unique_ptr<MIVO::Pexa::ClockboostClientAdapter> client =
        MIVO::Pexa::MivoAdapterHelper::GetInstance()->CreateClockboostClientAdapter();
    if (client) client->ApplyConfigSwitch(ClockboostUtil::kFlingBoostConfig, true);
}

}  // namespace content
