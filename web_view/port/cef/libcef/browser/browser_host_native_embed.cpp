/*
 * Turns an embed's status report into a lifecycle record and hands it to the client within the
 * same call. The surface id comes from the GPU registry, with a map kept per embed as the
 * fallback.
 */
#include "port/cef/libcef/browser/browser_host_native_embed.h"

#include "base/logging.h"
#include "port/gpu/ipc/service/native_embed_surface_registry.h"

void CefBrowserHostNativeEmbed::OnNativeEmbedStatusUpdate(const content::NativeEmbedInfo& info, int32_t status)
{
    if (!client_) return;
    LOG(INFO) << "[NativeEmbed] OnNativeEmbedStatusUpdate state is:" << status;
    if (status < content::kNativeEmbedCreate || status > content::kNativeEmbedDestroy) return;
    CefNativeEmbedLifecycleData data;
    data.status = status;
    data.surface_id = gpu::NativeEmbedSurfaceRegistry::GetInstance()->GetSurfaceId(info.native_embed_id);
    if (data.surface_id.empty()) {
        auto known = surface_ids_.find(info.native_embed_id);
        if (known != surface_ids_.end()) data.surface_id = known->second;
    } else {
        surface_ids_[info.native_embed_id] = data.surface_id;
    }
    // Runs after the lookup, so a destroy whose surface has left the registry still reports the
    // remembered id; a later embed with the same number starts without one.
    if (status == content::kNativeEmbedDestroy) surface_ids_.erase(info.native_embed_id);
    data.embed_id = std::to_string(info.native_embed_id);
    data.embed_element_id = info.embed_element_id;
    data.width = info.native_size.width();
    data.height = info.native_size.height();
    data.native_type = info.native_type;
    data.native_source = info.native_source;
    data.url = info.url;
    client_->OnNativeEmbedLifecycleChange(data);
}

