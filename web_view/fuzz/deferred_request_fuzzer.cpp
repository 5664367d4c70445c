// Any bytes as a deferred-request flush (union tags, native ids, shared
// image requests) into a GPU channel: refused with an error naming the
// channel and ordinal, or executed in order; a list written back from what
// was read decodes to the same requests.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/logging.h"
#include "port/gpu/ipc/common/gpu_channel_native_mojom.h"
#include "port/gpu/ipc/service/gpu_channel_mivo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = [] {
        logging::SetLogSink([](logging::LogSeverity, const char*, int, const std::string&) {});
        return true;
    }();
    (void)quiet;
    mojo::Message message;
    message.name = gpu::mojom::kFlushDeferredRequests;
    message.payload.assign(data, data + size);
    std::vector<gpu::mojom::DeferredRequest> requests;
    std::string error;
    if (!gpu::mojom::DecodeFlushDeferredRequests(message, &requests, &error)) {
        if (error.rfind("Validation failed for gpu.mojom.GpuChannel method 3: ", 0) != 0) std::abort();
        return 0;
    }
    std::vector<gpu::mojom::DeferredRequest> written;
    for (const gpu::mojom::DeferredRequest& request : requests) {
        if (request.tag > gpu::mojom::kDestroyNativeTexture) std::abort();
        if (request.tag != gpu::mojom::kCommandBufferRequest) written.push_back(request);
    }
    std::vector<gpu::mojom::DeferredRequest> again;
    if (!gpu::mojom::DecodeFlushDeferredRequests(gpu::mojom::EncodeDeferredRequests(written), &again, &error) ||
        again.size() != written.size()) {
        std::abort();
    }
    for (size_t i = 0; i < again.size(); ++i) {
        const gpu::mojom::DeferredRequest& a = again[i];
        const gpu::mojom::DeferredRequest& b = written[i];
        if (a.tag != b.tag) std::abort();
        if (a.tag == gpu::mojom::kDestroyNativeTexture && a.native_id != b.native_id) std::abort();
        if (a.tag == gpu::mojom::kSharedImageRequest &&
            (a.shared_image_kind != b.shared_image_kind || a.usage != b.usage || a.mailbox != b.mailbox ||
             a.release_count != b.release_count)) {
            std::abort();
        }
    }
    // A channel without a shared context: creations answer -1, destroys of
    // unknown ids are logged.
    gpu::GpuChannelManager manager(nullptr);
    gpu::GpuChannel channel(&manager);
    for (const gpu::mojom::DeferredRequest& request : requests) {
        if (request.tag == gpu::mojom::kDestroyNativeTexture) {
            int32_t reply = 0;
            channel.CreateNativeTexture(request.native_id, {}, [&](int32_t id) { reply = id; });
            if (reply != -1) std::abort();
        }
        channel.ExecuteDeferredRequest(request);
    }
    // Nothing was registered, so no announce can take a reference.
    if (channel.native_texture_count() != 0 || channel.route_count() != 0 || channel.held_shared_image_count() != 0 ||
        manager.shared_image_manager()->size() != 0) {
        std::abort();
    }
    return 0;
}
