#include "port/third_party/blink/renderer/platform/web_native_bridge_impl.h"

#include <atomic>
#include <string>

#include "base/logging.h"
#include "base/task.h"
#include "gpu/ipc/common/stream_texture_mojom.h"
#include "port/gpu/ipc/common/gpu_channel_native_mojom.h"

namespace blink {

int32_t GenerateRouteId()
{
    static std::atomic<int32_t> next {1};
    return next.fetch_add(1);
}

WebNativeBridgeImpl::WebNativeBridgeImpl(WebNativeBridgeClient* client, WebNativeDelegate* delegate,
                                         mojo::Remote* gpu_channel)
    : client_(client),
      delegate_(delegate),
      gpu_channel_(gpu_channel),
      shared_images_(gpu_channel),
      bridge_id_(delegate->AddObserver(this))
{
}

WebNativeBridgeImpl::~WebNativeBridgeImpl()
{
    *alive_ = false;
    client_->OnNativeEmbedDestroyed();
    delegate_->RemoveObserver(bridge_id_);
    client_->SetCcLayer(nullptr);
    if (layer_ && layer_->has_frame()) shared_images_.DestroySharedImage(0, layer_->frame().mailbox);
    if (stream_texture_.is_bound()) {
        stream_texture_client_.Reset();
        stream_texture_.Reset();
        shared_images_.EnqueueDeferredRequest(gpu::mojom::DeferredRequest::DestroyNativeTexture(route_id_));
    }
    shared_images_.Flush();
}

void WebNativeBridgeImpl::StartPipeline()
{
    LOG(INFO) << "[NativeEmbed] WebNativeBridgeImpl::StartPipeline.";
    if (started_) return;
    started_ = true;
    // The metadata report: the layer, not opaque, before any frame.
    layer_ = std::make_shared<WebNativeLayer>();
    client_->SetCcLayer(layer_);
    // The texture comes from a later task, as the pipeline's start does.
    std::shared_ptr<base::TaskRunner> runner = base::GetCurrentTaskRunner();
    if (!runner) return;
    std::weak_ptr<bool> alive = alive_;
    runner->PostTask([this, alive] {
        if (!alive.expired() && *alive.lock()) CreateNativeTexture();
    });
}

void WebNativeBridgeImpl::CreateNativeTexture()
{
    if (!gpu_channel_ || !gpu_channel_->is_bound()) return;
    base::ScopedFD texture_end, receiver_end;
    if (!mojo::CreateMessagePipe(&texture_end, &receiver_end)) return;
    int32_t route_id = GenerateRouteId();
    mojo::Message create = gpu::mojom::EncodeCreateNativeTexture(route_id, std::move(receiver_end));
    mojo::Message reply;
    std::string error;
    int32_t native_embed_id = -1;
    if (!gpu_channel_->SyncCall(create.name, std::move(create.payload), std::move(create.handles), &reply)) return;
    if (!gpu::mojom::DecodeCreateNativeTextureReply(reply, &native_embed_id, &error)) {
        LOG(ERROR) << "[NativeEmbed] " << error;
        return;
    }
    if (native_embed_id == -1) return;  // no surface: nothing is reported
    route_id_ = route_id;
    stream_texture_.Bind(std::move(texture_end));
    base::ScopedFD client_end, client_receiver;
    if (mojo::CreateMessagePipe(&client_end, &client_receiver) &&
        stream_texture_client_.Bind(std::move(client_receiver), [this](mojo::Message message, mojo::Responder) {
            OnStreamTextureClientCall(std::move(message));
        })) {
        mojo::Message listen = gpu::mojom::EncodeStartListening(std::move(client_end));
        stream_texture_.Send(listen.name, std::move(listen.payload), std::move(listen.handles));
    }
    LOG(INFO) << "[NativeEmbed] Running create_texture_cb callback.";
    client_->OnCreateNativeSurface(native_embed_id);
}

void WebNativeBridgeImpl::OnStreamTextureClientCall(mojo::Message message)
{
    gpu::mojom::StreamTextureCall call;
    std::string error;
    if (!gpu::mojom::DecodeStreamTextureClientCall(&message, &call, &error)) {
        stream_texture_client_.ReportBadMessage(error);
        return;
    }
    if (!layer_) return;
    if (call.ordinal == gpu::mojom::kOnFrameWithInfoAvailable) {
        WebNativeVideoFrame frame;
        frame.mailbox = call.mailbox;
        frame.coded_size = call.size;
        frame.visible_rect = call.visible_rect;
        frame.natural_size = call.visible_rect.size();
        gpu::Mailbox replaced = layer_->has_frame() ? layer_->frame().mailbox : gpu::Mailbox();
        shared_images_.NotifyMailboxAdded(frame.mailbox, gpu::mojom::kNativeEmbedSharedImageUsage);
        layer_->SetFrame(frame);
        if (!replaced.IsZero()) shared_images_.DestroySharedImage(0, replaced);
        shared_images_.Flush();
    } else if (!layer_->has_frame()) {
        return;  // new content, but no image to show it in yet
    }
    client_->Repaint();
}

void WebNativeBridgeImpl::SetNativeSize(const gfx::Size& size)
{
    native_size_ = size;
    if (!stream_texture_.is_bound() || size == last_sent_size_) return;
    last_sent_size_ = size;
    mojo::Message update = gpu::mojom::EncodeUpdateRotatedVisibleSize(size);
    stream_texture_.Send(update.name, std::move(update.payload));
}

}  // namespace blink
