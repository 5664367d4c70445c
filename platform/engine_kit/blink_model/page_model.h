// The kit's model of a page as the engine's renderer would hold it: the
// document tree with each element's attributes, frame owners with their
// content documents, the page's settings, each element's boxes and the few
// computed styles that decide hit testing, and pointer-event hooks. The
// browser renders the page; the model is read from it (DOM.getDocument,
// DOM.getBoxModel, computed styles read in an isolated world) and answers on its own
// afterwards, so the port's renderer code has something to ask. UI thread.
#ifndef BLINK_MODEL_PAGE_MODEL_H_
#define BLINK_MODEL_PAGE_MODEL_H_

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kit/browser_host_core.h"

namespace blink_model {

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const Rect& o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
};

// Four corners (x, y) clockwise from the top left, CSS pixels of the main
// frame's viewport; a transformed box is any convex quad.
struct Quad {
    std::array<double, 8> points {};
    // Inside or on the top or left edge (a box's right and bottom edges
    // belong to its neighbour).
    bool Contains(double x, double y) const;
    Rect Bounds() const;
    // False when the protocol's value is not eight numbers.
    static bool FromJson(const devtools::Json& value, Quad* quad);
};

struct BoxModel {
    Quad content;
    Quad padding;
    Quad border;
    Quad margin;
    int width = 0;   // the border box, untransformed
    int height = 0;
};

// The computed styles the model's hit test and paint order need.
struct HitStyle {
    std::string position = "static";
    std::string z_index = "auto";
    std::string display = "block";
    std::string overflow_x = "visible";
    std::string overflow_y = "visible";
    bool pointer_events = true;  // pointer-events is not "none"
    bool visible = true;         // visibility is "visible"
    bool isolated = false;       // opacity, transform, filter or isolation make a stacking context
};

class Document;

class Element {
public:
    Element() = default;
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;

    int backend_node_id = 0;
    std::string local_name; // lower case; "::marker", "::before", ... for pseudo elements
    bool is_pseudo = false;
    std::vector<std::pair<std::string, std::string>> attributes;  // in source order
    Element* parent = nullptr;
    Document* document = nullptr;
    std::vector<std::unique_ptr<Element>> children;
    // A frame owner's document when the browser shows it to the page's
    // process (same-site frames); null otherwise.
    std::unique_ptr<Document> content_document;
    std::string frame_id;  // a frame owner's frame, when the browser names it
    bool has_box = false;  // false: not rendered (display: none) or boxes not read
    BoxModel box;
    bool has_style = false;
    HitStyle style;
    int tree_order = 0;    // pre-order index within its document

    // Null when the attribute is absent.
    const std::string* GetAttribute(const std::string& name) const;
    // <iframe>, <frame>, <object>, <embed>: elements that may hold a frame.
    bool IsFrameOwner() const;
};

class Document {
public:
    Document() = default;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    int backend_node_id = 0;
    std::string url;
    Element* owner = nullptr;  // the frame owner holding it; null for the main document
    std::unique_ptr<Element> document_element;

    // Every element in tree order (not those of content documents).
    std::vector<Element*> Elements() const;
    // The first element with this id attribute, in tree order; null for none.
    Element* GetElementById(const std::string& id) const;
};

// Settings of the page the engine's renderer reads.
struct Settings {
    bool native_embed_mode_enabled = false;
};

// A pointer event as the renderer's event handling sees it: CSS pixels of
// the main frame's viewport.
enum class PointerType { kDown, kUp, kMove, kCancel };
struct PointerEvent {
    int32_t pointer_id = 0;
    PointerType type = PointerType::kMove;
    float x = 0;
    float y = 0;
    float screen_x = 0;
    float screen_y = 0;
};

class Page {
public:
    // A hook sees each dispatched pointer event with the model's target
    // (null: nothing of the page) and answers true to take it.
    using PointerEventHook = std::function<bool(const PointerEvent& event, const Element* target)>;

    explicit Page(CefRefPtr<CefBrowserHostCore> host);
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;

    Settings& settings() { return settings_; }
    const Settings& settings() const { return settings_; }

    // Reads the document tree again, frames included; boxes and styles are
    // then unread. False (the old model kept) when the page cannot answer.
    bool LoadTree();
    // Reads the boxes of the elements the filter accepts (all without one).
    // An element the browser lays out nowhere keeps has_box false.
    void LoadBoxes(const std::function<bool(const Element&)>& filter = nullptr);
    // Reads the hit-test styles of every element of the documents the page
    // can reach (same-site frames).
    void LoadStyles();
    // All three: what HitTest needs.
    bool Load();

    const Document* main_document() const { return main_.get(); }
    // Finds an element of any of the model's documents.
    const Element* FindByBackendId(int backend_node_id) const;

    // The element under a point by the model's boxes, styles and paint
    // order; inside a frame owner with a content document the answer comes
    // from that document. Over no element it is the document element, as
    // the page's own hit test answers. Null before a load.
    const Element* HitTest(double x, double y) const;

    // Hooks run in the order added; the first to take an event ends it.
    int AddPointerEventHook(PointerEventHook hook);
    void RemovePointerEventHook(int id);
    // Targets the event by HitTest and offers it to the hooks. True when a
    // hook took it (the page must not get it).
    bool DispatchPointerEvent(const PointerEvent& event) const;

private:
    bool Usable() const;
    const Element* HitTestDocument(const Document& document, double x, double y) const;

    CefRefPtr<CefBrowserHostCore> host_;
    Settings settings_;
    std::unique_ptr<Document> main_;
    std::map<int, PointerEventHook> hooks_;
    int next_hook_ = 1;
};

}  // namespace blink_model

#endif
