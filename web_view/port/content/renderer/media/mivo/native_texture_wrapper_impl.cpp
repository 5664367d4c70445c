/*
 * Video frames are made and painted here from the mailboxes a native texture proxy announces.
 * Initialize asks the factory for the proxy on the main thread, and from then on two callbacks
 * meet at current_frame_: CreateVideoFrame stores a frame there under lock_, and the renderer's
 * frame_received callback reads it back to paint. Work reaching the main thread from elsewhere
 * carries a weak copy of alive_, so it does nothing once the wrapper is gone. Deletion happens on
 * that same thread, which is why checking the flag there is enough.
 */
#include "port/content/renderer/media/mivo/native_texture_wrapper_impl.h"

#include "base/logging.h"
#include "port/gpu/ipc/common/gpu_channel_native_mojom.h"

namespace content {

namespace {

constexpr uint32_t kTextureExternalOES = 36197;  // GL_TEXTURE_EXTERNAL_OES

// Runs task on runner now when already there, else posted.
void RunOn(const std::shared_ptr<base::TaskRunner>& runner, std::function<void()> task)
{
    if (runner->RunsTasksInCurrentSequence()) {
        task();
    } else {
        runner->PostTask(std::move(task));
    }
}

}  // namespace

NativeTextureWrapperImpl::Ptr NativeTextureWrapperImpl::Create(bool copy_required,
                                                               std::shared_ptr<NativeTextureFactory> factory,
                                                               std::shared_ptr<base::TaskRunner> main_task_runner)
{
    // The constructor is private and Ptr carries its own deleter, so std::make_unique cannot be
    // used here.
    return Ptr(new NativeTextureWrapperImpl(copy_required, std::move(factory), std::move(main_task_runner)));
}

NativeTextureWrapperImpl::~NativeTextureWrapperImpl()
{
    *alive_ = false;
    // Release waits out a frame callback running on the compositor's
    // runner; none comes afterwards.
    if (proxy_) proxy_->Release();
    proxy_ = nullptr;
}

void NativeTextureWrapperImpl::Initialize(NativeTextureProxy::FrameReceivedCallback frame_received,
                                          std::shared_ptr<base::TaskRunner> compositor_task_runner, InitCallback init,
                                          NativeTextureFactory::TextureCreatedCallback texture_created,
                                          NativeTextureProxy::DestroyedNoticeCallback destroyed_notice)
{
    LOG(INFO) << "[NativeEmbed] NativeTextureWrapperImpl::Initialize.";
    // Stored before the post because the task below reads the member, not a captured copy.
    compositor_task_runner_ = compositor_task_runner;
    std::weak_ptr<bool> alive = alive_;
    // The weak flag does not keep the wrapper alive; it only tells the task whether this may still
    // be used. If the wrapper was deleted first, the task returns early and init is never called.
    main_task_runner_->PostTask([this, alive, frame_received, init, texture_created, destroyed_notice] {  // "Initialize"
        std::shared_ptr<bool> live = alive.lock();
        if (!live || !*live) return;
        // With no factory proxy_ stays null, binding is skipped and init receives false.
        proxy_ = factory_ ? factory_->CreateProxy(texture_created, destroyed_notice) : nullptr;
        if (proxy_) {
            // Called under the proxy's lock, which the destructor's Release
            // takes: the wrapper outlives every call.
            proxy_->BindToTaskRunner(
                frame_received,
                [this](const gpu::Mailbox& mailbox, const gfx::Size& coded_size, const gfx::Rect& visible_rect) {
                    CreateVideoFrame(mailbox, coded_size, visible_rect);
                },
                compositor_task_runner_);
        }
        if (init) init(proxy_ != nullptr);
    });
}

void NativeTextureWrapperImpl::CreateVideoFrame(const gpu::Mailbox& mailbox, const gfx::Size& coded_size,
                                                const gfx::Rect& visible_rect)
{
    media::MailboxHolder holder;
    holder.mailbox = mailbox;
    holder.texture_target = kTextureExternalOES;
    // The natural size is the visible rectangle's size, not the coded size: a 1024x512 image with
    // a 1000x500 visible part is shown as 1000x500. The timestamp is zero.
    std::shared_ptr<media::VideoFrame> frame = media::VideoFrame::WrapNativeTextures(
        media::PIXEL_FORMAT_ABGR, {holder}, coded_size, visible_rect, visible_rect.size(), base::TimeDelta());
    // On failure the previous frame stays current, and nothing is announced for this mailbox.
    if (!frame) {
        LOG(ERROR) << "[NativeEmbed] NativeTextureWrapperImpl: no frame for coded size " << coded_size.width() << "x"
                   << coded_size.height();
        return;
    }
    frame->metadata().copy_required = copy_required_;
    // The renderer holds the image from here until the frame's last holder
    // lets it go.
    std::shared_ptr<NativeTextureFactory> factory = factory_;
    // Handed over before the release callback below exists, so the destroy request for this
    // mailbox cannot be made ahead of its announcement.
    factory->OnChannelThread([mailbox](gpu::ClientSharedImageInterface* images) {
        images->NotifyMailboxAdded(mailbox, gpu::mojom::kNativeEmbedSharedImageUsage);
        images->Flush();
    });
    // Captures the factory and mailbox rather than this: a painted frame may be let go after the
    // wrapper has been deleted.
    frame->SetReleaseMailboxCB([factory, mailbox] {
        factory->OnChannelThread([mailbox](gpu::ClientSharedImageInterface* images) {
            images->DestroySharedImage(0, mailbox);
            images->Flush();
        });
    });
    std::lock_guard<std::mutex> lock(lock_);
    // Drops the wrapper's hold on the previous frame while lock_ is held. If that was the last
    // hold, the frame's release callback can run here, so it must not call GetCurrentFrame: the
    // mutex is not recursive.
    current_frame_ = std::move(frame);
}

// Null until the first frame has been wrapped. The caller shares ownership, so its frame survives
// a replacement that comes in meanwhile.
std::shared_ptr<media::VideoFrame> NativeTextureWrapperImpl::GetCurrentFrame()
{
    std::lock_guard<std::mutex> lock(lock_);
    return current_frame_;
}

void NativeTextureWrapperImpl::UpdateTextureSize(const gfx::Size& size)
{
    if (!main_task_runner_->RunsTasksInCurrentSequence()) {
        std::weak_ptr<bool> alive = alive_;
        main_task_runner_->PostTask([this, alive, size] {  // "UpdateTextureSize"
            std::shared_ptr<bool> live = alive.lock();
            if (live && *live) UpdateTextureSize(size);
        });
        return;
    }
    // Without a proxy the size is not recorded, so the same size can still be sent later.
    // Reporting 300x200 twice reaches the proxy once.
    if (!proxy_ || size == last_size_) return;
    last_size_ = size;
    proxy_->UpdateRotatedVisibleSize(size);
}

void NativeTextureWrapperImpl::Destroy()
{
    // Needs no alive check, as the owning Ptr calls this once, through its deleter. On the main
    // thread the wrapper is gone when this returns; from elsewhere it lives until the posted task
    // runs.
    RunOn(main_task_runner_, [this] { delete this; });  // "Destroy"
}

NativeRendererImpl::NativeRendererImpl(NativeTextureWrapperImpl::Ptr wrapper,
                                       std::shared_ptr<NativeCompositorSlot> compositor)
    : wrapper_(std::move(wrapper)), compositor_(std::move(compositor))
{
}

void NativeRendererImpl::Initialize(media::SurfaceCreatedCallback surface_created, media::DestroyedCallback destroyed)
{
    // The callbacks hold a raw pointer because the wrapper has a single owner, wrapper_. The frame
    // callback relies on the destructor's Release to end its calls, the size callback on the alive
    // flag.
    NativeTextureWrapperImpl* wrapper = wrapper_.get();
    std::shared_ptr<NativeCompositorSlot> slot = compositor_;
    // Compositor's runner, while the wrapper holds its proxy.
    auto frame_received = [wrapper, slot] {
        std::shared_ptr<media::VideoFrame> current = wrapper->GetCurrentFrame();
        // The slot is shared and its compositor pointer is looked up for each frame, so painting
        // stops once the pointer is cleared.
        if (!current || !slot->compositor) return;
        // A frame of its own each time, so new content in the same image is
        // painted; it keeps the image's frame alive.
        std::shared_ptr<media::VideoFrame> shown = media::VideoFrame::WrapNativeTextures(
            current->format(), current->mailbox_holders(), gfx::Size(current->width(), current->height()),
            current->visible_rect(), current->natural_size(), current->timestamp());
        if (!shown) return;
        // Carries copy_required over to the new frame, which does not inherit it from the wrapping
        // call.
        shown->metadata() = current->metadata();
        // The empty body is deliberate: the capture is what keeps current, and with it the shared
        // image, until the painted frame is released.
        shown->SetReleaseMailboxCB([current] {});
        slot->compositor->PaintSingleFrame(std::move(shown), false);
    };
    std::shared_ptr<base::TaskRunner> main = wrapper->main_task_runner();
    std::weak_ptr<bool> alive = wrapper->weak_alive();
    auto texture_created = [surface_created, main, alive, wrapper](int32_t native_embed_id) {
        // May be called on another thread and after the wrapper's end, so the flag is tested
        // inside the main-thread task, where deletion cannot come between test and use.
        media::SizeCallback size = [main, alive, wrapper](const gfx::Size& size) {
            RunOn(main, [alive, wrapper, size] {
                std::shared_ptr<bool> live = alive.lock();
                if (live && *live) wrapper->UpdateTextureSize(size);
            });
        };
        surface_created(size, native_embed_id);
    };
    auto init = [](bool bound) {
        if (!bound) LOG(ERROR) << "[NativeEmbed] NativeRenderer: no native texture, no surface is reported.";
    };
    wrapper_->Initialize(frame_received, slot->task_runner, init, texture_created,
                         [destroyed](int32_t) { destroyed(); });
}

std::unique_ptr<media::Renderer> NativeRendererFactory::CreateRenderer(std::shared_ptr<base::TaskRunner>,
                                                                       media::VideoFrameCompositor*)
{
    NativeTextureWrapperImpl::Ptr wrapper = create_wrapper_ ? create_wrapper_() : nullptr;
    // No renderer is made without a wrapper, so NativeRendererImpl can use wrapper_ unchecked.
    if (!wrapper) return nullptr;
    return std::make_unique<NativeRendererImpl>(std::move(wrapper), compositor_);
}

}  // namespace content
