// The renderer side of one frame's native embeds over the kit's page
// model. For each owner the model holds, it plays the <native> element's
// part: a bridge id from the frame's counter (from 1, never reused), the
// frame's media.mojom.NativeBridgeHost (bound once), one
// NativeBridgeObserver per load, the native texture from the GPU channel
// (a synchronous CreateNativeTexture), then the element's reports:
// SetEmbedElementId, SetNativeSource and OnNativeSurfaceCreated with the
// size in whole device-independent pixels (CSS size / ratio, rounded up),
// OnNativeSizeChanged when the owner's box changes, OnNativeEmbedDestroyed
// and the texture's destroy request when it goes. A texture reply of -1
// reports nothing. Runs on the renderer thread (an epoll-pump thread).
#ifndef MIVO_PORT_CONTENT_RENDERER_MEDIA_NATIVE_EMBED_FRAME_BRIDGE_H
#define MIVO_PORT_CONTENT_RENDERER_MEDIA_NATIVE_EMBED_FRAME_BRIDGE_H

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/scoped_fd.h"
#include "mojo/bindings.h"
#include "ui/gfx/geometry/rect.h"

namespace content {

// What the bridge needs of one model owner.
struct NativeEmbedOwnerState {
    int owner_key = 0;  // the owner's backend node id
    std::string embed_element_id;
    std::string native_type;
    std::string native_source;
    int32_t layout_width = 0;  // CSS pixels
    int32_t layout_height = 0;
};

// The reported size: each side / ratio, negative as 0, rounded up.
gfx::Size NativeEmbedReportedSize(int32_t width, int32_t height, double device_pixel_ratio);

class NativeEmbedFrameBridge {
public:
    // host: the frame's NativeBridgeHost end; gpu_channel: the GPU
    // channel's end. Both bound on the calling thread.
    NativeEmbedFrameBridge(base::ScopedFD host, base::ScopedFD gpu_channel);
    ~NativeEmbedFrameBridge();
    NativeEmbedFrameBridge(const NativeEmbedFrameBridge&) = delete;
    NativeEmbedFrameBridge& operator=(const NativeEmbedFrameBridge&) = delete;

    // The model's owners after a refresh: new ones load, changed sizes are
    // reported, gone ones are destroyed.
    void Update(const std::vector<NativeEmbedOwnerState>& owners, double device_pixel_ratio);
    // The native embed id of an owner's surface, -1 when none.
    int32_t NativeEmbedIdOf(int owner_key) const;

private:
    struct Element {
        int32_t bridge_id = 0;
        int32_t route_id = 0;
        int32_t native_embed_id = -1;
        gfx::Size size;
        std::vector<std::unique_ptr<mojo::Remote>> observers;
        base::ScopedFD stream_texture;
    };
    void Load(const NativeEmbedOwnerState& owner, double ratio, Element* element);
    void Destroy(Element* element);
    void SendToObservers(Element* element, const mojo::Message& message);

    mojo::Remote host_;
    mojo::Remote gpu_channel_;
    int32_t next_bridge_id_ = 1;
    std::map<int, Element> elements_;
};

// Route ids of the renderer's GPU channel host, increased atomically.
int32_t GenerateRouteId();

}  // namespace content

#endif
