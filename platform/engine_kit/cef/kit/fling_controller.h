// Fling-style scrolling of a page: wheel steps every 16 ms at a decaying
// velocity, cancelled by a touch-down or at the end of the curve. The port
// hangs its trace and frame-loss hooks on the start, the cancel and every
// delivered frame.
#ifndef CEF_KIT_FLING_CONTROLLER_H_
#define CEF_KIT_FLING_CONTROLLER_H_

#include <functional>

class CefBrowserHostCore;

namespace cef_kit {

struct FlingHooks {
    std::function<void()> on_start;   // after each fling start
    std::function<void()> on_cancel;  // at each cancel, after the last step
    std::function<void()> on_frame;   // each frame delivered to the page's painter
};
// Install before browsers are made (UI thread).
void SetFlingHooks(FlingHooks hooks);
const FlingHooks& GetFlingHooks();

class FlingController {
public:
    static constexpr int kStepMs = 16;
    explicit FlingController(CefBrowserHostCore* host) : host_(host) {}
    FlingController(const FlingController&) = delete;
    FlingController& operator=(const FlingController&) = delete;

    // Velocities in device-independent pixels a second; positive scrolls
    // the content towards its end. A running fling is cancelled first.
    void Start(double velocity_x, double velocity_y);
    void Cancel();
    bool active() const { return active_; }
    // One step (the host's timer task); false once the fling ended.
    bool Step(int generation);
    int generation() const { return generation_; }
    // The velocity of the next step (0 while none runs).
    double velocity_x() const { return vx_; }
    double velocity_y() const { return vy_; }

private:
    CefBrowserHostCore* host_;
    bool active_ = false;
    int generation_ = 0;
    double vx_ = 0;
    double vy_ = 0;
};

}  // namespace cef_kit

#endif
