/*
 * Drives a fling as a run of decaying wheel events: Start sets the velocity, each Step sends one
 * delta and slows it, and Cancel or a velocity under the end value stops it. The hooks are one
 * process-wide set.
 */
#include "kit/fling_controller.h"

#include <cmath>

#include "kit/browser_host_core.h"

namespace cef_kit {
namespace {

constexpr double kDecayPerStep = 0.95;    // the velocity left after each 16 ms step
constexpr double kEndVelocity = 30.0;      // below this the curve has ended

FlingHooks& Hooks()
{
    static FlingHooks hooks;
    return hooks;
}

}  // namespace

void SetFlingHooks(FlingHooks hooks) { Hooks() = std::move(hooks); }
const FlingHooks& GetFlingHooks() { return Hooks(); }

void FlingController::Start(double velocity_x, double velocity_y)
{
    if (active_) Cancel();
    vx_ = velocity_x;
    vy_ = velocity_y;
    active_ = true;
    ++generation_;
    if (Hooks().on_start) Hooks().on_start();
}

void FlingController::Cancel()
{
    if (!active_) return;
    active_ = false;
    ++generation_;
    vx_ = vy_ = 0;
    if (Hooks().on_cancel) Hooks().on_cancel();
}

bool FlingController::Step(int generation)
{
    // Start and Cancel both bump the generation, so a step still queued for an earlier fling
    // returns false and cannot move a newer one.
    if (!active_ || generation != generation_) return false;
    if (host_->is_closed() || std::hypot(vx_, vy_) < kEndVelocity) {
        Cancel();
        return false;
    }
    // At velocity 1000 a 16 ms step sends 16, and the next step starts from 950.
    double dx = vx_ * kStepMs / 1000.0;
    double dy = vy_ * kStepMs / 1000.0;
    host_->Send("Input.dispatchMouseEvent",
                {{"type", "mouseWheel"}, {"x", 1}, {"y", 1}, {"deltaX", dx}, {"deltaY", dy}});
    vx_ *= kDecayPerStep;
    vy_ *= kDecayPerStep;
    return true;
}

}  // namespace cef_kit
