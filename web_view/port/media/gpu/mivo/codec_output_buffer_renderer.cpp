#include "port/media/gpu/mivo/codec_output_buffer_renderer.h"

#include "base/logging.h"

namespace media {

CodecOutputBufferRenderer::CodecOutputBufferRenderer(std::unique_ptr<CodecOutputBuffer> output_buffer,
                                                     std::shared_ptr<CodecBufferWaitCoordinator> coordinator,
                                                     std::shared_ptr<base::RefCountedLock> drdc_lock)
    : drdc_lock_(std::move(drdc_lock)), output_buffer_(std::move(output_buffer)), coordinator_(std::move(coordinator))
{
    if (coordinator_) order_ = coordinator_->RegisterBuffer();
}

CodecOutputBufferRenderer::~CodecOutputBufferRenderer()
{
    // The buffer goes back to the codec first, then waiters may move on.
    output_buffer_.reset();
    if (coordinator_ && !settled_) coordinator_->SettleBuffer(order_);
}

void CodecOutputBufferRenderer::SetFinalPhase(Phase phase)
{
    phase_ = phase;
    if (coordinator_ && !settled_) {
        settled_ = true;
        coordinator_->SettleBuffer(order_);
    }
}

bool CodecOutputBufferRenderer::RenderToTextureOwnerBackBuffer()
{
    if (phase_ == Phase::kInBackBuffer) {
        return true;
    }
    if (phase_ == Phase::kInvalidated) {
        return false;
    }
    // One released, unlatched frame per coordinator: a second release
    // could not be told apart from the first when it arrives.
    if (!coordinator_ || coordinator_->IsExpectingFrame()) {
        return false;
    }
    // Released now, this picture would replace a later one in the texture.
    if (!coordinator_->MayReachWindow(order_)) {
        SetFinalPhase(Phase::kInvalidated);
        return false;
    }
    if (!output_buffer_ || !output_buffer_->ReleaseToSurface()) {
        SetFinalPhase(Phase::kInvalidated);
        return false;
    }
    phase_ = Phase::kInBackBuffer;
    coordinator_->MarkReachedWindow(order_);
    coordinator_->MarkReleaseTime();
    return true;
}

bool CodecOutputBufferRenderer::RenderToTextureOwnerFrontBuffer(int mode, uint32_t)
{
    LOG(DEBUG) << "CodecOutputBufferRenderer::RenderToTextureOwnerFrontBuffer";
    if (!coordinator_) {
        return false;
    }
    if (phase_ == Phase::kInvalidated) {
        return false;
    }
    if (phase_ != Phase::kInFrontBuffer) {
        // A later buffer reached the window since: this picture was latched
        // and replaced, or would replace a later one. It cannot be shown.
        if (!coordinator_->MayReachWindow(order_)) {
            SetFinalPhase(Phase::kInvalidated);
            return false;
        }
        if (phase_ == Phase::kInCodec) {
            // Latch the earlier frame first, so that ours can be released.
            if (coordinator_->IsExpectingFrame()) {
                coordinator_->WaitForFrameAvailable();
                coordinator_->texture_owner()->UpdateTexImage();
            }
            if (!RenderToTextureOwnerBackBuffer()) {
                return false;
            }
        }
        if (coordinator_->IsExpectingFrame()) {
            coordinator_->WaitForFrameAvailable();
        }
        coordinator_->texture_owner()->UpdateTexImage();
        SetFinalPhase(Phase::kInFrontBuffer);
        if (coordinator_->texture_owner()->binds_texture_on_update()) {
            texture_image_bound_ = true;
        }
    }
    if (mode == 0) {
        texture_image_bound_ = true;
    }
    return true;
}

}  // namespace media
