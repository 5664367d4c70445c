/*
 * Builds the gesture settings from the kit's constants, the command-line switches and the
 * display's orientation. Make does the computing from its arguments alone, while GetInstance
 * gathers the real inputs once and keeps the result, so switches changed after the first call have
 * no effect.
 */
#include "port/ui/events/gesture_detection/gesture_configuration_mivo.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "kit/gesture_recognizer.h"
#include "display_manager_adapter.h"
#include "mivo_adapter_helper.h"

namespace ui_mivo {

GestureConfiguration GestureConfiguration::Make(CefRefPtr<CefCommandLine> command_line,
                                                const bool* default_display_portrait)
{
    // The slop and long-press fields have no default in the struct, so each must be assigned
    // before the return.
    GestureConfiguration config;
    config.max_touch_move_in_pixels_for_click = cef_kit::GestureRecognizer::kTouchSlop;
    config.long_press_time_in_ms = static_cast<int>(cef_kit::GestureRecognizer::kLongPressMs);
    if (command_line && command_line->HasSwitch("touch-slop-distance")) {
        std::string text = command_line->GetSwitchValue("touch-slop-distance").ToString();
        char* end = nullptr;
        // The whole text must parse: "12.5" and "0" are taken, while "12px", "-1", "inf" and an
        // empty value leave the kit's slop in place.
        float slop = std::strtof(text.c_str(), &end);
        // A slop that is no number, negative or not finite would break every tap.
        if (!text.empty() && end && *end == '\0' && std::isfinite(slop) && slop >= 0)
            config.max_touch_move_in_pixels_for_click = slop;
    }
    // Computed after the switch is read so that it follows an override: a slop of 10 gives 20.
    config.span_slop = config.max_touch_move_in_pixels_for_click * 2;
    if (command_line && command_line->HasSwitch("compensate-for-unstable-pinch-zoom"))
        config.compensate_for_unstable_pinch_zoom = 5.0f;
    config.double_tap_to_zoom_in_landscape = default_display_portrait && !*default_display_portrait;
    config.semi_long_press_time_in_ms = config.long_press_time_in_ms;
    return config;
}

const GestureConfiguration& GestureConfiguration::GetInstance()
{
    static const GestureConfiguration* instance = [] {
        std::unique_ptr<MIVO::Pexa::DisplayManagerAdapter> display =
            MIVO::Pexa::MivoAdapterHelper::GetInstance()->CreateDisplayMgrAdapter();
        bool portrait = false;
        // Without an adapter Make gets null, not false, since false would mean landscape and turn
        // double-tap zoom on.
        if (display) portrait = display->QueryDefaultDisplayFlag();
        return new GestureConfiguration(
            Make(CefCommandLine::GetGlobalCommandLine(), display ? &portrait : nullptr));
    }();
    return *instance;
}

}  // namespace ui_mivo
