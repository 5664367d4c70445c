// The frame factory of the hardware decoder: each codec output buffer
// becomes a native-texture frame over a new shared image whose codec image
// latches the buffer into the texture owner's external texture when the
// compositor reads it. Decoder sequence; the GPU work is posted.
#ifndef PEXA_PORT_MEDIA_GPU_MIVO_VIDEO_FRAME_FACTORY_IMPL_H
#define PEXA_PORT_MEDIA_GPU_MIVO_VIDEO_FRAME_FACTORY_IMPL_H

#include <memory>

#include "base/synchronization.h"
#include "base/task.h"
#include "port/media/gpu/mivo/codec_buffer_wait_coordinator.h"
#include "port/media/gpu/mivo/direct_shared_image_video_provider.h"
#include "port/media/gpu/mivo/frame_info_helper.h"
#include "port/media/gpu/mivo/video_frame_factory.h"

namespace media {

class VideoFrameFactoryImpl : public VideoFrameFactory {
public:
    // The GPU media client gives all three the same DrDc lock.
    VideoFrameFactoryImpl(std::shared_ptr<base::TaskRunner> gpu_task_runner,
                          std::unique_ptr<DirectSharedImageVideoProvider> image_provider,
                          std::unique_ptr<FrameInfoHelper> frame_info_helper,
                          std::shared_ptr<base::RefCountedLock> drdc_lock);
    ~VideoFrameFactoryImpl() override;

    void Initialize(InitCB init_cb) override;
    void SetSurfaceBundle(std::shared_ptr<CodecSurfaceBundle> surface_bundle) override;
    void CreateVideoFrame(std::unique_ptr<CodecOutputBuffer> output_buffer, base::TimeDelta timestamp,
                          const gfx::Size& natural_size, OnceOutputCB output_cb) override;
    void RunAfterPendingVideoFrames(base::OnceClosure closure) override;

private:
    struct ImageReadyStep {
        OnceOutputCB output_cb;
        base::TimeDelta timestamp;
        gfx::Size natural_size;
        bool is_texture_owner_backed = false;
        gfx::ColorSpace color_space;
        bool frame_flag = true;
        base::OnceClosure closure;  // set for a run-after-pending request only
    };
    void OnFrameInfoReady(std::shared_ptr<ImageReadyStep> step, std::unique_ptr<CodecOutputBufferRenderer> renderer,
                          FrameInfo info);
    void CreateVideoFrame_OnImageReady(std::shared_ptr<ImageReadyStep> step,
                                       std::unique_ptr<CodecOutputBufferRenderer> renderer, FrameInfo info,
                                       ImageRecord record);

    std::unique_ptr<DirectSharedImageVideoProvider> image_provider_;
    std::shared_ptr<base::TaskRunner> gpu_task_runner_;
    std::shared_ptr<CodecBufferWaitCoordinator> codec_buffer_wait_coordinator_;
    bool frame_flag_ = true;
    std::unique_ptr<FrameInfoHelper> frame_info_helper_;
    ImageSpec image_spec_;
    std::shared_ptr<base::RefCountedLock> drdc_lock_;
    std::shared_ptr<char> weak_token_ = std::make_shared<char>();
};

}  // namespace media

#endif
