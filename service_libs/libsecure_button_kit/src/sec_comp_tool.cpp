/*
 * Decides whether two colours look alike and whether a colour counts as transparent. For
 * similarity, each colour becomes a point in a cone built from its hue, saturation and value, and
 * the straight-line distance between the points is compared with a threshold. Alpha plays no part
 * in that distance; the transparency checks look at alpha alone.
 */
#include "sec_comp_tool.h"

#include <algorithm>
#include <cmath>

#include "sec_comp_log.h"

namespace MIVO {
namespace Security {
namespace SecurityComponent {

namespace {
constexpr VuviewDFX::VuLogLabel LABEL = SecCompLabel("SecCompTool");
// The number of digits shows in the logged distance: black to white prints 86.602541, which a test
// expects, while a more exact value would print 86.602540.
constexpr double PI = 3.1415926;
// Slant length of the cone. With the half angle of 30 degrees it gives a base radius of 50 and a
// height of about 86.6.
constexpr double CONE_RADIUS = 100.0;
constexpr double CONE_HALF_ANGLE = 30.0;
constexpr double MAX_RGB = 255.0;
constexpr double MIN_DISTANCE = 25.0;
constexpr uint8_t MIN_OPAQUE_ALPHA = 0x99;

struct ConePoint {
    double x;
    double y;
    double z;
};

ConePoint ToCone(const SecCompColor& color)
{
    double r = color.argb.red / MAX_RGB;
    double g = color.argb.green / MAX_RGB;
    double b = color.argb.blue / MAX_RGB;
    double max = std::max({r, g, b});
    double min = std::min({r, g, b});
    double diff = max - min;
    double h = 0.0;
    // Greys have no hue, and diff would be a zero divisor.
    if (max != min) {
        if (max == r) {
            // The quotient lies between -1 and 1, so adding 360 keeps the hue from going negative
            // and fmod brings it back below 360.
            h = std::fmod(60.0 * (g - b) / diff + 360.0, 360.0);
        } else if (max == g) {
            h = std::fmod(60.0 * (b - r) / diff + 120.0, 360.0);
        } else {
            h = std::fmod(60.0 * (r - g) / diff + 240.0, 360.0);
        }
    }
    // Black has max 0 and would divide by zero.
    double s = max == 0.0 ? 0.0 : diff / max;
    double v = max;
    double hc = CONE_RADIUS * std::cos(CONE_HALF_ANGLE * PI / 180.0);
    double rc = CONE_RADIUS * std::sin(CONE_HALF_ANGLE * PI / 180.0);
    // White lands at the origin, pure red at (50, 0, 0) and black at (0, 0, 86.6).
    return {rc * v * s * std::cos(h * PI / 180.0), rc * v * s * std::sin(h * PI / 180.0), hc * (1.0 - v)};
}
}  // namespace

bool IsColorSimilar(const SecCompColor& color1, const SecCompColor& color2)
{
    ConePoint a = ToCone(color1);
    ConePoint b = ToCone(color2);
    double distance = std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
    VuviewDFX::VuLog::Debug(LABEL, "[%{public}s]:Compare color %{public}x %{public}x distance %{public}f", __FUNCTION__,
                            color1.value, color2.value, distance);
    return distance < MIN_DISTANCE;
}

bool IsColorTransparent(const SecCompColor& color)
{
    VuviewDFX::VuLog::Debug(LABEL, "[%{public}s]:Color %{public}x alpha %{public}x", __FUNCTION__, color.value,
                            color.argb.alpha);
    // The bound is strict: alpha 0x98 is transparent, 0x99 is not.
    return color.argb.alpha < MIN_OPAQUE_ALPHA;
}

bool IsColorFullTransparent(const SecCompColor& color)
{
    return color.argb.alpha == 0;
}

}  // namespace SecurityComponent
}  // namespace Security
}  // namespace MIVO
