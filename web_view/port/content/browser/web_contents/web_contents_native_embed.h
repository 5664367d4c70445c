// What the port adds to a web contents for native embeds: the native
// bridge manager made with it, the per-frame binder of
// "media.mojom.NativeBridgeHost", and the status update that is logged and
// passed to the web contents' delegate (the embedding framework's browser
// host).
#ifndef MIVO_PORT_CONTENT_BROWSER_WEB_CONTENTS_WEB_CONTENTS_NATIVE_EMBED_H
#define MIVO_PORT_CONTENT_BROWSER_WEB_CONTENTS_WEB_CONTENTS_NATIVE_EMBED_H

#include <functional>
#include <memory>
#include <string>

#include "content/browser/browser_interface_binders.h"
#include "port/content/browser/media/native_bridge_manager.h"

namespace content {

class NativeEmbedWebContentsDelegate {
public:
    virtual ~NativeEmbedWebContentsDelegate() = default;
    virtual void OnNativeEmbedStatusUpdate(const NativeEmbedInfo& info, int32_t status) = 0;
};

class WebContentsNativeEmbed : public NativeBridgeManagerClient {
public:
    // visible_url: the web contents' visible URL as text, empty without a
    // navigation entry.
    WebContentsNativeEmbed(WebContentsFrames* web_contents, std::function<std::string()> visible_url);
    ~WebContentsNativeEmbed() override;

    // Registers the "media.mojom.NativeBridgeHost" binder.
    void RegisterBinders(BrowserInterfaceBinders* binders);
    // Binds a frame's pending NativeBridgeHost receiver.
    void BindNativeBridgeHost(RenderFrameHost* frame, base::ScopedFD receiver);
    // Not owned; may be null.
    void SetDelegate(NativeEmbedWebContentsDelegate* delegate) { delegate_ = delegate; }
    NativeBridgeManager* native_bridge_manager() { return manager_.get(); }

    // NativeBridgeManagerClient:
    std::string GetVisibleURL() override;
    // Logs "[NativeEmbed] OnNativeEmbedStatusUpdate " and the record's text,
    // then tells the delegate.
    void OnNativeEmbedStatusUpdate(const NativeEmbedInfo& info, int32_t status) override;

private:
    std::function<std::string()> visible_url_;
    NativeEmbedWebContentsDelegate* delegate_ = nullptr;
    std::unique_ptr<NativeBridgeManager> manager_;
};

}  // namespace content

#endif
