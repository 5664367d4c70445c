// Page shim payloads into the kit's parser and, when they pass, into the
// render handler and the input-method bridge's text queries.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cef_delegate/pexa_render_handler.h"
#include "kit/render_shim.h"
#include "pexa_input_method_handler.h"

// The bytes serve twice: they are the payload text, and their count later picks how much text the
// queries ask for. A payload the parser refuses ends the run before any handler is touched.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string payload(reinterpret_cast<const char*>(data), size);
    cef_kit::RenderShimEvent event;
    if (!cef_kit::ParseRenderShimEvent(payload, &event)) return 0;
    // The input-method handler is static while the render handler is new for each input, so
    // whatever state the former holds carries over, and a failure may depend on inputs run
    // earlier.
    static std::shared_ptr<MIVO::Pexa::PexaInputMethodHandler> ime = std::make_shared<MIVO::Pexa::PexaInputMethodHandler>();
    CefRefPtr<MIVO::Pexa::PexaRenderHandler> render = MIVO::Pexa::PexaRenderHandler::Create();
    render->RegisterInputMethodClient(ime);
    using E = cef_kit::RenderShimEvent;
    switch (event.type) {
        case E::kSelection:
            // Both tests together give start <= end <= text size, so the range handed on lies
            // inside the text.
            if (event.start > event.end || event.end > event.text.size()) std::abort();
            render->OnTextSelectionChanged(nullptr, event.selected, CefRange(event.start, event.end));
            render->OnSelectionChanged(nullptr, event.text, CefRange(event.start, event.end));
            break;
        case E::kCaret: render->OnCursorUpdate(nullptr, event.rect); break;
        case E::kEditable: render->OnEditableChanged(nullptr, event.flag); break;
        case E::kKeyboard:
            // Hiding needs no browser; showing asks the delegate (none here).
            render->OnVirtualKeyboardRequested(nullptr, event.input_mode, event.input_type, event.flag);
            break;
        case E::kContentSize: render->OnContentSizeChanged(nullptr, event.height, event.width); break;
        case E::kScrollState: render->OnScrollStateChanged(nullptr, event.flag); break;
        case E::kOverscroll: render->OnOverscroll(nullptr, event.x, event.y); break;
        case E::kDragCursor: render->UpdateDragCursor(nullptr, event.operation); break;
        case E::kHandles:
            render->OnTouchSelectionChanged(event.insert_handle, event.start_handle, event.end_handle, true);
            break;
        // An accepted payload must have set a type, so arriving here means the parser passed an
        // event it never filled.
        case E::kNone: std::abort();
    }
    // Nothing is pending: the queries answer at once, inside the text.
    int32_t number = static_cast<int32_t>(size % 40) - 4;
    // The count runs from -4 to 35. A size of 50 gives 10 - 4 = 6, so neither side may return more
    // than 6 units; a size of 2 gives -2, where the calls must only return.
    std::u16string left = ime->GetLeftTextOfCursor(number);
    std::u16string right = ime->GetRightTextOfCursor(number);
    if (number >= 0 && (left.size() > static_cast<size_t>(number) || right.size() > static_cast<size_t>(number))) {
        std::abort();
    }
    return 0;
}
