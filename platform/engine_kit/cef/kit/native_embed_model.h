// The page model of native embeds. The browser knows nothing of them (it
// shows an empty plug-in box), so the kit keeps its own model of each
// qualifying <embed>/<object> of a page, read from the real page through
// the page model (blink_model/): the element's attributes, its boxes and
// what the engine
// would make for it (a child frame flagged as a native-embed frame whose
// document holds one <native> element; the embed's URL is never loaded).
// Refreshed when the page's DOM or layout changes (observers in the
// isolated world "__kit_native_embed"). The model's pointer event manager
// routes touches that land on an embed to the host instead of the page.
// UI thread.
#ifndef CEF_KIT_NATIVE_EMBED_MODEL_H_
#define CEF_KIT_NATIVE_EMBED_MODEL_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "blink_model/page_model.h"
#include "kit/browser_host_core.h"

namespace cef_kit {

struct NativeEmbedRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool Contains(double px, double py) const { return px >= x && py >= y && px < x + width && py < y + height; }
    bool operator==(const NativeEmbedRect& o) const
    {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
};

// One qualifying owner element and the model's frame, document and
// <native> element behind it.
struct NativeEmbedOwner {
    int backend_node_id = 0;
    std::string tag;               // "embed" or "object"
    std::string service_type;      // the type, lower-cased, cut at the first ";"
    std::string native_source;     // src of an <embed>, data of an <object>, as written
    std::string embed_element_id;  // the id attribute
    NativeEmbedRect content_box;   // CSS pixels in the viewport
    NativeEmbedRect border_box;    // its bounding client rectangle
    int32_t native_embed_id = -1;  // the <native> element's, once its surface exists
    // LayoutNative's size: the content box in whole CSS pixels.
    int32_t layout_width() const;
    int32_t layout_height() const;
};

// Pointer events as the manager sees them; positions in CSS pixels of the
// widget.
using PointerType = blink_model::PointerType;
using PointerEvent = blink_model::PointerEvent;
enum class PointerEventResult { kNotHandled, kHandledSuppressed };

class NativeEmbedPageModel {
public:
    // The frame client's native-embed touch dispatch: the event, the embed
    // id text, the owner's integer bounding rectangle, cancel.
    using TouchDispatch =
        std::function<void(const PointerEvent& event, const std::string& embed_id, const NativeEmbedRect& offset, bool cancel)>;

    explicit NativeEmbedPageModel(CefRefPtr<CefBrowserHostCore> host);
    ~NativeEmbedPageModel();
    NativeEmbedPageModel(const NativeEmbedPageModel&) = delete;
    NativeEmbedPageModel& operator=(const NativeEmbedPageModel&) = delete;

    // The page-model setting "nativeEmbedModeEnabled", from the web view's
    // preference. Off: no owner qualifies and no event is routed.
    void SetNativeEmbedModeEnabled(bool enabled);
    bool native_embed_mode_enabled() const { return page_.settings().native_embed_mode_enabled; }
    // The qualifying test: mode on and the type attribute, lower-cased and
    // cut at the first ";", begins with "native/".
    static bool IsNativeType(bool mode_enabled, const std::string& type_attribute, std::string* service_type);

    // Reads the page again (its tree and the boxes of its <embed> and
    // <object> elements). False when the page cannot answer.
    bool Refresh();
    // The page model the owners are read from.
    const blink_model::Page& page() const { return page_; }
    const std::vector<NativeEmbedOwner>& owners() const { return owners_; }
    NativeEmbedOwner* FindOwnerByElementId(const std::string& embed_element_id);
    // Records the id the embed's surface got (kept across refreshes).
    void SetNativeEmbedId(int backend_node_id, int32_t native_embed_id);
    // Runs after each refresh that the page's changes started. Change
    // notices are merged: those arriving while a refresh is queued or
    // running give one refresh after it.
    void SetChangeCallback(std::function<void()> callback) { change_callback_ = std::move(callback); }
    // Change notices heard from the page, and refreshes that read it.
    int change_notices() const { return change_notices_; }
    int page_reads() const { return page_reads_; }

    // The owner under a point by the model's boxes; null outside any.
    const NativeEmbedOwner* HitTestModel(double x, double y) const;
    // The browser's answer for the point (DOM.getNodeForLocation): the hit
    // node's backend id, 0 for none.
    int HitTestBrowser(double x, double y);

    // The pointer event manager: targets the event, forwards it through the
    // dispatch when it lands on an embed (or sends the one cancel after a
    // move left it), and answers handled-and-suppressed for events that hit
    // a native-embed frame.
    PointerEventResult HandlePointerEvent(const PointerEvent& event);
    void SetTouchDispatch(TouchDispatch dispatch) { dispatch_ = std::move(dispatch); }
    // The host's touch path asks this model first; a touch list whose
    // events all were suppressed never reaches the page.
    void AttachToTouchInput();

private:
    bool Evaluate(const std::string& expression, devtools::Json* value);
    void OnPageChanged();
    struct Capture {
        int backend_node_id = 0;  // the page target a touch down captured to
    };
    CefRefPtr<CefBrowserHostCore> host_;
    blink_model::Page page_;
    bool shim_installed_ = false;
    std::vector<NativeEmbedOwner> owners_;
    std::map<int, int32_t> native_embed_ids_;  // backend node id -> native embed id
    std::function<void()> change_callback_;
    bool refresh_queued_ = false;
    int change_notices_ = 0;
    int page_reads_ = 0;
    // Lets a queued refresh see that the model is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    TouchDispatch dispatch_;
    // Pointer event manager state.
    std::map<int32_t, Capture> capture_;  // implicit capture of page targets
    bool hit_native_frame_ = false;
    bool in_progress_ = false;
    int last_type_ = -1;
    std::string last_embed_id_;
    NativeEmbedRect last_offset_;
};

}  // namespace cef_kit

#endif
