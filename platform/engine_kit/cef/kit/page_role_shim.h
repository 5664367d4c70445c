// The port's page roles the protocol does not report (select menus, date and
// time choosers, context menus, cursors, full screen, media and audible
// state, unhandled keys, form editing), from a script in an isolated world
// of the kit's: the page's own script is untouched and never sees it. The
// script sends JSON texts through its own binding; each is shape-checked,
// its numbers clamped and its strings bounded before it reaches a handler.
// Answers go back to the script in the world that asked.
#ifndef CEF_KIT_PAGE_ROLE_SHIM_H_
#define CEF_KIT_PAGE_ROLE_SHIM_H_

#include <cstdint>
#include <string>
#include <vector>

#include "include/cef_port_handlers.h"
#include "kit/render_shim.h"

namespace cef_kit {

// The render shim's world: each world is one more context to make in
// every document, and the two scripts share no names.
constexpr const char* kPageRoleWorld = kRenderShimWorld;
constexpr const char kPageRoleBinding[] = "__kitPageEvent";
// Texts over this many bytes are refused.
constexpr size_t kMaxPageRolePayload = 1 << 20;
// Longer strings are cut (on a UTF-8 boundary), longer lists shortened.
constexpr size_t kMaxPageRoleText = 4096;
constexpr size_t kMaxPageRoleItems = 1024;
// The largest custom cursor image, in pixels a side.
constexpr int kMaxCursorSide = 128;

// What the page shows under a context menu, in the framework's numbering.
struct PageMenuData {
    int x = 0, y = 0;  // view pixels
    int type_flags = 0;
    std::string link_url, unfiltered_link_url, source_url, title_text, frame_url, selection_text;
    bool has_image_contents = false;
    int media_type = 0;
    bool editable = false;
    int edit_flags = 0;
    int source_type = 0;
    int input_field_type = 0;
};

struct PageRoleEvent {
    enum Type { kNone, kSelect, kChooser, kMenu, kCursor, kFullscreen, kAudible, kMedia, kKey, kForm };
    Type type = kNone;
    int64_t token = 0;  // select, chooser, menu: names the request in the answer
    // select
    CefRect bounds;
    int item_height = 0;
    double font_size = 0;
    int selected = -1;  // -1 or an index into items
    bool right_aligned = false;
    std::vector<CefSelectPopupItem> items;
    // chooser: the framework's input type and values (NaN: none)
    CefDateTimeChooserParams chooser;
    std::vector<CefDateTimeSuggestion> suggestions;
    // menu
    PageMenuData menu;
    // cursor type 0..49; a custom one (45) with its hot spot, size and BGRA
    // pixels (the info's buffer is set by whoever hands it on)
    int cursor = 0;
    CefCursorInfo cursor_info;
    std::vector<uint8_t> cursor_pixels;
    // fullscreen, audible and form editing flag
    bool flag = false;
    // media: type 0 audio, 1 video; state 0 playing, 1 paused, 2 ended
    int media_type = 0, media_state = 0;
    // key: framework event type and key code, event flags
    CefKeyEvent key;
    uint64_t form_id = 0;
};

// False for a payload of the wrong shape (logged by the caller).
bool ParsePageRoleEvent(const std::string& payload, PageRoleEvent* event);

// The script the isolated world runs in every document.
const char* PageRoleShimSource();
// The main-world script that reports media outside the document (detached
// elements, Web Audio) through the binding named binding: only "audible"
// and "media" texts.
std::string PageMediaShimSource(const std::string& binding);

// The expression that hands an answer to the script: kind "select" (value
// the chosen item; -1 cancels) or "chooser" (the value in the field's units;
// NaN cancels). An answer to a request the script no longer waits for does
// nothing.
std::string PageRoleAnswer(const char* kind, int64_t token, double value);

}  // namespace cef_kit

#endif
