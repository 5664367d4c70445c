// The native-texture additions to gpu.mojom.GpuChannel in the kit's struct
// encoding (FORMAT.md in port/media/mojo/mojom): CreateNativeTexture, a
// call with a reply, and the deferred requests a flush carries, whose
// tag 2 destroys a native texture.
#ifndef MIVO_PORT_GPU_IPC_COMMON_GPU_CHANNEL_NATIVE_MOJOM_H
#define MIVO_PORT_GPU_IPC_COMMON_GPU_CHANNEL_NATIVE_MOJOM_H

#include <cstdint>
#include <string>
#include <vector>

#include "base/scoped_fd.h"
#include "gpu/command_buffer/common/mailbox.h"
#include "mojo/message.h"

namespace gpu {
namespace mojom {

constexpr char kGpuChannelName[] = "gpu.mojom.GpuChannel";

enum GpuChannelOrdinal : uint32_t {
    kFlushDeferredRequests = 3,
    kCreateNativeTexture = 8,
};

enum DeferredRequestTag : uint32_t {
    kCommandBufferRequest = 0,
    kSharedImageRequest = 1,
    kDestroyNativeTexture = 2,
};

// receiver: the GPU end of a gpu.mojom.StreamTexture pipe (may be invalid).
// The caller sends it as a call with a reply (a synchronous one from the
// renderer).
mojo::Message EncodeCreateNativeTexture(int32_t native_id, base::ScopedFD receiver);
std::vector<uint8_t> EncodeCreateNativeTextureReply(int32_t native_embed_id);

// Takes the receiver handle. False with the validation error for a
// malformed call, one without a reply expected included.
bool DecodeCreateNativeTexture(mojo::Message* message, int32_t* native_id, base::ScopedFD* receiver,
                               std::string* error);
bool DecodeCreateNativeTextureReply(const mojo::Message& reply, int32_t* native_embed_id, std::string* error);

// What a tag 1 request asks of a shared image: the renderer announces an
// image it was told of (taking a reference) or destroys it (dropping it).
enum SharedImageRequestKind : uint32_t {
    kAnnounceSharedImage = 0,
    kDestroySharedImage = 1,
};

// The usage a native embed's frames are announced with.
constexpr uint32_t kNativeEmbedSharedImageUsage = 13;

// One deferred request as the channel executes it. Tag 0 is the kit's
// command-buffer request, carried by pointer and not read here.
struct DeferredRequest {
    static DeferredRequest DestroyNativeTexture(int32_t native_id);
    static DeferredRequest AnnounceSharedImage(const Mailbox& mailbox, uint32_t usage);
    // release_count: the release sync token's count (0: none).
    static DeferredRequest DestroySharedImage(const Mailbox& mailbox, uint64_t release_count);

    uint32_t tag = kDestroyNativeTexture;
    int32_t native_id = 0;  // tag 2
    // Tag 1.
    uint32_t shared_image_kind = kAnnounceSharedImage;
    uint32_t usage = 0;
    Mailbox mailbox;
    uint64_t release_count = 0;
};

// FlushDeferredRequests(array<DeferredRequestParams>): each element an
// inline union, executed in order. Tag 0 requests are not written.
mojo::Message EncodeDeferredRequests(const std::vector<DeferredRequest>& requests);
// Destroys of native textures only.
mojo::Message EncodeFlushDeferredRequests(const std::vector<int32_t>& destroyed_native_ids);
bool DecodeFlushDeferredRequests(const mojo::Message& message, std::vector<DeferredRequest>* out, std::string* error);

}  // namespace mojom
}  // namespace gpu

#endif
