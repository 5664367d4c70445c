/*
 * Turns the pipe calls of renderers into status updates for the client. A HostImpl per frame
 * decodes requests to bind an observer and hands them to CreateObserver, which keeps one
 * ObserverImpl per frame and bridge id. An observer's calls write to records_, which the manager
 * shares with its observers, and go out through ReportStatus. A destroy call, a lost pipe, a
 * deleted frame and the manager's own end all meet in ReportDestroyedOnce. That method reads the
 * stored record, so observers must be gone before their records are erased.
 */
#include "port/content/browser/media/native_bridge_manager.h"

#include <vector>

#include "base/logging.h"
#include "base/task.h"
#include "mojo/bindings.h"
#include "port/media/mojo/mojom/native_bridge_mojom.h"

namespace content {

namespace {

// A pipe end is dropped from a task: its own read loop may be on the stack.
template <typename T>
void DeleteSoon(std::unique_ptr<T> object)
{
    // Shared, because a task held in a std::function must be copyable and a captured unique_ptr is
    // not. The task body is empty: the object dies when the runner drops the task.
    std::shared_ptr<T> shared(std::move(object));
    std::shared_ptr<base::TaskRunner> runner = base::GetCurrentTaskRunner();
    if (!runner || !runner->PostTask([shared] {})) return;  // the last reference then goes here
}

}  // namespace

GlobalRenderFrameHostId FrameKeyOf(RenderFrameHost* frame)
{
    // A frame without a process gets child id -1, so routing id 7 then gives the key (-1, 7).
    GlobalRenderFrameHostId key;
    key.child_id = frame->GetProcess() ? frame->GetProcess()->GetID() : -1;
    key.frame_routing_id = frame->GetRoutingID();
    return key;
}

std::string NativeEmbedInfo::ToString() const
{
    return "[NativeEmbed] native embed id: " + std::to_string(native_embed_id) + ", url: " + url +
           ", embed element id: " + embed_element_id + ", native type: " + native_type +
           ", native source: " + native_source + ", native size: " + std::to_string(native_size.width()) + "x" +
           std::to_string(native_size.height());
}

// The frame's NativeBridgeHost: any number of renderer connections.
class NativeBridgeManager::HostImpl {
public:
    HostImpl(const GlobalRenderFrameHostId& frame, NativeBridgeManager* manager) : frame_(frame), manager_(manager) {}

    void Bind(base::ScopedFD fd)
    {
        int id = next_id_++;
        auto receiver = std::make_unique<mojo::Receiver>();
        // The handlers need the receiver after its unique_ptr has moved into receivers_; the move
        // leaves the object at the same address, so raw stays valid as long as the entry does.
        mojo::Receiver* raw = receiver.get();
        bool bound = raw->Bind(std::move(fd), [this, raw](mojo::Message message, mojo::Responder) {
            media::mojom::BindObserverParams params;
            std::string error;
            if (!media::mojom::DecodeNativeBridgeHostCall(&message, &params, &error)) {
                raw->ReportBadMessage(error);
                return;
            }
            manager_->CreateObserver(frame_, params.bridge_id, std::move(params.observer));
        });
        // A receiver that failed to bind is destroyed here and never enters receivers_; its id is
        // simply skipped.
        if (!bound) return;
        raw->set_disconnect_handler([this, id] {
            auto it = receivers_.find(id);
            if (it == receivers_.end()) return;
            // Taken out of the map before the erase, which would otherwise destroy the receiver,
            // and this handler with it, while the handler is still running.
            std::unique_ptr<mojo::Receiver> gone = std::move(it->second);
            receivers_.erase(it);
            DeleteSoon(std::move(gone));
        });
        receivers_[id] = std::move(receiver);
    }
    size_t connection_count() const { return receivers_.size(); }

private:
    GlobalRenderFrameHostId frame_;
    NativeBridgeManager* manager_;
    int next_id_ = 1;
    std::map<int, std::unique_ptr<mojo::Receiver>> receivers_;
};

// One embed's NativeBridgeObserver.
class NativeBridgeManager::ObserverImpl {
public:
    ObserverImpl(const Key& key, NativeBridgeManager* manager) : key_(key), manager_(manager) {}
    // Destroying an observer reports the embed destroyed (once per record).
    ~ObserverImpl() { Shutdown(); }

