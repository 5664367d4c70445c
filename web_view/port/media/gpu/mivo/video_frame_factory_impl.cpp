#include "port/media/gpu/mivo/video_frame_factory_impl.h"

#include "base/logging.h"
#include "base/trace_event/trace_event.h"
#include "port/gpu/command_buffer/service/mivo/native_image_texture_gl_owner.h"

namespace media {

VideoFrameFactoryImpl::VideoFrameFactoryImpl(std::shared_ptr<base::TaskRunner> gpu_task_runner,
                                             std::unique_ptr<DirectSharedImageVideoProvider> image_provider,
                                             std::unique_ptr<FrameInfoHelper> frame_info_helper,
                                             std::shared_ptr<base::RefCountedLock> drdc_lock)
    : image_provider_(std::move(image_provider)), gpu_task_runner_(std::move(gpu_task_runner)),
      frame_info_helper_(std::move(frame_info_helper)), drdc_lock_(std::move(drdc_lock))
{
}

VideoFrameFactoryImpl::~VideoFrameFactoryImpl()
{
    weak_token_.reset();
}

void VideoFrameFactoryImpl::Initialize(InitCB init_cb)
{
    image_provider_->Initialize(std::move(init_cb));
}

void VideoFrameFactoryImpl::SetSurfaceBundle(std::shared_ptr<CodecSurfaceBundle> surface_bundle)
{
    codec_buffer_wait_coordinator_ = surface_bundle ? surface_bundle->codec_buffer_wait_coordinator() : nullptr;
}

void VideoFrameFactoryImpl::CreateVideoFrame(std::unique_ptr<CodecOutputBuffer> output_buffer,
                                             base::TimeDelta timestamp, const gfx::Size& natural_size,
                                             OnceOutputCB output_cb)
{
    gfx::Size coded_size(output_buffer->width(), output_buffer->height());
    gfx::Rect visible_rect(coded_size);
    if (!VideoFrame::IsValidConfig(PIXEL_FORMAT_ABGR, VideoFrame::kStorageUnknown, coded_size, visible_rect,
                                   natural_size)) {
        LOG(ERROR) << "CreateVideoFrame" << " unsupported video frame format";
        output_cb(nullptr);
        return;
    }
    auto step = std::make_shared<ImageReadyStep>();
    step->output_cb = std::move(output_cb);
    step->timestamp = timestamp;
    step->natural_size = natural_size;
    step->is_texture_owner_backed = codec_buffer_wait_coordinator_ != nullptr;
    step->color_space = output_buffer->color_space();
    step->frame_flag = frame_flag_;
    auto renderer = std::make_unique<CodecOutputBufferRenderer>(std::move(output_buffer),
                                                                codec_buffer_wait_coordinator_, drdc_lock_);
    std::weak_ptr<char> token = weak_token_;
    frame_info_helper_->GetFrameInfo(
        std::move(renderer), [this, token, step](std::unique_ptr<CodecOutputBufferRenderer> renderer, FrameInfo info) {
            if (!token.expired()) OnFrameInfoReady(step, std::move(renderer), info);
        });
}

void VideoFrameFactoryImpl::RunAfterPendingVideoFrames(base::OnceClosure closure)
{
    auto step = std::make_shared<ImageReadyStep>();
    step->closure = std::move(closure);
    std::weak_ptr<char> token = weak_token_;
    frame_info_helper_->GetFrameInfo(
        nullptr, [this, token, step](std::unique_ptr<CodecOutputBufferRenderer> renderer, FrameInfo info) {
            if (!token.expired()) OnFrameInfoReady(step, std::move(renderer), info);
        });
}

void VideoFrameFactoryImpl::OnFrameInfoReady(std::shared_ptr<ImageReadyStep> step,
                                             std::unique_ptr<CodecOutputBufferRenderer> renderer, FrameInfo info)
{
    if (renderer) {
        image_spec_.coded_size = info.coded_size;
        image_spec_.color_space = step->color_space;
    } else if (image_spec_.coded_size.IsEmpty()) {
        LOG(DEBUG) << "VideoFrameFactoryImpl::CreateVideoFrame_OnFrameInfoReady.";
        CreateVideoFrame_OnImageReady(step, nullptr, info, ImageRecord());
        return;
    }
    // Through the provider even without a renderer, so that a closure runs
    // after the images asked for before it.
    auto holder = std::make_shared<std::unique_ptr<CodecOutputBufferRenderer>>(std::move(renderer));
    std::weak_ptr<char> token = weak_token_;
    image_provider_->RequestImage(
        [this, token, step, holder, info](ImageRecord record) {
            if (!token.expired()) CreateVideoFrame_OnImageReady(step, std::move(*holder), info, std::move(record));
        },
        image_spec_);
}

void VideoFrameFactoryImpl::CreateVideoFrame_OnImageReady(std::shared_ptr<ImageReadyStep> step,
                                                          std::unique_ptr<CodecOutputBufferRenderer> renderer,
                                                          FrameInfo info, ImageRecord record)
{
    TRACE_EVENT0("media", "VideoFrameFactoryImpl::CreateVideoFrame_OnImageReady");
    if (step->closure) {
        // A run-after-pending request: its image (if one was made) goes.
        if (record.release_cb) record.release_cb();
        base::OnceClosure closure = std::move(step->closure);
        closure();
        return;
    }
    if (!record.codec_image_holder) {
        LOG(ERROR) << " failed to create video frame";
        step->output_cb(nullptr);
        return;
    }
    record.codec_image_holder->codec_image()->Initialize(std::move(renderer), step->is_texture_owner_backed);
    MailboxHolder mailbox_holder;
    mailbox_holder.mailbox = record.mailbox;
    mailbox_holder.texture_target = gpu::kNativeImageTextureTarget;
    std::shared_ptr<VideoFrame> frame = VideoFrame::WrapNativeTextures(
        PIXEL_FORMAT_ABGR, {mailbox_holder}, info.coded_size, info.visible_rect, step->natural_size, step->timestamp);
    if (!frame) {
        LOG(ERROR) << " failed to create video frame";
        if (record.release_cb) record.release_cb();
        step->output_cb(nullptr);
        return;
    }
    LOG(DEBUG) << "CreateVideoFrame_OnImageReady frame id : " << frame->unique_id();
    frame->set_color_space(step->color_space);
    frame->metadata().allow_overlay = step->frame_flag;
    frame->metadata().read_lock_fences_enabled = false;
    frame->metadata().texture_owner = step->is_texture_owner_backed;
    frame->SetReleaseMailboxCB(record.release_cb);
    step->output_cb(std::move(frame));
    record.codec_image_holder.reset();
}

}  // namespace media
