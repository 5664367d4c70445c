// The native bridge of one <native> element: it takes a bridge id from the
// frame's delegate, creates the element's native texture on the GPU
// channel once its pipeline starts (a synchronous CreateNativeTexture on a
// new route id), reports the native embed id to the element, passes the
// element's size on to the texture, shows each frame the host draws in
// its layer (the element repaints; a new image is announced to the GPU
// side and the one it replaces destroyed), and on destruction tells the
// element and asks the GPU side to destroy the image and the texture.
// Main thread.
#ifndef MIVO_PORT_THIRD_PARTY_BLINK_RENDERER_PLATFORM_WEB_NATIVE_BRIDGE_IMPL_H
#define MIVO_PORT_THIRD_PARTY_BLINK_RENDERER_PLATFORM_WEB_NATIVE_BRIDGE_IMPL_H

#include <cstdint>
#include <memory>

#include "mojo/bindings.h"
#include "port/gpu/ipc/client/client_shared_image_interface.h"
#include "port/third_party/blink/public/platform/web_native_bridge.h"

namespace blink {

class WebNativeBridgeImpl : public WebNativeBridge {
public:
    // client, delegate: not owned, outlive the bridge. gpu_channel: the
    // renderer's GPU channel, not owned; null or unbound gives no surface.
    WebNativeBridgeImpl(WebNativeBridgeClient* client, WebNativeDelegate* delegate, mojo::Remote* gpu_channel);
    ~WebNativeBridgeImpl() override;
    WebNativeBridgeImpl(const WebNativeBridgeImpl&) = delete;
    WebNativeBridgeImpl& operator=(const WebNativeBridgeImpl&) = delete;

    void StartPipeline() override;
    // A size differing from the last one sent reaches the texture.
    void SetNativeSize(const gfx::Size& size) override;
    int32_t BridgeId() const override { return bridge_id_; }
    gfx::Size NativeSize() const override { return native_size_; }
    // The texture's route id (its native id on the channel), 0 before one.
    int32_t route_id() const { return route_id_; }
    // The element's layer, given at the pipeline's start.
    const std::shared_ptr<WebNativeLayer>& layer() const { return layer_; }

private:
    void CreateNativeTexture();
    void OnStreamTextureClientCall(mojo::Message message);
    WebNativeBridgeClient* client_;
    WebNativeDelegate* delegate_;
    mojo::Remote* gpu_channel_;
    // Each image the layer shows is held from its announcement until the
    // layer shows the next one or the bridge goes.
    gpu::ClientSharedImageInterface shared_images_;
    int32_t bridge_id_;
    bool started_ = false;
    int32_t route_id_ = 0;
    mojo::Remote stream_texture_;
    mojo::Receiver stream_texture_client_;
    std::shared_ptr<WebNativeLayer> layer_;
    gfx::Size native_size_;
    gfx::Size last_sent_size_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Route ids of the renderer's GPU channel, increased atomically.
int32_t GenerateRouteId();

}  // namespace blink

#endif