    // The destroy report needs manager_, so it comes before the pointer is cleared. A null
    // manager_ marks the observer as finished: the destructor's call after OnObserverDisconnected
    // returns at once, and Dispatch ignores calls.
    void Shutdown()
    {
        if (!manager_) return;
        OnNativeEmbedDestroyed();
        manager_ = nullptr;
        receiver_.Reset();
    }

    void Bind(base::ScopedFD fd)
    {
        // Binding again replaces the earlier connection. With an invalid fd the observer stays in
        // observers_ without a pipe and keeps its element id and source.
        receiver_.Reset();
        if (!fd.is_valid()) return;
        bool bound = receiver_.Bind(std::move(fd), [this](mojo::Message message, mojo::Responder) {
            media::mojom::NativeBridgeObserverCall call;
            std::string error;
            if (!media::mojom::DecodeNativeBridgeObserverCall(&message, &call, &error)) {
                receiver_.ReportBadMessage(error);
                return;
            }
            Dispatch(call);
        });
        if (!bound) return;
        // The handler captures the manager and key in place of this, as OnObserverDisconnected
        // finds the observer through the map and does nothing when the entry is gone.
        NativeBridgeManager* manager = manager_;
        Key key = key_;
        receiver_.set_disconnect_handler([manager, key] { manager->OnObserverDisconnected(key); });
    }

private:
    void Dispatch(const media::mojom::NativeBridgeObserverCall& call)
    {
        if (!manager_) return;
        switch (call.ordinal) {
        // The element id and the source are only remembered here and copied into the record at
        // creation. Sent after the creation, they change neither the stored record nor its later
        // updates.
        case media::mojom::kSetEmbedElementId:
            embed_element_id_ = call.text;
            break;
        case media::mojom::kSetNativeSource:
            native_source_ = call.text;
            break;
        case media::mojom::kOnNativeSurfaceCreated: {
            NativeEmbedInfo record;
            record.native_embed_id = call.native_embed_id;
            record.url = manager_->GetVisibleURL();
            record.embed_element_id = embed_element_id_;
            record.native_type = call.text;
            record.native_source = native_source_;
            record.native_size = call.size;
            // A second creation under the key keeps the first record.
            manager_->StoreRecordIfAbsent(key_, record);
            // Reports the new record even when an older one stays stored. If embed 1 and then
            // embed 2 are created under one key, both creates go out, but later updates and the
            // destroy carry embed 1.
            manager_->ReportStatus(record, kNativeEmbedCreate);
            break;
        }
        case media::mojom::kOnNativeSizeChanged: {
            auto stored = manager_->records_.find(key_);
            // A size change before any creation has no record to update and is dropped without a
            // status.
            if (stored == manager_->records_.end()) return;
            stored->second.info.native_size = call.size;
            // The client gets a copy, so a callback that leads to the record being erased does not
            // leave it with a dangling reference.
            NativeEmbedInfo copy = stored->second.info;
            manager_->ReportStatus(copy, kNativeEmbedUpdate);
            break;
        }
        case media::mojom::kOnNativeEmbedDestroyed:
            OnNativeEmbedDestroyed();
            break;
        default:
            break;
        }
    }

    void OnNativeEmbedDestroyed()
    {
        if (manager_) manager_->ReportDestroyedOnce(key_);
    }

