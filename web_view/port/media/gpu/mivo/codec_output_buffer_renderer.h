// Moves one codec output buffer into its texture owner: released to the
// window (back buffer), then latched into the texture (front buffer).
// Made on the decoder's sequence, used on the GPU main thread; destroyed on
// either. Buffers reach the window in the order they were made: one whose
// later buffer got there first is invalidated.
#ifndef PEXA_PORT_MEDIA_GPU_MIVO_CODEC_OUTPUT_BUFFER_RENDERER_H
#define PEXA_PORT_MEDIA_GPU_MIVO_CODEC_OUTPUT_BUFFER_RENDERER_H

#include <memory>

#include "base/synchronization.h"
#include "port/media/gpu/mivo/codec_buffer_wait_coordinator.h"
#include "port/media/gpu/mivo/codec_wrapper.h"

namespace media {

class CodecOutputBufferRenderer {
public:
    enum class Phase : int32_t { kInCodec = 0, kInBackBuffer = 1, kInFrontBuffer = 2, kInvalidated = 3 };

    // coordinator may be null (no texture owner: nothing can be rendered).
    CodecOutputBufferRenderer(std::unique_ptr<CodecOutputBuffer> output_buffer,
                              std::shared_ptr<CodecBufferWaitCoordinator> coordinator,
                              std::shared_ptr<base::RefCountedLock> drdc_lock);
    // A buffer still in the codec goes back unrendered.
    ~CodecOutputBufferRenderer();
    CodecOutputBufferRenderer(const CodecOutputBufferRenderer&) = delete;
    CodecOutputBufferRenderer& operator=(const CodecOutputBufferRenderer&) = delete;

    // Releases the buffer to the window unless an earlier release on the
    // same coordinator has not been latched yet (false, try later). A later
    // buffer in the window already: false and invalidated.
    bool RenderToTextureOwnerBackBuffer();
    // Latches the buffer into the texture, waiting (bounded) for its frame.
    // mode 0 marks the texture image bound.
    bool RenderToTextureOwnerFrontBuffer(int mode, uint32_t service_id);

    Phase phase() const { return phase_; }
    bool texture_image_bound() const { return texture_image_bound_; }
    const std::shared_ptr<CodecBufferWaitCoordinator>& coordinator() const { return coordinator_; }
    const CodecOutputBuffer* output_buffer() const { return output_buffer_.get(); }
    // Place among the coordinator's buffers (0 without a coordinator).
    uint64_t order() const { return order_; }

private:
    // Latched or invalidated: earlier buffers no longer hold this one back.
    void SetFinalPhase(Phase phase);

    std::shared_ptr<base::RefCountedLock> drdc_lock_;
    Phase phase_ = Phase::kInCodec;
    std::unique_ptr<CodecOutputBuffer> output_buffer_;
    std::shared_ptr<CodecBufferWaitCoordinator> coordinator_;
    bool texture_image_bound_ = false;
    uint64_t order_ = 0;
    bool settled_ = false;
};

}  // namespace media

#endif
