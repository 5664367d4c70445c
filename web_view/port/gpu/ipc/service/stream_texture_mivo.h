// The GPU side of one native embed: an external texture fed by a platform
// native image that the host draws into, announced to the renderer over
// gpu.mojom.StreamTextureClient, and registered under a native embed id.
// GPU main thread; the texture owner's frame-available callback may come
// from any thread and hops there first.
#ifndef MIVO_PORT_GPU_IPC_SERVICE_STREAM_TEXTURE_MIVO_H
#define MIVO_PORT_GPU_IPC_SERVICE_STREAM_TEXTURE_MIVO_H

#include <cstdint>
#include <memory>
#include <vector>

#include "base/scoped_fd.h"
#include "gpu/command_buffer/common/mailbox.h"
#include "mojo/bindings.h"
#include "port/gpu/command_buffer/service/mivo/native_image_texture_gl_owner.h"
#include "port/gpu/ipc/service/gpu_channel_mivo.h"

namespace gpu {

class StreamTexture : public std::enable_shared_from_this<StreamTexture> {
public:
    // Null (the renderer then gets -1) without a shared context that can be
    // made current. receiver: the gpu.mojom.StreamTexture end; an invalid
    // one leaves the texture unbound.
    static std::shared_ptr<StreamTexture> Create(GpuChannel* channel, int32_t route_id, base::ScopedFD receiver);
    // Unregisters the native embed id.
    ~StreamTexture();
    StreamTexture(const StreamTexture&) = delete;
    StreamTexture& operator=(const StreamTexture&) = delete;

    // Registers the native image's surface id on first use; -1 for an owner
    // without a native image (nothing registered).
    int32_t GetNativeEmbedId();
    // The registered id, -1 before one.
    int32_t native_embed_id() const { return native_embed_id_; }
    void StartListening(base::ScopedFD client);
    void UpdateRotatedVisibleSize(const gfx::Size& size);
    // Stops the receiver, removes the route and the sequence, forgets the
    // channel.
    void ReleaseChannel();
    // The renderer took a reference on mailbox: when it is one of this
    // texture's images, the texture drops its own on the older ones.
    void OnSharedImageAnnounced(const Mailbox& mailbox);
    // Images this texture still holds a reference on, oldest first.
    const std::vector<Mailbox>& produced_images() const { return produced_images_; }

    NativeImageTextureGLOwner* texture_owner() const { return texture_owner_.get(); }
    bool frame_pending() const { return frame_pending_; }

private:
    StreamTexture(GpuChannel* channel, int32_t route_id, std::shared_ptr<NativeImageTextureGLOwner> owner);
    void OnFrameAvailable();
    void OnMessage(mojo::Message message);

    std::shared_ptr<NativeImageTextureGLOwner> texture_owner_;
    gfx::Size size_;
    bool frame_pending_ = false;
    int32_t native_embed_id_ = -1;
    GpuChannel* channel_;
    int32_t route_id_;
    std::shared_ptr<SharedContextState> shared_context_;
    Scheduler::SequenceId sequence_ = 0;
    mojo::Receiver receiver_;
    mojo::Remote client_;
    gfx::Size last_coded_size_;
    gfx::Rect last_visible_rect_;
    bool announced_ = false;
    SharedImageManager* shared_image_manager_ = nullptr;
    std::vector<Mailbox> produced_images_;
};

}  // namespace gpu

#endif
