// Records of a security component: colours, rectangles, paddings, kinds
// and the click event.
#ifndef MIVO_SERVICE_LIBS_SEC_COMP_INFO_H
#define MIVO_SERVICE_LIBS_SEC_COMP_INFO_H

#include <cstdint>

namespace MIVO {
namespace Security {
namespace SecurityComponent {

// value reads 0xAARRGGBB; the bytes lie lowest first.
union SecCompColor {
    struct {
        uint8_t blue;
        uint8_t green;
        uint8_t red;
        uint8_t alpha;
    } argb;
    uint32_t value;
};

struct SecCompRect {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
};

struct PaddingSize {
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
    double left = 0.0;
};

enum SecCompType : int32_t {
    UNKNOWN_SC_TYPE = 0,
    LOCATION_COMPONENT = 1,
    PASTE_COMPONENT = 2,
    SAVE_COMPONENT = 3,
};

enum ClickEventType : int32_t {
    UNKNOWN_EVENT_TYPE = 0,
    POINT_EVENT_TYPE = 1,
    KEY_EVENT_TYPE = 2,
};

struct SecCompPointEvent {
    double touchX;
    double touchY;
    uint64_t timestamp;
};

struct SecCompKeyEvent {
    uint64_t timestamp;
    int32_t keyCode;
};

// Extra bytes of a click; data is not owned and, for a click read from a
// parcel, points into that parcel's bytes.
struct ExtraInfo {
    uint32_t dataSize;
    uint8_t* data;
};

struct SecCompClickEvent {
    int32_t type;
    union {
        SecCompPointEvent point;
        SecCompKeyEvent key;
    };
    ExtraInfo extraInfo;
};

}  // namespace SecurityComponent
}  // namespace Security
}  // namespace MIVO

#endif
