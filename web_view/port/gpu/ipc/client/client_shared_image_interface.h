// The renderer's side of the GPU service's shared images: an image the GPU
// side told it of is announced (the renderer then holds a reference) and
// destroyed when its last frame is released (the reference dropped), each
// as a deferred request on the GPU channel that goes out with the next
// flush, in order with the channel's other deferred requests. The thread
// the channel is bound on.
#ifndef MIVO_PORT_GPU_IPC_CLIENT_CLIENT_SHARED_IMAGE_INTERFACE_H
#define MIVO_PORT_GPU_IPC_CLIENT_CLIENT_SHARED_IMAGE_INTERFACE_H

#include <cstdint>
#include <vector>

#include "gpu/command_buffer/common/mailbox.h"
#include "mojo/bindings.h"
#include "port/gpu/ipc/common/gpu_channel_native_mojom.h"

namespace gpu {

class ClientSharedImageInterface {
public:
    // channel: the GPU channel's remote, not owned; it outlives this.
    explicit ClientSharedImageInterface(mojo::Remote* channel) : channel_(channel) {}
    ClientSharedImageInterface(const ClientSharedImageInterface&) = delete;
    ClientSharedImageInterface& operator=(const ClientSharedImageInterface&) = delete;

    void NotifyMailboxAdded(const Mailbox& mailbox, uint32_t usage);
    // release_count: the release sync token's count (0: none).
    void DestroySharedImage(uint64_t release_count, const Mailbox& mailbox);
    // Any other deferred request (a native texture's destruction).
    void EnqueueDeferredRequest(const mojom::DeferredRequest& request) { pending_.push_back(request); }
    // Sends what is queued as one flush. False when the channel is gone
    // (the GPU side then dropped this renderer's references with it).
    bool Flush();

private:
    mojo::Remote* channel_;
    std::vector<mojom::DeferredRequest> pending_;
};

}  // namespace gpu

#endif
