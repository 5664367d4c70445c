// gpu.mojom.StreamTexture (renderer to GPU) and gpu.mojom.StreamTextureClient
// (GPU to renderer) in the kit's struct encoding (mojo/FORMAT.md):
//
//   StreamTexture 0   StartListening(client)         16: handle +8
//   StreamTexture 2   UpdateRotatedVisibleSize(size) 16: size +8
//   Client 0          OnFrameAvailable()              8
//   Client 1          OnFrameWithInfoAvailable(mailbox, coded_size,
//                         visible_rect, ycbcr_info?)  40: +8 +16 +24 +32
//
// Mailbox: struct of 16 (pointer to array<uint8, 16>); size: 16 (width,
// height); rect: 24 (x, y, width, height); the colour-conversion
// information is null for RGBA images.
#ifndef ENGINE_KIT_GPU_IPC_COMMON_STREAM_TEXTURE_MOJOM_H
#define ENGINE_KIT_GPU_IPC_COMMON_STREAM_TEXTURE_MOJOM_H

#include <cstdint>
#include <string>

#include "base/scoped_fd.h"
#include "gpu/command_buffer/common/mailbox.h"
#include "mojo/message.h"
#include "ui/gfx/geometry/rect.h"

namespace gpu {
namespace mojom {

constexpr char kStreamTextureName[] = "gpu.mojom.StreamTexture";
constexpr char kStreamTextureClientName[] = "gpu.mojom.StreamTextureClient";
constexpr uint32_t kStartListening = 0;
constexpr uint32_t kUpdateRotatedVisibleSize = 2;
constexpr uint32_t kOnFrameAvailable = 0;
constexpr uint32_t kOnFrameWithInfoAvailable = 1;

mojo::Message EncodeStartListening(base::ScopedFD client);
mojo::Message EncodeUpdateRotatedVisibleSize(const gfx::Size& size);
mojo::Message EncodeOnFrameAvailable();
mojo::Message EncodeOnFrameWithInfoAvailable(const Mailbox& mailbox, const gfx::Size& coded_size,
                                             const gfx::Rect& visible_rect);

// One decoded call of either interface; the fields its ordinal does not
// carry stay default.
struct StreamTextureCall {
    uint32_t ordinal = 0;
    base::ScopedFD client;
    gfx::Size size;  // the rotated visible size, or the coded size
    Mailbox mailbox;
    gfx::Rect visible_rect;
};
bool DecodeStreamTextureCall(mojo::Message* message, StreamTextureCall* out, std::string* error);
bool DecodeStreamTextureClientCall(mojo::Message* message, StreamTextureCall* out, std::string* error);

}  // namespace mojom
}  // namespace gpu

#endif
