// Render events the protocol does not report, from a script in an isolated
// world of the kit's (invisible to the page): the focused editable's text,
// selection and caret, its keyboard request and input-method composition,
// the content size, scrolling, the document edges in view and overscroll. The script sends JSON texts through its own binding;
// each is shape-checked before it reaches the render handler.
#ifndef CEF_KIT_RENDER_SHIM_H_
#define CEF_KIT_RENDER_SHIM_H_

#include <string>

#include "include/cef_types.h"

namespace cef_kit {

constexpr const char kRenderShimWorld[] = "__kit_render";
constexpr const char kRenderShimBinding[] = "__kitRenderEvent";
// The document edges the view touches.
constexpr int kPageEdgeTop = 1, kPageEdgeBottom = 2, kPageEdgeLeft = 4, kPageEdgeRight = 8;
// Texts over this many bytes are refused.
constexpr size_t kMaxRenderShimPayload = 1 << 20;

struct RenderShimEvent {
    enum Type { kNone, kSelection, kCaret, kEditable, kKeyboard, kContentSize, kScrollState, kOverscroll, kHandles, kDragCursor, kEdges, kComposition };
    Type type = kNone;
    std::u16string text;      // selection, handles: the editable's text
    std::u16string selected;  // selection, handles: the selected part
    uint32_t start = 0, end = 0;  // selection, composition: offsets in the text
    CefRect rect;             // caret, page pixels
    bool flag = false;        // editable, keyboard show, scrolling
    int input_mode = 0, input_type = 0;
    int width = 0, height = 0;  // content size
    float x = 0, y = 0;         // overscroll
    int operation = 0;          // drag cursor: none 0, copy 1, link 2, move 16
    int edges = 0;              // edges: the document edges the view touches (kPageEdge* bits)
    CefTouchHandleState start_handle, end_handle;  // handles: disabled when the selection collapsed
    CefTouchHandleState insert_handle;             // handles: the caret in an editable
    // handles: input_type is the focused field's text input type (0 none).
};

// False for a payload of the wrong shape (logged by the caller).
bool ParseRenderShimEvent(const std::string& payload, RenderShimEvent* event);

// The script the isolated world runs in every document.
const char* RenderShimSource();

}  // namespace cef_kit

#endif
