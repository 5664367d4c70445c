// The platform part of the kit's GPU media client: the decoder ranges the
// platform decodes and a hardware video decoder for a stream.
#ifndef PEXA_PORT_MEDIA_MOJO_SERVICES_GPU_MOJO_MEDIA_CLIENT_MIVO_H
#define PEXA_PORT_MEDIA_MOJO_SERVICES_GPU_MOJO_MEDIA_CLIENT_MIVO_H

#include <memory>
#include <optional>

#include "base/task.h"
#include "media/base/video_decoder.h"
#include "port/gpu/ipc/service/command_buffer_stub_mivo.h"

namespace media {

// What the kit hands the platform to make a decoder.
struct VideoDecoderTraits {
    std::shared_ptr<base::TaskRunner> gpu_task_runner;
    gpu::GetCommandBufferStubCB get_command_buffer_stub_cb;
};

// The hardware video decoder's list, the same on every device.
std::optional<SupportedVideoDecoderConfigs> GetPlatformSupportedVideoDecoderConfigs();
// A decoder of its own (lock, image provider, frame info helper, frame
// factory) over the process's codec allocator; made and used on the
// calling sequence.
std::unique_ptr<VideoDecoder> CreatePlatformVideoDecoder(const VideoDecoderTraits& traits);

}  // namespace media

#endif
