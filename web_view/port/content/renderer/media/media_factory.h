// The part of a render frame's media factory that native embeds use: one
// native bridge for each <native> element, over the render thread's media
// and compositor runners and the native texture factory of its GPU
// channel. The frame's main thread.
#ifndef MIVO_PORT_CONTENT_RENDERER_MEDIA_MEDIA_FACTORY_H
#define MIVO_PORT_CONTENT_RENDERER_MEDIA_MEDIA_FACTORY_H

#include <memory>

#include "base/task.h"
#include "mojo/bindings.h"
#include "port/content/renderer/media/mivo/native_texture_factory.h"
#include "port/content/renderer/media/renderer_web_native_delegate.h"
#include "port/third_party/blink/public/platform/web_native_bridge.h"

namespace content {

// What a render thread gives its frames' media: its GPU channel (bound on
// the main thread, which it outlives; may be null), its media thread and
// the compositor's runner (either may be null).
struct NativeRenderThread {
    mojo::Remote* gpu_channel = nullptr;
    std::shared_ptr<base::TaskRunner> media_task_runner;
    std::shared_ptr<base::TaskRunner> compositor_task_runner;
};

// Runs a render thread's media and compositor threads for a GPU channel.
// Made and destroyed on the main thread, after every bridge it served:
// the destructor runs the bridges' last hops (media thread, main thread,
// compositor, main thread), so their textures' destruction reaches the
// channel.
class NativeRenderThreadHost {
public:
    // gpu_channel: may be null; not owned, outlives this.
    explicit NativeRenderThreadHost(mojo::Remote* gpu_channel);
    ~NativeRenderThreadHost();
    NativeRenderThreadHost(const NativeRenderThreadHost&) = delete;
    NativeRenderThreadHost& operator=(const NativeRenderThreadHost&) = delete;
    const NativeRenderThread* render_thread() const { return &render_thread_; }

private:
    base::Thread media_thread_ {"Media"};
    base::Thread compositor_thread_ {"Compositor"};
    NativeRenderThread render_thread_;
};

class MediaFactory {
public:
    // render_thread: null when there is none (no bridge is then made).
    explicit MediaFactory(const NativeRenderThread* render_thread);
    MediaFactory(const MediaFactory&) = delete;
    MediaFactory& operator=(const MediaFactory&) = delete;

    // Null without a render thread or its media thread. A bridge without a
    // GPU channel never reports a surface.
    std::unique_ptr<blink::WebNativeBridge> CreateWebNativeBridge(blink::WebNativeBridgeClient* client);
    // Null before the first bridge.
    RendererWebNativeDelegate* delegate() const { return delegate_.get(); }

private:
    // The channel's factory, made again when the channel was lost.
    std::shared_ptr<NativeTextureFactory> GetNativeTextureFactory();
    const NativeRenderThread* render_thread_;
    std::shared_ptr<NativeTextureFactory> texture_factory_;
    std::unique_ptr<RendererWebNativeDelegate> delegate_;
};

}  // namespace content

#endif
