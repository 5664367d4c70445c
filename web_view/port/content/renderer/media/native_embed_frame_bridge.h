// The renderer side of one frame's native embeds over the kit's page
// model. The browser never makes the native-embed child frames, so for
// each owner the model holds this makes what the engine would: the owner
// plug-in element, its child frame flagged as a native-embed frame and the
// frame's NativeDocument, whose <native> element loads its bridge through
// this frame client (the frame's media factory: bridge ids from the
// frame's delegate, the pipeline on a media thread, frames on a compositor
// thread, the texture from the GPU channel) and reports to the browser. The owner's content
// box is the child frame's viewport and the element's layout size; a gone
// owner ends its frame's context. Runs on the renderer thread (an
// epoll-pump thread).
#ifndef MIVO_PORT_CONTENT_RENDERER_MEDIA_NATIVE_EMBED_FRAME_BRIDGE_H
#define MIVO_PORT_CONTENT_RENDERER_MEDIA_NATIVE_EMBED_FRAME_BRIDGE_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/scoped_fd.h"
#include "base/task.h"
#include "mojo/bindings.h"
#include "port/content/renderer/media/media_factory.h"
#include "port/third_party/blink/renderer/core/dom/document_native.h"
#include "ui/gfx/geometry/rect.h"

namespace blink {
class HTMLPlugInElement;
class NativeDocument;
}  // namespace blink

namespace content {

// What the bridge needs of one model owner.
struct NativeEmbedOwnerState {
    int owner_key = 0;  // the owner's backend node id
    std::string embed_element_id;
    std::string native_type;  // the service type
    std::string native_source;
    int32_t layout_width = 0;  // CSS pixels
    int32_t layout_height = 0;
    std::string tag = "embed";  // or "object"
};

class NativeEmbedFrameBridge : public blink::LocalFrameClient {
public:
    // The frame's browser interface broker: binds receiver to the named
    // interface for this frame (any thread may be where it lands).
    using InterfaceBroker = std::function<void(const std::string& interface_name, base::ScopedFD receiver)>;

    // gpu_channel: the GPU channel's end, bound on the calling thread;
    // top_origin: the page's origin.
    NativeEmbedFrameBridge(InterfaceBroker broker, base::ScopedFD gpu_channel, std::string top_origin = std::string());
    ~NativeEmbedFrameBridge() override;
    NativeEmbedFrameBridge(const NativeEmbedFrameBridge&) = delete;
    NativeEmbedFrameBridge& operator=(const NativeEmbedFrameBridge&) = delete;

    // The model's owners after a refresh: new ones load, changed sizes are
    // reported, gone ones are destroyed.
    void Update(const std::vector<NativeEmbedOwnerState>& owners, double device_pixel_ratio);
    // The native embed id of an owner's surface, -1 when none.
    int32_t NativeEmbedIdOf(int owner_key) const;
    // The <native> element behind an owner, null when none.
    blink::HTMLNativeElement* NativeElementOf(int owner_key) const;
    // Runs on this thread when an owner's surface exists, with its native
    // embed id (the page model's pointer targeting needs it).
    using SurfaceCallback = std::function<void(int owner_key, int32_t native_embed_id)>;
    void SetSurfaceCallback(SurfaceCallback callback) { surface_callback_ = std::move(callback); }

    // blink::LocalFrameClient:
    std::unique_ptr<blink::WebNativeBridge> CreateWebNativeBridge(blink::HTMLNativeElement* element,
                                                                  blink::WebNativeBridgeClient* client) override;
    void GetInterface(const std::string& interface_name, base::ScopedFD receiver) override;

private:
    struct Embed;
    class ElementClient;
    void Load(const NativeEmbedOwnerState& owner, double ratio, Embed* embed);

    InterfaceBroker broker_;
    mojo::Remote gpu_channel_;
    std::string top_origin_;
    std::unique_ptr<NativeRenderThreadHost> threads_;
    std::unique_ptr<MediaFactory> media_factory_;
    std::map<int, std::unique_ptr<Embed>> embeds_;
    SurfaceCallback surface_callback_;
};

}  // namespace content

#endif
