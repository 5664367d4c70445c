/*
 * Chooses between the given viewport preferences and the built-in defaults, depending on the
 * device type. The one-argument form reads the type from the command line and leaves the decision
 * to the other.
 */
#include "port/third_party/blink/renderer/core/exported/web_view_preferences_mivo.h"

#include "include/cef_command_line.h"

namespace blink_mivo {

ViewportSettings ApplyViewportPreferences(const ViewportPreferences& prefs, const std::string& device_type)
{
    ViewportSettings settings;
    // A 2-in-1 shows desktop layouts; a host's mobile viewport would shrink them.
    if (device_type == "2IN1") return settings;
    settings.viewport_style = prefs.viewport_style;
    settings.default_minimum_page_scale = prefs.default_minimum_page_scale_factor;
    settings.default_maximum_page_scale = prefs.default_maximum_page_scale_factor;
    return settings;
}

ViewportSettings ApplyViewportPreferences(const ViewportPreferences& prefs)
{
    CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine();
    // Without a command line the type is empty, which does not match "2IN1", so the preferences
    // apply.
    std::string type = command_line ? command_line->GetSwitchValue("mivo-device-type").ToString() : std::string();
    return ApplyViewportPreferences(prefs, type);
}

}  // namespace blink_mivo
