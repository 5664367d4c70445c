// One gesture of an off-screen view, as its recogniser makes it.
#ifndef MIVO_PORT_OSR_GESTURE_H
#define MIVO_PORT_OSR_GESTURE_H

namespace MIVO {
namespace Pexa {

struct OsrGesture {
    enum Type {
        SCROLL_BEGIN,
        SCROLL_UPDATE,
        SCROLL_END,
        FLING_START,
        PINCH_BEGIN,
        PINCH_UPDATE,
        PINCH_END,
        TAP,
        DOUBLE_TAP,
        LONG_PRESS,
        OTHER
    };
    Type type = OTHER;
    float x = 0;  // where: the touch, or the pinch's centre
    float y = 0;
    // Finger movement since the last update (pixels).
    float delta_x = 0;
    float delta_y = 0;
    // A fling's release speed (pixels a second).
    float velocity_x = 0;
    float velocity_y = 0;
    // A pinch update's scale against the previous update.
    float scale = 1;
};

}  // namespace Pexa
}  // namespace MIVO

#endif
