// Shared images for decoded frames: on the GPU main sequence, one codec
// image and one video shared image (over the texture owner's external
// texture) per frame, registered with the GPU channel's shared-image
// manager; answers come back on the asking sequence.
#ifndef PEXA_PORT_MEDIA_GPU_MIVO_DIRECT_SHARED_IMAGE_VIDEO_PROVIDER_H
#define PEXA_PORT_MEDIA_GPU_MIVO_DIRECT_SHARED_IMAGE_VIDEO_PROVIDER_H

#include <functional>
#include <memory>

#include "base/synchronization.h"
#include "base/task.h"
#include "gpu/command_buffer/common/mailbox.h"
#include "gpu/command_buffer/service/texture_owner.h"
#include "port/gpu/ipc/service/command_buffer_stub_mivo.h"
#include "port/media/gpu/mivo/codec_image.h"
#include "ui/gfx/color_space.h"
#include "ui/gfx/geometry/rect.h"

namespace media {

struct ImageSpec {
    gfx::Size coded_size;
    gfx::ColorSpace color_space;
};

// One frame's image, as the frame factory gets it.
struct ImageRecord {
    gpu::Mailbox mailbox;
    // Destroys the shared image on the GPU sequence; run from any thread.
    std::function<void()> release_cb;
    bool is_vulkan = false;
    // Null for the empty record of a request without an image.
    std::shared_ptr<CodecImageKeeper> codec_image_holder;
};

class GpuSharedImageVideoFactory;

class DirectSharedImageVideoProvider {
public:
    // The texture owner made over a new texture of the stub's shared
    // context, or null.
    using InitCB = std::function<void(std::shared_ptr<gpu::TextureOwner>)>;
    using ImageReadyCB = std::function<void(ImageRecord)>;

    // Makes its GPU part on gpu_task_runner; get_stub runs there.
    DirectSharedImageVideoProvider(std::shared_ptr<base::TaskRunner> gpu_task_runner,
                                   gpu::GetCommandBufferStubCB get_stub,
                                   std::shared_ptr<base::RefCountedLock> drdc_lock);
    // The GPU part goes on its sequence.
    ~DirectSharedImageVideoProvider();
    DirectSharedImageVideoProvider(const DirectSharedImageVideoProvider&) = delete;
    DirectSharedImageVideoProvider& operator=(const DirectSharedImageVideoProvider&) = delete;

    void Initialize(InitCB init_cb);
    // image_ready_cb never runs when no image could be made.
    void RequestImage(ImageReadyCB image_ready_cb, const ImageSpec& spec);

private:
    std::shared_ptr<base::TaskRunner> gpu_task_runner_;
    std::shared_ptr<base::RefCountedLock> drdc_lock_;
    // Filled, used and emptied on the GPU sequence.
    std::shared_ptr<std::shared_ptr<GpuSharedImageVideoFactory>> factory_slot_;
};

}  // namespace media

#endif
