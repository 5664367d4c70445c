// One per render process: takes the bridge's frame-to-browser messages off
// the process's channel, finds the dispatcher host of the sending frame and
// answers on the UI thread, or on the thread pool for objects with
// automatic ids, so that those calls never wait for a busy UI thread.
#ifndef MIVO_PORT_MV_GIN_JAVASCRIPT_BRIDGE_MESSAGE_FILTER_H
#define MIVO_PORT_MV_GIN_JAVASCRIPT_BRIDGE_MESSAGE_FILTER_H

#include <cstdint>
#include <map>
#include <mutex>

#include "base/feature_list.h"
#include "content/browser/render_frames.h"

namespace PEXA {

class MvGinJavascriptBridgeDispatcherHost;

// Off by default.
extern const base::Feature kMBIMode;

class MvGinJavascriptBridgeMessageFilter : public content::BrowserMessageFilter,
                                           public content::RenderProcessHostObserver {
public:
    static constexpr char kUserDataKey[] = "MvGinJavascriptBridgeMessageFilter";

    // UI thread. Null when the process has none and create is false.
    static CefRefPtr<MvGinJavascriptBridgeMessageFilter> GetOrCreateForProcess(content::RenderProcessHost* process,
                                                                               bool create);
    void RegisterFrame(MvGinJavascriptBridgeDispatcherHost* host, content::RenderFrameHost* frame);
    void ForgetHost(MvGinJavascriptBridgeDispatcherHost* host);
    // A reference to the host of the routing id, or null (logged).
    CefRefPtr<MvGinJavascriptBridgeDispatcherHost> HostForCurrentRoutingId(int32_t routing_id);

    // IO thread: every message of class 8 is taken.
    bool OnMessageReceived(const IPC::Message& message) override;
    void RenderProcessExited(content::RenderProcessHost* process) override;

    // Runs one request; any thread (public for the fuzz target).
    void HandleMessage(const IPC::Message& message);

protected:
    explicit MvGinJavascriptBridgeMessageFilter(content::RenderProcessHost* process);
    ~MvGinJavascriptBridgeMessageFilter() override;

private:
    std::mutex mutex_;
    std::map<int32_t, CefRefPtr<MvGinJavascriptBridgeDispatcherHost>> hosts_;
};

// Only with "MBIMode": the same frame bookkeeping, no messages handled.
class MvGinJavascriptBridgeObjectDeletionMessageFilter : public content::BrowserMessageFilter,
                                                         public content::RenderProcessHostObserver {
public:
    static constexpr char kUserDataKey[] = "MvGinJavascriptBridgeObjectDeletionMessageFilter";
    static CefRefPtr<MvGinJavascriptBridgeObjectDeletionMessageFilter> GetOrCreateForProcess(
        content::RenderProcessHost* process, bool create);
    void RegisterFrame(MvGinJavascriptBridgeDispatcherHost* host, content::RenderFrameHost* frame);
    void ForgetHost(MvGinJavascriptBridgeDispatcherHost* host);
    bool OnMessageReceived(const IPC::Message& message) override
    {
        (void)message;
        return false;
    }
    void RenderProcessExited(content::RenderProcessHost* process) override;

private:
    explicit MvGinJavascriptBridgeObjectDeletionMessageFilter(content::RenderProcessHost* process);
    ~MvGinJavascriptBridgeObjectDeletionMessageFilter() override = default;
    std::mutex mutex_;
    std::map<int32_t, CefRefPtr<MvGinJavascriptBridgeDispatcherHost>> hosts_;
};

}  // namespace PEXA

#endif
