/*
 * Builds native bridges for the renderer and owns the threads they work on. NativeRenderThreadHost
 * starts a media and a compositor thread and publishes their runners; MediaFactory combines these
 * with a texture factory, a renderer factory and a compositor slot into each bridge. The slot is
 * shared between the renderer factory and the bridge, and its compositor is created later, by a
 * task on the compositor thread.
 */
#include "port/content/renderer/media/media_factory.h"

#include "base/logging.h"
#include "media/base/renderer_factory.h"
#include "port/content/renderer/media/mivo/native_texture_wrapper_impl.h"
#include "port/media/base/native_pipeline_impl.h"
#include "port/third_party/blink/renderer/platform/web_native_bridge_impl.h"

namespace content {

NativeRenderThreadHost::NativeRenderThreadHost(mojo::Remote* gpu_channel)
{
    media_thread_.Start();
    compositor_thread_.Start();
    render_thread_.gpu_channel = gpu_channel;
    render_thread_.media_task_runner = media_thread_.task_runner();
    render_thread_.compositor_task_runner = compositor_thread_.task_runner();
}

NativeRenderThreadHost::~NativeRenderThreadHost()
{
    // The media thread stops first, while the compositor thread can still take its tasks. Each
    // RunUntilIdle then runs what the stopped thread left queued for this one.
    media_thread_.Stop();
    base::RunLoop().RunUntilIdle();
    compositor_thread_.Stop();
    base::RunLoop().RunUntilIdle();
}

MediaFactory::MediaFactory(const NativeRenderThread* render_thread) : render_thread_(render_thread) {}

std::shared_ptr<NativeTextureFactory> MediaFactory::GetNativeTextureFactory()
{
    mojo::Remote* channel = render_thread_->gpu_channel;
    if (!channel || !channel->is_bound()) {
        // An unbound channel drops the cached factory, so the next call with a bound channel makes
        // a new one. Bridges made earlier keep theirs through their shared pointer.
        texture_factory_.reset();
        return nullptr;
    }
    if (!texture_factory_) texture_factory_ = NativeTextureFactory::Create(channel);
    return texture_factory_;
}

std::unique_ptr<blink::WebNativeBridge> MediaFactory::CreateWebNativeBridge(blink::WebNativeBridgeClient* client)
{
    LOG(INFO) << "[NativeEmbed] MediaFactory::CreateWebNativeBridge.";
    std::shared_ptr<base::TaskRunner> main = base::GetCurrentTaskRunner();
    // Has to come before GetNativeTextureFactory, which uses render_thread_ without a check of its
    // own.
    if (!render_thread_ || !main) return nullptr;
    auto compositor = std::make_shared<media::NativeCompositorSlot>();
    compositor->task_runner = render_thread_->compositor_task_runner;
    auto selector = std::make_unique<media::RendererFactorySelector>();
    std::shared_ptr<NativeTextureFactory> texture_factory = GetNativeTextureFactory();
    auto create_wrapper = [texture_factory, main] {
        return NativeTextureWrapperImpl::Create(true, texture_factory, main);
    };
    selector->AddFactory(media::RendererType::kNativeRenderer,
                         std::make_unique<NativeRendererFactory>(create_wrapper, compositor));
    std::shared_ptr<base::TaskRunner> media = render_thread_->media_task_runner;
    if (!media || !compositor->task_runner) return nullptr;  // the selector goes with this scope
    // Made on its own runner; it tells whoever the slot names.
    media::NativeCompositorSlot* slot = compositor.get();
    // The task holds a shared pointer, so the slot lives until it has run. The frame callback gets
    // a raw pointer instead: it is stored inside the slot, and a shared one would keep the slot
    // alive for good. Until the task runs, compositor->compositor is null.
    compositor->task_runner->PostTask([compositor, slot] {
        compositor->compositor = std::make_unique<media::VideoFrameCompositor>(
            [slot](const std::shared_ptr<media::VideoFrame>& frame) {
                if (slot->on_new_frame) slot->on_new_frame(frame);
            });
    });
    // One delegate serves all bridges of this factory and stays owned here, so the factory must
    // live as long as they use it.
    if (!delegate_) delegate_ = std::make_unique<RendererWebNativeDelegate>();
    return std::make_unique<blink::WebNativeBridgeImpl>(client, delegate_.get(), main, media, std::move(compositor),
                                                        std::move(selector));
}

}  // namespace content
