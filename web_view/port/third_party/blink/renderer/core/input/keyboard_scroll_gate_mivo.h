// Key scrolling that obeys the host's "scrollable" preference: while it is
// off, arrow, page, home and end keys and the space bar do not scroll the
// page. Their default action is cancelled at the window's bubbling end, after
// the page's own handlers, which therefore see them unhandled. Touch moves
// are cancelled too, so a drag does not scroll; the page's listeners still
// hear them and a tap still clicks.
#ifndef MIVO_PORT_KEYBOARD_SCROLL_GATE_MIVO_H
#define MIVO_PORT_KEYBOARD_SCROLL_GATE_MIVO_H

#include <string>

class CefBrowserHostCore;

namespace blink {

class KeyboardScrollGate {
public:
    // UI thread: the page's current and later documents follow enabled.
    // script_id keeps the start script of later documents between calls.
    static void Apply(CefBrowserHostCore* host, bool scroll_enabled, std::string* script_id);
};

}  // namespace blink

#endif
