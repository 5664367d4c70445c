/*
 * Serves one renderer's GPU channel: it creates and destroys native textures by id and tracks the
 * shared images the renderer holds. OnMessage decodes a message, then posts a creation to the main
 * runner or executes a flush's requests in place, one after another. held_shared_images_ records
 * the images referenced through AddRef, so that a destroy request or the channel's end can give
 * them back. SharedContextState wraps an EGL context that is made current without a surface.
 */
#include "port/gpu/ipc/service/gpu_channel_mivo.h"

#include "base/logging.h"
#include "mojo/struct_codec.h"
#include "port/gpu/ipc/service/stream_texture_mivo.h"
#include "ui/gl/gl_bindings.h"

namespace gpu {

std::shared_ptr<SharedContextState> SharedContextState::Create(EGLDisplay display, EGLConfig config)
{
    if (!gl::g_egl.eglCreateContext || display == EGL_NO_DISPLAY) return nullptr;
    const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext context = gl::g_egl.eglCreateContext(display, config, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) {
        LOG(ERROR) << "SharedContextState: eglCreateContext error::ret=" << gl::g_egl.eglGetError();
        return nullptr;
    }
    return std::shared_ptr<SharedContextState>(new SharedContextState(display, context));
}

SharedContextState::~SharedContextState()
{
    // EGL puts off destroying a context that is still current, so it is unbound first.
    if (IsCurrent()) gl::g_egl.eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    gl::g_egl.eglDestroyContext(display_, context_);
}

bool SharedContextState::IsCurrent() const
{
    return gl::g_egl.eglGetCurrentContext() == context_;
}

bool SharedContextState::MakeCurrent()
{
    // No surface is bound, which needs EGL's surfaceless context support; drawing must go to a
    // framebuffer object.
    return gl::g_egl.eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
}

GpuChannel::GpuChannel(GpuChannelManager* manager) : manager_(manager), main_runner_(base::GetCurrentTaskRunner()) {}

GpuChannel::~GpuChannel()
{
    *alive_ = false;
    // The receiver goes first because its handler captures this.
    receiver_.Reset();
    // Others may still share a texture, so each is told to let go of the channel before the map
    // drops it.
    for (auto& entry : native_textures_) entry.second->ReleaseChannel();
    native_textures_.clear();
    // A renderer gone drops what it held.
    for (const Mailbox& mailbox : held_shared_images_) manager_->shared_image_manager()->Release(mailbox);
}

bool GpuChannel::Bind(base::ScopedFD pipe)
{
    return receiver_.Bind(std::move(pipe),
                          [this](mojo::Message message, mojo::Responder responder) { OnMessage(std::move(message), responder); });
}

void GpuChannel::OnMessage(mojo::Message message, mojo::Responder responder)
{
    std::string error;
    if (message.name == mojom::kCreateNativeTexture) {
        int32_t native_id = 0;
        base::ScopedFD stream_texture;
        if (!mojom::DecodeCreateNativeTexture(&message, &native_id, &stream_texture, &error)) {
            receiver_.ReportBadMessage(error);
            return;
        }
        // Run through a weak reference: a channel gone by then answers -1.
        std::weak_ptr<bool> alive = alive_;
        // ScopedFD is move-only; the shared_ptr keeps the task copyable.
        auto fd = std::make_shared<base::ScopedFD>(std::move(stream_texture));
        // Does not capture this, so it can still answer -1 after the channel has gone.
        auto reply = [responder](int32_t id) { responder(mojom::EncodeCreateNativeTextureReply(id), {}); };
        main_runner_->PostTask([this, alive, native_id, fd, reply] {
            // this may dangle here, so it is touched only once the flag that the channel owns is
            // known to exist.
            if (alive.expired()) {
                reply(-1);
                return;
            }
            CreateNativeTexture(native_id, std::move(*fd), reply);
        });
        return;
    }
    if (message.name == mojom::kFlushDeferredRequests) {
        std::vector<mojom::DeferredRequest> requests;
        if (!mojom::DecodeFlushDeferredRequests(message, &requests, &error)) {
            receiver_.ReportBadMessage(error);
            return;
        }
        for (const mojom::DeferredRequest& request : requests) ExecuteDeferredRequest(request);
        return;
    }
    receiver_.ReportBadMessage(mojo::ValidationError(mojom::kGpuChannelName, message.name, "unknown method"));
}

void GpuChannel::CreateNativeTexture(int32_t native_id, base::ScopedFD receiver, std::function<void(int32_t)> reply)
{
    // A repeated id keeps the existing texture and answers with its embed id; the new pipe end is
    // dropped. If Create yields null, it stays at end() and the reply is -1.
    auto it = native_textures_.find(native_id);
    if (it != native_textures_.end()) {
        LOG(ERROR) << "[NativeEmbed] Trying to create a StreamTexture with an existing native_id.";
    } else {
        std::shared_ptr<StreamTexture> texture = StreamTexture::Create(this, native_id, std::move(receiver));
        if (texture) it = native_textures_.emplace(native_id, std::move(texture)).first;
    }
    reply(it == native_textures_.end() ? -1 : it->second->GetNativeEmbedId());
}

void GpuChannel::ExecuteDeferredRequest(const mojom::DeferredRequest& request)
{
    if (request.tag == mojom::kSharedImageRequest) {
        ExecuteSharedImageRequest(request);
        return;
    }
    if (request.tag != mojom::kDestroyNativeTexture) {
        // Command buffers from the renderer are the kit's, which this GPU
        // service does not run.
        LOG(ERROR) << "deferred request of kind " << request.tag << " is not handled here";
        return;
    }
    auto it = native_textures_.find(request.native_id);
    if (it == native_textures_.end()) {
        LOG(ERROR) << "[NativeEmbed] Trying to destroy a non-existent native texture.";
        return;
    }
    // Taken out of the map before ReleaseChannel, so a lookup during that call no longer finds it;
    // the local keeps it alive until the end.
    std::shared_ptr<StreamTexture> texture = std::move(it->second);
    native_textures_.erase(it);
    texture->ReleaseChannel();
}

void GpuChannel::ExecuteSharedImageRequest(const mojom::DeferredRequest& request)
{
    SharedImageManager* images = manager_->shared_image_manager();
    if (request.shared_image_kind == mojom::kAnnounceSharedImage) {
        // The reference must exist before the image is recorded as held or the producers are told;
        // on failure neither happens.
        if (!images->AddRef(request.mailbox)) {
            LOG(ERROR) << "Trying to announce a shared image that does not exist (released or never made).";
            return;
        }
        held_shared_images_.insert(request.mailbox);
        // Once the renderer holds a newer image, its producer needs the older
        // ones no longer.
        for (auto& entry : native_textures_) entry.second->OnSharedImageAnnounced(request.mailbox);
        return;
    }
    // Requests run in order on this thread, after every draw that read the
    // image, so the release sync token needs no wait here.
    auto it = held_shared_images_.find(request.mailbox);
    // Without this check, a destroy for an image not held would release a reference that belongs
    // to someone else.
    if (it == held_shared_images_.end()) {
        LOG(ERROR) << "Trying to destroy a shared image the renderer does not hold (released or never announced).";
        return;
    }
    held_shared_images_.erase(it);
    images->Release(request.mailbox);
}

// The map keeps ownership; the pointer is good only while the texture stays listed.
StreamTexture* GpuChannel::FindNativeTexture(int32_t native_id) const
{
    auto it = native_textures_.find(native_id);
    return it == native_textures_.end() ? nullptr : it->second.get();
}

}  // namespace gpu

namespace gpu {

// -1 is also the reply to a failed creation, so it must not match a texture. The lookup is a
// linear scan, as the map is keyed by native id.
StreamTexture* GpuChannel::FindNativeTextureByEmbedId(int32_t native_embed_id) const
{
    if (native_embed_id == -1) return nullptr;
    for (const auto& entry : native_textures_) {
        if (entry.second->native_embed_id() == native_embed_id) return entry.second.get();
    }
    return nullptr;
}

}  // namespace gpu
