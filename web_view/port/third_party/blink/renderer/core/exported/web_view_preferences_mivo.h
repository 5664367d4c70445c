// The part of applying web preferences to a page's settings that the
// device type changes: a "2IN1" device lays pages out with the default
// viewport style and the default page-scale limits 1.0 to 4.0, whatever
// the preferences say.
#ifndef MIVO_PORT_WEB_VIEW_PREFERENCES_MIVO_H
#define MIVO_PORT_WEB_VIEW_PREFERENCES_MIVO_H

#include <string>

namespace blink_mivo {

// The kit's viewport styles, in its numbering.
enum class ViewportStyle { kDefault = 0, kMobile = 1, kTelevision = 2 };

// The preferences the viewport depends on.
struct ViewportPreferences {
    ViewportStyle viewport_style = ViewportStyle::kDefault;
    float default_minimum_page_scale_factor = 1.0f;
    float default_maximum_page_scale_factor = 4.0f;
};

// The page's settings those preferences set.
struct ViewportSettings {
    ViewportStyle viewport_style = ViewportStyle::kDefault;
    float default_minimum_page_scale = 1.0f;
    float default_maximum_page_scale = 4.0f;
};

// The settings for prefs on a device of device_type (the value of
// "mivo-device-type").
ViewportSettings ApplyViewportPreferences(const ViewportPreferences& prefs, const std::string& device_type);

// The same with the engine command line's "mivo-device-type".
ViewportSettings ApplyViewportPreferences(const ViewportPreferences& prefs);

}  // namespace blink_mivo

#endif  // MIVO_PORT_WEB_VIEW_PREFERENCES_MIVO_H
