/*
 * Keeps one Embed per owner key in step with the page model's list. Update drops the owners that
 * are gone, loads new ones and passes scale and size to the rest. Loading runs the document's
 * parser, whose <native> element calls back into CreateWebNativeBridge on this same object; there
 * the element's client is replaced by the Embed's ElementClient, so that new surfaces are also
 * reported through surface_callback_. That re-entry is why an Embed must be in the map, with its
 * document set, before parsing finishes.
 */
#include "port/content/renderer/media/native_embed_frame_bridge.h"

#include "base/logging.h"
#include "port/third_party/blink/renderer/core/html/html_plugin_element_native.h"
#include "port/third_party/blink/renderer/core/html/media/html_native_element.h"
#include "port/third_party/blink/renderer/core/html/media/native_document.h"
#include "port/third_party/blink/renderer/core/layout/layout_native.h"

namespace content {

// The element's side of its bridges, passed through; a new surface is also
// told to the frame bridge's owner.
class NativeEmbedFrameBridge::ElementClient : public blink::WebNativeBridgeClient {
public:
    ElementClient(NativeEmbedFrameBridge* frame_bridge, int owner_key)
        : frame_bridge_(frame_bridge), owner_key_(owner_key)
    {
    }
    // Must come before the first forwarded call, since the overrides below use element_ unchecked.
    // CreateWebNativeBridge sets it before handing this client to a new bridge.
    void set_element(blink::HTMLNativeElement* element) { element_ = element; }
    void Repaint() override { element_->Repaint(); }
    void SizeChanged(const gfx::Size& size) override { element_->SizeChanged(size); }
    void SetCcLayer(std::shared_ptr<blink::WebNativeLayer> layer) override { element_->SetCcLayer(std::move(layer)); }
    void OnCreateNativeSurface(int32_t native_embed_id) override
    {
        element_->OnCreateNativeSurface(native_embed_id);
        // The element hears of the surface first, so the owner's callback finds it already
        // informed. The callback is optional.
        if (frame_bridge_->surface_callback_) frame_bridge_->surface_callback_(owner_key_, native_embed_id);
    }
    void OnNativeEmbedDestroyed() override { element_->OnNativeEmbedDestroyed(); }
    blink::WebNativeEmbedRecord GetNativeEmbedRecord() override { return element_->GetNativeEmbedRecord(); }

private:
    NativeEmbedFrameBridge* frame_bridge_;
    int owner_key_;
    blink::HTMLNativeElement* element_ = nullptr;
};

// One owner and the native-embed frame behind it. The document goes before
// the frame and the owner it points to, and before the client its bridges
// call.
struct NativeEmbedFrameBridge::Embed {
    // Members are destroyed in reverse order of declaration, so client goes last and document
    // first. Keep the order when adding a member.
    std::unique_ptr<ElementClient> client;
    std::unique_ptr<blink::HTMLPlugInElement> owner;
    std::unique_ptr<blink::LocalFrame> frame;
    std::unique_ptr<blink::NativeDocument> document;
    ~Embed()
    {
        // The context is ended while the document, its frame and the client are all still whole.
        if (document) document->DestroyContext();
        document.reset();
    }
};

NativeEmbedFrameBridge::NativeEmbedFrameBridge(InterfaceBroker broker, base::ScopedFD gpu_channel,
                                               std::string top_origin)
    : broker_(std::move(broker)), top_origin_(std::move(top_origin))
{
    // Bound before the thread host receives the channel's address. The host in turn must exist
    // before the media factory, which is built on its render thread.
    gpu_channel_.Bind(std::move(gpu_channel));
    threads_ = std::make_unique<NativeRenderThreadHost>(&gpu_channel_);
    media_factory_ = std::make_unique<MediaFactory>(threads_->render_thread());
}

NativeEmbedFrameBridge::~NativeEmbedFrameBridge()
{
    // Ends every embed's context while the threads and the media factory its bridge came from
    // still exist.
    embeds_.clear();
    threads_.reset();  // the bridges' last hops reach the channel
    media_factory_.reset();
}

int32_t NativeEmbedFrameBridge::NativeEmbedIdOf(int owner_key) const
{
    blink::HTMLNativeElement* element = NativeElementOf(owner_key);
    return element ? element->native_embed_id() : -1;
}

blink::HTMLNativeElement* NativeEmbedFrameBridge::NativeElementOf(int owner_key) const
{
    auto it = embeds_.find(owner_key);
    // An entry can lack a document: while Load is still running, or for good when the owner did
    // not qualify as a native embed.
    if (it == embeds_.end() || !it->second->document) return nullptr;
    return it->second->document->native_element();
}

std::unique_ptr<blink::WebNativeBridge> NativeEmbedFrameBridge::CreateWebNativeBridge(
    blink::HTMLNativeElement* element, blink::WebNativeBridgeClient* client)
{
    // The call names only the element, so its Embed is found by comparing pointers. When none
    // matches, the caller's own client is used unchanged.
    for (auto& entry : embeds_) {
        Embed* embed = entry.second.get();
        if (embed->document && embed->document->native_element() == element) {
            embed->client->set_element(element);
            client = embed->client.get();
            break;
        }
    }
    return media_factory_->CreateWebNativeBridge(client);
}

void NativeEmbedFrameBridge::GetInterface(const std::string& interface_name, base::ScopedFD receiver)
{
    // Without a broker the receiver is simply closed when it goes out of scope.
    if (broker_) broker_(interface_name, std::move(receiver));
}

// Removal comes before loading. Holding keys 1 and 2 and given owners 2 and 3, this erases 1,
// resizes 2 and loads 3. For a known key only the scale and the size are applied; tag, source and
// type are read at load.
void NativeEmbedFrameBridge::Update(const std::vector<NativeEmbedOwnerState>& owners, double device_pixel_ratio)
{
    std::map<int, const NativeEmbedOwnerState*> current;
    for (const NativeEmbedOwnerState& owner : owners) current[owner.owner_key] = &owner;
    for (auto it = embeds_.begin(); it != embeds_.end();) {
        if (current.count(it->first)) {
            ++it;
            continue;
        }
        it = embeds_.erase(it);  // its frame's context ends: the bridge goes
    }
    for (const NativeEmbedOwnerState& owner : owners) {
        auto found = embeds_.find(owner.owner_key);
        if (found == embeds_.end()) {
            auto embed = std::make_unique<Embed>();
            embed->client = std::make_unique<ElementClient>(this, owner.owner_key);
            Embed* raw = embed.get();
            // In the map first: the element's load asks for its bridge here.
            embeds_[owner.owner_key] = std::move(embed);
            Load(owner, device_pixel_ratio, raw);
            continue;
        }
        blink::NativeDocument* document = found->second->document.get();
        blink::HTMLNativeElement* element = document ? document->native_element() : nullptr;
        // An owner that produced no element or layout object stays in the map and is skipped here,
        // not loaded again.
        if (!element || !element->GetLayoutObject()) continue;
        // The page's scale may have moved since the load.
        found->second->frame->set_device_pixel_ratio(device_pixel_ratio);
        gfx::Size size(owner.layout_width, owner.layout_height);
        document->SetLayoutViewSize(size);
        element->GetLayoutObject()->SetLayoutSize(size);
    }
}

void NativeEmbedFrameBridge::Load(const NativeEmbedOwnerState& owner, double ratio, Embed* embed)
{
    embed->owner = std::make_unique<blink::HTMLPlugInElement>(owner.tag, true);
    embed->owner->SetAttribute("id", owner.embed_element_id);
    // HTML names the resource attribute differently on the two tags: data on object, src on embed.
    embed->owner->SetAttribute(owner.tag == "object" ? "data" : "src", owner.native_source);
    embed->owner->SetType(owner.native_type);
    embed->frame = std::make_unique<blink::LocalFrame>(this, top_origin_, ratio);
    embed->owner->RequestObject(embed->frame.get(), owner.native_source);
    // The owner and frame stay in the Embed but no document is made, so NativeElementOf returns
    // null for this key.
    if (blink::ChooseDocumentClass(false, embed->frame->IsNativeEmbedFrame(), "text/html") !=
        blink::DocumentClass::kNative) {
        return;  // the model only holds qualifying owners
    }
    // The embed's URL is never loaded: the native document ignores its bytes.
    embed->document = std::make_unique<blink::NativeDocument>(embed->frame.get());
    gfx::Size size(owner.layout_width, owner.layout_height);
    embed->document->SetLayoutViewSize(size);
    // By now the document is stored in the Embed and has its viewport size; a bridge request made
    // during parsing depends on the former to find its client.
    embed->document->parser()->Finish();
    blink::HTMLNativeElement* element = embed->document->native_element();
    if (!element) return;
    // The layout object is first made here, after parsing; later calls to Update only resize it.
    element->CreateLayoutObject()->SetLayoutSize(size);
}

}  // namespace content
