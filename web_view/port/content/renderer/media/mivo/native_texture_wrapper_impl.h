// Turns a native texture's frames into video frames: it gets a proxy from
// the native texture factory on the main thread, wraps each new shared
// image the GPU side announces as an external-texture video frame on the
// compositor's runner (announced to the channel's shared-image interface,
// destroyed there when the last holder of the frame lets it go) and passes
// the element's size on to the texture. The native renderer and its
// factory connect it to the bridge's pipeline and compositor.
#ifndef MIVO_PORT_CONTENT_RENDERER_MEDIA_MIVO_NATIVE_TEXTURE_WRAPPER_IMPL_H
#define MIVO_PORT_CONTENT_RENDERER_MEDIA_MIVO_NATIVE_TEXTURE_WRAPPER_IMPL_H

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "base/task.h"
#include "media/base/renderer_factory.h"
#include "media/base/video_frame.h"
#include "media/blink/video_frame_compositor.h"
#include "port/content/renderer/media/mivo/native_texture_factory.h"
#include "port/media/base/native_pipeline_impl.h"

namespace content {

using media::NativeCompositorSlot;

class NativeTextureWrapperImpl {
public:
    struct Deleter {
        void operator()(NativeTextureWrapperImpl* wrapper) const { wrapper->Destroy(); }
    };
    using Ptr = std::unique_ptr<NativeTextureWrapperImpl, Deleter>;
    using InitCallback = std::function<void(bool bound)>;

    // factory: null gives no proxy (initialisation then fails).
    static Ptr Create(bool copy_required, std::shared_ptr<NativeTextureFactory> factory,
                      std::shared_ptr<base::TaskRunner> main_task_runner);
    NativeTextureWrapperImpl(const NativeTextureWrapperImpl&) = delete;
    NativeTextureWrapperImpl& operator=(const NativeTextureWrapperImpl&) = delete;

    // Gets the proxy on the main thread ("Initialize") and binds it to
    // compositor_task_runner; init runs there too, with whether it was
    // bound. frame_received runs on the compositor's runner for each frame.
    void Initialize(NativeTextureProxy::FrameReceivedCallback frame_received,
                    std::shared_ptr<base::TaskRunner> compositor_task_runner, InitCallback init,
                    NativeTextureFactory::TextureCreatedCallback texture_created,
                    NativeTextureProxy::DestroyedNoticeCallback destroyed_notice);
    // A size differing from the last one sent reaches the texture; posted
    // to the main thread from elsewhere ("UpdateTextureSize").
    void UpdateTextureSize(const gfx::Size& size);
    std::shared_ptr<media::VideoFrame> GetCurrentFrame();
    // Deletes the wrapper on the main thread (posted from elsewhere:
    // "Destroy"); its proxy is released with it.
    void Destroy();
    // Whether a copy is required of the frames (always for bridges).
    bool copy_required() const { return copy_required_; }
    // False once the wrapper is gone; read on the main thread.
    std::weak_ptr<bool> weak_alive() const { return alive_; }
    const std::shared_ptr<base::TaskRunner>& main_task_runner() const { return main_task_runner_; }

private:
    NativeTextureWrapperImpl(bool copy_required, std::shared_ptr<NativeTextureFactory> factory,
                             std::shared_ptr<base::TaskRunner> main_task_runner)
        : copy_required_(copy_required), factory_(std::move(factory)), main_task_runner_(std::move(main_task_runner))
    {
    }
    ~NativeTextureWrapperImpl();
    // The frame-information callback, on the compositor's runner.
    void CreateVideoFrame(const gpu::Mailbox& mailbox, const gfx::Size& coded_size, const gfx::Rect& visible_rect);

    const bool copy_required_;
    NativeTextureProxy* proxy_ = nullptr;  // released through Release
    gfx::Size last_size_;
    std::shared_ptr<NativeTextureFactory> factory_;
    std::mutex lock_;
    std::shared_ptr<media::VideoFrame> current_frame_;  // guarded by lock_
    std::shared_ptr<base::TaskRunner> main_task_runner_;
    std::shared_ptr<base::TaskRunner> compositor_task_runner_;
    // Main thread: false once the wrapper is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The native embed's renderer: the wrapper's frames painted through the
// compositor once each, its texture's creation and end passed to the
// pipeline's callbacks. Media thread; the compositor is used on its own
// runner.
class NativeRendererImpl : public media::NativeRenderer {
public:
    NativeRendererImpl(NativeTextureWrapperImpl::Ptr wrapper, std::shared_ptr<NativeCompositorSlot> compositor);
    void Initialize(media::SurfaceCreatedCallback surface_created, media::DestroyedCallback destroyed) override;

private:
    NativeTextureWrapperImpl::Ptr wrapper_;
    std::shared_ptr<NativeCompositorSlot> compositor_;
};

// Makes native renderers, each over a new texture wrapper.
class NativeRendererFactory : public media::RendererFactory {
public:
    using CreateWrapperCallback = std::function<NativeTextureWrapperImpl::Ptr()>;
    // compositor: the bridge's, shared so that its renderers paint only
    // while it exists.
    NativeRendererFactory(CreateWrapperCallback create_wrapper, std::shared_ptr<NativeCompositorSlot> compositor)
        : create_wrapper_(std::move(create_wrapper)), compositor_(std::move(compositor))
    {
    }
    // video_sink: unused, the slot above stands for it.
    std::unique_ptr<media::Renderer> CreateRenderer(std::shared_ptr<base::TaskRunner> media_task_runner,
                                                    media::VideoFrameCompositor* video_sink) override;

private:
    CreateWrapperCallback create_wrapper_;
    std::shared_ptr<NativeCompositorSlot> compositor_;
};

}  // namespace content

#endif
