// The <native> element of a native-embed frame's document. It creates the
// element's native bridge through the frame client, connects to the
// browser's media.mojom.NativeBridgeHost (once per holder) with one
// media.mojom.NativeBridgeObserver per load, and reports the embed's
// surface, size and destruction to every observer connection. Built like
// the media element: a load timer, an asynchronous event queue and a
// network state. Renderer main thread (its executor must use the epoll
// pump, for the pipes).
#ifndef MIVO_PORT_THIRD_PARTY_BLINK_RENDERER_CORE_HTML_MEDIA_HTML_NATIVE_ELEMENT_H
#define MIVO_PORT_THIRD_PARTY_BLINK_RENDERER_CORE_HTML_MEDIA_HTML_NATIVE_ELEMENT_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/task.h"
#include "mojo/bindings.h"
#include "port/third_party/blink/public/platform/web_native_bridge.h"
#include "port/third_party/blink/renderer/core/dom/document_native.h"

namespace blink {

class HTMLPlugInElement;
class LayoutNative;

class HTMLNativeElement : public Element, public WebNativeBridgeClient, public ContextLifecycleObserver {
public:
    enum NetworkState : int32_t { kNetworkEmpty = 0, kNetworkIdle = 1, kNetworkLoading = 2, kNetworkNoSource = 3 };

    // document: where the element is made (by the native document's parser
    // or the element factory); it must outlive the element's membership.
    explicit HTMLNativeElement(Document* document);
    // Disposal: the bridge goes and every observer connection closes.
    ~HTMLNativeElement() override;

    // The document's native elements (a process-wide map).
    static std::set<HTMLNativeElement*> ElementsOf(const Document* document);

    void ScheduleLoadResource();
    // Queues a simple event; listeners hear it from a later task.
    void ScheduleEvent(const std::string& event_type);
    void set_event_listener(std::function<void(const std::string&)> listener) { event_listener_ = std::move(listener); }
    // Moves the element's ownership in the document sets and its loading
    // to new_document (the DOM moves the node itself).
    void DidMoveToNewDocument(Document* old_document, Document* new_document);
    // Layout-object creation: the element's LayoutNative.
    LayoutNative* CreateLayoutObject();
    LayoutNative* GetLayoutObject() const { return layout_object_.get(); }
    // True while events wait or the element delays the load event.
    bool HasPendingActivity() const { return !queued_events_.empty() || delaying_load_event_; }

    NetworkState network_state() const { return network_state_; }
    WebNativeBridge* bridge() const { return bridge_.get(); }
    int32_t native_embed_id() const { return native_embed_id_; }
    HTMLPlugInElement* owner_element() const { return owner_element_; }
    const std::string& native_type() const { return native_type_; }
    const std::string& native_source() const { return native_source_; }
    const std::string& embed_element_id() const { return embed_element_id_; }
    size_t observer_count() const { return observer_remotes_.size(); }
    bool host_bound() const { return host_remote_ && host_remote_->is_bound(); }
    Document* moved_from_document() const { return moved_from_document_; }
    // The layer the bridge gave, null before its pipeline started.
    const std::shared_ptr<WebNativeLayer>& cc_layer() const { return cc_layer_; }

    // WebNativeBridgeClient:
    void Repaint() override;
    void SizeChanged(const gfx::Size& size) override;
    void SetCcLayer(std::shared_ptr<WebNativeLayer> layer) override;
    void OnCreateNativeSurface(int32_t native_embed_id) override;
    void OnNativeEmbedDestroyed() override;
    WebNativeEmbedRecord GetNativeEmbedRecord() override { return {}; }

    // ContextLifecycleObserver: the element's own context ended.
    void ContextDestroyed() override;

protected:
    void InsertedInto(Element* insertion_point) override;

private:
    class MovedFromObserver;
    void LoadForWebNative();
    void ResetRemotes();
    void DestroyBridge();
    void SendToObservers(const mojo::Message& message);
    // size / the document's ratio, negative as 0, rounded up.
    gfx::Size ScaledForDevice(const gfx::Size& size) const;
    void ReleaseLoadEventDelay();
    void InvalidatePaint();
    void UpdateCompositing();

    Document* document_for_sets_;  // the document whose set holds the element
    base::OneShotTimer load_timer_;
    std::vector<std::string> queued_events_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    uint64_t event_generation_ = 0;
    std::function<void(const std::string&)> event_listener_;
    NetworkState network_state_ = kNetworkEmpty;
    std::shared_ptr<WebNativeLayer> cc_layer_;
    bool load_pending_ = false;
    bool delaying_load_event_ = false;  // never set
    Document* moved_from_document_ = nullptr;
    std::unique_ptr<MovedFromObserver> moved_from_observer_;
    std::string native_type_;
    std::string native_source_;
    std::string embed_element_id_;
    std::unique_ptr<WebNativeBridge> bridge_;
    int32_t native_embed_id_ = -1;
    HTMLPlugInElement* owner_element_ = nullptr;
    std::unique_ptr<mojo::Remote> host_remote_;
    std::map<int32_t, std::unique_ptr<mojo::Remote>> observer_remotes_;
    int32_t next_observer_id_ = 1;
    std::unique_ptr<LayoutNative> layout_object_;
};

}  // namespace blink

#endif
