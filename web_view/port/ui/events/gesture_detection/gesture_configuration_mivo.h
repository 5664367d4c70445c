// The platform's gesture configuration: the kit's base settings, tuned by
// the engine command line and the default display.
#ifndef MIVO_PORT_GESTURE_CONFIGURATION_MIVO_H
#define MIVO_PORT_GESTURE_CONFIGURATION_MIVO_H

#include "include/cef_command_line.h"

namespace ui_mivo {

struct GestureConfiguration {
    // Movement within this many pixels of a press is still a tap.
    float max_touch_move_in_pixels_for_click;
    // The touch-selection handles' slop, twice the touch slop.
    float span_slop;
    // 5.0 with "compensate-for-unstable-pinch-zoom", else 0.
    float compensate_for_unstable_pinch_zoom = 0;
    // On only when the default display reports it is not portrait.
    bool double_tap_to_zoom_in_landscape = false;
    // Fixed for the platform.
    bool gesture_begin_end_types_enabled = false;
    bool fling_touchscreen_tap_suppression_enabled = true;
    bool fling_touchpad_tap_suppression_enabled = true;
    bool two_finger_tap_enabled = true;
    int velocity_tracker_strategy = 2;
    int long_press_time_in_ms;
    int semi_long_press_time_in_ms;

    // The configuration for command_line (may be null) and the default
    // display's portrait flag (null: no display-manager adapter).
    static GestureConfiguration Make(CefRefPtr<CefCommandLine> command_line, const bool* default_display_portrait);

    // The process's configuration: made on first use (thread safe) from the
    // engine command line and the display-manager adapter, kept until exit.
    static const GestureConfiguration& GetInstance();
};

}  // namespace ui_mivo

#endif  // MIVO_PORT_GESTURE_CONFIGURATION_MIVO_H
