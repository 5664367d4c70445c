// Ties a codec's output window to the texture owner it feeds and to the
// wait coordinator that paces latching. Shared; always destroyed on the
// sequence that created it.
#ifndef PEXA_PORT_MEDIA_GPU_MIVO_CODEC_SURFACE_BUNDLE_H
#define PEXA_PORT_MEDIA_GPU_MIVO_CODEC_SURFACE_BUNDLE_H

#include <memory>

#include "base/synchronization.h"
#include "base/task.h"
#include "gpu/command_buffer/service/texture_owner.h"
#include "port/media/gpu/mivo/codec_buffer_wait_coordinator.h"

namespace media {

class CodecSurfaceBundle {
public:
    // On the calling sequence, which must have a task runner. A null
    // texture owner gives a bundle without window or coordinator.
    static std::shared_ptr<CodecSurfaceBundle> Create(std::shared_ptr<gpu::TextureOwner> texture_owner,
                                                      std::shared_ptr<base::RefCountedLock> drdc_lock);
    CodecSurfaceBundle(const CodecSurfaceBundle&) = delete;
    CodecSurfaceBundle& operator=(const CodecSurfaceBundle&) = delete;

    // The texture owner's native window; not owned here.
    void* GetOutputWindow() const { return output_window_; }
    const std::shared_ptr<CodecBufferWaitCoordinator>& codec_buffer_wait_coordinator() const
    {
        return coordinator_;
    }

private:
    CodecSurfaceBundle(std::shared_ptr<gpu::TextureOwner> texture_owner,
                       std::shared_ptr<base::RefCountedLock> drdc_lock);
    // Gives the texture owner's back buffers back on its sequence.
    ~CodecSurfaceBundle();
    static void DestructOnSequence(CodecSurfaceBundle* bundle);

    std::shared_ptr<base::TaskRunner> task_runner_;
    std::shared_ptr<CodecBufferWaitCoordinator> coordinator_;
    void* output_window_ = nullptr;
};

}  // namespace media

#endif
