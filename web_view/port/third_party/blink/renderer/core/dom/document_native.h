// The part of the rendering engine's DOM that native embeds touch: local
// frames with their native-embed flag and client hooks, documents with
// their execution-context observers and load-event delay, a small element
// tree, and the document-type choice. The page itself lives in the
// browser; these objects hold the native-embed frame the browser never
// makes. Renderer main thread.
#ifndef MIVO_PORT_THIRD_PARTY_BLINK_RENDERER_CORE_DOM_DOCUMENT_NATIVE_H
#define MIVO_PORT_THIRD_PARTY_BLINK_RENDERER_CORE_DOM_DOCUMENT_NATIVE_H

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/scoped_fd.h"
#include "base/task.h"
#include "port/third_party/blink/public/platform/web_native_bridge.h"
#include "ui/gfx/geometry/rect.h"

namespace blink {

class Document;
class HTMLNativeElement;
class HTMLPlugInElement;

class Element {
public:
    explicit Element(std::string tag) : tag_(std::move(tag)) {}
    virtual ~Element() = default;
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;

    const std::string& tag() const { return tag_; }
    void SetAttribute(const std::string& name, const std::string& value) { attributes_[name] = value; }
    std::string GetAttribute(const std::string& name) const;
    Element* parent() const { return parent_; }
    const std::vector<std::unique_ptr<Element>>& children() const { return children_; }
    // Takes the child; tells it (and its subtree) it was inserted.
    Element* AppendChild(std::unique_ptr<Element> child);
    std::unique_ptr<Element> RemoveChild(Element* child);
    // Connected: in a document's tree.
    bool isConnected() const { return document_ != nullptr; }
    Document* document() const { return document_; }
    // The first descendant (tree order) with the tag, or null.
    Element* FindDescendant(const std::string& tag) const;

protected:
    // insertion_point: the node the subtree was appended under.
    virtual void InsertedInto(Element* insertion_point) { (void)insertion_point; }

private:
    friend class Document;
    void SetDocumentInSubtree(Document* document, Element* insertion_point);
    std::string tag_;
    std::map<std::string, std::string> attributes_;
    Element* parent_ = nullptr;
    Document* document_ = nullptr;
    std::vector<std::unique_ptr<Element>> children_;
};

// The frame client's hooks for native embeds.
class LocalFrameClient {
public:
    virtual ~LocalFrameClient() = default;
    // A new bridge for the element, or none.
    virtual std::unique_ptr<WebNativeBridge> CreateWebNativeBridge(HTMLNativeElement* element,
                                                                   WebNativeBridgeClient* client) = 0;
    // The frame's browser interface broker: binds receiver to the named
    // interface of the browser.
    virtual void GetInterface(const std::string& interface_name, base::ScopedFD receiver) = 0;
};

class LocalFrame {
public:
    // client may be null; top_origin is the origin of the frame's top
    // frame (a same-origin test for document moves).
    LocalFrame(LocalFrameClient* client, std::string top_origin, double device_pixel_ratio = 1)
        : client_(client), top_origin_(std::move(top_origin)), device_pixel_ratio_(device_pixel_ratio)
    {
    }
    LocalFrameClient* client() const { return client_; }
    const std::string& top_origin() const { return top_origin_; }
    double device_pixel_ratio() const { return device_pixel_ratio_; }
    void set_device_pixel_ratio(double ratio) { device_pixel_ratio_ = ratio; }
    // Written whenever a plug-in element loads or redirects this frame.
    bool IsNativeEmbedFrame() const { return native_embed_frame_; }
    void SetIsNativeEmbedFrame(bool native) { native_embed_frame_ = native; }
    // The <embed>/<object> in the parent document that holds this frame.
    HTMLPlugInElement* owner() const { return owner_; }
    void set_owner(HTMLPlugInElement* owner) { owner_ = owner; }
    bool IsDetached() const { return detached_; }
    void Detach() { detached_ = true; }
    // The URL of the last load or redirect the owner asked for.
    const std::string& requested_url() const { return requested_url_; }
    void set_requested_url(std::string url) { requested_url_ = std::move(url); }

private:
    LocalFrameClient* client_;
    std::string top_origin_;
    double device_pixel_ratio_;
    bool native_embed_frame_ = false;
    HTMLPlugInElement* owner_ = nullptr;
    bool detached_ = false;
    std::string requested_url_;
};

class ContextLifecycleObserver {
public:
    virtual ~ContextLifecycleObserver() = default;
    virtual void ContextDestroyed() = 0;
};

enum class DocumentClass { kHTML, kViewSource, kNative, kImage, kText, kPlugin };

// The document class for a frame's next document: view-source mode first,
// then the frame's native-embed flag whatever the MIME type, then the
// MIME type.
DocumentClass ChooseDocumentClass(bool view_source_mode, bool native_embed_frame, const std::string& mime_type);

class Document {
public:
    // frame may be null (a document without a frame).
    explicit Document(LocalFrame* frame);
    virtual ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    LocalFrame* GetFrame() const { return frame_; }
    // 1 without a frame.
    double DevicePixelRatio() const { return frame_ ? frame_->device_pixel_ratio() : 1; }
    // The layout view's size (the frame's viewport), when there is one.
    bool HasLayoutView() const { return has_layout_view_; }
    gfx::Size LayoutViewSize() const { return layout_view_size_; }
    void SetLayoutViewSize(const gfx::Size& size)
    {
        has_layout_view_ = true;
        layout_view_size_ = size;
    }

    Element* documentElement() const { return root_.get(); }
    // Appends the root element (the parser's <html>).
    Element* AppendRoot(std::unique_ptr<Element> root);

    void AddContextObserver(ContextLifecycleObserver* observer) { context_observers_.insert(observer); }
    void RemoveContextObserver(ContextLifecycleObserver* observer) { context_observers_.erase(observer); }
    // The execution context ends: every observer hears it once.
    void DestroyContext();
    bool IsContextDestroyed() const { return context_destroyed_; }

    void IncrementLoadEventDelayCount() { ++load_event_delay_count_; }
    void DecrementLoadEventDelayCount()
    {
        if (load_event_delay_count_ > 0) --load_event_delay_count_;
    }
    int load_event_delay_count() const { return load_event_delay_count_; }

    // A "keydown" at target; true when the document marked it handled.
    virtual bool DispatchKeyDown(Element* target)
    {
        (void)target;
        return false;
    }

private:
    LocalFrame* frame_;
    bool has_layout_view_ = false;
    gfx::Size layout_view_size_;
    std::unique_ptr<Element> root_;
    std::set<ContextLifecycleObserver*> context_observers_;
    bool context_destroyed_ = false;
    int load_event_delay_count_ = 0;
};

}  // namespace blink

#endif
