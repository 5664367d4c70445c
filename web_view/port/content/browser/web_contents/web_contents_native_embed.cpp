/*
 * Ties a web contents to its NativeBridgeManager and acts as that manager's client. Frame
 * receivers go through the binder to the manager; URL queries and status updates come back here,
 * to be answered by visible_url_ or handed to the delegate. The binder captures this object, so
 * the object must outlive the binder's use.
 */
#include "port/content/browser/web_contents/web_contents_native_embed.h"

#include "base/logging.h"
#include "port/media/mojo/mojom/native_bridge_mojom.h"

namespace content {

WebContentsNativeEmbed::WebContentsNativeEmbed(WebContentsFrames* web_contents,
                                               std::function<std::string()> visible_url)
    : visible_url_(std::move(visible_url)), manager_(std::make_unique<NativeBridgeManager>(web_contents, this))
{
}

WebContentsNativeEmbed::~WebContentsNativeEmbed()
{
    // Destroyed first, while the callback and delegate pointer that can be reached through this
    // client still exist.
    manager_.reset();
}

void WebContentsNativeEmbed::RegisterBinders(BrowserInterfaceBinders* binders)
{
    binders->Add(media::mojom::kNativeBridgeHostName,
                 [this](RenderFrameHost* frame, base::ScopedFD receiver) { BindNativeBridgeHost(frame, std::move(receiver)); });
}

void WebContentsNativeEmbed::BindNativeBridgeHost(RenderFrameHost* frame, base::ScopedFD receiver)
{
    if (!frame) return;
    manager_->BindHost(FrameKeyOf(frame), std::move(receiver));
}

std::string WebContentsNativeEmbed::GetVisibleURL()
{
    return visible_url_ ? visible_url_() : std::string();
}

void WebContentsNativeEmbed::OnNativeEmbedStatusUpdate(const NativeEmbedInfo& info, int32_t status)
{
    LOG(INFO) << "[NativeEmbed] OnNativeEmbedStatusUpdate " << info.ToString();
    if (delegate_) delegate_->OnNativeEmbedStatusUpdate(info, status);
}

}  // namespace content
