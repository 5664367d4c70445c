// The two interfaces between a platform-player renderer in the browser
// process and its client in the renderer process. Methods carry their
// ordinals on the kit's message layer.
#ifndef MIVO_PEXA_PORT_MEDIA_MOJO_MOJOM_MEDIA_PLAYER_RENDERER_EXTENSION_MOJOM_H
#define MIVO_PEXA_PORT_MEDIA_MOJO_MOJOM_MEDIA_PLAYER_RENDERER_EXTENSION_MOJOM_H

#include <cstdint>

#include "base/scoped_fd.h"
#include "base/time.h"

namespace media {
namespace mojom {

// One decoded frame in a shared buffer. 40 bytes on the wire, version 0;
// the handle (at +36) is a duplicate of the buffer's descriptor that the
// message owns, fd is the browser-side number that names it in FinishPaint.
struct MediaPlayerBufferInfo {
    uint32_t size = 0;
    int32_t fd = -1;
    int32_t coded_width = 0;
    int32_t coded_height = 0;
    int32_t visible_width = 0;
    int32_t visible_height = 0;
    int32_t format = 0;
    base::ScopedFD handle;
};

// Renderer process to browser.
class MediaPlayerRendererExtension {
public:
    enum Ordinal : uint32_t { kSurfaceRequest = 0, kFinishPaint = 1 };
    virtual ~MediaPlayerRendererExtension() = default;
    virtual void FinishPaint(int32_t fd) = 0;
};

// Browser to renderer process; no method has a reply.
class MediaPlayerRendererClientExtension {
public:
    enum Ordinal : uint32_t { kOnVideoSizeChange = 0, kOnDurationChange = 1, kOnFrameUpdate = 2 };
    virtual ~MediaPlayerRendererClientExtension() = default;
    virtual void OnVideoSizeChange(int32_t width, int32_t height) = 0;
    virtual void OnDurationChange(base::TimeDelta duration) = 0;
    virtual void OnFrameUpdate(MediaPlayerBufferInfo info) = 0;
};

}  // namespace mojom
}  // namespace media

#endif
