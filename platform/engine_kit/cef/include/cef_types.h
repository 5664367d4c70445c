// Plain records and enumerations shared by the framework's interfaces.
#ifndef CEF_INCLUDE_CEF_TYPES_H_
#define CEF_INCLUDE_CEF_TYPES_H_

#include <cstdint>

struct CefRect {
    int x = 0, y = 0, width = 0, height = 0;
    CefRect() = default;
    CefRect(int x_, int y_, int w, int h) : x(x_), y(y_), width(w), height(h) {}
    // Compares position as well as size, so two empty rectangles at different origins are not
    // equal.
    bool operator==(const CefRect& o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
};

struct CefSize {
    int width = 0, height = 0;
    CefSize() = default;
    CefSize(int w, int h) : width(w), height(h) {}
};

struct CefPoint {
    int x = 0, y = 0;
    CefPoint() = default;
    CefPoint(int x_, int y_) : x(x_), y(y_) {}
};

struct CefRange {
    uint32_t from = 0, to = 0;
    CefRange() = default;
    CefRange(uint32_t f, uint32_t t) : from(f), to(t) {}
};

struct CefScreenInfo {
    // Ratio of device pixels to device-independent ones: a view 360 wide at a factor of 3 paints a
    // buffer 1080 wide. At the default of 1 both sizes match.
    float device_scale_factor = 1.0f;
    int depth = 24;
    // Three colour components of 8 bits make the depth of 24; the alpha byte of a BGRA pixel is
    // not counted.
    int depth_per_component = 8;
    bool is_monochrome = false;
    CefRect rect;
    CefRect available_rect;
    int orientation = 0;  // the port's additions
    int angle = 0;
};

enum cef_paint_element_type_t { PET_VIEW = 0, PET_POPUP };
using PaintElementType = cef_paint_element_type_t;

enum cef_termination_status_t {
    TS_ABNORMAL_TERMINATION,
    TS_PROCESS_WAS_KILLED,
    TS_PROCESS_CRASHED,
    TS_PROCESS_OOM,
};

// Failures are negative so that one int can carry either a byte count or an error.
// CefResourceReadCallback::Continue relies on this: above 0 is data, 0 the end of the body, below
// 0 one of these codes.
enum cef_errorcode_t {
    ERR_NONE = 0,
    ERR_FAILED = -2,
    ERR_ABORTED = -3,
    ERR_INVALID_ARGUMENT = -4,
    ERR_FILE_NOT_FOUND = -6,
    ERR_TIMED_OUT = -7,
    ERR_ACCESS_DENIED = -10,
    ERR_CONNECTION_CLOSED = -100,
    ERR_CONNECTION_RESET = -101,
    ERR_CONNECTION_REFUSED = -102,
    ERR_CONNECTION_FAILED = -104,
    ERR_NAME_NOT_RESOLVED = -105,
    ERR_INTERNET_DISCONNECTED = -106,
    ERR_ADDRESS_UNREACHABLE = -109,
    ERR_BLOCKED_BY_CLIENT = -20,
    ERR_INVALID_URL = -300,
    ERR_UNKNOWN_URL_SCHEME = -302,
    ERR_CERT_COMMON_NAME_INVALID = -200,
    ERR_CERT_DATE_INVALID = -201,
    ERR_CERT_AUTHORITY_INVALID = -202,
    ERR_CERT_CONTAINS_ERRORS = -203,
    ERR_CERT_INVALID = -207,
    ERR_CERT_WEAK_SIGNATURE_ALGORITHM = -208,
    ERR_CERT_SYMANTEC_LEGACY = -215,
    ERR_CERT_KNOWN_INTERCEPTION_BLOCKED = -217,
};

enum cef_transition_type_t {
    TT_LINK = 0,
    TT_EXPLICIT = 1,
    TT_AUTO_SUBFRAME = 3,
    TT_FORM_SUBMIT = 7,
    TT_RELOAD = 8,
    // A flag bit combined with one of the values above, not a type of its own: a reload through
    // history is 0x01000008. Remove the flag before comparing with TT_RELOAD.
    TT_FORWARD_BACK_FLAG = 0x01000000,
};

enum cef_log_severity_level_t {
    LOGSEVERITY_LEVEL_DEFAULT = 0,
};

// Bits that are ORed into the modifiers field of mouse, key and touch events: Shift with Control
// is 2 | 4 = 6. Bit 8 has no name here, so the key pad flag is 512, not 256.
enum cef_event_flags_t {
    EVENTFLAG_NONE = 0,
    EVENTFLAG_CAPS_LOCK_ON = 1 << 0,
    EVENTFLAG_SHIFT_DOWN = 1 << 1,
    EVENTFLAG_CONTROL_DOWN = 1 << 2,
    EVENTFLAG_ALT_DOWN = 1 << 3,
    EVENTFLAG_LEFT_MOUSE_BUTTON = 1 << 4,
    EVENTFLAG_MIDDLE_MOUSE_BUTTON = 1 << 5,
    EVENTFLAG_RIGHT_MOUSE_BUTTON = 1 << 6,
    EVENTFLAG_COMMAND_DOWN = 1 << 7,
    EVENTFLAG_IS_KEY_PAD = 1 << 9,
};

enum cef_mouse_button_type_t { MBT_LEFT = 0, MBT_MIDDLE, MBT_RIGHT };
using CefMouseButtonType = cef_mouse_button_type_t;

struct CefMouseEvent {
    int x = 0, y = 0;  // device-independent pixels
    uint32_t modifiers = 0;
};

enum cef_key_event_type_t { KEYEVENT_RAWKEYDOWN = 0, KEYEVENT_KEYDOWN, KEYEVENT_KEYUP, KEYEVENT_CHAR };

struct CefKeyEvent {
    cef_key_event_type_t type = KEYEVENT_RAWKEYDOWN;
    uint32_t modifiers = 0;
    int windows_key_code = 0;
    int native_key_code = 0;
    bool is_system_key = false;
    // Holds one UTF-16 code unit, so a character above U+FFFF does not fit in a single event and
    // needs a surrogate pair.
    char16_t character = 0;
    char16_t unmodified_character = 0;
    bool focus_on_editable_field = false;
};

enum cef_touch_event_type_t { CEF_TET_RELEASED = 0, CEF_TET_PRESSED, CEF_TET_MOVED, CEF_TET_CANCELLED };
enum cef_pointer_type_t { CEF_POINTER_TYPE_TOUCH = 0, CEF_POINTER_TYPE_MOUSE, CEF_POINTER_TYPE_PEN };

struct CefTouchEvent {
    // Tells simultaneous fingers apart; a finger keeps its id from press through moves to release
    // or cancel.
    int id = 0;
    float x = 0, y = 0;
    float radius_x = 0, radius_y = 0;
    float rotation_angle = 0;
    float pressure = 0;
    // The default is a release, so a sender must set the type explicitly for a press or a move.
    cef_touch_event_type_t type = CEF_TET_RELEASED;
    uint32_t modifiers = 0;
    cef_pointer_type_t pointer_type = CEF_POINTER_TYPE_TOUCH;
    bool from_overlay = false;  // the port's addition
};

// One touch-selection handle as the framework reports it.
struct CefTouchHandleState {
    int touch_handle_id = 0;
    uint32_t flags = 0;
    // OnTouchSelectionChanged passes its insert, start and end handles by reference, never as
    // null, so this flag, false by default, marks whether a handle is in use.
    bool enabled = false;
    int orientation = 0;
    bool mirror_vertical = false;
    bool mirror_horizontal = false;
    CefPoint origin;
    float alpha = 0;
    float edge_height = 0;
};


#endif
