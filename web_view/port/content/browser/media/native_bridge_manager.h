// The browser's end of native embeds for one web contents: it implements
// media.mojom.NativeBridgeHost for the web contents' frames, keeps one
// media.mojom.NativeBridgeObserver per embed and the first creation record
// of each, and turns the renderer's reports into status updates (0 create,
// 1 update, 2 destroy). UI thread only (the pipes need its epoll pump).
#ifndef MIVO_PORT_CONTENT_BROWSER_MEDIA_NATIVE_BRIDGE_MANAGER_H
#define MIVO_PORT_CONTENT_BROWSER_MEDIA_NATIVE_BRIDGE_MANAGER_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

#include "base/scoped_fd.h"
#include "content/browser/render_frames.h"
#include "ui/gfx/geometry/rect.h"

namespace content {

// A render frame host's global id: render process id and frame routing id.
struct GlobalRenderFrameHostId {
    int32_t child_id = 0;
    int32_t frame_routing_id = 0;
    bool operator<(const GlobalRenderFrameHostId& o) const
    {
        return std::tie(child_id, frame_routing_id) < std::tie(o.child_id, o.frame_routing_id);
    }
    bool operator==(const GlobalRenderFrameHostId& o) const
    {
        return child_id == o.child_id && frame_routing_id == o.frame_routing_id;
    }
};

GlobalRenderFrameHostId FrameKeyOf(RenderFrameHost* frame);

enum NativeEmbedStatus : int32_t {
    kNativeEmbedCreate = 0,
    kNativeEmbedUpdate = 1,
    kNativeEmbedDestroy = 2,
};

struct NativeEmbedInfo {
    int32_t native_embed_id = 0;
    std::string url;  // the web contents' visible URL at creation, as text
    std::string embed_element_id;
    std::string native_type;
    std::string native_source;
    gfx::Size native_size;

    // "[NativeEmbed] native embed id: 1, url: ..., native size: 151x101".
    std::string ToString() const;
};

// What the manager reports to: its web contents.
class NativeBridgeManagerClient {
public:
    virtual ~NativeBridgeManagerClient() = default;
    // Empty when there is no navigation entry.
    virtual std::string GetVisibleURL() = 0;
    virtual void OnNativeEmbedStatusUpdate(const NativeEmbedInfo& info, int32_t status) = 0;
};

class NativeBridgeManager : public WebContentsObserver {
public:
    using Key = std::pair<GlobalRenderFrameHostId, int32_t>;  // frame key, bridge id

    // client: not owned, outlives the manager.
    NativeBridgeManager(WebContentsFrames* web_contents, NativeBridgeManagerClient* client);
    // Observers go first (each reporting destroy for its stored record),
    // then the host bindings, then the records.
    ~NativeBridgeManager() override;

    // Binds one more renderer connection of the frame's host; an invalid
    // receiver is dropped.
    void BindHost(const GlobalRenderFrameHostId& frame, base::ScopedFD receiver);
    // The observer for (frame, bridge id), made when there is none, bound
    // to receiver (an invalid one unbinds it).
    void CreateObserver(const GlobalRenderFrameHostId& frame, int32_t bridge_id, base::ScopedFD receiver);
    // False (and nothing changes) when a record is stored under the key.
    bool StoreRecordIfAbsent(const Key& key, const NativeEmbedInfo& record);
    // Null when none is stored.
    const NativeEmbedInfo* FindRecord(const Key& key) const;
    // Reports destroy for the stored record unless that was done before:
    // one destroy per stored record, however the embed went away.
    void ReportDestroyedOnce(const Key& key);
    void ReportStatus(const NativeEmbedInfo& record, int32_t status);
    std::string GetVisibleURL() { return client_->GetVisibleURL(); }

    // WebContentsObserver:
    void RenderFrameDeleted(RenderFrameHost* frame) override;

    size_t host_count() const { return hosts_.size(); }
    size_t observer_count() const { return observers_.size(); }
    size_t record_count() const { return records_.size(); }

    class HostImpl;
    class ObserverImpl;

private:
    struct StoredRecord {
        NativeEmbedInfo info;
        bool destroy_reported = false;
    };
    void OnObserverDisconnected(const Key& key);
    void ForgetFrame(const GlobalRenderFrameHostId& frame);

    NativeBridgeManagerClient* client_;
    std::map<GlobalRenderFrameHostId, std::unique_ptr<HostImpl>> hosts_;
    std::map<Key, std::unique_ptr<ObserverImpl>> observers_;
    std::map<Key, StoredRecord> records_;
};

}  // namespace content

#endif
