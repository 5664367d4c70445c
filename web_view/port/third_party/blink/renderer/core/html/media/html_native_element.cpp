/*
 * Loads native content for an element and reports its life to the browser. ScheduleLoadResource
 * resets the state and starts a timer, LoadForWebNative creates the bridge and its message pipes,
 * and the bridge then calls back with surface, size and destruction news that goes out through
 * observer_remotes_. Those pipes have to outlive the bridge wherever its destruction is to be
 * reported. Delayed work checks alive_, load_pending_ or the event generation before acting, since
 * the element may have died or restarted meanwhile.
 */
#include "port/third_party/blink/renderer/core/html/media/html_native_element.h"

#include <cmath>
#include <map>
#include <mutex>

#include "base/logging.h"
#include "port/media/mojo/mojom/native_bridge_mojom.h"
#include "port/third_party/blink/renderer/core/html/html_plugin_element_native.h"
#include "port/third_party/blink/renderer/core/layout/layout_native.h"

namespace blink {

namespace {

// Every renderer thread of this process shares the map.
std::mutex& NativeElementSetsLock()
{
    // Allocated and left in place, like the map below, so neither is destroyed while threads still
    // use it at process exit.
    static auto* lock = new std::mutex();
    return *lock;
}

std::map<const Document*, std::set<HTMLNativeElement*>>& NativeElementSets()
{
    static auto* sets = new std::map<const Document*, std::set<HTMLNativeElement*>>();
    return *sets;
}

void AddToSet(const Document* document, HTMLNativeElement* element)
{
    std::lock_guard<std::mutex> hold(NativeElementSetsLock());
    NativeElementSets()[document].insert(element);
}

void RemoveFromSet(const Document* document, HTMLNativeElement* element)
{
    std::lock_guard<std::mutex> hold(NativeElementSetsLock());
    auto it = NativeElementSets().find(document);
    if (it == NativeElementSets().end()) return;
    it->second.erase(element);
    // Drops the key with its last element, so no entry for a dead document is left to be found by
    // a new one at the same address.
    if (it->second.empty()) NativeElementSets().erase(it);
}

int32_t ScaledSide(int32_t side, double ratio)
{
    if (side <= 0) return 0;
    // Divides by the ratio and rounds up: 100 at ratio 3 gives 33.33, then 34. The small
    // subtraction keeps a product that floating point leaves a hair above a whole number from
    // being rounded up to the next one. The ratio must be positive, which ScaledForDevice ensures.
    return static_cast<int32_t>(std::ceil(static_cast<double>(side) * (1.0 / ratio) - 1e-9));
}

}  // namespace

// Reloads the element when the document it moved from loses its context.
class HTMLNativeElement::MovedFromObserver : public ContextLifecycleObserver {
public:
    explicit MovedFromObserver(HTMLNativeElement* element) : element_(element) {}
    ~MovedFromObserver() override { Detach(); }
    void Attach(Document* document)
    {
        Detach();
        document_ = document;
        document_->AddContextObserver(this);
    }
    void Detach()
    {
        if (document_) document_->RemoveContextObserver(this);
        document_ = nullptr;
    }
    void ContextDestroyed() override
    {
        Detach();
        // Cleared before the reload so that LoadForWebNative takes the element's current document
        // and the new remotes bind through that document's frame.
        element_->moved_from_document_ = nullptr;
        element_->ResetRemotes();
        element_->ScheduleLoadResource();
    }

private:
    HTMLNativeElement* element_;
    Document* document_ = nullptr;
};

std::set<HTMLNativeElement*> HTMLNativeElement::ElementsOf(const Document* document)
{
    std::lock_guard<std::mutex> hold(NativeElementSetsLock());
    auto it = NativeElementSets().find(document);
    return it == NativeElementSets().end() ? std::set<HTMLNativeElement*>() : it->second;
}

HTMLNativeElement::HTMLNativeElement(Document* document) : Element("native"), document_for_sets_(document)
{
    ResetRemotes();
    LocalFrame* frame = document ? document->GetFrame() : nullptr;
    // The strings are copied once; later changes to the owner's attributes do not reach them.
    if (frame && frame->owner()) {
        owner_element_ = frame->owner();
        native_type_ = owner_element_->GetNativeType();
        native_source_ = owner_element_->GetNativeSource();
        embed_element_id_ = owner_element_->GetEmbedElementId();
        LOG(INFO) << "[NativeEmbed] ConstructHTMLNativeElement native type = " << native_type_
                  << ", native source = " << native_source_ << ", embed element id = " << embed_element_id_;
    }
    if (document_for_sets_) {
        AddToSet(document_for_sets_, this);
        document_for_sets_->AddContextObserver(this);
    }
}

HTMLNativeElement::~HTMLNativeElement()
{
    *alive_ = false;
    load_timer_.Stop();
    moved_from_observer_.reset();
    // Before the observer pipes are cleared: the dying bridge sends its destroyed message through
    // them.
    DestroyBridge();
    observer_remotes_.clear();
    if (document_for_sets_) {
        document_for_sets_->RemoveContextObserver(this);
        RemoveFromSet(document_for_sets_, this);
    }
}

void HTMLNativeElement::ResetRemotes()
{
    // Left unbound, which makes the next load ask the browser for the host interface again.
    host_remote_ = std::make_unique<mojo::Remote>();
    observer_remotes_.clear();  // closes the previous connections
    next_observer_id_ = 1;
}

void HTMLNativeElement::InsertedInto(Element* insertion_point)
{
    (void)insertion_point;
    // The state leaves empty once a load is scheduled, so inserting the element again does not
    // restart it.
    if (isConnected() && !GetAttribute("src").empty() && network_state_ == kNetworkEmpty) ScheduleLoadResource();
}

void HTMLNativeElement::ScheduleEvent(const std::string& event_type)
{
    queued_events_.push_back(event_type);
    if (queued_events_.size() > 1) return;  // a dispatch is already posted
    std::shared_ptr<base::TaskRunner> runner = base::GetCurrentTaskRunner();
    if (!runner) return;
    std::weak_ptr<bool> alive = alive_;
    uint64_t generation = event_generation_;
    runner->PostTask([this, alive, generation] {
        // The generation changes when the queue is dropped, so a task posted for the old queue
        // does not deliver events queued since.
        if (alive.expired() || !*alive.lock() || generation != event_generation_) return;
        std::vector<std::string> events;
        // Emptied before the listener runs: an event scheduled from within it starts a new batch
        // with a task of its own.
        events.swap(queued_events_);
        ++event_generation_;
        for (const std::string& event : events) {
            if (event_listener_) event_listener_(event);
        }
    });
}

void HTMLNativeElement::ScheduleLoadResource()
{
    load_timer_.Stop();
    load_pending_ = false;
    queued_events_.clear();
    ++event_generation_;  // a posted dispatch now finds nothing of its own
    // A restart from loading queues "abort" then "emptied" in one batch; a first load from empty
    // queues neither.
    if (network_state_ == kNetworkIdle || network_state_ == kNetworkLoading) ScheduleEvent("abort");
    if (network_state_ != kNetworkEmpty) {
        ScheduleEvent("emptied");
        network_state_ = kNetworkEmpty;
    }
    network_state_ = kNetworkNoSource;
    ReleaseLoadEventDelay();
    load_pending_ = true;
    std::weak_ptr<bool> alive = alive_;
    // Even at zero delay the load runs from the timer, not inside the caller, and repeated calls
    // before it fires collapse into one load.
    load_timer_.Start(base::TimeDelta(), [this, alive] {
        if (!alive.expired() && *alive.lock()) LoadForWebNative();
    });
}

void HTMLNativeElement::LoadForWebNative()
{
    if (!load_pending_) return;
    network_state_ = kNetworkLoading;
    ScheduleEvent("loadstart");
    // After a same-origin move the old document's frame keeps serving loads until its context
    // ends.
    Document* document = moved_from_document_ ? moved_from_document_ : document_for_sets_;
    LocalFrame* frame = document ? document->GetFrame() : nullptr;
    if (!frame) {
        load_pending_ = false;
        return;
    }
    LOG(INFO) << "[NativeEmbed] HTMLNativeElement::LoadForWebNative";
    LocalFrameClient* client = frame->client();
    std::unique_ptr<WebNativeBridge> bridge = client ? client->CreateWebNativeBridge(this, this) : nullptr;
    // The old bridge goes while observer pipes kept from an earlier load can still carry its
    // destroyed message.
    DestroyBridge();
    bridge_ = std::move(bridge);
    if (!bridge_) {
        load_pending_ = false;  // stays loading, nothing reported
        return;
    }
    if (!host_remote_->is_bound()) {
        base::ScopedFD remote_end, receiver_end;
        if (mojo::CreateMessagePipe(&remote_end, &receiver_end) && host_remote_->Bind(std::move(remote_end))) {
            client->GetInterface(media::mojom::kNativeBridgeHostName, std::move(receiver_end));
        }
    }
    base::ScopedFD observer_end, receiver_end;
    if (mojo::CreateMessagePipe(&observer_end, &receiver_end)) {
        auto observer = std::make_unique<mojo::Remote>();
        if (observer->Bind(std::move(observer_end))) {
            // Stored before StartPipeline, since the bridge can report its surface from then on
            // and SendToObservers reaches just the pipes in this map.
            observer_remotes_[next_observer_id_++] = std::move(observer);
            mojo::Message bind = media::mojom::EncodeBindObserver(std::move(receiver_end), bridge_->BridgeId());
            host_remote_->Send(bind.name, std::move(bind.payload), std::move(bind.handles));
        }
    }
    InvalidatePaint();
    bridge_->StartPipeline();
    load_pending_ = false;
}

void HTMLNativeElement::DestroyBridge()
{
    // Taken out first: the bridge's destruction reports back through
    // OnNativeEmbedDestroyed.
    std::unique_ptr<WebNativeBridge> bridge = std::move(bridge_);
    bridge.reset();
}

void HTMLNativeElement::SendToObservers(const mojo::Message& message)
{
    // The payload is not moved because every observer needs it. Handles are not forwarded, so a
    // message carrying them cannot go this way.
    for (auto& entry : observer_remotes_) entry.second->Send(message.name, message.payload);
}

gfx::Size HTMLNativeElement::ScaledForDevice(const gfx::Size& size) const
{
    double ratio = document_for_sets_ ? document_for_sets_->DevicePixelRatio() : 1;
    if (ratio <= 0) ratio = 1;
    return gfx::Size(ScaledSide(size.width(), ratio), ScaledSide(size.height(), ratio));
}

void HTMLNativeElement::Repaint()
{
    if (cc_layer_) cc_layer_->SetNeedsDisplay();
    UpdateCompositing();
    InvalidatePaint();
}

void HTMLNativeElement::SetCcLayer(std::shared_ptr<WebNativeLayer> layer)
{
    if (layer == cc_layer_) return;
    UpdateCompositing();
    cc_layer_ = std::move(layer);
}

void HTMLNativeElement::OnCreateNativeSurface(int32_t native_embed_id)
{
    LOG(INFO) << "[NativeEmbed] HTMLNativeElement::OnCreateNativeSurface.";
    gfx::Size size = layout_object_ ? layout_object_->layout_size() : gfx::Size();
    // The viewport size wins over the layout object's; with neither, an empty size is reported.
    if (document_for_sets_ && document_for_sets_->HasLayoutView()) size = document_for_sets_->LayoutViewSize();
    native_embed_id_ = native_embed_id;
    size = ScaledForDevice(size);
    // Id and source go ahead of the created message, so they are sent by the time the surface is
    // announced.
    SendToObservers(media::mojom::EncodeSetEmbedElementId(embed_element_id_));
    SendToObservers(media::mojom::EncodeSetNativeSource(native_source_));
    SendToObservers(media::mojom::EncodeOnNativeSurfaceCreated(native_embed_id, size, native_type_));
    if (bridge_) bridge_->SetNativeSize(size);
}

void HTMLNativeElement::SizeChanged(const gfx::Size& size)
{
    ScheduleEvent("resize");
    LOG(INFO) << "[NativeEmbed] HTMLNativeElement::SizeChanged size " << size.width() << "x" << size.height();
    UpdateCompositing();
    if (!bridge_) return;
    // At ratio 2, 300x151 becomes 150x76.
    gfx::Size scaled = ScaledForDevice(size);
    bridge_->SetNativeSize(scaled);
    SendToObservers(media::mojom::EncodeOnNativeSizeChanged(scaled));
}

void HTMLNativeElement::OnNativeEmbedDestroyed()
{
    SendToObservers(media::mojom::EncodeOnNativeEmbedDestroyed());
}

void HTMLNativeElement::ContextDestroyed()
{
    queued_events_.clear();
    ++event_generation_;
    load_timer_.Stop();
    load_pending_ = false;
    if (bridge_) {
        // Same order as in the destructor: bridge first, pipes after.
        DestroyBridge();
        observer_remotes_.clear();
    }
    InvalidatePaint();
    network_state_ = kNetworkEmpty;
    ReleaseLoadEventDelay();
    UpdateCompositing();
}

void HTMLNativeElement::DidMoveToNewDocument(Document* old_document, Document* new_document)
{
    // One thread serves every document here, so the timer stays; the load
    // event of the new document is delayed only when the element delays it.
    Document* delayed = delaying_load_event_ ? new_document : old_document;
    if (delayed) delayed->IncrementLoadEventDelayCount();

    if (old_document) {
        // The destructor unregisters from document_for_sets_ alone, so the old document must be
        // left before that pointer changes.
        old_document->RemoveContextObserver(this);
        RemoveFromSet(old_document, this);
    }
    document_for_sets_ = new_document;
    if (new_document) {
        AddToSet(new_document, this);
        new_document->AddContextObserver(this);
    }

    LocalFrame* old_frame = old_document ? old_document->GetFrame() : nullptr;
    LocalFrame* new_frame = new_document ? new_document->GetFrame() : nullptr;
    // With equal top origins the bridge and its pipes carry on, and the reload waits until the old
    // document's context ends. Otherwise, or when either frame is missing, the connections are
    // dropped and a load is scheduled at once.
    if (old_frame && new_frame && old_frame->top_origin() == new_frame->top_origin()) {
        moved_from_document_ = old_document;
        if (!moved_from_observer_) moved_from_observer_ = std::make_unique<MovedFromObserver>(this);
        moved_from_observer_->Attach(old_document);
    } else {
        if (moved_from_observer_) moved_from_observer_->Detach();
        moved_from_document_ = nullptr;
        ResetRemotes();
        ScheduleLoadResource();
    }
    if (old_document && !delaying_load_event_) old_document->DecrementLoadEventDelayCount();
}

LayoutNative* HTMLNativeElement::CreateLayoutObject()
{
    double zoom = 1;
    layout_object_ = std::make_unique<LayoutNative>(this, zoom);
    return layout_object_.get();
}

void HTMLNativeElement::ReleaseLoadEventDelay()
{
    // Guards the count: a second call must not take back a delay held by something else.
    if (!delaying_load_event_) return;
    delaying_load_event_ = false;
    if (document_for_sets_) document_for_sets_->DecrementLoadEventDelayCount();
}

void HTMLNativeElement::InvalidatePaint()
{
    if (layout_object_) layout_object_->SetShouldDoFullPaintInvalidation();
}

void HTMLNativeElement::UpdateCompositing()
{
    if (layout_object_) layout_object_->SetNeedsCompositingUpdate();
}

}  // namespace blink
