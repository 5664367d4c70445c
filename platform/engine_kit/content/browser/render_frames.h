// The browser side of a page's frames as the port's bridge and script
// injection see them: render processes with their message filters and
// user data, render frames with routing ids, and the frame-tree face of a
// web contents (WebContentsFrames) whose observers hear of its events. The kit feeds them from the
// browser's frame tree; the objects are UI-thread objects unless stated.
#ifndef ENGINE_KIT_CONTENT_BROWSER_RENDER_FRAMES_H
#define ENGINE_KIT_CONTENT_BROWSER_RENDER_FRAMES_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "include/cef_base.h"
#include "content/browser/render_process_host.h"
#include "ipc/ipc_message.h"
#include "mojo/message.h"

namespace content {

class RenderFrameHost {
public:
    RenderFrameHost(RenderProcessHost* process, int32_t routing_id, RenderFrameHost* parent)
        : process_(process), routing_id_(routing_id), parent_(parent)
    {
    }
    RenderProcessHost* GetProcess() const { return process_; }
    int32_t GetRoutingID() const { return routing_id_; }
    RenderFrameHost* GetParent() const { return parent_; }
    bool IsRenderFrameLive() const { return live_; }
    void set_live(bool live) { live_ = live; }
    // Sends a message routed to this frame.
    bool Send(IPC::Message message);

    // Frame-associated interfaces: calls reach the renderer's frame in
    // order with its navigation (the kit installs the route).
    using AssociatedSender = std::function<bool(const std::string& interface_name, mojo::Message message)>;
    void SetAssociatedInterfaceSender(AssociatedSender sender) { associated_sender_ = std::move(sender); }
    bool SendAssociated(const std::string& interface_name, mojo::Message message)
    {
        return associated_sender_ && associated_sender_(interface_name, std::move(message));
    }

private:
    AssociatedSender associated_sender_;
    RenderProcessHost* process_;
    int32_t routing_id_;
    RenderFrameHost* parent_;
    bool live_ = true;
};

class WebContentsFrames;

class WebContentsObserver {
public:
    explicit WebContentsObserver(WebContentsFrames* web_contents);
    virtual ~WebContentsObserver();
    WebContentsObserver(const WebContentsObserver&) = delete;
    WebContentsObserver& operator=(const WebContentsObserver&) = delete;

    WebContentsFrames* web_contents() const { return web_contents_; }
    virtual void RenderFrameCreated(RenderFrameHost* frame) { (void)frame; }
    virtual void RenderFrameDeleted(RenderFrameHost* frame) { (void)frame; }
    virtual void RenderViewHostChanged(RenderProcessHost* new_process) { (void)new_process; }
    virtual void WebContentsDestroyed() {}

private:
    friend class WebContentsFrames;
    WebContentsFrames* web_contents_;
};

class WebContentsFrames {
public:
    WebContentsFrames() = default;
    ~WebContentsFrames();  // observers hear WebContentsDestroyed, then user data goes
    WebContentsFrames(const WebContentsFrames&) = delete;
    WebContentsFrames& operator=(const WebContentsFrames&) = delete;

    // The frame tree in creation order (main frame first); null without one.
    RenderFrameHost* GetPrimaryMainFrame() const;
    std::vector<RenderFrameHost*> GetFrames() const;
    RenderFrameHost* FindFrameByRoutingId(int32_t routing_id) const;

    // Frame-tree events (the kit calls these from the browser's frame tree).
    RenderFrameHost* CreateFrame(RenderProcessHost* process, int32_t routing_id, RenderFrameHost* parent);
    void DeleteFrame(int32_t routing_id);
    void RenderViewHostChanged(RenderProcessHost* new_process);

    CefRefPtr<CefBaseRefCounted> GetUserData(const std::string& key) const;
    void SetUserData(const std::string& key, CefRefPtr<CefBaseRefCounted> data);

    // Runs on each new frame before observers hear of it (the kit installs
    // its routes there).
    void SetFrameSetUp(std::function<void(RenderFrameHost*)> set_up) { frame_set_up_ = std::move(set_up); }

private:
    friend class WebContentsObserver;
    std::function<void(RenderFrameHost*)> frame_set_up_;
    std::vector<std::unique_ptr<RenderFrameHost>> frames_;
    std::vector<WebContentsObserver*> observers_;
    std::map<std::string, CefRefPtr<CefBaseRefCounted>> user_data_;
};

}  // namespace content

#endif