    Key key_;
    NativeBridgeManager* manager_;
    std::string embed_element_id_;
    std::string native_source_;
    mojo::Receiver receiver_;
};

NativeBridgeManager::NativeBridgeManager(WebContentsFrames* web_contents, NativeBridgeManagerClient* client)
    : WebContentsObserver(web_contents), client_(client)
{
}

NativeBridgeManager::~NativeBridgeManager()
{
    // The order is spelled out because members die in reverse order of declaration, which would
    // take records_ before the observers that still look up their records in it. Moving the map to
    // a local leaves observers_ empty while the client is being called.
    std::map<Key, std::unique_ptr<ObserverImpl>> observers = std::move(observers_);
    observers_.clear();
    observers.clear();
    hosts_.clear();
    records_.clear();
}

void NativeBridgeManager::BindHost(const GlobalRenderFrameHostId& frame, base::ScopedFD receiver)
{
    // The host is made even when the receiver is invalid, so it counts in host_count() with no
    // connections.
    std::unique_ptr<HostImpl>& host = hosts_[frame];
    if (!host) host = std::make_unique<HostImpl>(frame, this);
    if (receiver.is_valid()) host->Bind(std::move(receiver));
}

void NativeBridgeManager::CreateObserver(const GlobalRenderFrameHostId& frame, int32_t bridge_id,
                                         base::ScopedFD receiver)
{
    Key key(frame, bridge_id);
    // A second request for the same key reuses the observer and swaps its pipe.
    std::unique_ptr<ObserverImpl>& observer = observers_[key];
    if (!observer) observer = std::make_unique<ObserverImpl>(key, this);
    observer->Bind(std::move(receiver));
}

bool NativeBridgeManager::StoreRecordIfAbsent(const Key& key, const NativeEmbedInfo& record)
{
    return records_.emplace(key, StoredRecord {record, false}).second;
}

// The pointer leads into records_. Inserting other records does not move it, but it ends with its
// record, in ForgetFrame or the destructor.
const NativeEmbedInfo* NativeBridgeManager::FindRecord(const Key& key) const
{
    auto it = records_.find(key);
    return it == records_.end() ? nullptr : &it->second.info;
}

void NativeBridgeManager::ReportDestroyedOnce(const Key& key)
{
    auto it = records_.find(key);
    if (it == records_.end() || it->second.destroy_reported) return;
    // Set before the client is called, so a nested call for the same key returns early and does
    // not report twice.
    it->second.destroy_reported = true;
    NativeEmbedInfo copy = it->second.info;
    ReportStatus(copy, kNativeEmbedDestroy);
}

void NativeBridgeManager::ReportStatus(const NativeEmbedInfo& record, int32_t status)
{
    client_->OnNativeEmbedStatusUpdate(record, status);
}

// Runs from the observer's own receiver, hence the posted deletion. The entry leaves observers_
// before Shutdown calls the client, while the record stays stored until its frame is forgotten.
void NativeBridgeManager::OnObserverDisconnected(const Key& key)
{
    auto it = observers_.find(key);
    if (it == observers_.end()) return;
    std::unique_ptr<ObserverImpl> observer = std::move(it->second);
    observers_.erase(it);
    observer->Shutdown();
    DeleteSoon(std::move(observer));
}

void NativeBridgeManager::RenderFrameDeleted(RenderFrameHost* frame)
{
    ForgetFrame(FrameKeyOf(frame));
}

void NativeBridgeManager::ForgetFrame(const GlobalRenderFrameHostId& frame)
{
    // The host goes first, taking with it the connections that could ask for new observers in this
    // frame.
    hosts_.erase(frame);
    // Observers are collected and destroyed after the loop, as their destructors call the client
    // and must not run while an iterator over observers_ is in use. With records for bridge ids 4
    // and 5, and 4 already reported destroyed, only 5 reports here.
    std::vector<std::unique_ptr<ObserverImpl>> gone;
    for (auto it = observers_.begin(); it != observers_.end();) {
        if (it->first.first == frame) {
            gone.push_back(std::move(it->second));
            it = observers_.erase(it);
        } else {
            ++it;
        }
    }
    gone.clear();  // each reports its destroy
    // Records go last, because the reports just made read them.
    for (auto it = records_.begin(); it != records_.end();) {
        it = it->first.first == frame ? records_.erase(it) : std::next(it);
    }
}

}  // namespace content
