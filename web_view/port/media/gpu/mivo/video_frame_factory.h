// What the hardware video decoder needs to turn codec output buffers into
// frames: a texture owner to render into and, per buffer, a frame backed
// by that owner's texture. Called on the decoder's sequence; answers come
// back there.
#ifndef PEXA_PORT_MEDIA_GPU_MIVO_VIDEO_FRAME_FACTORY_H
#define PEXA_PORT_MEDIA_GPU_MIVO_VIDEO_FRAME_FACTORY_H

#include <functional>
#include <memory>

#include "base/task.h"
#include "base/time.h"
#include "gpu/command_buffer/service/texture_owner.h"
#include "media/base/video_frame.h"
#include "port/media/gpu/mivo/codec_surface_bundle.h"
#include "port/media/gpu/mivo/codec_wrapper.h"
#include "ui/gfx/geometry/rect.h"

namespace media {

class VideoFrameFactory {
public:
    using InitCB = std::function<void(std::shared_ptr<gpu::TextureOwner>)>;
    using OnceOutputCB = std::function<void(std::shared_ptr<VideoFrame>)>;

    virtual ~VideoFrameFactory() = default;
    // The texture owner the codec renders into, or null when none can be
    // made.
    virtual void Initialize(InitCB init_cb) = 0;
    // The bundle the codec renders into from now on (null: none).
    virtual void SetSurfaceBundle(std::shared_ptr<CodecSurfaceBundle> surface_bundle) = 0;
    // output_cb gets the frame, or null when none could be made; frames
    // come in request order.
    virtual void CreateVideoFrame(std::unique_ptr<CodecOutputBuffer> output_buffer, base::TimeDelta timestamp,
                                  const gfx::Size& natural_size, OnceOutputCB output_cb) = 0;
    // closure runs after every frame requested before it was answered.
    virtual void RunAfterPendingVideoFrames(base::OnceClosure closure) = 0;
};

}  // namespace media

#endif
