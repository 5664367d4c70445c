// The renderer's end of native embed textures. The factory (one per GPU
// channel) asks the GPU side for a native texture under a new route id and
// holds the channel's shared-image interface; a proxy delivers the
// texture's frames on the task runner it is bound to (the compositor's);
// its host holds the texture's pipes and, when it goes, has the GPU side
// destroy the texture. The channel is used on its own thread only (the
// main thread): calls from elsewhere are posted there.
#ifndef MIVO_PORT_CONTENT_RENDERER_MEDIA_MIVO_NATIVE_TEXTURE_FACTORY_H
#define MIVO_PORT_CONTENT_RENDERER_MEDIA_MIVO_NATIVE_TEXTURE_FACTORY_H

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "base/scoped_fd.h"
#include "base/task.h"
#include "gpu/command_buffer/common/mailbox.h"
#include "mojo/bindings.h"
#include "port/gpu/ipc/client/client_shared_image_interface.h"
#include "ui/gfx/geometry/rect.h"

namespace content {

class NativeTextureHost;

// Route ids of the renderer's GPU channels, increased atomically.
int32_t GenerateRouteId();

// Owns its host; destroyed only through Release.
class NativeTextureProxy {
public:
    using FrameReceivedCallback = std::function<void()>;
    using FrameInfoCallback =
        std::function<void(const gpu::Mailbox& mailbox, const gfx::Size& coded_size, const gfx::Rect& visible_rect)>;
    using DestroyedNoticeCallback = std::function<void(int32_t)>;

    NativeTextureProxy(std::unique_ptr<NativeTextureHost> host, DestroyedNoticeCallback destroyed_notice);
    NativeTextureProxy(const NativeTextureProxy&) = delete;
    NativeTextureProxy& operator=(const NativeTextureProxy&) = delete;

    // Binds the texture's pipes on runner (posted there from elsewhere);
    // the callbacks run on it.
    void BindToTaskRunner(FrameReceivedCallback frame_received, FrameInfoCallback frame_info,
                          std::shared_ptr<base::TaskRunner> runner);
    // Sent on the bound runner (posted there from elsewhere).
    void UpdateRotatedVisibleSize(const gfx::Size& size);
    // Clears the frame callbacks, runs the destroyed notice once with 0 and
    // deletes the proxy on its bound runner (at once when not bound or
    // already there). Any thread; the proxy must not be used afterwards.
    void Release();
    int32_t route_id() const;

    // The host's listener operations, on the bound runner.
    void OnFrameAvailable();
    void OnFrameWithInfoAvailable(const gpu::Mailbox& mailbox, const gfx::Size& coded_size,
                                  const gfx::Rect& visible_rect);
    void OnDestroyedNotice();

private:
    ~NativeTextureProxy();
    std::unique_ptr<NativeTextureHost> host_;
    std::mutex lock_;
    FrameReceivedCallback frame_received_;
    FrameInfoCallback frame_info_;
    DestroyedNoticeCallback destroyed_notice_;
    std::shared_ptr<base::TaskRunner> runner_;
};

class NativeTextureFactory : public std::enable_shared_from_this<NativeTextureFactory> {
public:
    using TextureCreatedCallback = std::function<void(int32_t native_embed_id)>;

    // channel: bound on the calling thread, not owned, outlives the factory
    // and every host. Null without a bound channel.
    static std::shared_ptr<NativeTextureFactory> Create(mojo::Remote* channel);
    NativeTextureFactory(const NativeTextureFactory&) = delete;
    NativeTextureFactory& operator=(const NativeTextureFactory&) = delete;

    // A synchronous CreateNativeTexture; null when the GPU side made none
    // (-1) or the channel is gone. texture_created runs first with the
    // native embed id. The channel's thread.
    NativeTextureProxy* CreateProxy(TextureCreatedCallback texture_created,
                                    NativeTextureProxy::DestroyedNoticeCallback destroyed_notice);
    // Runs task with the shared-image interface on the channel's thread,
    // posted from elsewhere; dropped once that thread is gone.
    void OnChannelThread(std::function<void(gpu::ClientSharedImageInterface*)> task);

private:
    NativeTextureFactory(mojo::Remote* channel, std::shared_ptr<base::TaskRunner> channel_runner)
        : channel_(channel), channel_runner_(std::move(channel_runner))
    {
    }
    mojo::Remote* channel_;
    std::shared_ptr<base::TaskRunner> channel_runner_;
    std::unique_ptr<gpu::ClientSharedImageInterface> shared_images_;  // made on first use
};

// The texture's pipes; made on the channel's thread, bound, used and
// destroyed on the proxy's runner.
class NativeTextureHost {
public:
    NativeTextureHost(int32_t route_id, std::shared_ptr<NativeTextureFactory> channel, base::ScopedFD stream_texture);
    // Tells the listener, then has the GPU side destroy the texture.
    ~NativeTextureHost();
    NativeTextureHost(const NativeTextureHost&) = delete;
    NativeTextureHost& operator=(const NativeTextureHost&) = delete;

    void BindToCurrentThread(NativeTextureProxy* listener);
    void UpdateRotatedVisibleSize(const gfx::Size& size);
    int32_t route_id() const { return route_id_; }

private:
    void OnClientCall(mojo::Message message);
    int32_t route_id_;
    NativeTextureProxy* listener_ = nullptr;
    std::shared_ptr<NativeTextureFactory> channel_;
    base::ScopedFD pending_stream_texture_;
    mojo::Receiver client_receiver_;
    mojo::Remote stream_texture_;
};

}  // namespace content

#endif
