// Page-role shim payloads into the kit's parser and, when they pass, into
// the handler delegate: what passes is inside the kit's bounds (valid UTF-8
// strings no longer than the cut, lists no longer than the limit, a selected
// index inside the items) and never crashes the delegate.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cef_delegate/pexa_handler_delegate.h"
#include "cef_delegate/pexa_render_handler.h"
#include "kit/page_role_shim.h"

namespace {

// Walks the string one character at a time, checking lead bytes, lengths and continuation bytes;
// an empty string passes.
bool ValidUtf8(const std::string& s)
{
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The top bits of the lead byte give the length: 0xC3 >> 5 is 6, so 2 bytes; 0xE2 >> 4 is
        // 0xE, so 3. A stray continuation byte such as 0x80 matches no pattern and yields 0, which
        // is refused.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        // This must come before the inner loop, which reads up to s[i + n - 1]. It also catches
        // text cut in the middle of a character.
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        i += n;
    }
    return true;
}

// The limit counts bytes, so a cut that splits a character meets the length rule but still fails
// the UTF-8 one.
void CheckText(const std::string& s)
{
    if (s.size() > cef_kit::kMaxPageRoleText || !ValidUtf8(s)) std::abort();
}

class Host : public MIVO::Pexa::PexaHandler {
public:
    void OnSelectPopupMenu(std::shared_ptr<MIVO::Pexa::PexaSelectPopupMenuParam> params,
                           std::shared_ptr<MIVO::Pexa::PexaSelectPopupMenuCallback>) override
    {
        // The cast keeps the comparison signed: -1, meaning no selection, passes even with an
        // empty list, whereas against an unsigned size it would turn into a huge number and abort.
        if (params->selected_item >= static_cast<int32_t>(params->menu_items.size())) std::abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string payload(reinterpret_cast<const char*>(data), size);
    cef_kit::PageRoleEvent e;
    if (!cef_kit::ParsePageRoleEvent(payload, &e)) return 0;
    // Built on the first accepted payload and reused by later ones, so delegate state carries over
    // between inputs.
    static CefRefPtr<MIVO::Pexa::PexaHandlerDelegate> delegate = [] {
        auto d = MIVO::Pexa::PexaHandlerDelegate::Create(nullptr, MIVO::Pexa::PexaRenderHandler::Create(), nullptr,
                                                         true, nullptr);
        d->RegisterPexaHandler(std::make_shared<Host>());
        return d;
    }();
    using E = cef_kit::PageRoleEvent;
    switch (e.type) {
        case E::kSelect:
            // With three items the index may be -1 to 2; with none, only -1.
            if (e.items.size() > cef_kit::kMaxPageRoleItems || e.selected < -1 ||
                e.selected >= static_cast<int>(e.items.size())) {
                std::abort();
            }
            for (const CefSelectPopupItem& item : e.items) {
                CheckText(item.label.ToString());
                CheckText(item.tool_tip.ToString());
            }
            delegate->OnSelectPopupMenu(nullptr, e.bounds, e.item_height, e.font_size, e.selected, e.items,
                                        e.right_aligned, false, nullptr);
            break;
        case E::kChooser:
            // Chooser events are only checked here and never reach the delegate.
            if (e.suggestions.size() > cef_kit::kMaxPageRoleItems || e.chooser.dialog_type < 8 ||
                e.chooser.dialog_type > 13 || std::isinf(e.chooser.dialog_value)) {
                std::abort();
            }
            for (const CefDateTimeSuggestion& s : e.suggestions) {
                CheckText(s.label.ToString());
                CheckText(s.localized_value.ToString());
            }
            break;
        case E::kMenu: {
            const cef_kit::PageMenuData& m = e.menu;
            // The loop goes over pointers so that the strings are not copied.
            for (const std::string* s : {&m.link_url, &m.unfiltered_link_url, &m.source_url, &m.title_text,
                                         &m.frame_url, &m.selection_text}) {
                CheckText(*s);
            }
            if (m.media_type < 0 || m.media_type > 6 || m.source_type < 0 || m.source_type > 10 ||
                m.input_field_type < 0 || m.input_field_type > 5) {
                std::abort();
            }
            break;
        }
        case E::kCursor:
            if (e.cursor < 0 || e.cursor >= 50) std::abort();
            // This cursor type must bring exactly four bytes per pixel, so 16 by 16 needs 1024.
            // Widening each side before multiplying keeps the product out of int overflow.
            if (e.cursor == 45 && e.cursor_pixels.size() != static_cast<size_t>(e.cursor_info.size.width) *
                                                              static_cast<size_t>(e.cursor_info.size.height) * 4) {
                std::abort();
            }
            // The buffer only borrows the pixels owned by e, so it has to be set before the call
            // below and is good only while e lives and its pixel vector is unchanged.
            e.cursor_info.buffer = e.cursor_pixels.empty() ? nullptr : e.cursor_pixels.data();
            delegate->OnCursorChange(nullptr, e.cursor, e.cursor_info);
            break;
        case E::kFullscreen: break;  // entering needs a browser for the exit handler
        case E::kAudible: delegate->OnAudioStateChanged(nullptr, e.flag); break;
        case E::kMedia: delegate->OnMediaStateChanged(nullptr, e.media_type, e.media_state); break;
        case E::kKey: delegate->OnKeyEvent(nullptr, e.key, nullptr); break;
        case E::kForm: delegate->OnFormEditingStateChanged(nullptr, e.flag, e.form_id); break;
        case E::kNone: std::abort();
    }
    return 0;
}
