#include "port/content/renderer/media/native_embed_frame_bridge.h"

#include <cmath>

#include "base/logging.h"
#include "port/gpu/ipc/common/gpu_channel_native_mojom.h"
#include "port/media/mojo/mojom/native_bridge_mojom.h"

namespace content {

namespace {

int32_t Scaled(int32_t side, double ratio)
{
    if (side <= 0) return 0;
    double scaled = static_cast<double>(side) * (1.0 / ratio);
    return static_cast<int32_t>(std::ceil(scaled - 1e-9));
}

}  // namespace

gfx::Size NativeEmbedReportedSize(int32_t width, int32_t height, double device_pixel_ratio)
{
    double ratio = device_pixel_ratio > 0 ? device_pixel_ratio : 1;
    return gfx::Size(Scaled(width, ratio), Scaled(height, ratio));
}

int32_t GenerateRouteId()
{
    static std::atomic<int32_t> next {1};
    return next.fetch_add(1);
}

NativeEmbedFrameBridge::NativeEmbedFrameBridge(base::ScopedFD host, base::ScopedFD gpu_channel)
{
    host_.Bind(std::move(host));
    gpu_channel_.Bind(std::move(gpu_channel));
}

NativeEmbedFrameBridge::~NativeEmbedFrameBridge()
{
    for (auto& entry : elements_) Destroy(&entry.second);
}

int32_t NativeEmbedFrameBridge::NativeEmbedIdOf(int owner_key) const
{
    auto it = elements_.find(owner_key);
    return it == elements_.end() ? -1 : it->second.native_embed_id;
}

void NativeEmbedFrameBridge::Update(const std::vector<NativeEmbedOwnerState>& owners, double device_pixel_ratio)
{
    std::map<int, const NativeEmbedOwnerState*> current;
    for (const NativeEmbedOwnerState& owner : owners) current[owner.owner_key] = &owner;
    for (auto it = elements_.begin(); it != elements_.end();) {
        if (current.count(it->first)) {
            ++it;
            continue;
        }
        Destroy(&it->second);
        it = elements_.erase(it);
    }
    for (const NativeEmbedOwnerState& owner : owners) {
        auto found = elements_.find(owner.owner_key);
        if (found == elements_.end()) {
            Load(owner, device_pixel_ratio, &elements_[owner.owner_key]);
            continue;
        }
        Element& element = found->second;
        gfx::Size size = NativeEmbedReportedSize(owner.layout_width, owner.layout_height, device_pixel_ratio);
        if (element.native_embed_id == -1 || size == element.size) continue;
        LOG(INFO) << "[NativeEmbed] HTMLNativeElement::SizeChanged size " << owner.layout_width << "x"
                  << owner.layout_height;
        element.size = size;
        SendToObservers(&element, media::mojom::EncodeOnNativeSizeChanged(size));
    }
}

void NativeEmbedFrameBridge::Load(const NativeEmbedOwnerState& owner, double ratio, Element* element)
{
    LOG(INFO) << "[NativeEmbed] HTMLNativeElement::LoadForWebNative";
    element->bridge_id = next_bridge_id_++;
    // A new observer connection for this load, its receiver to the browser.
    base::ScopedFD remote_end, receiver_end;
    if (!mojo::CreateMessagePipe(&remote_end, &receiver_end)) return;
    auto observer = std::make_unique<mojo::Remote>();
    if (!observer->Bind(std::move(remote_end))) return;
    element->observers.push_back(std::move(observer));
    mojo::Message bind = media::mojom::EncodeBindObserver(std::move(receiver_end), element->bridge_id);
    host_.Send(bind.name, std::move(bind.payload), std::move(bind.handles));

    // The native texture, synchronously.
    base::ScopedFD texture_remote, texture_receiver;
    if (!mojo::CreateMessagePipe(&texture_remote, &texture_receiver)) return;
    element->route_id = GenerateRouteId();
    mojo::Message create = gpu::mojom::EncodeCreateNativeTexture(element->route_id, std::move(texture_receiver));
    mojo::Message reply;
    std::string error;
    int32_t native_embed_id = -1;
    if (!gpu_channel_.SyncCall(create.name, std::move(create.payload), std::move(create.handles), &reply) ||
        !gpu::mojom::DecodeCreateNativeTextureReply(reply, &native_embed_id, &error) || native_embed_id == -1) {
        return;  // no surface: nothing is reported
    }
    element->stream_texture = std::move(texture_remote);
    LOG(INFO) << "[NativeEmbed] HTMLNativeElement::OnCreateNativeSurface.";
    element->native_embed_id = native_embed_id;
    element->size = NativeEmbedReportedSize(owner.layout_width, owner.layout_height, ratio);
    SendToObservers(element, media::mojom::EncodeSetEmbedElementId(owner.embed_element_id));
    SendToObservers(element, media::mojom::EncodeSetNativeSource(owner.native_source));
    SendToObservers(element, media::mojom::EncodeOnNativeSurfaceCreated(native_embed_id, element->size, owner.native_type));
}

void NativeEmbedFrameBridge::Destroy(Element* element)
{
    if (element->native_embed_id != -1) {
        SendToObservers(element, media::mojom::EncodeOnNativeEmbedDestroyed());
        mojo::Message flush = gpu::mojom::EncodeFlushDeferredRequests({element->route_id});
        gpu_channel_.Send(flush.name, std::move(flush.payload));
    }
    element->observers.clear();
    element->native_embed_id = -1;
}

void NativeEmbedFrameBridge::SendToObservers(Element* element, const mojo::Message& message)
{
    for (const std::unique_ptr<mojo::Remote>& observer : element->observers) {
        observer->Send(message.name, message.payload);
    }
}

}  // namespace content
