/*
 * Turns frames arriving on a texture owner into shared images and notices for one client. Create
 * wires everything up and installs the frame callback last. OnFrameAvailable then latches and
 * announces a frame once a client, a channel and a non-empty size are present, and until then
 * frame_pending_ carries it over. A new mailbox is made only when the geometry changes, and
 * OnSharedImageAnnounced later lets go of the older ones. ReleaseChannel has to run before the
 * channel is destroyed, because channel_ is a raw pointer.
 */
#include "port/gpu/ipc/service/stream_texture_mivo.h"

#include <algorithm>

#include "base/logging.h"
#include "gpu/ipc/common/stream_texture_mojom.h"
#include "port/gpu/ipc/service/native_embed_surface_registry.h"

namespace gpu {

std::shared_ptr<StreamTexture> StreamTexture::Create(GpuChannel* channel, int32_t route_id, base::ScopedFD receiver)
{
    LOG(INFO) << "[NativeEmbed] StreamTexture::Create.";
    std::shared_ptr<SharedContextState> context = channel->gpu_channel_manager()->GetSharedContextState();
    if (!context) return nullptr;
    // This and the owner are settled before the sequence and route are made, so a failed Create
    // leaves nothing behind in the scheduler or the channel.
    if (!context->IsCurrent() && !context->MakeCurrent()) return nullptr;
    std::shared_ptr<NativeImageTextureGLOwner> owner = NativeImageTextureGLOwner::Create(channel->main_runner());
    if (!owner) return nullptr;

    std::shared_ptr<StreamTexture> texture(new StreamTexture(channel, route_id, std::move(owner)));
    texture->shared_context_ = std::move(context);
    texture->shared_image_manager_ = channel->gpu_channel_manager()->shared_image_manager();
    texture->sequence_ = channel->scheduler()->CreateSequence();
    if (receiver.is_valid()) {
        StreamTexture* raw = texture.get();
        // A shared_ptr captured here would be held by the object's own receiver and keep the
        // texture alive for good. The destructor resets the receiver, which bounds the raw
        // pointer's use.
        raw->receiver_.Bind(std::move(receiver), [raw](mojo::Message message, mojo::Responder) {
            raw->OnMessage(std::move(message));
        });
    }
    channel->AddRoute(route_id, texture->sequence_);

    // The callback may fire on the producer's thread: it re-posts itself to
    // the GPU main thread and runs only while the texture exists.
    std::weak_ptr<StreamTexture> weak = texture;
    std::shared_ptr<base::TaskRunner> runner = channel->main_runner();
    // The callable refers to itself only weakly, since a strong reference would be a cycle. The
    // lambda given to the owner holds the strong one.
    auto callback = std::make_shared<std::function<void()>>();
    *callback = [weak, runner, callback_ref = std::weak_ptr<std::function<void()>>(callback)] {
        if (!runner->RunsTasksInCurrentSequence()) {
            std::shared_ptr<std::function<void()>> self = callback_ref.lock();
            // The posted task owns the callable, so it survives until it runs even if the owner
            // drops its callback meanwhile.
            if (self) runner->PostTask([self] { (*self)(); });  // "RunCallback"
            return;
        }
        // The texture is locked only on the GPU main thread, so if this turns out to be the last
        // reference, the destructor's GL and channel work still runs there.
        if (std::shared_ptr<StreamTexture> texture = weak.lock()) texture->OnFrameAvailable();
    };
    texture->texture_owner_->SetFrameAvailableCallback([callback] { (*callback)(); });
    return texture;
}

StreamTexture::StreamTexture(GpuChannel* channel, int32_t route_id, std::shared_ptr<NativeImageTextureGLOwner> owner)
    : texture_owner_(std::move(owner)), channel_(channel), route_id_(route_id)
{
}

StreamTexture::~StreamTexture()
{
    // Unregistered first, so lookups stop returning the window before the owner that supplied it
    // is let go below.
    if (native_embed_id_ != -1) NativeEmbedSurfaceRegistry::GetInstance()->UnregisterSurface(native_embed_id_);
    native_embed_id_ = -1;
    receiver_.Reset();
    client_.Reset();
    if (channel_) ReleaseChannel();
    // Images the renderer still holds live on (their backing keeps the
    // texture); the others go now.
    for (const Mailbox& mailbox : produced_images_) shared_image_manager_->Release(mailbox);
    // The texture is deleted with the shared context current.
    if (shared_context_ && !shared_context_->IsCurrent()) shared_context_->MakeCurrent();
    texture_owner_.reset();
}

int32_t StreamTexture::GetNativeEmbedId()
{
    if (native_embed_id_ != -1) return native_embed_id_;
    uint64_t surface_id = 0;
    // A failure is not cached, so a later call tries again. A success is stored as decimal text:
    // surface id 42 is registered as "42".
    if (!texture_owner_ || !texture_owner_->GetNativeImageSurfaceId(&surface_id)) return -1;
    native_embed_id_ = NativeEmbedSurfaceRegistry::GetInstance()->RegisterSurface(std::to_string(surface_id),
                                                                             texture_owner_->CreateOutputWindow());
    return native_embed_id_;
}

void StreamTexture::OnMessage(mojo::Message message)
{
    mojom::StreamTextureCall call;
    std::string error;
    if (!mojom::DecodeStreamTextureCall(&message, &call, &error)) {
        receiver_.ReportBadMessage(error);
        return;
    }
    // Any ordinal other than kStartListening is handled as a size update, so a further call in the
    // decoder would need its own branch here.
    if (call.ordinal == mojom::kStartListening) {
        StartListening(std::move(call.client));
    } else {
        UpdateRotatedVisibleSize(call.size);
    }
}

void StreamTexture::StartListening(base::ScopedFD client)
{
    // A new client replaces the old one, and an invalid pipe just leaves none. Binding does not
    // deliver a pending frame; the next size update or frame does.
    client_.Reset();
    if (client.is_valid()) client_.Bind(std::move(client));
}

void StreamTexture::UpdateRotatedVisibleSize(const gfx::Size& size)
{
    size_ = size;
    if (frame_pending_) OnFrameAvailable();
}

void StreamTexture::OnFrameAvailable()
{
    // Set before the checks, so a frame that arrives too early is remembered and not latched.
    // Several such frames collapse into this one flag.
    frame_pending_ = true;
    if (!client_.is_bound() || !texture_owner_ || !channel_ || size_.width() == 0 || size_.height() == 0) return;
    texture_owner_->UpdateTexImage();
    frame_pending_ = false;

    gfx::Size coded_size;
    gfx::Rect visible_rect;
    if (!texture_owner_->GetCodedSizeAndVisibleRect(size_, &coded_size, &visible_rect)) {
        coded_size = size_;
        visible_rect = gfx::Rect(size_);
    }
    // With unchanged geometry the mailbox already sent still names this texture, so a bare notice
    // is enough. Two frames of coded size 1920x1088 and visible size 1920x1080 send the full info
    // once, then the notice; a change in the visible rect alone makes a new mailbox.
    if (announced_ && coded_size == last_coded_size_ && visible_rect == last_visible_rect_) {
        client_.Send(mojom::kOnFrameAvailable, mojom::EncodeOnFrameAvailable().payload);
        return;
    }
    announced_ = true;
    last_coded_size_ = coded_size;
    last_visible_rect_ = visible_rect;
    Mailbox mailbox = Mailbox::Generate();
    SharedImageBacking backing;
    backing.texture_target = kNativeImageTextureTarget;
    backing.texture_id = texture_owner_->texture_id();
    backing.size = coded_size;
    backing.texture_owner = texture_owner_;
    // Registered before it is sent, so the mailbox already resolves when the renderer refers to
    // it.
    shared_image_manager_->Register(mailbox, std::move(backing));
    produced_images_.push_back(mailbox);
    client_.Send(mojom::kOnFrameWithInfoAvailable,
                 mojom::EncodeOnFrameWithInfoAvailable(mailbox, coded_size, visible_rect).payload);
}

void StreamTexture::OnSharedImageAnnounced(const Mailbox& mailbox)
{
    auto announced = std::find(produced_images_.begin(), produced_images_.end(), mailbox);
    if (announced == produced_images_.end()) return;
    // With images A, B, C, an announce of B releases A and keeps B and C. Repeating it releases
    // nothing.
    for (auto it = produced_images_.begin(); it != announced; ++it) shared_image_manager_->Release(*it);
    produced_images_.erase(produced_images_.begin(), announced);
}

void StreamTexture::ReleaseChannel()
{
    // A null channel_ marks the release as done, so the destructor may follow an explicit call. It
    // also stops OnFrameAvailable from announcing.
    if (!channel_) return;
    receiver_.Reset();
    channel_->RemoveRoute(route_id_);
    channel_->scheduler()->DestroySequence(sequence_);
    channel_ = nullptr;
}

}  // namespace gpu
