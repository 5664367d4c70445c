/*
 * Ties one embedded element to a media pipeline, a compositor slot and a display layer.
 * StartPipeline installs the frame callback on the compositor's runner and starts the pipeline;
 * the surface, destruction and frame callbacks then hop to the main thread through PostToBridge.
 * OnMetadata creates the layer, OnSurfaceCreated hands over the callback that SetNativeSize uses,
 * and OnNewFrame puts frames on the layer. Teardown runs in a fixed order across the three
 * runners, because the pipeline's renderer factory uses a raw pointer to the selector.
 */
#include "port/third_party/blink/renderer/platform/web_native_bridge_impl.h"

#include "base/logging.h"

namespace blink {

namespace {

// Runs task on the main thread while the bridge lives.
template <typename Fn>
void PostToBridge(const std::shared_ptr<base::TaskRunner>& main, std::weak_ptr<bool> alive, Fn task)
{
    // The closure holds a weak reference, so a queued task does not prolong the flag's life. The
    // lock fails once the bridge's members are gone, and the flag itself turns false at the start
    // of the destructor, which covers the time in between.
    main->PostTask([alive, task] {
        std::shared_ptr<bool> live = alive.lock();
        if (live && *live) task();
    });
}

}  // namespace

WebNativeBridgeImpl::WebNativeBridgeImpl(WebNativeBridgeClient* client, WebNativeDelegate* delegate,
                                         std::shared_ptr<base::TaskRunner> main_task_runner,
                                         std::shared_ptr<base::TaskRunner> media_task_runner,
                                         std::shared_ptr<media::NativeCompositorSlot> compositor,
                                         std::unique_ptr<media::RendererFactorySelector> selector)
    : main_task_runner_(std::move(main_task_runner)),
      media_task_runner_(std::move(media_task_runner)),
      client_(client),
      delegate_(delegate),
      bridge_id_(delegate->AddObserver(this)),
      compositor_(std::move(compositor)),
      selector_(std::move(selector))
{
    // The lambda keeps a bare pointer because the bridge owns the selector. That is why the
    // destructor resets the pipeline before it gives the selector away.
    media::RendererFactorySelector* selector_raw = selector_.get();
    std::shared_ptr<base::TaskRunner> media = media_task_runner_;
    // Main thread, while the pipeline (and so the selector) lives.
    auto create_renderer = [selector_raw, media]() -> std::unique_ptr<media::Renderer> {
        // The type is set before each lookup, since GetCurrentFactory depends on what the selector
        // is currently set to. A null factory yields a null renderer.
        selector_raw->SetBaseRendererType(media::RendererType::kNativeRenderer);
        media::RendererFactory* factory = selector_raw->GetCurrentFactory();
        return factory ? factory->CreateRenderer(media, nullptr) : nullptr;
    };
    pipeline_ = std::make_unique<media::NativePipelineImpl>(main_task_runner_, media_task_runner_, create_renderer);
}

WebNativeBridgeImpl::~WebNativeBridgeImpl()
{
    *alive_ = false;
    client_->OnNativeEmbedDestroyed();
    delegate_->RemoveObserver(bridge_id_);
    started_ = false;
    client_->SetCcLayer(nullptr);
    layer_.reset();
    shown_frame_.reset();
    // The renderer (and its texture) goes first; the compositor slot is
    // emptied on its runner, so frames still on their way paint nothing.
    pipeline_.reset();
    std::shared_ptr<media::NativeCompositorSlot> compositor = std::move(compositor_);
    // A lambda that captured the unique_ptr itself could not be copied, so the selector travels
    // inside a shared holder.
    auto selector = std::make_shared<std::unique_ptr<media::RendererFactorySelector>>(std::move(selector_));
    std::shared_ptr<base::TaskRunner> main = main_task_runner_;
    // Passing through the media runner means the selector's reset is queued on the main thread
    // only after the media thread has reached this task.
    auto destruction_helper = [compositor, selector, main] {  // "DestructionHelper"
        main->PostTask([selector] { selector->reset(); });
        compositor->task_runner->PostTask([compositor] {
            compositor->on_new_frame = nullptr;
            compositor->compositor.reset();
        });
    };
    // If the media runner refuses the task, the helper runs right here, so the selector and the
    // compositor are still released on their own runners.
    if (!media_task_runner_->PostTask(destruction_helper)) destruction_helper();
}

void WebNativeBridgeImpl::StartPipeline()
{
    LOG(INFO) << "[NativeEmbed] WebNativeBridgeImpl::StartPipeline.";
    started_ = true;
    std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<base::TaskRunner> main = main_task_runner_;
    std::shared_ptr<media::NativeCompositorSlot> compositor = compositor_;
    // The callback is set on the same runner that later clears it in the destructor, so the slot
    // needs no lock.
    compositor_->task_runner->PostTask([compositor, main, alive, this] {
        compositor->on_new_frame = [main, alive, this](const std::shared_ptr<media::VideoFrame>& frame) {
            PostToBridge(main, alive, [this, frame] { OnNewFrame(frame); });
        };
    });
    pipeline_->Start(
        this,
        [main, alive, this](media::SizeCallback size_callback, int32_t native_embed_id) {
            PostToBridge(main, alive, [this, size_callback, native_embed_id] {
                OnSurfaceCreated(size_callback, native_embed_id);
            });
        },
        [main, alive, this] { PostToBridge(main, alive, [this] { client_->OnNativeEmbedDestroyed(); }); });
}

void WebNativeBridgeImpl::OnMetadata()
{
    // The video layer over the compositor, not rotated, never opaque.
    auto layer = std::make_shared<WebNativeLayer>();
    // Until this is set, OnNewFrame drops incoming frames.
    layer_ = layer;
    client_->SetCcLayer(std::move(layer));
}

void WebNativeBridgeImpl::OnSurfaceCreated(media::SizeCallback size_callback, int32_t native_embed_id)
{
    LOG(INFO) << "[NativeEmbed] WebNativeBridgeImpl::OnSurfaceCreated.";
    // An empty callback withdraws the surface: SetNativeSize then only stores the size, and the
    // client is not told.
    if (!size_callback) {
        size_callback_ = nullptr;
        return;
    }
    // Stored before the client is told, so a SetNativeSize call made from inside the client's
    // handler already reaches the surface.
    size_callback_ = std::move(size_callback);
    client_->OnCreateNativeSurface(native_embed_id);
}

void WebNativeBridgeImpl::SetNativeSize(const gfx::Size& size)
{
    native_size_ = size;
    if (size_callback_) size_callback_(size);
}

void WebNativeBridgeImpl::OnNewFrame(std::shared_ptr<media::VideoFrame> frame)
{
    // A frame without a layer or a mailbox is skipped, and the one shown before stays in place.
    if (!layer_ || !frame || frame->mailbox_holders().empty()) return;
    WebNativeVideoFrame shown;
    shown.mailbox = frame->mailbox_holders()[0].mailbox;
    shown.texture_target = frame->mailbox_holders()[0].texture_target;
    shown.coded_size = gfx::Size(frame->width(), frame->height());
    shown.visible_rect = frame->visible_rect();
    shown.natural_size = frame->natural_size();
    shown.copy_required = frame->metadata().copy_required;
    layer_->SetFrame(shown);
    // The previous frame is let go only after the layer has the new mailbox, so the layer does not
    // point at an image whose frame is already released.
    shown_frame_ = std::move(frame);
    client_->Repaint();
}

}  // namespace blink
